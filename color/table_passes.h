// Passes that the profile step runs over the loaded table.
#pragma once

#include <cstdint>

#include "color/color_context.h"

// Maps every entry byte through the density formula (some halftone resources).
int32_t color_apply_density_limit(ColorConvContext* ctx);
// Fills black_table from the grey diagonal (or the fourth axis) of the table.
int32_t color_build_black_table(ColorConvContext* ctx);
// Scales the table by the density curve of tag 768 (an int32 scale in 1/1024).
int32_t color_apply_density_curve(ColorConvContext* ctx);

// The density-corrected value of v: (255 v + (D/100)/2) / (D/100) with
// D(v) = 255 full + ((low - full)(255 - v)^2 + 1) / 255. False when D/100 is 0.
bool density_corrected(const ColorLut3D* lut, int v, int32_t* out);
