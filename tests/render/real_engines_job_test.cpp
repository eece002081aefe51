// Pages through the library's own renderer and engines (colour engine,
// Refine and Original halftone engines, stand-in resources) into a recording
// weave engine: the dots that reach the band writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/resource_library.h"
#include "job/print_job.h"
#include "render/band_renderer.h"
#include "tests/support/fake_weave_engine.h"
#include "tests/support/job_settings.h"
#include "tests/support/recording_writer.h"
#include "tests/support/standin_control.h"

namespace {

class RealEnginesJob : public testing::Test {
 protected:
  void SetUp() override {
    standin_.Reset();
    sink_.write = kvtest::RecordingWriter::Write;
    sink_.user = &writer_;
  }
  // Also covers a case that an assertion ends before its own unload. After a full run this is a
  // second unload in a row, so unloading twice has to stay harmless.
  void TearDown() override { unload_resource_library(); }

  // Bytes of dot data that the band writer handed on, over every plane.
  size_t InkedBytes() const {
    size_t inked = 0;
    for (const kvtest::WeaveBandCall* band : weave_.StoredBands())
      for (const std::vector<uint8_t>& plane : band->data)
        for (uint8_t b : plane) inked += b != 0;
    return inked;
  }

  kvtest::StandIn standin_;
  kvtest::FakeWeaveEngine weave_;
  kvtest::RecordingWriter writer_;
  OutputSink sink_ = {};
  // The renderer is the real one and only the weave engine is replaced, so weave_ receives the
  // bands with the dots the halftone engines made.
  const PrintJobSeams seams_ = {create_band_renderer, &kvtest::FakeWeaveEngine::calls};
};

struct PageCase {
  const char* name;
  bool mono;
  int32_t color_matching;
  int32_t rotation;
  int32_t bottom_up_bit;  // option B bit 8
  // Fills every byte of the band: 0x60 must leave dots, 0xFF is white and must leave none.
  uint8_t grey;
  bool attributes;  // the band comes with its attribute plane
  int band_status;
  bool inked;
};

TEST_F(RealEnginesJob, BandsPrintDots) {
  // The cases with colour matching 11 depend on the attribute plane: without it the band reports
  // kJobPartsFailed and prints nothing, with it the same pixels print.
  const PageCase cases[] = {
      {"mono rows", true, 5, 0, 0, 0x60, false, kJobOk, true},
      {"mono rows bottom-up", true, 5, 0, 1, 0x60, false, kJobOk, true},
      {"mono columns", true, 5, 1, 0, 0x60, false, kJobOk, true},
      {"mono white", true, 5, 0, 0, 0xFF, false, kJobOk, false},
      {"colour photo rows", false, 5, 0, 0, 0x60, false, kJobOk, true},
      {"colour photo columns", false, 5, 1, 0, 0x60, false, kJobOk, true},
      {"colour graph", false, 2, 0, 0, 0x60, false, kJobOk, true},
      {"colour white", false, 5, 0, 0, 0xFF, false, kJobOk, false},
      {"auto without the attribute plane", false, 11, 0, 0, 0x60, false, kJobPartsFailed, false},
      {"auto with the attribute plane", false, 11, 0, 0, 0x60, true, kJobOk, true},
      {"auto columns with the attribute plane", false, 11, 1, 0, 0x60, true, kJobOk, true},
  };
  for (const PageCase& c : cases) {
    // The fake belongs to the fixture and outlives each job, so bands left from the previous case
    // would count as ink in this one.
    weave_.bands.clear();
    JobSettings settings = c.mono ? kvtest::mono_job() : kvtest::photo_job();
    if (c.bottom_up_bit) settings.option_b |= 1u << 8;
    ASSERT_EQ(load_resource_library(1), 1) << c.name;
    PrintJob job(seams_);
    ASSERT_EQ(job.BeginJob(&settings, &sink_), kJobOk) << c.name;
    PageSettings page = {1, c.color_matching, c.rotation, 1, {0, 0, 0, 0, 0, 0}, 180,
                         0, nullptr,          0};
    ASSERT_EQ(job.BeginPage(&page), kJobOk) << c.name;

    const int32_t width = 96;
    const int32_t rows = 8;
    const int32_t pixel = c.mono ? 1 : 3;
    // Rows are packed without padding: 96 bytes each in mono and 288 in colour, so 8 rows take 768
    // or 2304 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(pixel * width * rows), c.grey);
    // One byte per pixel in both modes, which is why its stride is the width and not the pixel
    // stride.
    std::vector<uint8_t> plane(static_cast<size_t>(width * rows), 1);
    BandBitmap bitmap = {pixel * width, pixels.data()};
    BandBitmap attributes = {width, plane.data()};
    const BandRect rect = {0, 0, width, rows};
    // An EXPECT rather than an ASSERT, so that after a wrong status the job is still finished and
    // the library unloaded.
    EXPECT_EQ(job.RenderBand(&rect, &bitmap, c.attributes ? &attributes : nullptr, &rect, nullptr),
              c.band_status)
        << c.name;
    // The job ends while the library is still loaded, and the dots are counted only after that.
    job.FinishJob();
    EXPECT_EQ(InkedBytes() > 0, c.inked) << c.name;
    unload_resource_library();
  }
}

}  // namespace
