// The vector screening kernels encoded for AVX2 processors: the same
// operations as the SSE2 kernels in three-operand form.
#include <immintrin.h>

#include <cstring>

#include "halftone/refine/kernel_dispatch.h"
#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/refine_tables.h"

#pragma GCC push_options
#pragma GCC target("avx2,sse4.1")

namespace {
#include "halftone/refine/screen_vector_body.h"
}  // namespace

#pragma GCC pop_options

const VectorKernels& refine_avx2_kernels() { return kVectorKernels; }
