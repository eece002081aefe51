// The vector screening kernels encoded for AVX2 processors: the same
// operations as the SSE2 kernels in three-operand form.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "halftone/refine/kernel_dispatch.h"
#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/refine_tables.h"

// The kernels below are compiled for AVX2 whatever the build's flags:
// GCC through its target pragma, clang through an attribute on every function.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,sse4.1"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,sse4.1")
#endif

namespace {
#include "halftone/refine/screen_vector_body.h"
}  // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const VectorKernels& refine_avx2_kernels() { return kVectorKernels; }
