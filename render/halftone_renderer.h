// The halftone renderer core: the page's engine records, the pixel adapter,
// grey expansion, the output range in the line buffer, and the operations
// that open, feed, drive and close the colour and halftone engines.
#pragma once

#include <cstdint>

#include "color/color_engine.h"
#include "job/page_renderer.h"
#include "render/halftone_select.h"
#include "render/page_records.h"
#include "render/pixel_adapter.h"
#include "render/render_records.h"

class RasterGeometry;
class RasterSink;

// The engine functions a renderer calls. Tests substitute fakes.
struct RenderEngineCalls {
  decltype(&color_conv_open) color_open;
  decltype(&color_conv_set_resource) color_set_resource;
  decltype(&color_conv_get_lut) color_get_lut;
  decltype(&color_conv_close) color_close;
  decltype(&HalftoneOpen) halftone_open;
  decltype(&HalftoneSetResource) halftone_set_resource;
  decltype(&HalftoneProcess) halftone_process;
  decltype(&HalftoneClose) halftone_close;
};

// The library's colour engine and halftone selection layer.
extern const RenderEngineCalls render_engine_calls;

// Most resources one engine's set-up may ask for before it counts as failed.
constexpr int kMaxSetupSteps = 1024;

// The base of the band renderers. The job object holds it as its PageRenderer.
class HalftoneRenderer : public PageRenderer {
 public:
  // Throws "Illegal Parameter Exception" for a record it cannot use (missing
  // parts, a nonzero reserved page word, refused pixel formats, engine dots or
  // planes that the geometry's line buffer cannot hold, grey expansion into a
  // format without one) and "Memory Allocation Exception".
  HalftoneRenderer(const RendererSettings* settings, const RenderEngineCalls& engines);
  // Deletes the adapter and frees the grey buffers; engines are closed by the band renderer.
  ~HalftoneRenderer() override;

  HalftoneRenderer(const HalftoneRenderer&) = delete;
  HalftoneRenderer& operator=(const HalftoneRenderer&) = delete;

  // Always 0: every page gets a new renderer with new engines.
  int CanReuse(const RendererSettings* settings) override;
  // Whether a page's settings match this renderer's: never, so every page
  // gets a renderer of its own.
  int IsSameSettings(const RendererSettings* settings) const;

  // Opens the colour engines of the two types (-1: none) and then the
  // halftone engine, feeding each the resources it asks for. 1 when all are
  // set up; 0 otherwise, with whatever did open left in the out-pointers.
  int OpenEngines(HalftoneHandle** halftone, ColorConvContext* colour[2], const int32_t types[2]);
  // Closes every engine given (colour engines first). 1, or 0 when one
  // reported a code; the first such code stays in the last code.
  int CloseEngines(HalftoneHandle* halftone, ColorConvContext* const colour[2]);
  // Sets start dot, dot count, bit phase and the destination rows.
  void SetOutputRange(uint32_t first_pixel, uint32_t pixel_count);
  // Hands one or two rows to the halftone engine (grey-expanded first when the
  // job asks for it). 1 when the engine accepted them.
  int ProcessLines(HalftoneHandle* halftone, uint32_t rows, uint8_t* row0, uint8_t* row1,
                   uint8_t* attribute0, uint8_t* attribute1, uint32_t pixel_count);
  // Lines sent += n, then the sink's call; the sink's result.
  int WriteLines(uint32_t n);
  int SkipLines(uint32_t n);
  void ClearLineBuffer();
  const uint8_t* GetResource(int32_t id) const;
  // 2, 4, 5 and 6 unchanged, any other type 0.
  static int32_t MapColorMatchType(int32_t type);
  // The page's adapter for the source and engine pixel formats; NULL without memory.
  static PixelAdapter* CreateAdapter(int32_t source_format, int32_t engine_format,
                                     int32_t correction, int32_t grey_expansion);
  int32_t GetXStep() const;
  uint32_t ToOutputX(uint32_t value, int round_up) const;

  // What the engines are given, and the state of the current engine call.
  const ConversionOptions& options() const { return options_; }
  const ColorConvParams& params() const { return params_; }
  const PixelAdapter* adapter() const { return adapter_; }
  int32_t last_code() const { return last_code_; }
  uint32_t lines_sent() const { return lines_sent_; }
  uint32_t bit_phase() const { return bit_phase_; }
  uint32_t dot_count() const { return dot_count_; }
  uint32_t start_dot() const { return start_dot_; }
  uint8_t* destination_row(int i) const { return dst_rows_[i]; }

 protected:
  // The tag table for the colour engines, or NULL when the page passes none.
  const TagValueTable* BuildTagTable(const void* ink_id_records, int32_t gamma_level,
                                     int32_t table_flag, int32_t ext_present, int32_t ext_value);

  const RenderEngineCalls engines_;
  RendererSettings settings_;
  PageSettings page_;
  int32_t reuse_ = 0;
  uint8_t* grey_buffers_[2] = {nullptr, nullptr};
  uint32_t grey_pixel_size_ = 0;
  RasterGeometry* geometry_;
  RasterSink* sink_;
  uint8_t* line_bases_[2] = {nullptr, nullptr};
  uint32_t bits_per_dot_ = 0;
  uint32_t start_bit_offset_ = 0;
  int32_t last_code_ = 0;
  uint32_t lines_sent_ = 0;
  uint32_t plane_stride_ = 0;
  int32_t gamma_level_ = 0;
  const void* ink_id_records_ = nullptr;
  int32_t ext_value_ = 0;
  TagValueTable tags_ = {};
  ConversionOptions options_ = {};
  ColorConvParams params_ = {};
  const uint8_t* src_rows_[4] = {nullptr, nullptr, nullptr, nullptr};
  uint8_t* dst_rows_[2] = {nullptr, nullptr};
  uint32_t bit_phase_ = 0;
  uint32_t dot_count_ = 0;
  uint32_t start_dot_ = 0;
  int32_t ink_set_;
  int32_t page_width_;
  int32_t page_length_;
  int32_t mirror_;
  int32_t bottom_up_;
  uint32_t width_ = 0;
  int32_t color_matching_ = 0;
  int32_t x_step_ = 0;
  PixelAdapter* adapter_ = nullptr;
  uint32_t y_ratio_ = 0;
  int32_t engine_format_ = 0;

 private:
  void FreeGreyBuffers();
};
