// The Refine engine's exported constants.
#include "halftone/refine/refine_api.h"

// Sets six plain values; get_lut_3d uses LUT_BIT_NUM both to bound and to scale its node indices.
KV_EXPORT const int32_t LUT_BIT_NUM = 64;
KV_EXPORT const int32_t IX_SHIFT_LUT_1bit = 1;
KV_EXPORT const int32_t IX_SHIFT_1bit = 1;
KV_EXPORT const int32_t ZERO_FLAG_BIT = 16;
KV_EXPORT const int32_t THRESH_ADD_COLOR_BASE = 12;
KV_EXPORT const int32_t THRESH_ADD_COLOR_RAND = 63;
