// The dual mode of the ink-ID correction: the dot-size curve reader and the
// ink ID of each position at each tone level, weighted by the amounts of the
// three dot sizes.
#include <cstring>

#include "color/color_context.h"
#include "color/ink_id_correction.h"
#include "color/profile_common.h"

namespace {

constexpr uint8_t kCurveSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};
constexpr int32_t kMaxCurveEntries = 512;
// Room for 512 entries of four int32 values, 8192 bytes, the largest curve read_ic_curve accepts.
constexpr size_t kWorkBytes = kMaxCurveEntries * 4 * sizeof(int32_t);

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// The checks run before any level is stored, but shift may already be set when a later check
// returns 1 or 2, so outputs count only on 0.
KV_EXPORT int32_t read_ic_curve(int32_t levels[][4], int32_t weights[3], int32_t* count,
                                int32_t* shift, const uint8_t* data) {
  if (!levels || !weights || !count || !shift || !data) return 1;
  const uint32_t total = read_le32(data);
  if (total <= 31 || std::memcmp(data + 4, kCurveSignature, 4) != 0) return 1;
  const uint32_t version = read_le32(data + 8);
  uint32_t value_bytes = 1;
  if (version == 0) {
    *shift = 0;
  } else if (version == 3) {
    const int16_t curve_shift = read_le16(data + 22);
    if (read_u16(data + 20) != 16 || curve_shift > 4) return 2;
    value_bytes = 2;
    *shift = curve_shift;
  } else {
    return 2;
  }
  const int32_t entries = read_le16(data + 18);
  if (read_u16(data + 16) != 3 || (entries != 256 && entries != 512)) return 2;
  const uint32_t data_bytes = 3 * value_bytes * static_cast<uint32_t>(entries);
  // 32 bytes precede the entries and 10 must follow, the weight being the first two: 256 one-byte
  // entries need 768 + 42 = 810 bytes.
  if (total < data_bytes + 42) return 1;
  const uint8_t* p = data + 32;
  for (int32_t e = 0; e < entries; ++e)
    for (int k = 0; k < 3; ++k, p += value_bytes)
      levels[e][k] = value_bytes == 1 ? p[0] : read_le16(p);
  // The entry loop leaves p just past the last amount, where the single weight shared by all three
  // dot sizes stands.
  const int32_t weight = read_le16(p);
  weights[0] = weights[1] = weights[2] = weight;
  *count = entries;
  return 0;
}

int32_t compute_level_ids(IdCorrection* c, const uint8_t* curve) {
  void* handle = nullptr;
  uint8_t* block = nullptr;
  if (int32_t rc = alloc_locked(kWorkBytes, &handle, &block)) return rc;
  auto* levels = reinterpret_cast<int32_t(*)[4]>(block);
  int32_t weights[3] = {0, 0, 0};
  int32_t count = 0, shift = 0;
  if (read_ic_curve(levels, weights, &count, &shift, curve) != 0) {
    release_block(handle);
    return kColorBadResource;
  }
  // Halves a 512-entry curve in place: level 1 takes entry 3, level 255 entry 511. Sources lie
  // above their targets, so ascending order overwrites nothing still needed. Level 0 is not read
  // below.
  if (count == kMaxCurveEntries)
    for (int j = 1; j < 256; ++j) std::memcpy(levels[j], levels[2 * j + 1], sizeof levels[j]);
  const int32_t n = c->reference.count;
  for (int32_t i = 0; i < n; ++i) {
    // Level 0 takes the first row's ID and seeds the carry for levels without dots.
    c->level_ids[i][0] = c->ink.values[0][i];
    for (int v = 1; v < 256; ++v) {
      // 64-bit sums: weights and amounts are signed 16-bit values.
      int64_t sum = 0, total = 0;
      for (int k = 0; k < 3; ++k) {
        const int64_t share = static_cast<int64_t>(weights[k]) * levels[v][k];
        // Row k of the ink IDs belongs to dot size k. With equal weights, amounts 10, 30, 60 and
        // IDs 40, 50, 60 give 5500 / 100 = 55.
        sum += share * c->ink.values[k][i];
        total += share;
      }
      // A level without dots keeps the ID of the level below it.
      c->level_ids[i][v] = total == 0 ? c->level_ids[i][v - 1] : static_cast<uint8_t>(sum / total);
    }
  }
  release_block(handle);
  return 0;
}
