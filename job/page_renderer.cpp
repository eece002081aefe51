// The library's page renderer factory: a band renderer, row by row or rotated.
#include "job/page_renderer.h"

#include "render/band_renderer.h"

PageRenderer* create_page_renderer(const RendererSettings* settings) {
  return create_band_renderer(settings);
}
