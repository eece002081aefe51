// The test page renderer. It uses only the geometry's inline getters, so the
// support library needs nothing from the driver's archive.
#include "tests/support/test_page_renderer.h"

#include <cstring>

#include "weave/raster_geometry.h"
#include "weave/raster_sink.h"

namespace kvtest {
namespace {

// Fills the geometry's buffer with a predictable dot pattern and passes it to the sink in groups
// of at most two lines. Construction, bands and deletion are noted in one process-wide log, which
// also holds the failure switches that the factory and band rendering read. Geometry and sink are
// borrowed from the settings and must outlive the renderer.
class TestPageRenderer : public PageRenderer {
 public:
  explicit TestPageRenderer(const RendererSettings* settings)
      : geometry_(settings->geometry), sink_(settings->sink) {
    TestRendererLog& log = TestRendererLog::Get();
    ++log.created;
    log.settings = *settings;
    // The copied settings hold only a pointer to the page, so its contents are copied too; a null
    // page leaves the previous copy.
    if (settings->page != nullptr) log.page = *settings->page;
  }
  ~TestPageRenderer() override { ++TestRendererLog::Get().deleted; }

  int CanReuse(const RendererSettings*) override { return 0; }

  int RenderBand(const BandRect*, BandBitmap* pixels, BandBitmap*, const BandRect* band,
                 void*) override {
    TestRendererLog& log = TestRendererLog::Get();
    ++log.bands;
    // The band is already counted here, so fail_band_at = 1 fails the first one, before any line
    // is sent.
    if (log.fail_band_at == log.bands || pixels == nullptr || band == nullptr) return 0;
    const uint32_t rows = static_cast<uint32_t>(band->bottom - band->top);
    const uint32_t line_bytes = geometry_->GetLineBytes();
    const uint32_t lines = geometry_->GetLineNum();
    for (uint32_t row = 0; row < rows; row += 2) {
      const uint32_t n = rows - row < 2 ? rows - row : 2;
      std::memset(geometry_->GetBuffer(), 0, geometry_->GetBufferSize());
      for (int k = 0; k < geometry_->PlaneCount(); ++k) {
        for (uint32_t i = 0; i < n; ++i) {
          // Planes are spaced by the full line capacity, even for a short group: with lines = 4,
          // plane 1's second row is at 5 * line_bytes.
          unsigned char* line = geometry_->GetBuffer() + (k * lines + i) * line_bytes;
          std::memset(line, test_dot_byte(lines_sent_ + i, k), line_bytes);
        }
      }
      // The count runs on across bands, continuing the pattern down the page.
      lines_sent_ += n;
      if (sink_->WriteLines(n) == 0) return 0;
    }
    return 1;
  }

 private:
  RasterGeometry* geometry_;
  RasterSink* sink_;
  uint32_t lines_sent_ = 0;
};

}  // namespace

TestRendererLog& TestRendererLog::Get() {
  static TestRendererLog log;
  return log;
}

uint8_t test_dot_byte(uint32_t line, int plane) {
  return static_cast<uint8_t>((line * 7 + 1) ^ (plane * 0x21));
}

PageRenderer* create_test_renderer(const RendererSettings* settings) {
  if (TestRendererLog::Get().fail_create) throw "HT Exception";
  return new TestPageRenderer(settings);
}

}  // namespace kvtest
