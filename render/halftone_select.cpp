// The halftone selection layer.
#include "render/halftone_select.h"

#include "platform/platform.h"

namespace {

// A handle records which of two engine tables serves it; each exported call picks the table by
// that flag and passes on the engine's own handle. HalftoneOpen sets the flag from the ink set
// before it calls the engine, since that lookup already depends on it. The layer itself adds just
// argument checks and the memory for its record. The two table pointers are shared by all handles
// and read again on each call.
const HalftoneEngineCalls* selected_refine = &refine_engine_calls;
const HalftoneEngineCalls* selected_original = &original_engine_calls;

const HalftoneEngineCalls& engine_of(const HalftoneHandle* h) {
  return h->refine ? *selected_refine : *selected_original;
}

bool uses_original(int32_t ink_set) { return ink_set == 0 || ink_set == 5; }

}  // namespace

void halftone_use_engines(const HalftoneEngineCalls* refine, const HalftoneEngineCalls* original) {
  // Each argument is resolved by itself, so one engine can be replaced while the other stays the
  // library's.
  selected_refine = refine ? refine : &refine_engine_calls;
  selected_original = original ? original : &original_engine_calls;
}

// A NULL out-pointer is refused before anything is allocated; NULL options go
// to the engine, which reports them.
KV_EXPORT int32_t HalftoneOpen(const ConversionOptions* options, const ColorLut3D* const* luts,
                               const void* reserved, int32_t* next_id, HalftoneHandle** out) {
  if (out == nullptr) return kHalftoneIllegalParam;
  void* memory = handle_alloc(sizeof(HalftoneHandle));
  if (memory == nullptr) return kHalftoneAllocFailed;
  auto* h = static_cast<HalftoneHandle*>(handle_lock(memory));
  // Nothing is locked here, so the memory is freed without an unlock, and *out keeps its earlier
  // value.
  if (h == nullptr) {
    handle_free(memory);
    return kHalftoneLockFailed;
  }
  h->memory_handle = memory;
  h->engine = nullptr;
  // Ink sets 0 and 5 give 0 and ink set 1 gives 1; NULL options also give 1 and so reach the
  // Refine table.
  h->refine = (options != nullptr && uses_original(options->ink_set)) ? 0 : 1;

  const int32_t code = engine_of(h).open(options, luts, reserved, next_id, &h->engine);
  if (code != kHalftoneOk) {
    handle_unlock(memory);
    handle_free(memory);
    *out = nullptr;
    return code;
  }
  *out = h;
  return kHalftoneOk;
}

// Calls without a handle are refused with 513: the renderer never makes them.
KV_EXPORT int32_t HalftoneSetResource(HalftoneHandle* h, const void* data, int32_t* next_id) {
  if (h == nullptr) return kHalftoneIllegalParam;
  return engine_of(h).set_resource(h->engine, data, next_id);
}

KV_EXPORT int32_t HalftoneProcess(HalftoneHandle* h, const uint8_t* const* src, uint8_t* const* dst,
                                  uint32_t plane_stride, int32_t bit_phase, uint32_t dot_count,
                                  uint32_t start_dot, uint32_t rows, uint32_t line_number,
                                  int32_t reserved, const void* reserved_ptr) {
  if (h == nullptr) return kHalftoneIllegalParam;
  return engine_of(h).process(h->engine, src, dst, plane_stride, bit_phase, dot_count, start_dot,
                              rows, line_number, reserved, reserved_ptr);
}

KV_EXPORT int32_t HalftoneClose(HalftoneHandle* h) {
  if (h == nullptr) return kHalftoneIllegalParam;
  const int32_t code = engine_of(h).close(h->engine);
  // Copied out first because the field lies inside the memory that the next two calls unlock and
  // free.
  void* memory = h->memory_handle;
  handle_unlock(memory);
  handle_free(memory);
  return code;
}

KV_EXPORT int32_t HalftoneUnlock(HalftoneHandle* h) {
  if (h == nullptr) return kHalftoneIllegalParam;
  return engine_of(h).unlock(h->engine);
}

KV_EXPORT int32_t HalftoneUnlock2(HalftoneHandle* h) { return HalftoneUnlock(h); }

KV_EXPORT uint32_t HalftoneMemSize(HalftoneHandle* h) {
  // The result is a byte count, so a code such as 513 would read as a size.
  if (h == nullptr) return 0;
  return engine_of(h).mem_size(h->engine);
}
