// Colour matching AUTO through the job object: bands of three-byte pixels
// handed without their attribute plane (as libprt_out hands them) fail, and
// the same bands with the plane (as libprt_out_at hands them) render.
#include <gtest/gtest.h>

#include <vector>

#include "api/resource_library.h"
#include "job/print_job.h"
#include "render/band_renderer.h"
#include "tests/support/fake_render_engines.h"
#include "tests/support/fake_weave_engine.h"
#include "tests/support/job_settings.h"
#include "tests/support/recording_writer.h"
#include "tests/support/standin_control.h"

namespace {

using kvtest::FakeEngines;

// The job calls this through its seams; rotation 0 gets the renderer that walks rows, other values
// the one that walks columns, both on the fake engines.
PageRenderer* fake_engine_renderer(const RendererSettings* settings) {
  if (settings->page->rotation == 0)
    return new RowBandRenderer(settings, kvtest::fake_render_engines);
  return new RotatedBandRenderer(settings, kvtest::fake_render_engines);
}

class AutoMatchingJob : public testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    standin_.Reset();
    ASSERT_EQ(load_resource_library(1), 1);
    FakeEngines::Reset();
    // The sink points at writer_, a fixture member, so it outlives the jobs, which are locals of
    // the test.
    sink_.write = kvtest::RecordingWriter::Write;
    sink_.user = &writer_;
  }
  void TearDown() override { unload_resource_library(); }

  kvtest::StandIn standin_;
  kvtest::FakeWeaveEngine weave_;
  kvtest::RecordingWriter writer_;
  OutputSink sink_ = {};
};

TEST_P(AutoMatchingJob, ThreeBytePixelsNeedTheAttributePlane) {
  const PrintJobSeams seams = {fake_engine_renderer, &kvtest::FakeWeaveEngine::calls};
  PrintJob job(seams);
  const JobSettings settings = kvtest::photo_job();
  ASSERT_EQ(job.BeginJob(&settings, &sink_), 0);
  // AUTO (11): colour tables of types 2 and 5, chosen per pixel.
  PageSettings page = {1, 11, GetParam(), 1, {0, 0, 0, 0, 0, 0}, 180, 0, nullptr, 0};
  ASSERT_EQ(job.BeginPage(&page), 0);
  ASSERT_EQ(FakeEngines::Get().colour_params.size(), 2u);

  const int32_t width = 64;
  const int32_t rows = 4;
  std::vector<uint8_t> pixels(3 * width * rows, 0x80);
  std::vector<uint8_t> plane(width * rows, 1);
  // A line of 64 three-byte pixels is 192 bytes; the plane has one byte for each pixel, so its
  // line is 64.
  BandBitmap bitmap = {3 * width, pixels.data()};
  BandBitmap attributes = {width, plane.data()};
  const BandRect rect = {0, 0, width, rows};

  // Without the plane the band fails before an engine is called, so calls is still empty for the
  // second job and calls[0] further down is its first.
  EXPECT_EQ(job.RenderBand(&rect, &bitmap, nullptr, &rect, nullptr), kJobPartsFailed);
  EXPECT_TRUE(FakeEngines::Get().calls.empty());
  job.FinishJob();

  PrintJob second(seams);
  ASSERT_EQ(second.BeginJob(&settings, &sink_), 0);
  ASSERT_EQ(second.BeginPage(&page), 0);
  EXPECT_EQ(second.RenderBand(&rect, &bitmap, &attributes, &rect, nullptr), kJobOk);
  ASSERT_FALSE(FakeEngines::Get().calls.empty());
  // Slots 2 and 3 hold the attribute rows that belong to the pixel rows in slots 0 and 1.
  EXPECT_NE(FakeEngines::Get().calls[0].src[2], nullptr);
  EXPECT_NE(FakeEngines::Get().calls[0].src[3], nullptr);
  EXPECT_EQ(second.FinishJob(), kJobOk);
}

// The parameter becomes the page's rotation: 0 for rows, 1 for columns.
INSTANTIATE_TEST_SUITE_P(RowsAndColumns, AutoMatchingJob, testing::Values(0, 1));

}  // namespace
