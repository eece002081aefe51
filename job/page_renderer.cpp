// The library's page renderer factory.
#include "job/page_renderer.h"

// This build carries no halftone renderer yet, so no page can be prepared:
// BeginPage reports the failure as it reports any renderer that cannot open
// its engines.
PageRenderer* create_page_renderer(const RendererSettings*) { throw "HT Exception"; }
