// Pieces shared by the profile, pre-LUT and matrix readers: handle blocks,
// grid checks, the tag table walk and the black ramp of monochrome pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "color/color_context.h"

// Sane maxima for fields of resources that come without a length.
constexpr uint32_t kMaxTagCount = 64;
constexpr uint32_t kMaxResourceOffset = 1u << 25;
constexpr uint32_t kMaxExtraBlock = 1u << 16;

// Allocates and locks size bytes (zeroed): 0, 257, or 258 (the block is freed).
int32_t alloc_locked(size_t size, void** handle, uint8_t** data);
// Unlocks and frees a block: 0, 259 or 260. A null handle is nothing to do.
int32_t release_block(void* handle);

// True for an axis the lookups can use: 2..64 nodes, strictly ascending from 0 to 255.
bool valid_axis(const uint8_t* nodes, int count);

// One entry of a resource's tag table.
struct TagEntry {
  const uint8_t* name;  // four characters
  const uint8_t* data;  // T, the start of the tag's data
};

// Calls visit(entry) for every entry of the tag table at bytes 20.. of the
// resource; 768 when the count or an offset is beyond its sane maximum.
template <typename Visit>
int32_t walk_tags(const uint8_t* resource, Visit visit) {
  const uint32_t count = read_le32(resource + 20);
  if (count > kMaxTagCount) return kColorBadResource;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = resource + 24 + 8 * i;
    const uint32_t offset = read_le32(entry + 4);
    if (offset > kMaxResourceOffset) return kColorBadResource;
    visit(TagEntry{entry, resource + offset});
  }
  return 0;
}

inline bool is_tag(const TagEntry& e, const char* name) { return stringcmpn(e.name, name, 4) == 0; }

// 1 for a colour page, 0 for monochrome input.
int32_t page_color_input(const ColorConvContext* ctx);

// Table types that get the black ramp on monochrome pages.
inline bool takes_black_ramp(int32_t lut_type) {
  return lut_type == 1 || (lut_type >= 3 && lut_type <= 6);
}

// Writes the black ramp into the loaded table (monochrome pages): the grey
// diagonal of a three-input table, the first nodes of a four-input table.
// 768 when the density pair makes the curve divide by zero.
int32_t apply_black_ramp(ColorConvContext* ctx, const uint8_t* ramp);
