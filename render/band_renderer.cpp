// The band renderer base: engines, band intake, clipping and blank bands.
#include "render/band_renderer.h"

#include <cstring>

#include "platform/platform.h"
#include "weave/raster_geometry.h"

namespace {

// Colour-matching modes that choose per pixel between two colour tables.
bool uses_two_tables(int32_t mode) { return mode == 10 || mode == 11; }

// A bitmap holds at least the given pixels per line at unit bytes each.
bool holds_columns(const BandBitmap* bitmap, uint32_t columns, uint32_t unit) {
  return bitmap->data != nullptr && bitmap->bytes_per_line >= 0 &&
         static_cast<uint64_t>(bitmap->bytes_per_line) >= static_cast<uint64_t>(columns) * unit;
}

}  // namespace

BandRenderer::BandRenderer(const RendererSettings* settings, const RenderEngineCalls& engines)
    : HalftoneRenderer(settings, engines) {
  int32_t types[2] = {color_matching_, -1};
  if (color_matching_ == 10) types[0] = 2, types[1] = 0;
  if (color_matching_ == 11) types[0] = 2, types[1] = 5;
  two_tables_ = uses_two_tables(color_matching_) ? 1 : 0;

  if (OpenEngines(&halftone_, colour_, types) == 0) {
    // The destructor does not run for a constructor that throws.
    const int32_t code = last_code_;
    CloseEngines(halftone_, colour_);
    last_code_ = code;
    throw "HT Exception";
  }

  switch (settings_.pixel_format) {
    case kPixelGrey:
      pixel_size_ = 1;
      attribute_unit_ = 0;
      break;
    case kPixelRgb:
    case kPixelBgr:
      pixel_size_ = 3;
      attribute_unit_ = 1;
      break;
    default:  // four-byte formats; the base refused every other code
      pixel_size_ = 4;
      attribute_unit_ = 4;
      break;
  }
}

BandRenderer::~BandRenderer() { CloseEngines(halftone_, colour_); }

int BandRenderer::CanReuse(const RendererSettings* settings) {
  pending_blank_ = 0;
  return HalftoneRenderer::CanReuse(settings);
}

void BandRenderer::RowDirection(uint32_t count, int64_t* first, int64_t* step) const {
  if (bottom_up_) {
    *first = static_cast<int64_t>(count) - 1;
    *step = -1;
  } else {
    *first = 0;
    *step = 1;
  }
}

void BandRenderer::RowAddress(const BandBitmap* bitmap, uint32_t first_pixel, uint32_t pixel_size,
                              uint32_t row_count, uint8_t** pointer, int64_t* stride) const {
  int64_t first = 0, step = 1;
  RowDirection(row_count, &first, &step);
  if (first < 0) first = 0;
  *stride = step * bitmap->bytes_per_line;
  *pointer =
      bitmap->data + first * bitmap->bytes_per_line + static_cast<size_t>(first_pixel) * pixel_size;
}

uint32_t BandRenderer::LineLimit() const {
  const uint32_t page = static_cast<uint32_t>(page_width_);
  return page < width_ ? page : width_;
}

int BandRenderer::SkipReplicatedLines(uint32_t n) {
  for (uint32_t i = 0; i < y_ratio_; ++i)
    if (SkipLines(n) == 0) return 0;
  return 1;
}

// The count is never raised inside the library, so a flush owes the whole
// page length.
int BandRenderer::FlushBlankLines() {
  const uint32_t length = static_cast<uint32_t>(page_length_);
  if (pending_blank_ < length) {
    const uint32_t n = pending_blank_ == 0 ? length : length - pending_blank_;
    if (SkipReplicatedLines(n) == 0) return 0;
  }
  pending_blank_ = 0;
  return 1;
}

// An odd ratio sends its last copy as a single row, so every ratio yields
// exactly y ratio output lines per input line, as a skipped line does.
int BandRenderer::ReplicateLine(uint8_t* line, uint8_t* attribute, uint32_t n) {
  for (uint32_t i = 0; i < y_ratio_ / 2; ++i) {
    if (ProcessLines(halftone_, 2, line, line, attribute, attribute, n) == 0) return 0;
    if (WriteLines(2) == 0) return 0;
  }
  if (y_ratio_ % 2 != 0) {
    if (ProcessLines(halftone_, 1, line, nullptr, attribute, nullptr, n) == 0) return 0;
    if (WriteLines(1) == 0) return 0;
  }
  return 1;
}

// Inverted rectangles and bitmaps narrower than the clipped band are refused;
// an empty clipped range, in either direction, is a blank band.
int BandRenderer::RenderBand(const BandRect* source, BandBitmap* bitmap, BandBitmap* attributes,
                             const BandRect* band, void*) {
  if (source == nullptr || band == nullptr) return 0;
  if (band->right < band->left || band->bottom < band->top) return 0;
  band_length_ = BandLength(band);
  if (bitmap == nullptr) return 0;
  bitmap_ = bitmap;
  ClipBand(source, band);

  attributes_ = nullptr;
  if (two_tables_) {
    if (attribute_unit_ == 0) return 0;
    if (attribute_unit_ == 1) {
      if (attributes == nullptr) return 0;
      attributes_ = attributes;
    }
  }
  if (x_step_ == -1) x0_ &= ~1u;

  if (x1_ <= x0_ || (x1_ == 0 && y1_ == 0) || y1_ <= y0_)
    return SkipReplicatedLines(band_length_) ? 1 : 0;

  if (!holds_columns(bitmap_, ColumnsRead(), pixel_size_)) return 0;
  if (attributes_ != nullptr && !holds_columns(attributes_, ColumnsRead(), 1)) return 0;

  ClearLineBuffer();
  return RenderLines(band) ? 1 : 0;
}

RowBandRenderer::RowBandRenderer(const RendererSettings* settings, const RenderEngineCalls& engines)
    : BandRenderer(settings, engines) {
  const size_t pixels = static_cast<size_t>(width_) + 1;
  white_row_ = static_cast<uint8_t*>(mem_alloc(pixels * pixel_size_));
  if (two_tables_ && attribute_unit_ == 1)
    white_attributes_ = static_cast<uint8_t*>(mem_alloc(pixels));
  if (white_row_ == nullptr ||
      (two_tables_ && attribute_unit_ == 1 && white_attributes_ == nullptr)) {
    FreeWhiteRow();
    throw "Memory Allocation Exception";
  }
}

RowBandRenderer::~RowBandRenderer() { FreeWhiteRow(); }

void RowBandRenderer::FreeWhiteRow() {
  if (white_row_ != nullptr) mem_free(white_row_);
  if (white_attributes_ != nullptr) mem_free(white_attributes_);
  white_row_ = nullptr;
  white_attributes_ = nullptr;
}

// All bytes 255 are white in every source format (grey 255, R = G = B =
// 255, a grey byte 3 of 255). The row goes through the adapter like any
// other, so it reaches the engine in the engine's format; it is refilled for
// every pair, as the adapter converts in place.
BandRenderer::ReadyLine RowBandRenderer::WhiteLine(uint32_t n) {
  std::memset(white_row_, 0xFF, (static_cast<size_t>(n) + 1) * pixel_size_);
  adapter_->Convert(white_row_, n);
  return ReadyLine{white_row_, attributes_ == nullptr ? nullptr : white_attributes_};
}

uint32_t RowBandRenderer::BandLength(const BandRect* band) const {
  return static_cast<uint32_t>(band->bottom) - static_cast<uint32_t>(band->top);
}

void RowBandRenderer::ClipBand(const BandRect* source, const BandRect* band) {
  const uint32_t band_width =
      static_cast<uint32_t>(band->right) - static_cast<uint32_t>(band->left);
  const uint32_t band_height =
      static_cast<uint32_t>(band->bottom) - static_cast<uint32_t>(band->top);
  const uint32_t limit = LineLimit();
  x0_ = static_cast<uint32_t>(source->left);
  x1_ = static_cast<uint32_t>(source->right);
  if (x1_ > band_width) x1_ = band_width;
  if (x1_ > limit) x1_ = limit;
  y0_ = static_cast<uint32_t>(source->top);
  y1_ = static_cast<uint32_t>(source->bottom);
  if (y1_ > band_height) y1_ = band_height;
}

int RowBandRenderer::RenderLines(const BandRect*) {
  const uint32_t n = x1_ - x0_;
  SetOutputRange(x0_, n);
  // Rows are addressed by index, so no pointer ever leaves the bitmap; the
  // partner of a pair that lies outside the source rows is a white row.
  return WalkLines(y0_, y1_, n, [this, n](int64_t i, int) {
    if (i < static_cast<int64_t>(y0_) || i >= static_cast<int64_t>(y1_)) return WhiteLine(n);
    uint8_t* row =
        bitmap_->data + i * bitmap_->bytes_per_line + static_cast<size_t>(x0_) * pixel_size_;
    adapter_->Convert(row, n);
    uint8_t* attribute = attributes_ == nullptr
                             ? nullptr
                             : attributes_->data + i * attributes_->bytes_per_line + x0_;
    return ReadyLine{row, attribute};
  });
}

PageRenderer* create_band_renderer(const RendererSettings* settings) {
  if (settings == nullptr || settings->page == nullptr) throw "Illegal Parameter Exception";
  if (settings->page->rotation == 0) return new RowBandRenderer(settings);
  return new RotatedBandRenderer(settings);
}
