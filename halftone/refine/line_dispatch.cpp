// A Refine line call: records its arguments in the context, checks them,
// arranges the four input rows and runs the kernel for bits, ratio and inks.
#include "halftone/refine/dot_limits.h"
#include "halftone/refine/kernel_dispatch.h"
#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/refine_work.h"

int32_t refine_check_line_args(const HalftoneContext* ctx) {
  const int32_t start = ctx->start, phase = ctx->phase;
  switch (ctx->step_mode) {
    case 0:
      break;
    case 1:
      if (start % 2 != 0 || phase % 2 != 0) return kRefineBadOptions;
      break;
    case 3:
      if (start % 4 != 0) return kRefineBadOptions;
      if (phase != 0 && !(ctx->bits == 1 && phase == 4)) return kRefineBadOptions;
      break;
    case 7:
      if (start % 8 != 0 || phase != 0) return kRefineBadOptions;
      break;
    default:
      return kRefineBadOptions;
  }
  if (ctx->row_flag != 0 && ctx->row_flag != 1) return kRefineBadOptions;
  if (static_cast<int64_t>(start) + ctx->count > ctx->line_width) return kRefineBadOptions;
  if (!(ctx->bits == 1 && ctx->ratio >= 0 && ctx->ratio <= 2) &&
      !(ctx->bits == 2 && ctx->ratio >= 0 && ctx->ratio <= 3)) {
    return kRefineBadOptions;
  }
  if (ctx->rows != 1 && ctx->rows != 2) return kRefineBadOptions;
  if (phase < 0 || phase >= 8 / ctx->bits) return kRefineBadOptions;
  if (ctx->rows_in[0] == nullptr || (ctx->rows == 2 && ctx->rows_in[1] == nullptr)) {
    return kRefineBadOptions;
  }
  if (ctx->rows_out[0] == nullptr ||
      ((ctx->rows == 2 || ctx->row_flag == 1) && ctx->rows_out[1] == nullptr)) {
    return kRefineBadOptions;
  }
  return 0;
}

int32_t refine_halftone_line(RefineWorkStruct* work, const uint8_t* const* rows_in,
                             uint8_t* const* rows_out, uint32_t plane_stride, int32_t phase,
                             uint32_t count, uint32_t start, uint32_t rows, uint32_t line_no) {
  // Line calls need a completed set-up: the context, its tables and the matrix.
  if (work->ready != 1) return kRefineBadOptions;
  HalftoneContext* ctx = work->context;
  const ConversionOptions& o = work->options;
  // Values beyond the int32 range can never pass the checks below.
  if (count > INT32_MAX || start > INT32_MAX || rows > 2) return kRefineBadOptions;
  ctx->rows_out = rows_out;
  ctx->rows_in = rows_in;
  ctx->plane_stride = plane_stride;
  ctx->phase = phase;
  ctx->count = static_cast<int32_t>(count);
  ctx->start = static_cast<int32_t>(start);
  ctx->rows = static_cast<int32_t>(rows);
  ctx->line_no = static_cast<int32_t>(line_no);
  ctx->bits = o.bits_per_dot;
  ctx->line_width = o.line_width;
  ctx->step_mode = o.x_step;
  ctx->row_flag = o.reserved8;
  ctx->line_method = o.halftone_method;
  ctx->pixel_format = o.pixel_format;
  ctx->entry_size = work->lut0.channel_count;

  int32_t result = refine_check_line_args(ctx);
  if (result == 0) {
    const RefineKernel kernel = refine_kernel(ctx->bits, ctx->ratio, ctx->ink_count);
    if (kernel == nullptr) {
      // No kernel screens 1 or 3 inks: nothing is drawn and the planes stay
      // as the caller cleared them.
      result = 0;
    } else if (count == 0) {
      // Every kernel draws a discarded word and the leading cell's word
      // before it looks at the dots; a call without dots draws them too, so
      // the generator stays in step, and writes nothing.
      RAND(&ctx->mt);
      RAND(&ctx->mt);
    } else {
      // With two tables the attribute rows choose the table; without them
      // (the caller passed none) every pixel takes the first table.
      const bool attributes =
          work->lut_count == 2 && rows_in[2] != nullptr && (rows != 2 || rows_in[3] != nullptr);
      const uint8_t* arranged[4];
      if (attributes) {
        arranged[0] = rows_in[0];
        arranged[1] = rows == 2 ? rows_in[1] : rows_in[0];
        arranged[2] = rows_in[2];
        arranged[3] = rows == 2 ? rows_in[3] : rows_in[2];
      } else {
        arranged[0] = arranged[2] = rows_in[0];
        arranged[1] = arranged[3] = rows == 2 ? rows_in[1] : rows_in[0];
      }
      // The one-bit vector kernels compare values with the matrix's dot limits.
      const bool limits = ctx->bits == 1 && refine_kernel_path() != KernelPath::kPlain;
      KernelTables tables = {ctx->luts[0], attributes ? ctx->luts[1] : ctx->luts[0],
                             limits ? refine_dot_limits(work) : nullptr};
      ctx->rows_in = arranged;
      result = kernel(ctx, tables);
    }
  }
  // The arranged rows live on this call's stack.
  ctx->rows_in = nullptr;
  return result;
}
