// The Original halftone engine's operations under the halftone engine
// contract: monochrome jobs and the four-plane ink-set code 5.
#pragma once

#include <cstdint>

#include "color/color_engine.h"
#include "platform/ilp32.h"
#include "render/page_records.h"

// Checks the options, builds the work record and stores the first resource id.
KV_EXPORT int32_t Original_HalftoneOpen(const ConversionOptions* options,
                                        const ColorLut3D* const* luts, const void* reserved,
                                        int32_t* next_id, void** handle);
// Takes the resource asked for by the previous call; a negative *next_id ends the set-up.
KV_EXPORT int32_t Original_HalftoneSetResource(void* handle, const void* data, int32_t* next_id);
// Halftones one or two lines into the destination planes.
KV_EXPORT int32_t Original_HalftoneProcess(void* handle, const uint8_t* const* src,
                                           uint8_t* const* dst, uint32_t plane_stride,
                                           int32_t phase, uint32_t count, uint32_t start,
                                           uint32_t rows, uint32_t line_no, int32_t reserved,
                                           const void* reserved_ptr);
// Frees every block and the work record.
KV_EXPORT int32_t Original_HalftoneClose(void* handle);
// Unlocks the blocks (the record stays locked); 259 on failure.
KV_EXPORT int32_t Original_HalftoneUnlock(void* handle);
// Locks the blocks again; 258 on failure.
KV_EXPORT int32_t Original_HalftoneLock(void* handle);
// Bytes of the blocks that own a memory handle.
KV_EXPORT uint32_t Original_HalftoneMemSize(void* handle);
