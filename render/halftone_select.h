// The halftone engine contract and the selection layer that opens one of the
// two halftone engines behind a common handle and forwards every call to it.
#pragma once

#include <cstdint>

#include "color/color_engine.h"
#include "platform/ilp32.h"
#include "render/page_records.h"

// Result codes of the contract (0 = success); engines may add codes of their own.
enum HalftoneResult : int32_t {
  kHalftoneOk = 0,
  kHalftoneAllocFailed = 257,
  kHalftoneLockFailed = 258,
  kHalftoneUnlockFailed = 259,
  kHalftoneFreeFailed = 260,
  kHalftoneUnsupported = 512,
  kHalftoneIllegalParam = 513,
  kHalftoneMissingData = 514,
  kHalftoneReservedSet = 515,
  kHalftoneRangeBeyondLine = 518,
  kHalftoneBadResource = 768,
};

// The seven operations that both halftone engines offer with the same arguments.
struct HalftoneEngineCalls {
  int32_t (*open)(const ConversionOptions* options, const ColorLut3D* const* luts,
                  const void* reserved, int32_t* next_id, void** handle);
  int32_t (*set_resource)(void* handle, const void* data, int32_t* next_id);
  int32_t (*process)(void* handle, const uint8_t* const* src, uint8_t* const* dst,
                     uint32_t plane_stride, int32_t bit_phase, uint32_t dot_count,
                     uint32_t start_dot, uint32_t rows, uint32_t line_number, int32_t reserved,
                     const void* reserved_ptr);
  int32_t (*close)(void* handle);
  int32_t (*unlock)(void* handle);
  int32_t (*lock)(void* handle);
  uint32_t (*mem_size)(void* handle);
};

// The library's engines: Refine for colour ink sets, Original for codes 0 and 5.
extern const HalftoneEngineCalls refine_engine_calls;
extern const HalftoneEngineCalls original_engine_calls;

// Test seam: the engines that later opens dispatch to. NULL restores the
// library's engine of that kind. Handles remember only their refine flag, so
// swap engines only while no handle is open.
void halftone_use_engines(const HalftoneEngineCalls* refine, const HalftoneEngineCalls* original);

// The selection layer's handle. It lives in handle memory, locked once; the
// locked address is what callers hold.
struct HalftoneHandle {
  int32_t refine;       // 1 Refine engine, 0 Original engine
  void* engine;         // the engine's own handle
  void* memory_handle;  // handle memory of this record
};
KV_ILP32_SIZE(HalftoneHandle, 12);

// Opens the engine for options word 3 (ink-set code 0 or 5: Original, else
// Refine). On success *out holds the handle and *next_id the first resource
// id; on an engine failure *out is NULL and the engine's code is returned.
KV_EXPORT int32_t HalftoneOpen(const ConversionOptions* options, const ColorLut3D* const* luts,
                               const void* reserved, int32_t* next_id, HalftoneHandle** out);
// The engine's set resource: takes the resource asked for and stores the next
// id, negative when the set-up is complete.
KV_EXPORT int32_t HalftoneSetResource(HalftoneHandle* h, const void* data, int32_t* next_id);
// The engine's process call with the ten line arguments unchanged.
KV_EXPORT int32_t HalftoneProcess(HalftoneHandle* h, const uint8_t* const* src, uint8_t* const* dst,
                                  uint32_t plane_stride, int32_t bit_phase, uint32_t dot_count,
                                  uint32_t start_dot, uint32_t rows, uint32_t line_number,
                                  int32_t reserved, const void* reserved_ptr);
// Closes the engine, then releases the handle whatever the engine reported;
// returns the engine's code.
KV_EXPORT int32_t HalftoneClose(HalftoneHandle* h);
KV_EXPORT int32_t HalftoneUnlock(HalftoneHandle* h);
// The same operation as HalftoneUnlock.
KV_EXPORT int32_t HalftoneUnlock2(HalftoneHandle* h);
// Bytes of the engine's work memory that own a memory handle.
KV_EXPORT uint32_t HalftoneMemSize(HalftoneHandle* h);
