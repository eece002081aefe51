// The composition tests of the Refine engine's operation records: a line call
// run through a fused kernel and through the record's operations composed by
// hand must write the same bytes and leave the generator at the same place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "halftone/refine/kernel_dispatch.h"
#include "tests/support/refine_fixture.h"

namespace kvtest {

// The plain kernels for the life of the object: the operations compose into
// the plain kernels' steps.
class PlainKernelPath {
 public:
  PlainKernelPath() : saved_(refine_kernel_path()) {
    refine_select_kernel_path(KernelPath::kPlain);
  }
  ~PlainKernelPath() { refine_select_kernel_path(saved_); }

 private:
  KernelPath saved_;
};

// One line call as the kernels take it.
struct OpsLineCall {
  const uint8_t* rows_in[4];  // as arranged for the kernels
  uint8_t* rows_out[2];
  uint32_t plane_stride;
  int32_t phase, count, start, rows, line_no, step_mode;
};

// Runs call (its position and sizes set) through kernel's fused kernel and
// through compose, which screens with composed's context: the rows in are
// those of rgb and attr from the call's start, arranged as the line dispatch
// arranges them; both get output rows of the same random bytes (planes of
// stride bytes, seven planes). Fails the test unless both write the same
// bytes and leave their generators alike. The kernel's rows go to out.
template <typename Compose>
void CompareWithKernel(RefineEngine& kernel, RefineEngine& composed, OpsLineCall& call,
                       const std::vector<uint8_t> (&rgb)[2], const std::vector<uint8_t> (&attr)[2],
                       int align, bool two_tables, uint32_t stride, std::mt19937& rng,
                       Compose compose, std::vector<uint8_t> (&out)[2]) {
  call.plane_stride = stride;
  const int32_t first = call.start / align;
  const uint8_t* in[4] = {rgb[0].data() + 3 * first, rgb[1].data() + 3 * first,
                          attr[0].data() + first, attr[1].data() + first};
  call.rows_in[0] = in[0];
  call.rows_in[1] = call.rows == 2 ? in[1] : in[0];
  call.rows_in[2] = two_tables ? in[2] : in[0];
  call.rows_in[3] = two_tables ? (call.rows == 2 ? in[3] : in[2]) : call.rows_in[1];
  std::vector<uint8_t> out_composed[2];
  for (int i = 0; i < 2; ++i) {
    out[i].resize(size_t{stride} * 7);
    for (uint8_t& b : out[i]) b = static_cast<uint8_t>(rng());
    out_composed[i] = out[i];
  }
  uint8_t* rows_kernel[2] = {out[0].data(), out[1].data()};
  call.rows_out[0] = out_composed[0].data();
  call.rows_out[1] = out_composed[1].data();
  SCOPED_TRACE("phase " + std::to_string(call.phase) + ", count " + std::to_string(call.count) +
               ", start " + std::to_string(call.start) + ", rows " + std::to_string(call.rows));
  ASSERT_EQ(kernel.Process(in, rows_kernel, stride, call.phase, static_cast<uint32_t>(call.count),
                           static_cast<uint32_t>(call.start), static_cast<uint32_t>(call.rows),
                           static_cast<uint32_t>(call.line_no)),
            0);
  compose(call);
  ASSERT_EQ(out_composed[0], out[0]);
  ASSERT_EQ(out_composed[1], out[1]);
  ASSERT_EQ(PeekNext(composed.work()), PeekNext(kernel.work()));
}

}  // namespace kvtest
