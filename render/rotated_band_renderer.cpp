// The rotated band renderer: every column of a band becomes an output line.
#include "platform/platform.h"
#include "render/band_renderer.h"

RotatedBandRenderer::RotatedBandRenderer(const RendererSettings* settings,
                                         const RenderEngineCalls& engines)
    : BandRenderer(settings, engines) {
  // A two-table page with a grey source asks for 0-byte attribute columns,
  // which mem_alloc does not give: such a renderer cannot be built.
  const size_t pixels = static_cast<size_t>(width_) + 1;
  for (int i = 0; i < 2; ++i) {
    columns_[i] = static_cast<uint8_t*>(mem_alloc(pixels * pixel_size_));
    if (columns_[i] == nullptr) break;
    if (two_tables_) {
      attribute_columns_[i] = static_cast<uint8_t*>(mem_alloc(pixels * attribute_unit_));
      if (attribute_columns_[i] == nullptr) break;
    }
  }
  const bool complete =
      columns_[1] != nullptr && (!two_tables_ || attribute_columns_[1] != nullptr);
  if (!complete) {
    FreeBuffers();
    throw "Memory Allocation Exception";
  }
}

RotatedBandRenderer::~RotatedBandRenderer() { FreeBuffers(); }

void RotatedBandRenderer::FreeBuffers() {
  for (int i = 0; i < 2; ++i) {
    if (columns_[i] != nullptr) mem_free(columns_[i]);
    if (attribute_columns_[i] != nullptr) mem_free(attribute_columns_[i]);
    columns_[i] = nullptr;
    attribute_columns_[i] = nullptr;
  }
}

uint32_t RotatedBandRenderer::BandLength(const BandRect* band) const {
  return static_cast<uint32_t>(band->right) - static_cast<uint32_t>(band->left);
}

// Only the rows next to the band's bottom edge that fit the output line are kept.
void RotatedBandRenderer::ClipBand(const BandRect* source, const BandRect* band) {
  const uint32_t band_width =
      static_cast<uint32_t>(band->right) - static_cast<uint32_t>(band->left);
  const uint32_t band_height =
      static_cast<uint32_t>(band->bottom) - static_cast<uint32_t>(band->top);
  x0_ = static_cast<uint32_t>(source->left);
  x1_ = static_cast<uint32_t>(source->right);
  if (x1_ > band_width) x1_ = band_width;
  y0_ = static_cast<uint32_t>(source->top);
  y1_ = static_cast<uint32_t>(source->bottom);
  if (y1_ > band_height) y1_ = band_height;
  const int64_t limit = LineLimit();
  if (limit < band->bottom) {
    const uint32_t lowest = static_cast<uint32_t>(band->bottom - limit);
    if (y0_ < lowest) y0_ = lowest;
  }
}

// The partner of the last column in range is read too when it lies in the band.
uint32_t RotatedBandRenderer::ColumnsRead() const { return x1_ < band_length_ ? x1_ + 1 : x1_; }

void RotatedBandRenderer::GatherColumn(const BandBitmap* bitmap, uint32_t pixel_size,
                                       uint32_t column, uint8_t* buffer, uint32_t pad) const {
  const uint32_t n = y1_ - y0_;
  const uint8_t* source = bitmap->data + static_cast<size_t>(column) * pixel_size;
  uint8_t* out = buffer + static_cast<size_t>(pad) * pixel_size;
  for (uint32_t j = 0; j < n; ++j, out += pixel_size) {
    const uint8_t* pixel = source + static_cast<int64_t>(y1_ - 1 - j) * bitmap->bytes_per_line;
    for (uint32_t b = 0; b < pixel_size; ++b) out[b] = pixel[b];
  }
  for (uint32_t b = 0; b < pixel_size; ++b) out[b] = 255;
}

// A band whose kept rows would start left of the line (its top above the
// page's first row) is refused.
int RotatedBandRenderer::RenderLines(const BandRect* band) {
  if (static_cast<int64_t>(band->bottom) < static_cast<int64_t>(y1_)) return 0;
  const uint32_t pad = static_cast<uint32_t>(band->bottom) - y1_;
  const uint32_t n = y1_ - y0_;
  SetOutputRange(pad, n);

  uint8_t* line[2];
  uint8_t* attribute_line[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    line[i] = columns_[i] + static_cast<size_t>(pad) * pixel_size_;
    if (attributes_ != nullptr)
      attribute_line[i] = attribute_columns_[i] + static_cast<size_t>(pad) * attribute_unit_;
  }
  return WalkLines(x0_, x1_, n, [&](int64_t column, int slot) {
    GatherColumn(bitmap_, pixel_size_, static_cast<uint32_t>(column), columns_[slot], pad);
    if (attributes_ != nullptr)
      GatherColumn(attributes_, attribute_unit_, static_cast<uint32_t>(column),
                   attribute_columns_[slot], pad);
    adapter_->Convert(line[slot], n);
    return ReadyLine{line[slot], attribute_line[slot]};
  });
}
