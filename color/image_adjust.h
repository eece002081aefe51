// Image adjustment: the page's six colour adjustments, gamma and tone block
// as three channel tables, applied with saturation and sharpening to lines
// of RGB pixels; and a three-control variant for grey curves.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"
#include "render/page_records.h"

// Result codes of the image adjustment beyond the engine's common ones.
constexpr int32_t kAdjustBadParameter = 513;
constexpr int32_t kAdjustBadLevel = 514;
constexpr int32_t kAdjustBadLayout = 515;
constexpr int32_t kSharpenBadLayout = 517;
constexpr int32_t kSharpenBadLevel = 518;
constexpr int32_t kAdjustNotApplicable = 1024;

struct ToneAdjust {
  int32_t reserved;         // params word 0
  int32_t adjustments[6];   // lightness, contrast, saturation, R, G, B offsets
  int32_t sharpness;        // 0 off .. 3
  int32_t tables[3][256];   // red, green, blue tables of adjust_open
  int32_t tables3[3][256];  // the tables of adjust3_open
  int32_t position[3];      // byte positions of R, G, B within a pixel
  int32_t pixel_size;       // 3 or 4
  int32_t layout;           // pixel layout code
  void* own_handle;         // memory handle of this record
};
KV_ILP32_SIZE(ToneAdjust, 6200);

KV_EXPORT int32_t adjust_open(const ColorConvParams* params, const int32_t* sharpness,
                              int32_t layout, ToneAdjust** out, uint32_t level);
KV_EXPORT int32_t adjust_apply(ToneAdjust* t, uint32_t count, const uint8_t* source,
                               uint8_t* destination, int32_t, int32_t);
KV_EXPORT int32_t adjust_saturate(int32_t r, int32_t g, int32_t b, int32_t* out_r, int32_t* out_g,
                                  int32_t* out_b, const ToneAdjust* t);
KV_EXPORT int32_t adjust_close(ToneAdjust* t);
KV_EXPORT int32_t sharpen_line(uint32_t count, const uint8_t* source, uint8_t* destination,
                               uint32_t, int32_t layout, const int32_t* level);

// The three-control variant over a record the caller provides.
int32_t adjust3_open(const ColorConvParams* params, const int32_t* sharpness, int32_t layout,
                     ToneAdjust* t, uint32_t level);
int32_t adjust3_apply(const ToneAdjust* t, uint32_t count, const uint8_t* source,
                      uint8_t* destination);

// The tone curve T of the lightness and contrast controls (-50..+50).
void adjust_tone_curve(int32_t lightness, int32_t contrast, int32_t T[256]);

// The curves of a tone block: after its "TUNA" header when it has one; NULL
// for a NULL block or a header length outside kToneHeaderMin..kToneHeaderMax.
constexpr uint32_t kToneHeaderMin = 104;
constexpr uint32_t kToneHeaderMax = 1 << 16;
const uint8_t* find_tone_block(const uint8_t* block);

// The value of tag 256: an optional header that begins with "TUNA" and whose
// length is the little-endian u32 at byte 100, then three 256-byte curves.
struct ToneBlock {
  const uint8_t* red;
  const uint8_t* green;
  const uint8_t* blue;
};
// The curves of a tone block; all NULL for a NULL block.
ToneBlock read_tone_block(const uint8_t* block);

// About 5000 ln n, from the logarithms of n's prime factors.
int32_t fixed_ln(int32_t n);
// 255 (v / 255)^(x / 100) in integer arithmetic.
int32_t gamma_level(int32_t v, int32_t x);
