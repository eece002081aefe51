// Dot limits of the one-bit dither matrix, built once per engine.
#include "halftone/refine/dot_limits.h"

int16_t dot_limit(const int32_t* thresholds, int32_t entry) {
  // Binary search for the first value in 1..511 whose threshold lies above
  // the entry.
  int32_t lo = 1, hi = kInkValues;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (thresholds[mid] > entry) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return static_cast<int16_t>(lo - 1);
}

bool thresholds_rise(const int32_t* thresholds) {
  for (int v = 2; v < kInkValues; ++v)
    if (thresholds[v] < thresholds[v - 1]) return false;
  return true;
}

const int16_t* refine_dot_limits(RefineWorkStruct* work) {
  MemBlock& block = work->blocks[kDotLimitBlock];
  // Built before (NULL while the engine is unlocked).
  if (block.handle != nullptr) return static_cast<const int16_t*>(block.pointer);
  const HalftoneContext* ctx = work->context;
  const int32_t* thresholds = ctx->binary_thresholds.value;
  if (!thresholds_rise(thresholds)) return nullptr;
  const int32_t entries = ctx->geometry.width * ctx->geometry.height + 2;
  if (memblock_alloc(&block, static_cast<uint32_t>(entries) * 2) != 0) return nullptr;
  int16_t* limits = static_cast<int16_t*>(block.pointer);
  for (int32_t i = 0; i < entries; ++i) limits[i] = dot_limit(thresholds, ctx->matrix[i]);
  return limits;
}
