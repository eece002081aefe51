// Dither matrix resources (new form and legacy) of the Refine engine.
#pragma once

#include <cstdint>

#include "halftone/refine/halftone_context.h"
#include "halftone/refine/memblock.h"

// Matrix result codes.
constexpr int32_t kMatrixBadData = 768;
constexpr int32_t kMatrixTooLarge = 1022;
constexpr int32_t kMatrixUnknown = 1023;

// Magic of a new-form matrix at bytes 4..7, and its kind at byte 8.
constexpr uint32_t kMatrixMagic = 0x472EF9CFu;
constexpr uint8_t kMatrixKind = 3;
// Legacy entry counts: 256 or 512 columns by 256 rows, plus the two wrap entries.
constexpr uint32_t kLegacyEntries256 = 0x10002;
constexpr uint32_t kLegacyEntries512 = 0x20002;
constexpr uint32_t kLegacyBlockBytes = 0x40004;
// Largest matrix accepted (cells): a 512 x 512 tile.
constexpr int32_t kMatrixMaxCells = 512 * 512;

// Reads the matrix into a new block (block 2 of the work record) and fills the
// context's geometry and matrix pointer; needs the context's ink count.
int32_t load_dither_matrix(HalftoneContext* ctx, MemBlock* block, const uint8_t* data);
// The same for a legacy resource ("0123").
int32_t load_dither_matrix_legacy(HalftoneContext* ctx, MemBlock* block, const uint8_t* data);
