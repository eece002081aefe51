// The halftone renderer core.
#include "render/halftone_renderer.h"

#include <new>

#include "platform/platform.h"
#include "weave/raster_geometry.h"
#include "weave/raster_sink.h"

// Keeps the state that band renderers build on: checked settings, the engines' option and
// parameter records, a pixel adapter and two output rows inside the geometry's line buffer. The
// constructor fills the records, and OpenEngines must run after it because it passes them to the
// colour and halftone engines. For each stretch of lines, SetOutputRange fixes the target bytes
// and dots, ProcessLines halftones one or two source rows there, and WriteLines passes the
// finished lines to the sink. SkipLines stands in for blank lines and advances the same line
// count.
const RenderEngineCalls render_engine_calls = {
    color_conv_open, color_conv_set_resource, color_conv_get_lut, color_conv_close,
    HalftoneOpen,    HalftoneSetResource,     HalftoneProcess,    HalftoneClose,
};

namespace {

constexpr int32_t kTagGamma = 1;
constexpr int32_t kTagInkIds = 512;

// Planes that an engine writes for its ink-set code; 0 for codes the engines refuse.
int32_t engine_planes(int32_t ink_set) {
  switch (ink_set) {
    case 0:
      return 1;
    case 1:
    case 5:
      return 4;
    case 2:
      return 3;
    case 3:
      return 6;
    case 4:
    case 6:
      return 7;
    default:
      return 0;
  }
}

// Bytes per pixel that the engine reads from a row: one grey byte for format
// 0, at least an RGB triple otherwise.
uint32_t engine_pixel_reads(int32_t engine_format) {
  // The minimum of 3 also covers a size of 0 from pixel_format_size, so such a format still has to
  // pass the constructor's row size check. A one-byte source row for an RGB engine fails there, as
  // 3 > 1.
  if (engine_format == kPixelGrey) return 1;
  const uint32_t size = pixel_format_size(engine_format);
  return size > 3 ? size : 3;
}

// Expands n grey bytes into a row of the engine format, with one white
// terminator pixel after them.
void expand_grey(const uint8_t* grey, uint8_t* out, uint32_t n, int32_t format) {
  // Writes n + 1 pixels, so out must have room for one more than n.
  switch (format) {
    case kPixelRgb:
    case kPixelBgr:
      for (uint32_t i = 0; i < n; ++i, out += 3) out[0] = out[1] = out[2] = grey[i];
      out[0] = out[1] = out[2] = 255;
      break;
    case kPixelXRgb:
      for (uint32_t i = 0; i < n; ++i, out += 4) {
        out[0] = 0;
        out[1] = out[2] = out[3] = grey[i];
      }
      out[0] = 0;
      out[1] = out[2] = out[3] = 255;
      break;
    case kPixelFourByte:
      for (uint32_t i = 0; i < n; ++i, out += 4) {
        out[0] = out[1] = out[2] = grey[i];
        out[3] = 0;
      }
      out[0] = out[1] = out[2] = out[3] = 0;
      break;
    default:  // kPixelRgbX
      for (uint32_t i = 0; i < n; ++i, out += 4) {
        out[0] = out[1] = out[2] = grey[i];
        out[3] = 0;
      }
      out[0] = out[1] = out[2] = 255;
      out[3] = 0;
      break;
  }
}

// Runs inside the initialiser list, because copying *settings->page there would dereference a null
// before the constructor's body could test it. This relies on settings_ being initialised ahead of
// page_.
const RendererSettings& checked(const RendererSettings* s) {
  if (s == nullptr || s->geometry == nullptr || s->sink == nullptr || s->page == nullptr)
    throw "Illegal Parameter Exception";
  return *s;
}

}  // namespace

// A throw here skips this class's destructor. The parameter checks therefore come before any
// allocation, and the later failures release the grey buffers themselves before throwing.
HalftoneRenderer::HalftoneRenderer(const RendererSettings* settings,
                                   const RenderEngineCalls& engines)
    : engines_(engines),
      settings_(checked(settings)),
      page_(*settings->page),
      geometry_(settings->geometry),
      sink_(settings->sink),
      ink_set_(settings->ink_set),
      page_width_(settings->page_width),
      page_length_(settings->page_length),
      mirror_(settings->mirror),
      bottom_up_(settings->bottom_up) {
  const RasterGeometry& g = *geometry_;
  bits_per_dot_ = static_cast<uint32_t>(g.GetBitsPerDot());
  width_ = g.GetWidth();
  x_step_ = g.GetXStep();
  y_ratio_ = g.GetYRatio();
  color_matching_ = page_.color_matching;
  // Points the stored settings at the renderer's own copy, so they no longer depend on the
  // caller's page record.
  settings_.page = &page_;

  // The renderer writes two lines of every plane.
  if (g.GetBuffer() == nullptr || g.GetLineNum() < 2) throw "Illegal Parameter Exception";
  line_bases_[0] = g.GetBuffer();
  line_bases_[1] = g.GetBuffer() + g.GetLineBytes();
  start_bit_offset_ = mirror_ ? g.GetPadBits() : g.GetPhaseBits();

  if (ink_set_ != 0) {
    engine_format_ = static_cast<int32_t>(settings_.engine_pixel_format);
    // Planes lie one after another, each with all its lines: with 64 lines of 100 bytes, plane 1
    // starts 6400 bytes after plane 0. The row pointers address plane 0, and the engine gets this
    // stride with them.
    plane_stride_ = g.GetLineNum() * g.GetLineBytes();
  }

  options_.halftone_method = page_.halftone_method;
  options_.pixel_format = engine_format_;
  // Here and for the bits per dot, -1 means no override: the value then comes from the ink set or
  // the geometry.
  options_.ink_set = settings_.engine_ink_set == -1 ? ink_set_ : settings_.engine_ink_set;
  options_.x_dpi = static_cast<int32_t>(g.GetOutputRes().x);
  options_.y_dpi = static_cast<int32_t>(g.GetOutputRes().y);
  options_.bits_per_dot =
      settings_.engine_bits_per_dot == -1 ? g.GetBitsPerDot() : settings_.engine_bits_per_dot;
  options_.x_step = x_step_;
  // Rounds the dots up to a multiple of 8: 1001 becomes 1008, while 1000 stays.
  options_.line_width = static_cast<int32_t>((g.GetDotNum() + 7) & ~7u);
  if (settings_.step_mode == 1) {
    // Needs both flag bit 0 and an x step of -1. The marker below is set even when this yields 0.
    options_.step_mode = ((settings_.step_flags & 1) != 0 && x_step_ == -1) ? 1 : 0;
    options_.step_marker = kStepModeMarker;
  }

  for (int i = 0; i < 6; ++i) params_.adjustments[i] = page_.adjustments[i];
  params_.config_value2 = settings_.config_value2 == -1 ? 0 : settings_.config_value2;
  params_.config_value = settings_.config_value;
  params_.page_reserved = page_.reserved;
  params_.tags = BuildTagTable(page_.ink_id_records, page_.gamma_level, page_.table_flag,
                               settings_.ext_present, settings_.ext_value);

  if (page_.reserved != 0) throw "Illegal Parameter Exception";

  // The engine writes its dots and planes into the geometry's line buffer,
  // which holds only the geometry's bits per dot and plane count.
  if (options_.bits_per_dot > g.GetBitsPerDot() || engine_planes(options_.ink_set) > g.PlaneCount())
    throw "Illegal Parameter Exception";

  const uint32_t source_size = pixel_format_size(settings_.pixel_format);
  if (source_size == 0) throw "Illegal Parameter Exception";
  const bool grey_expansion = settings_.grey_expansion == 1;
  if (!grey_expansion) {
    // Without grey expansion the engine reads the adapted row itself; the
    // grey and fourth-byte adapters leave one byte per pixel.
    const bool shrinks =
        (settings_.pixel_format == kPixelRgbX || settings_.pixel_format == kPixelFourByte) &&
        (engine_format_ == kPixelGrey);
    const uint32_t row_size = shrinks ? 1 : source_size;
    if (engine_pixel_reads(engine_format_) > row_size) throw "Illegal Parameter Exception";
  } else {
    switch (engine_format_) {
      case kPixelRgb:
      case kPixelBgr:
        grey_pixel_size_ = 3;
        break;
      case kPixelXRgb:
      case kPixelFourByte:
      case kPixelRgbX:
        grey_pixel_size_ = 4;
        break;
      default:
        throw "Illegal Parameter Exception";
    }
    // The extra pixel holds the terminator that expand_grey appends: a width of 100 at 3 bytes
    // takes 303 bytes.
    const size_t bytes = (static_cast<size_t>(width_) + 1) * grey_pixel_size_;
    grey_buffers_[0] = static_cast<uint8_t*>(mem_alloc(bytes));
    grey_buffers_[1] = static_cast<uint8_t*>(mem_alloc(bytes));
    if (grey_buffers_[0] == nullptr || grey_buffers_[1] == nullptr) {
      FreeGreyBuffers();
      throw "Memory Allocation Exception";
    }
  }

  adapter_ = CreateAdapter(settings_.pixel_format, engine_format_, settings_.rgb_correction,
                           settings_.grey_expansion);
  if (adapter_ == nullptr) {
    FreeGreyBuffers();
    throw "Memory Allocation Exception";
  }
}

// The engines are not closed here. BandRenderer closes them in its own destructor, which runs
// first, while the records and tags they were given still exist.
HalftoneRenderer::~HalftoneRenderer() {
  delete adapter_;
  FreeGreyBuffers();
}

void HalftoneRenderer::FreeGreyBuffers() {
  for (uint8_t*& buffer : grey_buffers_) {
    if (buffer != nullptr) mem_free(buffer);
    // ProcessLines takes a non-null first buffer as the sign that grey expansion is on.
    buffer = nullptr;
  }
}

int HalftoneRenderer::CanReuse(const RendererSettings* settings) {
  reuse_ = 0;
  return IsSameSettings(settings);
}

int HalftoneRenderer::IsSameSettings(const RendererSettings*) const { return 0; }

const TagValueTable* HalftoneRenderer::BuildTagTable(const void* ink_id_records,
                                                     int32_t gamma_level, int32_t table_flag,
                                                     int32_t ext_present, int32_t ext_value) {
  // The table stores the address of this member, so the level has to outlive the call's parameter.
  gamma_level_ = gamma_level;
  ink_id_records_ = ink_id_records;
  ext_value_ = ext_value;
  // A set table flag or ext_present of 1 is enough for a table, even one with no entries: the
  // result is then a non-null pointer with count 0.
  if (ink_id_records == nullptr && gamma_level == 0 && table_flag == 0 && ext_present != 1)
    return nullptr;
  tags_ = TagValueTable{};
  int32_t count = 0;
  if (gamma_level != 0)
    tags_.entries[count++] = {kTagGamma, reinterpret_cast<intptr_t>(&gamma_level_)};
  if (ink_id_records != nullptr)
    tags_.entries[count++] = {kTagInkIds, reinterpret_cast<intptr_t>(ink_id_records)};
  tags_.count = count;
  tags_.end = 0;
  return &tags_;
}

// The correction works on the R, G and B bytes of the source pixels, so the
// adapters that apply it learn the source format.
PixelAdapter* HalftoneRenderer::CreateAdapter(int32_t source_format, int32_t engine_format,
                                              int32_t correction, int32_t grey_expansion) {
  // With grey expansion, ProcessLines reads one grey byte per pixel after the adapter, so the RGB
  // correction is dropped.
  const int32_t mode = grey_expansion == 1 ? kCorrectionNone : correction;
  const bool expand = grey_expansion == 1;
  switch (engine_format) {
    case kPixelGrey:
      if (source_format == kPixelRgbX) return new (std::nothrow) GreyAdapter(kCorrectionNone);
      if (source_format == kPixelFourByte)
        return new (std::nothrow) FourthByteAdapter(kCorrectionNone);
      return new (std::nothrow) PixelAdapter(kCorrectionNone);
    case kPixelRgb:
      if (source_format == kPixelBgr) return new (std::nothrow) SwapRBAdapter(mode, source_format);
      break;
    case kPixelXRgb:
      if (source_format == kPixelRgbX) return new (std::nothrow) RotateAdapter(mode, source_format);
      break;
    case kPixelFourByte:
      // Reduces each pixel to the single byte that expand_grey then spreads out again.
      if (expand && source_format == kPixelFourByte)
        return new (std::nothrow) FourthByteAdapter(kCorrectionNone);
      break;
    case kPixelRgbX:
      if (expand && source_format == kPixelRgbX)
        return new (std::nothrow) GreyAdapter(kCorrectionNone);
      break;
    default:
      break;
  }
  return new (std::nothrow) PixelAdapter(mode, source_format);
}

int32_t HalftoneRenderer::MapColorMatchType(int32_t type) {
  return (type == 2 || type == 4 || type == 5 || type == 6) ? type : 0;
}

const uint8_t* HalftoneRenderer::GetResource(int32_t id) const {
  return static_cast<const uint8_t*>(rsc_get_lut(id));
}

// On failure, whatever did open stays in colour and *halftone for the caller to pass to
// CloseEngines. A colour failure can return before *halftone and colour[1] are written, so both
// must be null on entry.
int HalftoneRenderer::OpenEngines(HalftoneHandle** halftone, ColorConvContext* colour[2],
                                  const int32_t types[2]) {
  ColorLut3D* tables[2] = {nullptr, nullptr};
  int32_t next_id = 0;
  for (int i = 0; i < 2; ++i) {
    colour[i] = nullptr;
    if (types[i] == -1) continue;
    // Each engine copies the params at its open, so one record serves both types.
    params_.matching_type = MapColorMatchType(types[i]);
    ColorConvContext* engine = nullptr;
    last_code_ = engines_.color_open(&params_, &options_, nullptr, &next_id, &engine);
    if (last_code_ != 0) return 0;
    // Stored before the resource loop, so that a failure in the loop still leaves the engine where
    // it can be closed.
    colour[i] = engine;
    for (int step = 0; next_id != -1; ++step) {
      // Stops an engine that never ceases asking for resources. This exit and the missing resource
      // below leave last_code_ at 0, so the return value is what tells failure.
      if (step == kMaxSetupSteps) return 0;
      const uint8_t* resource = GetResource(next_id);
      if (resource == nullptr) return 0;
      last_code_ = engines_.color_set_resource(engine, resource, &next_id, 0);
      if (last_code_ != 0) return 0;
    }
    tables[i] = engines_.color_get_lut(engine);
  }

  *halftone = nullptr;
  last_code_ = engines_.halftone_open(&options_, tables, nullptr, &next_id, halftone);
  if (last_code_ != 0) {
    *halftone = nullptr;
    return 0;
  }
  // Any negative id ends this loop, whereas the colour loop above ends at -1 alone.
  for (int step = 0; next_id >= 0; ++step) {
    if (step == kMaxSetupSteps) return 0;
    const uint8_t* resource = GetResource(next_id);
    if (resource == nullptr) return 0;
    last_code_ = engines_.halftone_set_resource(*halftone, resource, &next_id);
    if (last_code_ != 0) return 0;
  }
  return 1;
}

// Every engine is closed even after one reports a code, so none is left open
// (and none leaks); the first code is the one kept.
int HalftoneRenderer::CloseEngines(HalftoneHandle* halftone, ColorConvContext* const colour[2]) {
  int ok = 1;
  auto note = [&](int32_t code) {
    if (ok == 0) return;
    // A clean close overwrites last_code_ with 0, which is why BandRenderer saves the open error
    // before calling this.
    last_code_ = code;
    if (code != 0) ok = 0;
  };
  for (int i = 0; i < 2; ++i)
    if (colour[i] != nullptr) note(engines_.color_close(colour[i]));
  if (halftone != nullptr) note(engines_.halftone_close(halftone));
  return ok;
}

void HalftoneRenderer::SetOutputRange(uint32_t first_pixel, uint32_t pixel_count) {
  start_dot_ = geometry_->ToOutputX(first_pixel, 0);
  dot_count_ = geometry_->ToOutputX(pixel_count, 1);
  // Example: 2 bits per dot, start dot 5 and offset 4 give bit 14, hence byte 1 of the line and a
  // phase of (14 & 7) / 2 = 3 dots.
  const uint32_t first_bit = bits_per_dot_ * start_dot_ + start_bit_offset_;
  bit_phase_ = (first_bit & 7) / bits_per_dot_;
  for (int i = 0; i < 2; ++i) dst_rows_[i] = line_bases_[i] + first_bit / 8;
}

int HalftoneRenderer::ProcessLines(HalftoneHandle* halftone, uint32_t rows, uint8_t* row0,
                                   uint8_t* row1, uint8_t* attribute0, uint8_t* attribute1,
                                   uint32_t pixel_count) {
  src_rows_[0] = row0;
  src_rows_[1] = row1;
  src_rows_[2] = attribute0;
  src_rows_[3] = attribute1;
  if (grey_buffers_[0] != nullptr) {
    // Held to width_ because the grey buffers have width_ + 1 pixels. The count serves this
    // expansion alone; the engine's extent is dot_count_ from SetOutputRange.
    const uint32_t n = pixel_count < width_ ? pixel_count : width_;
    for (int i = 0; i < 2; ++i) {
      if (src_rows_[i] == nullptr) continue;
      expand_grey(src_rows_[i], grey_buffers_[i], n, engine_format_);
      src_rows_[i] = grey_buffers_[i];
    }
  }
  // lines_sent_ is passed as the number of lines before these rows, so WriteLines must follow this
  // call, not precede it.
  last_code_ = engines_.halftone_process(halftone, src_rows_, dst_rows_, plane_stride_,
                                         static_cast<int32_t>(bit_phase_), dot_count_, start_dot_,
                                         rows, lines_sent_, 0, nullptr);
  return last_code_ == 0 ? 1 : 0;
}

int HalftoneRenderer::WriteLines(uint32_t n) {
  lines_sent_ += n;
  return sink_->WriteLines(n);
}

int HalftoneRenderer::SkipLines(uint32_t n) {
  // Skipped lines count too, so the next ProcessLines gets a position that includes the blanks.
  // The count rises even if the sink then refuses.
  lines_sent_ += n;
  return sink_->SkipLines(n);
}

void HalftoneRenderer::ClearLineBuffer() { geometry_->ClearBuffer(); }

int32_t HalftoneRenderer::GetXStep() const { return geometry_->GetXStep(); }

uint32_t HalftoneRenderer::ToOutputX(uint32_t value, int round_up) const {
  return geometry_->ToOutputX(value, round_up);
}
