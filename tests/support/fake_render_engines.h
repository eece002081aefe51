// Fakes for page-renderer tests: colour engines and a halftone engine that
// follow scripted resource ids and record every call, a recording line sink,
// and a resource library whose GetLut serves tagged blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/halftone_renderer.h"
#include "weave/raster_geometry.h"
#include "weave/raster_sink.h"

namespace kvtest {

// One process call as the halftone engine received it.
struct ProcessCall {
  const uint8_t* src[4];
  uint8_t* dst[2];
  uint32_t plane_stride;
  int32_t bit_phase;
  uint32_t dot_count;
  uint32_t start_dot;
  uint32_t rows;
  uint32_t line_number;
  int32_t reserved;
  const void* reserved_ptr;
  std::vector<uint8_t> row_bytes[2];        // the first FakeEngines::copy_bytes of src[0], src[1]
  std::vector<uint8_t> attribute_bytes[2];  // the first copy_attribute_bytes of src[2], src[3]
};

// Every call of the fakes, and their script. Reset before each test.
struct FakeEngines {
  // Script.
  std::vector<int32_t> colour_ids[2];  // ids each colour engine asks for after its open; -1 ends
  int32_t colour_open_code[2] = {0, 0};
  int32_t colour_close_code = 0;
  std::vector<int32_t> halftone_ids = {-1};  // ids after the open; the first negative ends
  int32_t halftone_open_code = 0;
  int32_t halftone_set_code = 0;  // returned by every set-resource call
  int32_t halftone_process_code = 0;
  int halftone_fail_process_at = 0;  // the n-th process call (1 = first) fails with 512
  int32_t halftone_close_code = 0;
  uint32_t copy_bytes = 0;
  uint32_t copy_attribute_bytes = 0;

  // Record.
  int colour_opened = 0;
  int colour_closed = 0;
  std::vector<ColorConvParams> colour_params;  // as each colour engine was opened
  std::vector<ConversionOptions> colour_options;
  std::vector<int32_t> colour_fed[2];  // resource ids given to set-resource
  int halftone_opened = 0;
  int halftone_closed = 0;
  ConversionOptions halftone_options = {};
  const ColorLut3D* halftone_luts[2] = {nullptr, nullptr};
  std::vector<int32_t> halftone_fed;
  std::vector<ProcessCall> calls;
  std::vector<std::string> order;  // "colour open 0", "halftone close", ...

  static FakeEngines& Get();
  static void Reset() { Get() = FakeEngines(); }
};

// The fake engine table for renderers.
extern const RenderEngineCalls fake_render_engines;

// The tables the fake colour engines hand out.
ColorLut3D* fake_colour_table(int i);

// Serves GetLut ids through global_dl_rscload while it lives: a served id
// gets a block whose first four bytes hold the id; other ids are absent.
class FakeLutLibrary {
 public:
  explicit FakeLutLibrary(std::vector<int32_t> ids);
  ~FakeLutLibrary();
  FakeLutLibrary(const FakeLutLibrary&) = delete;
  FakeLutLibrary& operator=(const FakeLutLibrary&) = delete;
  // Ids that GetLut was asked for, in order.
  static const std::vector<int32_t>& asked();
};

// Line sink that records "W n" and "S n" (also into FakeEngines::order, where
// the fake halftone engine notes "process") and can refuse the n-th call.
class RecordingRasterSink : public RasterSink {
 public:
  int WriteLines(uint32_t n) override { return Record("W", n); }
  int SkipLines(uint32_t n) override { return Record("S", n); }
  std::vector<std::string> calls;
  int fail_at = 0;  // 1 = the first call fails

 private:
  int Record(const char* kind, uint32_t n);
};

// A page set-up for renderer tests: a geometry with its two-line buffer, a
// recording sink, and page and renderer settings for an RGB colour page
// (colour-matching type 5, one engine) of the geometry's width.
struct RenderPage {
  RenderPage(int planes, int bits_per_dot, uint32_t left, uint32_t width, ResolutionPair input,
             ResolutionPair output);
  ~RenderPage();
  RenderPage(const RenderPage&) = delete;
  RenderPage& operator=(const RenderPage&) = delete;

  RasterGeometry* geometry;
  RecordingRasterSink sink;
  PageSettings page = {};
  RendererSettings settings = {};
};

}  // namespace kvtest
