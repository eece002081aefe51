// Entry points of the Refine halftone engine.
#include "halftone/refine/refine_api.h"
#include "halftone/refine/refine_work.h"
#include "platform/platform.h"

// Entry points check pointers for null, treat the opaque handle as the work record and pass the
// call on to the set-up, line or memory-block functions. A caller opens the engine, feeds it
// resources until the next id turns negative, then screens rows and finally closes it. The state
// lives in the record, including the memory handle that Close needs to release the record itself.
KV_EXPORT int32_t Refine_HalftoneOpen(const ConversionOptions* options,
                                      const ColorLut3D* const* luts, const void*,
                                      int32_t* next_id, void** handle) {
  if (options == nullptr || next_id == nullptr || handle == nullptr) {
    return kRefineIllegalParameter;
  }
  if (luts == nullptr || luts[0] == nullptr) return kRefineMissingData;
  RefineWorkStruct* work = nullptr;
  const int32_t result = refine_open(options, luts, next_id, &work);
  // refine_open writes its outputs last, so a refused open leaves both *handle and *next_id as
  // they were.
  if (result != 0) return result;
  *handle = work;
  return 0;
}

KV_EXPORT int32_t Refine_HalftoneSetResource(void* handle, const void* data, int32_t* next_id) {
  if (handle == nullptr || next_id == nullptr) return kRefineIllegalParameter;
  auto* work = static_cast<RefineWorkStruct*>(handle);
  const int32_t result = refine_set_resource(work, static_cast<const uint8_t*>(data), next_id);
  // Seeded once, right after stage 0, so every engine starts from one state.
  if (work->stage == 1 && work->context != nullptr) {
    // The stage counter has moved past 1 by the next call, even a refused one, so the generator is
    // not seeded again.
    init_by_array(refine_key, 4, &work->context->mt);
  }
  return result;
}

KV_EXPORT int32_t Refine_HalftoneProcess(void* handle, const uint8_t* const* rows_in,
                                         uint8_t* const* rows_out, uint32_t plane_stride,
                                         int32_t phase, uint32_t count, uint32_t start,
                                         uint32_t rows, uint32_t line_no, int32_t,
                                         const void*) {
  if (handle == nullptr || rows_in == nullptr || rows_out == nullptr) {
    return kRefineIllegalParameter;
  }
  return refine_halftone_line(static_cast<RefineWorkStruct*>(handle), rows_in, rows_out,
                              plane_stride, phase, count, start, rows, line_no);
}

KV_EXPORT int32_t Refine_HalftoneClose(void* handle) {
  if (handle == nullptr) return kRefineIllegalParameter;
  auto* work = static_cast<RefineWorkStruct*>(handle);
  const int32_t result = memblock_free_all(work->blocks, kRefineBlockCount);
  if (result != 0) return result;
  // Copied out first because the record that holds it is about to be unlocked and freed. The
  // blocks go before it, as their table lies in the same record.
  void* own = work->own_handle;
  if (handle_unlock(own) != 0) return kMemUnlockFailed;
  if (handle_free(own) != 0) return kMemFreeFailed;
  return 0;
}

KV_EXPORT int32_t Refine_HalftoneUnlock(void* handle) {
  if (handle == nullptr) return kRefineIllegalParameter;
  // The record itself stays locked, as refine_open left it, so the handle can still be
  // dereferenced.
  return memblock_unlock_all(static_cast<RefineWorkStruct*>(handle)->blocks, kRefineBlockCount);
}

KV_EXPORT int32_t Refine_HalftoneLock(void* handle) {
  if (handle == nullptr) return kRefineIllegalParameter;
  return memblock_lock_all(static_cast<RefineWorkStruct*>(handle)->blocks, kRefineBlockCount);
}

KV_EXPORT uint32_t Refine_HalftoneMemSize(void* handle) {
  if (handle == nullptr) return 0;
  return memblock_total_size(static_cast<RefineWorkStruct*>(handle)->blocks, kRefineBlockCount);
}
