// Handle blocks, grid checks and the black ramp shared by the profile readers.
#include "color/profile_common.h"

#include "color/table_passes.h"
#include "platform/platform.h"

int32_t alloc_locked(size_t size, void** handle, uint8_t** data) {
  *handle = handle_alloc(size);
  if (!*handle) return kColorAllocFailed;
  *data = static_cast<uint8_t*>(handle_lock(*handle));
  if (!*data) {
    handle_free(*handle);
    *handle = nullptr;
    return kColorLockFailed;
  }
  return 0;
}

int32_t release_block(void* handle) {
  if (!handle) return 0;
  if (handle_unlock(handle) != 0) return kColorUnlockFailed;
  if (handle_free(handle) != 0) return kColorFreeFailed;
  return 0;
}

bool valid_axis(const uint8_t* nodes, int count) {
  if (count < 2 || count > kMaxGridCount) return false;
  if (nodes[0] != 0 || nodes[count - 1] != 255) return false;
  for (int i = 1; i < count; ++i)
    if (nodes[i] <= nodes[i - 1]) return false;
  return true;
}

const TagReach* find_reach(const uint8_t* name, const TagReach* reach, size_t kinds) {
  for (size_t k = 0; k < kinds; ++k)
    if (stringcmpn(name, reach[k].name, 4) == 0) return &reach[k];
  return nullptr;
}

uint64_t tag_span(const uint8_t* resource, uint32_t count, const TagReach* reach, size_t kinds) {
  // The fixed parts first: a table header is read only where it lies
  // within the table and the fixed parts of every tag.
  uint64_t fixed = 24 + 8 * uint64_t{count};
  for (uint32_t i = 0; i < count; ++i) {
    const TagReach* r = find_reach(resource + 24 + 8 * i, reach, kinds);
    if (r != nullptr) fixed += r->fixed;
  }
  uint64_t span = fixed;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = resource + 24 + 8 * i;
    const TagReach* r = find_reach(entry, reach, kinds);
    if (r == nullptr || r->table_bytes == nullptr) continue;
    const uint32_t offset = read_le32(entry + 4);
    if (offset > fixed || fixed - offset < kTableHeader) return 0;
    span += r->table_bytes(resource + offset);
  }
  return span;
}

int32_t page_color_input(const ColorConvContext* ctx) {
  int32_t colour = ctx->options.pixel_format != 0 && ctx->params.reserved11 != 50 ? 1 : 0;
  if (ctx->params.page_reserved == 1) colour = 1;
  return colour;
}

namespace {

// D(v) / 100 of the density curve, in 64-bit so that no pair of 16-bit
// profile values overflows: the forward curve of four-input tables.
int64_t density_divisor(const ColorLut3D* lut, int v) {
  const int64_t low = lut->density_low, full = lut->density_full;
  const int64_t r = 255 - v;
  return (255 * full + ((low - full) * r * r + 1) / 255) / 100;
}

int32_t three_input_ramp(ColorConvContext* ctx, const uint8_t* ramp) {
  ColorLut3D* lut = ctx->lut;
  const uint32_t g = static_cast<uint32_t>(lut->grid_count[0]);
  const uint32_t c = static_cast<uint32_t>(lut->channel_count);
  const uint32_t black = static_cast<uint32_t>(ctx->black_position);
  const bool corrected = lut->lut_type >= 3 && lut->lut_type <= 6 && ctx->options.ink_set != 0;
  for (uint32_t j = 0; j < g; ++j) {
    uint8_t* entry = lut->data + j * (g * g + g + 1) * c;
    for (uint32_t k = 0; k < c; ++k) entry[k] = 0;
    uint8_t v = ramp[j];
    if (corrected && !density_corrected_byte(lut, ramp[j], &v)) return kColorBadResource;
    entry[black] = v;
  }
  return 0;
}

// The forward curve is kept at full width: stored in a byte it wraps for
// every pair whose D/100 exceeds 255, and its inverse would be wrong.
int32_t four_input_ramp(ColorConvContext* ctx) {
  ColorLut3D* lut = ctx->lut;
  int64_t forward[256];
  for (int j = 0; j < 256; ++j) {
    forward[j] = density_divisor(lut, j);
    if (forward[j] <= 0) return kColorBadResource;
  }
  auto f = [&](int j) { return 255.0 * j / static_cast<double>(forward[j]); };
  uint8_t inverse[256];
  inverse[0] = 0;
  int j = 0;
  double lower = 0, upper = 0;
  for (int k = 1; k < 256; ++k) {
    while (upper < k && j <= 254) {
      ++j;
      lower = upper;
      upper = f(j);
    }
    if (j == 255) {
      inverse[k] = 255;
    } else {
      const double t = upper > lower ? (k - lower) / (upper - lower) : 1.0;
      const double v = j - 1 + t;
      inverse[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  const uint32_t c = static_cast<uint32_t>(lut->channel_count);
  for (int l = 0; l < lut->grid_count[3]; ++l) {
    uint8_t* entry = lut->data + static_cast<uint32_t>(l) * c;
    for (uint32_t k = 0; k + 1 < c; ++k) entry[k] = 0;
    entry[c - 1] = inverse[entry[c - 1]];
  }
  return 0;
}

}  // namespace

int32_t apply_black_ramp(ColorConvContext* ctx, const uint8_t* ramp) {
  return ctx->lut->grid_count[3] > 1 ? four_input_ramp(ctx) : three_input_ramp(ctx, ramp);
}
