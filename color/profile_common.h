// Pieces shared by the profile, pre-LUT and matrix readers: handle blocks,
// grid checks, the tag table walk and the black ramp of monochrome pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "color/color_context.h"

// Sane maxima for fields of resources that come without a length.
constexpr uint32_t kMaxTagCount = 64;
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
  const uint8_t* data;  // T, the start of the tag's data; null for a tag of no reach
  uint64_t room;        // bytes from T that lie within the resource's span
};

// How far a tag of one resource kind can reach from its T: a fixed part of
// at most `fixed` bytes, plus, for a table tag, the table bytes that its
// header at T+4..T+10 gives.
struct TagReach {
  const char* name;
  uint32_t fixed;
  uint64_t (*table_bytes)(const uint8_t* t);
};

// Bytes of a table tag's header that table_bytes reads.
constexpr uint32_t kTableHeader = 11;

// The span a tagged resource can have: its tag table, then for every entry
// the reach of its tag. Every read from a tag's data stays within the span.
uint64_t tag_span(const uint8_t* resource, uint32_t count, const TagReach* reach, size_t kinds);
const TagReach* find_reach(const uint8_t* name, const TagReach* reach, size_t kinds);

// Calls visit(entry) for every entry of the tag table at bytes 20.. of the
// resource. 768 when the count is beyond its sane maximum or a known tag's
// data starts outside the span; an unknown tag is passed with no data.
template <typename Visit, size_t kinds>
int32_t walk_tags(const uint8_t* resource, const TagReach (&reach)[kinds], Visit visit) {
  const uint32_t count = read_le32(resource + 20);
  if (count > kMaxTagCount) return kColorBadResource;
  const uint64_t span = tag_span(resource, count, reach, kinds);
  if (span == 0) return kColorBadResource;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = resource + 24 + 8 * i;
    if (find_reach(entry, reach, kinds) == nullptr) {
      visit(TagEntry{entry, nullptr, 0});
      continue;
    }
    const uint32_t offset = read_le32(entry + 4);
    if (offset >= span) return kColorBadResource;
    visit(TagEntry{entry, resource + offset, span - offset});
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
