// Colour matching AUTO through the keyword interface: libprt_out hands RGB
// bands without their attribute plane and fails them; libprt_out_at renders
// the same bands with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "api/libprt.h"
#include "tests/support/libprt_job.h"
#include "tests/support/standin_control.h"

namespace {

// Sends the same four lines twice, first as a plain band and then with an attribute plane, and
// expects failure and success in turn. Each pass begins a job of its own, because a failed call
// would stick to its job and spoil the second pass. Both jobs write to the one temporary stream
// that the fixture opens and closes.
class AutoMatching : public testing::Test {
 protected:
  void SetUp() override {
    r1_.Reset();
    stream_ = std::tmpfile();
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    if (stream_) std::fclose(stream_);
  }
  long StreamLength() {
    std::fflush(stream_);
    return std::ftell(stream_);
  }

  kvtest::StandIn r1_{"libkv418tR1.so"};
  FILE* stream_ = nullptr;
};

TEST_F(AutoMatching, RgbBandsNeedTheirAttributePlane) {
  const int32_t width = 5952;
  const int32_t rows = 4;
  // Lines have no padding: 3 * 5952 * 4 = 71424 pixel bytes, and 5952 * 4 = 23808 bytes for the
  // plane.
  std::vector<unsigned char> pixels(3 * width * rows, 0x60);
  std::vector<unsigned char> plane(width * rows, 1);
  const AttributePlane attributes = {width, plane.data()};
  const PageParams page = {"AUTO", "ED", {0, 0, 0, 0, 0, 0}};

  for (bool with_plane : {false, true}) {
    const JobParams params = kvtest::JobKeywords{}.Params(stream_);
    LibprtHandle* handle = nullptr;
    ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
    ASSERT_EQ(libprt_page_init(handle, &page), kLibprtOk);
    if (with_plane) {
      const BandAtParams band = {width, 3 * width, rows, pixels.data(), &attributes};
      EXPECT_EQ(libprt_out_at(handle, &band), kLibprtOk);
      EXPECT_EQ(libprt_page_end(handle, 0), kLibprtOk);
    } else {
      const BandParams band = {width, 3 * width, rows, pixels.data()};
      EXPECT_EQ(libprt_out(handle, &band), kLibprtFailed);
    }
    // Not checked, since the first pass has already failed its job.
    libprt_end(handle);
  }
}

}  // namespace
