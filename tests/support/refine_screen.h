// Line calls of the Refine engine's screening kernels in tests: the call's
// arguments, source rows, and checks of every plane's output rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/refine_fixture.h"

namespace kvtest {

// The line arguments of one process call.
struct LineCall {
  int32_t phase;
  uint32_t count;
  uint32_t start;
  uint32_t rows;
};

// The same expected bytes for each of `planes` planes.
inline std::vector<std::vector<uint8_t>> EveryPlane(const std::vector<uint8_t>& bytes,
                                                    int planes = 4) {
  return std::vector<std::vector<uint8_t>>(planes, bytes);
}

// Screens source rows A and B, with attribute rows when given, into `out`;
// the engine's result.
inline int32_t Screen(RefineEngine& engine, const std::vector<uint8_t>& row_a,
                      const std::vector<uint8_t>& row_b, PlaneRows& out, const LineCall& call,
                      const std::vector<uint8_t>* attributes_a = nullptr,
                      const std::vector<uint8_t>* attributes_b = nullptr) {
  const uint8_t* in[4] = {row_a.data(), row_b.data(),
                          attributes_a != nullptr ? attributes_a->data() : nullptr,
                          attributes_b != nullptr ? attributes_b->data() : nullptr};
  return engine.Process(in, out.rows, PlaneRows::kPlaneStride, call.phase, call.count, call.start,
                        call.rows);
}

// Every plane's first bytes of rows A and B are the expected ones (as many
// bytes as each expected row holds).
inline void ExpectPlanes(const PlaneRows& out, const std::vector<std::vector<uint8_t>>& row_a,
                         const std::vector<std::vector<uint8_t>>& row_b) {
  ASSERT_EQ(row_a.size(), row_b.size());
  for (size_t k = 0; k < row_a.size(); ++k) {
    const int plane = static_cast<int>(k);
    EXPECT_EQ(out.A(plane, static_cast<int>(row_a[k].size())), row_a[k])
        << "plane " << k << " row A";
    EXPECT_EQ(out.B(plane, static_cast<int>(row_b[k].size())), row_b[k])
        << "plane " << k << " row B";
  }
}

// Screens `count` dots of one pixel row, as rows A and B, into `planes` planes
// pre-filled with 0x55: only `plane` (-1: none) gets dots, two full bytes of
// them, and the byte after stays 0x55.
inline void ExpectOnlyPlaneInked(RefineEngine& engine, const std::vector<uint8_t>& pixels,
                                 uint32_t count, int planes, int plane) {
  PlaneRows out(planes, 0x55);
  ASSERT_EQ(Screen(engine, pixels, pixels, out, {0, count, 0, 2}), 0);
  for (int k = 0; k < planes; ++k) {
    const std::vector<uint8_t> expected = k == plane ? std::vector<uint8_t>{0xFF, 0xFF, 0x55}
                                                     : std::vector<uint8_t>{0x00, 0x00, 0x55};
    EXPECT_EQ(out.A(k, 3), expected) << "plane " << k;
    EXPECT_EQ(out.B(k, 3), expected) << "plane " << k;
  }
}

}  // namespace kvtest
