// Colour matching AUTO through the keyword interface: libprt_out hands RGB
// bands without their attribute plane and fails them; libprt_out_at renders
// the same bands with it, each pixel through the GRAPH table when its
// attribute is 1 and through the PHOTO table otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/libprt.h"
#include "tests/support/case_name.h"
#include "tests/support/libprt_job.h"
#include "tests/support/standin_control.h"

namespace {

// The fixture owns the stream. A test ends its job with libprt_end before TearDown closes the
// file, so no job is left writing to a closed stream.
class AutoMatching : public testing::Test {
 protected:
  void SetUp() override {
    r1_.Reset();
    stream_ = std::tmpfile();
    // A fatal failure here makes gtest skip the test body but still run TearDown, which is why
    // TearDown checks for null.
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
  // Pixels take three bytes each and the plane one: 5952 x 4 pixels need 71424 bytes here and
  // 23808 in the plane.
  std::vector<unsigned char> pixels(3 * width * rows, 0x60);
  std::vector<unsigned char> plane(width * rows, 1);
  const AttributePlane attributes = {width, plane.data()};
  const PageParams page = {"AUTO", "ED", {0, 0, 0, 0, 0, 0}};

  // Each pass begins a job of its own, because a failed call sticks to its job and would spoil the
  // pass that has to succeed.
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
    // The result is left unchecked because the pass without a plane has already failed, and
    // libprt_end would only repeat that failure.
    libprt_end(handle);
  }
}

// One small page of colour ramps through libprt_out_at with every attribute
// byte set to `attribute`; the whole stream.
std::vector<unsigned char> PrintWithAttribute(const char* color_matching, unsigned char attribute) {
  const int32_t width = 96;
  const int32_t rows = 8;
  kvtest::JobKeywords job;
  job.paper_width = job.page_width = width;
  // Four bands of 8 rows fill the 32-line page exactly.
  job.paper_length = job.page_length = 4 * rows;
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return {};
  const JobParams params = job.Params(stream);
  const PageParams page = {color_matching, "ED", {0, 0, 0, 0, 0, 0}};
  std::vector<unsigned char> pixels(3 * width * rows);
  std::vector<unsigned char> plane(width * rows, attribute);
  const AttributePlane attributes = {width, plane.data()};
  LibprtHandle* handle = nullptr;
  // Each later call runs only while `failed` is still kLibprtOk, so the first failure skips the
  // rest of the page.
  int failed = libprt_init(&handle, &params);
  if (failed == kLibprtOk) failed = libprt_page_init(handle, &page);
  for (int band = 0; band < 4 && failed == kLibprtOk; ++band) {
    // Values wrap at 256: in band 0, byte 36 is 252 and byte 37 is 3. Since 7 is odd, every band
    // holds all 256 values, which gives the two tables plenty of room to differ.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<unsigned char>(i * 7 + band * 50);
    const BandAtParams at = {width, 3 * width, rows, pixels.data(), &attributes};
    failed = libprt_out_at(handle, &at);
  }
  if (failed == kLibprtOk) failed = libprt_page_end(handle, 0);
  // A handle is ended even after a failure, or the job would leak. A failing end also turns an
  // otherwise good run into a failed one.
  if (handle != nullptr) failed = libprt_end(handle) != kLibprtOk ? kLibprtFailed : failed;
  std::vector<unsigned char> bytes;
  if (failed == kLibprtOk) {
    // The position still stands at the end of what was written, so it gives the length; it has to
    // be read before the rewind.
    bytes.resize(static_cast<size_t>(std::ftell(stream)));
    std::rewind(stream);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
  }
  std::fclose(stream);
  // An empty result means that the job failed somewhere.
  return bytes;
}

struct AttributeCase {
  std::string name;
  unsigned char attribute;
  const char* prints_as;     // the single-table colour matching it prints like
  const char* differs_from;  // the other table, whose stream differs
};

class AttributeValues : public testing::TestWithParam<AttributeCase> {
 protected:
  void SetUp() override { r1_.Reset(); }
  kvtest::StandIn r1_{"libkv418tR1.so"};
};

// Whole streams are compared. The emptiness check comes first because two failed jobs would also
// compare equal, and the last check shows that the ramps really tell the tables apart.
TEST_P(AttributeValues, ChooseTheTable) {
  const AttributeCase& c = GetParam();
  const std::vector<unsigned char> automatic = PrintWithAttribute("AUTO", c.attribute);
  const std::vector<unsigned char> single = PrintWithAttribute(c.prints_as, 0);
  ASSERT_FALSE(single.empty());
  EXPECT_EQ(automatic, single);
  EXPECT_NE(automatic, PrintWithAttribute(c.differs_from, 0));
}

// The values 2 and 0xFF rule out looser tests than "equals 1": 2 is nonzero with its lowest bit
// clear, and 0xFF has its lowest bit set, yet both must print as PHOTO.
INSTANTIATE_TEST_SUITE_P(Auto, AttributeValues,
                         testing::Values(AttributeCase{"one_is_graphics", 1, "GRAPH", "PHOTO"},
                                         AttributeCase{"zero_is_photo", 0, "PHOTO", "GRAPH"},
                                         AttributeCase{"two_is_photo", 2, "PHOTO", "GRAPH"},
                                         AttributeCase{"all_bits_is_photo", 0xFF, "PHOTO",
                                                       "GRAPH"}),
                         kvtest::CaseName());

}  // namespace
