// Run-time choice of the Refine engine's screening kernels: the plain
// kernels, or vector kernels that the processor can run. Every choice gives
// the same dots and draws the same random numbers in the same order.
#pragma once

#include <cstdint>

#include "halftone/refine/kernel_ops.h"

using RefineKernel = int32_t (*)(HalftoneContext*, const KernelTables&);

// One vector path: the kernels' per-cell work does not fill 256-bit vectors,
// and a form encoded for AVX2 measured no faster than SSE2.
enum class KernelPath {
  kPlain,  // the scalar kernels
  kSse2,
};

// The vector kernels, by ink count 4, 6, 7. A kernel itself falls back on the
// plain one for a call it cannot screen exactly: two-bit thresholds beyond
// 16 bits, one-bit thresholds that fall somewhere (or no memory for the dot
// limits).
struct VectorKernels {
  RefineKernel one_bit[3];
  RefineKernel two_bit_quad[3];
  RefineKernel two_bit_diag[3];
};

// The kernel for bits per dot, ResolutionRatio and ink count on the current
// path; nullptr for ink counts without a kernel.
RefineKernel refine_kernel(int32_t bits, int32_t ratio, int32_t ink_count);

// The path in use. The first call chooses it: the best the processor
// offers, unless the environment's KV418T_KERNELS asks for "plain" or
// "sse2".
KernelPath refine_kernel_path();
// The path for a value of KV418T_KERNELS (nullptr when unset): "plain", or
// "sse2" when the processor runs it; anything else leaves the choice to the
// processor (SSE2, else plain).
KernelPath refine_kernel_path_for(const char* request);
// Whether this processor (and build) can run a path.
bool refine_kernel_path_available(KernelPath path);
// Selects a path for the tests and the benchmark; false (and no change) when
// the processor cannot run it.
bool refine_select_kernel_path(KernelPath path);

// The vector kernels (defined in their own file).
const VectorKernels& refine_sse2_kernels();
