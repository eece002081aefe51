// The vector screening kernels for SSE2 processors (run-time choice: the
// i386 product does not assume SSE2).
#include <emmintrin.h>

#include <cstring>

#include "halftone/refine/kernel_dispatch.h"
#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/refine_tables.h"

#pragma GCC push_options
#pragma GCC target("sse2")

namespace {
#include "halftone/refine/screen_vector_body.h"
}  // namespace

#pragma GCC pop_options

const VectorKernels& refine_sse2_kernels() { return kVectorKernels; }
