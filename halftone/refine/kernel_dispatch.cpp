// Run-time choice of the screening kernels, made once per process from what
// the processor offers (and KV418T_KERNELS in the environment).
#include "halftone/refine/kernel_dispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Ratio has no effect on one-bit kernels; a bits value other than 1 selects the two-bit set. Ink
// counts 1 and 3, which the context allows, give nullptr, so the result needs a check before the
// call.
RefineKernel plain_kernel(int32_t bits, int32_t ratio, int32_t ink_count) {
  if (bits == 1) {
    switch (ink_count) {
      case 4:
        return halftone_1bit_4ink;
      case 6:
        return halftone_1bit_6ink;
      case 7:
        return halftone_1bit_7ink;
      default:
        return nullptr;
    }
  }
  // Ratios 0 and 1 share the quad kernels, 2 and 3 the diag ones. vector_kernel repeats this
  // split, and the two must agree for both paths to screen alike.
  const bool quad = ratio == 0 || ratio == 1;
  switch (ink_count) {
    case 4:
      return quad ? halftone_2bit_4ink_quad : halftone_2bit_4ink_diag;
    case 6:
      return quad ? halftone_2bit_6ink_quad : halftone_2bit_6ink_diag;
    case 7:
      return quad ? halftone_2bit_7ink_quad : halftone_2bit_7ink_diag;
    default:
      return nullptr;
  }
}

RefineKernel vector_kernel(const VectorKernels& set, int32_t bits, int32_t ratio,
                           int32_t ink_count) {
  // Slot follows the array order of VectorKernels: 6 inks, two bits and ratio 2 give
  // two_bit_diag[1].
  int slot;
  switch (ink_count) {
    case 4:
      slot = 0;
      break;
    case 6:
      slot = 1;
      break;
    case 7:
      slot = 2;
      break;
    default:
      return nullptr;
  }
  if (bits == 1) return set.one_bit[slot];
  return ratio == 0 || ratio == 1 ? set.two_bit_quad[slot] : set.two_bit_diag[slot];
}

KernelPath best_path() { return refine_kernel_path_for(std::getenv("KV418T_KERNELS")); }

// -1 until the first call has chosen.
std::atomic<int> g_path{-1};

}  // namespace

KernelPath refine_kernel_path_for(const char* request) {
  if (request != nullptr) {
    if (std::strcmp(request, "plain") == 0) return KernelPath::kPlain;
    if (std::strcmp(request, "sse2") == 0 && refine_kernel_path_available(KernelPath::kSse2))
      return KernelPath::kSse2;
  }
  // Also reached by an "sse2" request the processor cannot meet, which then ends at plain.
  if (refine_kernel_path_available(KernelPath::kSse2)) return KernelPath::kSse2;
  return KernelPath::kPlain;
}

bool refine_kernel_path_available(KernelPath path) {
  switch (path) {
    case KernelPath::kPlain:
      return true;
#if defined(__i386__) || defined(__x86_64__)
    case KernelPath::kSse2:
      return __builtin_cpu_supports("sse2");
#endif
    // Without an x86 build the kSse2 case is compiled out and lands here.
    default:
      return false;
  }
}

KernelPath refine_kernel_path() {
  int path = g_path.load(std::memory_order_relaxed);
  if (path < 0) {
    int expected = -1;
    // Threads may race to choose, but only the first exchange from -1 succeeds. The reload makes a
    // losing thread return the stored path, including one set meanwhile by
    // refine_select_kernel_path, instead of its own choice.
    g_path.compare_exchange_strong(expected, static_cast<int>(best_path()));
    path = g_path.load(std::memory_order_relaxed);
  }
  return static_cast<KernelPath>(path);
}

bool refine_select_kernel_path(KernelPath path) {
  if (!refine_kernel_path_available(path)) return false;
  // Replaces an earlier choice too; kernel pointers already fetched stay as they were.
  g_path.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

RefineKernel refine_kernel(int32_t bits, int32_t ratio, int32_t ink_count) {
  switch (refine_kernel_path()) {
#if defined(__i386__) || defined(__x86_64__)
    case KernelPath::kSse2:
      return vector_kernel(refine_sse2_kernels(), bits, ratio, ink_count);
#endif
    default:
      return plain_kernel(bits, ratio, ink_count);
  }
}
