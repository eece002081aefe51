// The Refine halftone engine's public interface: the operations of the
// halftone engine contract and the engine's exported constants.
#pragma once

#include <cstdint>

#include "color/color_engine.h"
#include "platform/ilp32.h"
#include "render/page_records.h"

// Opens an engine for the options and one or two colour tables (luts[1] may be
// NULL); *next_id receives the first resource to pass to set-resource.
KV_EXPORT int32_t Refine_HalftoneOpen(const ConversionOptions* options,
                                      const ColorLut3D* const* luts, const void* reserved,
                                      int32_t* next_id, void** handle);
// Takes the resource named by the previous call; a negative *next_id ends the set-up.
KV_EXPORT int32_t Refine_HalftoneSetResource(void* handle, const void* data, int32_t* next_id);
// Screens one or two rows: rows_in = {RGB A, RGB B, attribute A, attribute B},
// rows_out = plane 0 of output rows A and B.
KV_EXPORT int32_t Refine_HalftoneProcess(void* handle, const uint8_t* const* rows_in,
                                         uint8_t* const* rows_out, uint32_t plane_stride,
                                         int32_t phase, uint32_t count, uint32_t start,
                                         uint32_t rows, uint32_t line_no, int32_t reserved,
                                         const void* reserved2);
KV_EXPORT int32_t Refine_HalftoneClose(void* handle);
KV_EXPORT int32_t Refine_HalftoneUnlock(void* handle);
KV_EXPORT int32_t Refine_HalftoneLock(void* handle);
// Bytes of work memory that own a memory handle (the work record not counted).
KV_EXPORT uint32_t Refine_HalftoneMemSize(void* handle);

// Grid points per axis of the engine's ink tables.
KV_EXPORT const int32_t LUT_BIT_NUM;
KV_EXPORT const int32_t IX_SHIFT_LUT_1bit;
KV_EXPORT const int32_t IX_SHIFT_1bit;
KV_EXPORT const int32_t ZERO_FLAG_BIT;
KV_EXPORT const int32_t THRESH_ADD_COLOR_BASE;
KV_EXPORT const int32_t THRESH_ADD_COLOR_RAND;
