// DotSizeCurve resources: per ink value the amounts of dot codes 1, 2 and 3,
// read into the 512-entry amount and threshold tables.
#pragma once

#include <cstdint>

#include "halftone/refine/halftone_context.h"

// Curve result codes.
constexpr int32_t kCurveBadFormat = 992;
constexpr int32_t kCurveBadRange = 993;

// Signature at bytes 4..7 (FB 69 F7 DC).
constexpr uint32_t kCurveSignature = 0xDCF769FBu;
// Header bytes before the values of a headered curve.
constexpr int kCurveHeaderBytes = 32;
// Entries of a raw curve (no header, 3 bytes each from byte 0).
constexpr int kRawCurveEntries = 256;

// Reads the curve into amounts[512][3] and thresholds[512]: 0, 257, 258, 992, 993.
int32_t read_dot_size_curve(const uint8_t* data, int32_t (*amounts)[3], DotThresholds* thresholds);
