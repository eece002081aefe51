// Dot-size curve reader: the direct 512-entry form, the versioned header forms
// 0, 2 and 3, and the raw 256-entry form; 256 entries are expanded to 512.
#include "halftone/refine/dot_size_curve.h"

#include "halftone/refine/memblock.h"
#include "halftone/refine/resource_read.h"

namespace {

bool is_raw_curve(const uint8_t* data) {
  return read_le32(data + 4) != kCurveSignature && data[0] == 0 && data[1] == 0 && data[2] == 0 &&
         data[3] <= 20;
}

// Brings a value of 8 + shift bits to the 12-bit scale.
int32_t scale_value(int32_t v, int32_t shift) {
  if (shift <= 4) return v * (1 << (4 - shift));
  return v / (1 << (shift - 4));
}

// Reads count entries of three values (bytes, or signed 16-bit) from values.
void read_entries(const uint8_t* values, int count, int bits, int32_t shift, int32_t (*out)[3]) {
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int n = 3 * i + c;
      const int32_t v = bits == 16 ? read_le16s(values + 2 * n) : values[n];
      out[i][c] = scale_value(v, shift);
    }
  }
}

// Expands 256 entries, held at the start of amounts, to 512 in place through a
// scratch copy.
int32_t expand_to_512(int32_t (*amounts)[3]) {
  MemBlock scratch = {};
  const int32_t result = memblock_alloc(&scratch, sizeof(int32_t) * 3 * 256);
  if (result != 0) return result;
  auto* s = static_cast<int32_t(*)[3]>(scratch.pointer);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) s[i][c] = amounts[i][c];
  }
  for (int i = 0; i < 255; ++i) {
    for (int c = 0; c < 3; ++c) {
      amounts[2 * i][c] = s[i][c];
      amounts[2 * i + 1][c] = (s[i][c] + s[i + 1][c]) >> 1;
    }
  }
  for (int c = 0; c < 3; ++c) amounts[510][c] = amounts[511][c] = s[255][c];
  memblock_free_all(&scratch, 1);
  return 0;
}

}  // namespace

int32_t read_dot_size_curve(const uint8_t* data, int32_t (*amounts)[3], DotThresholds* thresholds) {
  const bool raw = is_raw_curve(data);
  int32_t count = read_le16s(data + 18);
  int32_t bits = read_le16s(data + 20);
  int32_t shift = read_le16s(data + 22);
  // The direct form needs no signature; a raw curve is never taken for it,
  // since it is far shorter than 512 entries. Shifts outside 0..16 are left to
  // the checked path below.
  const bool direct = !raw && count == kInkValues && shift >= 0 &&
                      (((bits == 0 || bits == 8) && shift == 0) || (bits == 16 && shift <= 16));
  if (direct) {
    read_entries(data + kCurveHeaderBytes, kInkValues, bits == 16 ? 16 : 8, shift, amounts);
  } else {
    int32_t channels;
    int32_t reserved = 0;
    const uint8_t* values = data + kCurveHeaderBytes;
    if (read_le32(data + 4) == kCurveSignature) {
      const uint32_t version = read_le32(data + 8);
      if (version == 0) {
        channels = read_le16s(data + 16);
        count = read_le16s(data + 18);
        bits = 8;
        shift = 0;
      } else if (version == 2) {
        channels = data[16];
        count = read_le16s(data + 18);
        bits = data[20] * 8;
        shift = 0;
      } else if (version == 3) {
        channels = read_le16s(data + 16);
        reserved = read_le16s(data + 24);
      } else {
        return kCurveBadFormat;
      }
    } else if (raw) {
      channels = 3;
      count = kRawCurveEntries;
      bits = 8;
      shift = 0;
      values = data;
    } else {
      return kCurveBadFormat;
    }
    if (channels != 3) return kCurveBadFormat;
    if (bits != 8 && bits != 16) return kCurveBadFormat;
    if (count != 256 && count != kInkValues) return kCurveBadRange;
    if (reserved != 0) return kCurveBadRange;
    // A negative shift has no meaning and is refused with the range error.
    if (shift > 4 || shift < 0) return kCurveBadRange;
    read_entries(values, count, bits, shift, amounts);
    if (count == 256) {
      const int32_t result = expand_to_512(amounts);
      if (result != 0) return result;
    }
  }
  for (int v = 0; v < kInkValues; ++v) {
    const int32_t a1 = amounts[v][0], a2 = amounts[v][1], a3 = amounts[v][2];
    thresholds[v] = {a1 + a2 + a3, a2 + a3, a3};
  }
  return 0;
}
