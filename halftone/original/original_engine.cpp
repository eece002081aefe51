// The Original engine's contract operations: open with the method choice,
// set-resource and process dispatch by method, close, lock, unlock, size.
#include "halftone/original/original_engine.h"

#include <cstring>

#include "halftone/original/original_work.h"
#include "platform/platform.h"

namespace {

// Frees a record that open could not finish.
void discard_record(OriginalWorkStruct* w, void* own) {
  // The block list lives inside the record, so the blocks have to go before the record is unlocked
  // and freed.
  memblock_free_all(w->blocks, kOrigBlockCount);
  handle_unlock(own);
  handle_free(own);
}

// Two-bit output goes to the four-plane method for ink set 5 and to the cascade for ink set 0;
// other depths with ink set 0 use the random method. Ink set 5 at another depth is refused.
int32_t choose_method(const ConversionOptions& o, int32_t* method) {
  if (o.bits_per_dot == 2 && o.ink_set == 5) {
    *method = kMethodFourPlane;
  } else if (o.bits_per_dot == 2 && o.ink_set == 0 && o.halftone_method == 1) {
    *method = kMethodCascade;
  } else if (o.bits_per_dot != 2 && o.ink_set == 0) {
    *method = kMethodRandom;
  } else {
    return kOrigUnsupported;
  }
  return kOrigOk;
}

// Checks and fills the record after the options have been copied.
int32_t fill_record(OriginalWorkStruct* w, const ColorLut3D* const* luts, int32_t* next_id) {
  const ConversionOptions& o = w->options;
  // Format 0, the one-byte pixel, pairs only with ink set 0, and the multi-byte formats only with
  // ink set 5.
  if ((o.pixel_format == 0 && o.ink_set == 5) || (o.pixel_format != 0 && o.ink_set == 0)) {
    return kOrigIllegalParam;
  }
  w->last_line = 0;
  w->last_end = 0;
  w->stage = 0;
  // The copy is shallow: lut0.data still points at the caller's table, which must stay valid at
  // least until the four-plane set-up has resampled it.
  std::memcpy(&w->lut0, luts[0], sizeof(ColorLut3D));
  *next_id = w->lut0.halftone_id;
  // luts needs two entries even for a single table, with the second one null.
  if (luts[1] != nullptr) {
    std::memcpy(&w->lut1, luts[1], sizeof(ColorLut3D));
    w->lut_count = 2;
  } else {
    w->lut_count = 1;
  }
  w->replication = 1;
  std::memset(w->blocks, 0, sizeof(w->blocks));
  // Every buffer is sized from the line width and every dot count steps
  // through it, so both are bounded here once.
  if (o.line_width < 0 || o.line_width >= kMaxLineWidth) return kOrigUnsupported;
  // Raised only after the range check, so the stored width runs from 1 to kMaxLineWidth. o refers
  // to the same options and sees the new value.
  w->options.line_width += 1;
  if (o.x_step < -1 || o.x_step > kMaxXStep) return kOrigUnsupported;
  // A step of -1 makes one dot from two source pixels, and is accepted only together with its
  // marker.
  if (o.x_step == -1 && o.step_marker != kStepModeMarker) return kOrigUnsupported;
  int32_t r = choose_method(o, &w->method);
  if (r != kOrigOk) return r;
  return open_curve_id(&w->lut0, &w->curve_id);
}

OriginalWorkStruct* record(void* handle) { return static_cast<OriginalWorkStruct*>(handle); }

}  // namespace

KV_EXPORT int32_t Original_HalftoneOpen(const ConversionOptions* options,
                                        const ColorLut3D* const* luts, const void* reserved,
                                        int32_t* next_id, void** handle) {
  if (reserved != nullptr) return kOrigReservedNotNull;
  if (options == nullptr) return kOrigIllegalParam;
  if (luts == nullptr || luts[0] == nullptr) return kOrigMissingData;
  if (options->halftone_method != 1) return kOrigIllegalParam;
  if (options->ink_set != 0 && options->ink_set != 5) return kOrigIllegalParam;
  if (next_id == nullptr || handle == nullptr) return kOrigIllegalParam;
  *handle = nullptr;
  void* own = handle_alloc(sizeof(OriginalWorkStruct));
  if (own == nullptr) return kOrigAllocFailed;
  auto* w = static_cast<OriginalWorkStruct*>(handle_lock(own));
  if (w == nullptr) {
    handle_free(own);
    return kOrigLockFailed;
  }
  // The caller receives the locked pointer, not the memory handle. Close needs the handle to
  // unlock and free the record, so it is kept inside.
  w->own_handle = own;
  std::memcpy(&w->options, options, sizeof(ConversionOptions));
  const int32_t r = fill_record(w, luts, next_id);
  if (r != kOrigOk) {
    discard_record(w, own);
    return r;
  }
  *handle = w;
  return kOrigOk;
}

// Called repeatedly after open, each time with the resource that the previous next_id named, until
// the method sets ready to 1.
KV_EXPORT int32_t Original_HalftoneSetResource(void* handle, const void* data, int32_t* next_id) {
  if (handle == nullptr || next_id == nullptr) return kOrigIllegalParam;
  if (data == nullptr) return kOrigMissingData;
  OriginalWorkStruct* w = record(handle);
  // After a failed stage the tables are incomplete; nothing more is taken.
  if (w->ready < 0) return kOrigBadResource;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t r;
  switch (w->method) {
    case kMethodCascade:
      r = ed_set_resource(w, bytes, next_id);
      break;
    case kMethodFourPlane:
      r = rgb4_set_resource(w, bytes, next_id);
      break;
    default:
      r = rnd_set_resource(w, bytes, next_id);
      break;
  }
  // ready is 0 during set-up, 1 when complete and -1 after a failure. A surplus resource after
  // completion, such as a fifth one for the four-plane method, returns an error but leaves ready
  // at 1, so lines can still be processed.
  if (r != kOrigOk && w->ready == 0) w->ready = -1;
  return r;
}

KV_EXPORT int32_t Original_HalftoneProcess(void* handle, const uint8_t* const* src,
                                           uint8_t* const* dst, uint32_t plane_stride,
                                           int32_t phase, uint32_t count, uint32_t start,
                                           uint32_t rows, uint32_t line_no, int32_t, const void*) {
  if (handle == nullptr) return kOrigIllegalParam;
  OriginalWorkStruct* w = record(handle);
  // Lines are only taken once every table of the method is in place.
  if (w->ready != 1) return kOrigBadResource;
  // A block with a handle but no pointer is not locked at the moment; the row code would
  // dereference null, so the caller has to lock again first.
  for (const MemBlock& b : w->blocks) {
    if (b.handle != nullptr && b.pointer == nullptr) return kOrigLockFailed;
  }
  if (src == nullptr || dst == nullptr || (rows != 1 && rows != 2)) return kOrigUnsupported;
  // phase counts dots within the first output byte. At two bits per dot, a phase of 4 would
  // already make the four-plane row's starting shift negative (6 - 8 = -2).
  const int32_t dots_per_byte = w->method == kMethodRandom ? 8 : 4;
  if (phase < 0 || phase >= dots_per_byte) return kOrigUnsupported;
  // Only the pixel rows are checked; attribute rows in later entries of src are optional.
  for (uint32_t r = 0; r < rows; ++r) {
    if (src[r] == nullptr || dst[r] == nullptr) return kOrigUnsupported;
  }
  const LineCall call = {src, dst, plane_stride, phase, count, start, rows, line_no};
  switch (w->method) {
    case kMethodCascade:
      return ed_process_lines(w, call);
    case kMethodFourPlane:
      return rgb4_process_lines(w, call);
    default:
      return rnd_process_lines(w, call);
  }
}

KV_EXPORT int32_t Original_HalftoneClose(void* handle) {
  if (handle == nullptr) return kOrigIllegalParam;
  OriginalWorkStruct* w = record(handle);
  // If freeing a block fails, close stops here and the record itself stays allocated.
  const int32_t r = memblock_free_all(w->blocks, kOrigBlockCount);
  if (r != 0) return r;
  // Read before the unlock, after which w may no longer be used.
  void* own = w->own_handle;
  if (handle_unlock(own) != 0) return kOrigUnlockFailed;
  if (handle_free(own) != 0) return kOrigFreeFailed;
  return kOrigOk;
}

// Affects only the blocks. The record stays locked, because the caller's handle is its address.
KV_EXPORT int32_t Original_HalftoneUnlock(void* handle) {
  if (handle == nullptr) return kOrigUnlockFailed;
  return memblock_unlock_all(record(handle)->blocks, kOrigBlockCount);
}

KV_EXPORT int32_t Original_HalftoneLock(void* handle) {
  if (handle == nullptr) return kOrigLockFailed;
  return memblock_lock_all(record(handle)->blocks, kOrigBlockCount);
}

// Counts the blocks alone, without the record.
KV_EXPORT uint32_t Original_HalftoneMemSize(void* handle) {
  if (handle == nullptr) return 0;
  return memblock_total_size(record(handle)->blocks, kOrigBlockCount);
}

int32_t pixel_bytes(int32_t format) {
  switch (format) {
    case 0:
      return 1;
    case 3:
    case 4:
    case 7:
      return 4;
    case 6:
      return 6;
    case 8:
      return 8;
    default:
      return 3;
  }
}

uint32_t source_pixel_count(const OriginalWorkStruct* w, uint32_t count) {
  // Dots made from one source pixel. Six dots per pixel are stored as x_step 1 and replication 3,
  // so the span is 2 * 3 = 6 and 13 dots give 2 whole pixels. A step of -1 makes the span 0, and
  // the test below avoids dividing by it.
  const uint32_t span =
      static_cast<uint32_t>(w->options.x_step + 1) * static_cast<uint32_t>(w->replication);
  return span == 0 ? 0 : count / span;
}
