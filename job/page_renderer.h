// The page's band renderer as the job object sees it, and the factory that
// builds one for each page.
#pragma once

#include "render/render_records.h"

// A renderer takes one page's bands into the job's line sink.
class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  // Nonzero when the renderer can serve a page built from these settings.
  virtual int CanReuse(const RendererSettings* settings) = 0;
  // Renders one band: 1 when it was rendered or skipped, 0 on failure.
  virtual int RenderBand(const BandRect* source, BandBitmap* pixels, BandBitmap* attributes,
                         const BandRect* band, void* reserved) = 0;
};

// Builds the renderer of a page (row or rotated, by the page's rotation
// field). The settings and the page record they point to belong to the
// caller: a renderer copies what it keeps. Throws a message string when the
// renderer cannot be built.
using RendererFactory = PageRenderer* (*)(const RendererSettings* settings);

// The library's own factory.
PageRenderer* create_page_renderer(const RendererSettings* settings);
