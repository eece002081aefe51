// The vector screening kernels for SSE2 processors (run-time choice: the
// i386 product does not assume SSE2).
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "halftone/refine/kernel_dispatch.h"
#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/refine_tables.h"

// The kernels below are compiled for SSE2 whatever the build's flags:
// GCC through its target pragma, clang through an attribute on every function.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

namespace {
#include "halftone/refine/screen_vector_body.h"
}  // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const VectorKernels& refine_sse2_kernels() { return kVectorKernels; }
