// The print job object: its states, the sticky status word, continuous pages,
// restarts and the order in which a job's output reaches the host.
#include "job/print_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/resource_library.h"
#include "tests/support/fake_weave_engine.h"
#include "tests/support/param_library.h"
#include "tests/support/recording_writer.h"
#include "tests/support/standin_control.h"
#include "tests/support/test_page_renderer.h"

namespace {

using kvtest::FakeWeaveEngine;
using kvtest::RecordingWriter;
using kvtest::TestRendererLog;

// Bytes the weave stand-in below writes when a page's raster ends.
const std::string kRasterEnd = "<raster end>";

// The recording engine, which also writes kRasterEnd through the job's
// engine sink when the band writer ends the page, so tests see where the
// page's raster lands in the output.
EngineSink* g_engine_sink = nullptr;

int token_open(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
               ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
               uint32_t bytes_per_line, int32_t page_length, EngineSink* sink,
               HeadOffsetOption* option) {
  g_engine_sink = sink;
  return FakeWeaveEngine::calls.open(handle, layout, x_dpi, y_dpi, mode_class, option_flags,
                                     start_column, bytes_per_line, page_length, sink, option);
}

int token_put_band(void* handle, const BandInput* input, int end, int flush, int blank) {
  const int ok = FakeWeaveEngine::calls.put_band(handle, input, end, flush, blank);
  if (ok && end && g_engine_sink != nullptr) {
    std::string bytes = kRasterEnd;
    if (g_engine_sink->callback(reinterpret_cast<unsigned char*>(&bytes[0]),
                                static_cast<unsigned>(bytes.size()), 1, g_engine_sink->user) == 0) {
      return 0;
    }
  }
  return ok;
}

const WeaveEngineCalls kTokenWeave = {token_open, token_put_band, FakeWeaveEngine::calls.close};
const PrintJobSeams kTokenSeams = {kvtest::create_test_renderer, &kTokenWeave};
const PrintJobSeams kTestSeams = {kvtest::create_test_renderer, &FakeWeaveEngine::calls};

// The host's stream: records every write, and refuses all of them once told to.
struct HostWriter {
  RecordingWriter recorder;
  bool refusing = false;
  static int Write(void* user, const char* data, unsigned length) {
    auto* self = static_cast<HostWriter*>(user);
    if (self->refusing) return 0;
    return RecordingWriter::Write(&self->recorder, data, length);
  }
};

// A colour CMYK job on plain paper: 360 dpi in, 720 x 360 dpi out, 2 bits.
JobSettings plain_settings() {
  JobSettings s = {};
  s.version = 5;
  s.pixel_format = 1;
  s.ink_set_code = 1;
  s.input_x_dpi = 360;
  s.input_y_dpi = 360;
  s.output_x_dpi = 720;
  s.output_y_dpi = 360;
  s.paper_width = 2976;
  s.paper_length = 4209;
  s.page_width = 2880;
  s.page_length = 4000;
  s.page_width2 = 2880;
  s.page_length2 = 4000;
  s.left_offset = 58;
  s.top_margin = 42;
  s.media_code = 1;
  s.bits_per_dot = 2;
  s.option_a = 4;
  s.option_b = 0x80000000u;
  s.paper_source = 7;
  s.paper_size = 9;
  s.mode_variant = -1;
  s.ink_set = 1;
  return s;
}

// The same job on roll paper: pages run on.
JobSettings roll_settings() {
  JobSettings s = plain_settings();
  s.option_b = 0x80000001u;
  s.paper_source = 256;
  s.top_margin = 0;
  return s;
}

class PrintJobTest : public testing::Test {
 protected:
  void SetUp() override {
    standin_.Reset();
    ASSERT_EQ(load_resource_library(1), 1);
    TestRendererLog::Reset();
    sink_.write = HostWriter::Write;
    sink_.user = &writer_;
    band_data_.assign(3 * 2880 * 4, 0x80);
    pixels_ = {3 * 2880, band_data_.data()};
  }
  void TearDown() override { unload_resource_library(); }

  int Band(PrintJob& job, int rows = 4) {
    const BandRect rect = {0, 0, 2880, rows};
    return job.RenderBand(&rect, &pixels_, nullptr, &rect, nullptr);
  }
  std::string Output() const {
    const std::vector<uint8_t> bytes = writer_.recorder.Bytes();
    return std::string(bytes.begin(), bytes.end());
  }

  kvtest::StandIn standin_;
  FakeWeaveEngine weave_;
  HostWriter writer_;
  OutputSink sink_ = {};
  std::vector<unsigned char> band_data_;
  BandBitmap pixels_ = {};
  PageSettings page_ = {1, 5, 0, 1, {0, 0, 0, 0, 0, 0}, 180, 0, nullptr, 0};
};

// One call of a sequence, with the status it must return.
enum class Op {
  kBeginJob,
  kBeginRollJob,
  kBeginPage,
  kBand,
  kFinishPage,
  kFinishJob,
  kRestart,
  kFailNextBand,  // the renderer fails the next band
  kFailOpenPage,  // the weave engine refuses to open
  kFailWrites,    // the host refuses every write from now on
};

struct Step {
  Op op;
  int expected;  // ignored for the failure switches
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  int page_number;   // after the last step
  int weave_opens;   // pages opened in the band writer
  int weave_closes;  // pages closed there
  int renderers;     // renderers built
};

class PrintJobSequence : public PrintJobTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(PrintJobSequence, Statuses) {
  const SequenceCase& c = GetParam();
  PrintJob job(kTestSeams);
  const JobSettings plain = plain_settings();
  const JobSettings roll = roll_settings();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    int status = 0;
    switch (step.op) {
      case Op::kBeginJob:
        status = job.BeginJob(&plain, &sink_);
        break;
      case Op::kBeginRollJob:
        status = job.BeginJob(&roll, &sink_);
        break;
      case Op::kBeginPage:
        status = job.BeginPage(&page_);
        break;
      case Op::kBand:
        status = Band(job);
        break;
      case Op::kFinishPage:
        status = job.FinishPage();
        break;
      case Op::kFinishJob:
        status = job.FinishJob();
        break;
      case Op::kRestart:
        status = job.RestartJob(&plain, &sink_);
        break;
      case Op::kFailNextBand:
        TestRendererLog::Get().fail_band_at = TestRendererLog::Get().bands + 1;
        continue;
      case Op::kFailOpenPage:
        weave_.fail_open = true;
        continue;
      case Op::kFailWrites:
        writer_.refusing = true;
        continue;
    }
    EXPECT_EQ(status, step.expected) << "step " << i;
    EXPECT_EQ(job.status(), step.expected) << "status word after step " << i;
  }
  EXPECT_EQ(job.page_number(), c.page_number);
  EXPECT_EQ(static_cast<int>(weave_.opens.size()), c.weave_opens);
  EXPECT_EQ(weave_.closes, c.weave_closes);
  EXPECT_EQ(TestRendererLog::Get().created, c.renderers);
}

constexpr int kOk = kJobOk;
constexpr int kWrong = kJobWrongState;
constexpr int kParts = kJobPartsFailed;
constexpr int kOutput = kJobOutputFailed;

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintJobSequence,
    testing::Values(
        SequenceCase{"calls_before_the_job",
                     {{Op::kBand, kWrong},
                      {Op::kFinishPage, kWrong},
                      {Op::kFinishJob, kWrong},
                      {Op::kBeginPage, kWrong}},
                     1,
                     0,
                     0,
                     0},
        SequenceCase{"two_pages",
                     {{Op::kBeginJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kBand, kOk},
                      {Op::kBand, kOk},
                      {Op::kFinishPage, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kBand, kOk},
                      {Op::kFinishPage, kOk},
                      {Op::kFinishJob, kOk}},
                     0,
                     2,
                     2,
                     2},
        SequenceCase{"begin_job_twice_sticks",
                     {{Op::kBeginJob, kOk},
                      {Op::kBeginJob, kWrong},
                      {Op::kBeginPage, kWrong},
                      {Op::kFinishPage, kWrong},
                      {Op::kFinishJob, kWrong}},
                     0,
                     1,
                     1,
                     1},
        SequenceCase{"begin_page_twice",
                     {{Op::kBeginJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kBeginPage, kWrong},
                      {Op::kBand, kWrong}},
                     2,
                     1,
                     0,
                     1},
        SequenceCase{"finish_page_without_page",
                     {{Op::kBeginJob, kOk}, {Op::kFinishPage, kWrong}},
                     0,
                     0,
                     0,
                     0},
        SequenceCase{"band_after_page_end",
                     {{Op::kBeginJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kFinishPage, kOk},
                      {Op::kBand, kWrong}},
                     1,
                     1,
                     1,
                     1},
        SequenceCase{"failed_band_sticks",
                     {{Op::kBeginJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kFailNextBand, 0},
                      {Op::kBand, kParts},
                      {Op::kBand, kParts},
                      {Op::kFinishPage, kParts},
                      {Op::kBeginPage, kParts},
                      {Op::kFinishPage, kParts},
                      {Op::kFinishJob, kParts}},
                     0,
                     2,
                     2,
                     2},
        SequenceCase{"open_page_refused",
                     {{Op::kBeginJob, kOk},
                      {Op::kFailOpenPage, 0},
                      {Op::kBeginPage, kParts},
                      {Op::kFinishPage, kWrong}},
                     1,
                     1,
                     0,
                     1},
        SequenceCase{"continuous_pages_run_on",
                     {{Op::kBeginRollJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kBand, kOk},
                      {Op::kFinishPage, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kBand, kOk},
                      {Op::kFinishPage, kOk},
                      {Op::kFinishJob, kOk}},
                     0,
                     1,
                     1,
                     1},
        SequenceCase{"continuous_page_clears_a_failed_band",
                     {{Op::kBeginRollJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kFailNextBand, 0},
                      {Op::kBand, kParts},
                      {Op::kFinishPage, kOk},
                      {Op::kBand, kOk},
                      {Op::kFinishJob, kOk}},
                     0,
                     1,
                     1,
                     1},
        SequenceCase{
            "page_open_at_job_end",
            {{Op::kBeginJob, kOk}, {Op::kBeginPage, kOk}, {Op::kBand, kOk}, {Op::kFinishJob, kOk}},
            0,
            1,
            1,
            1},
        SequenceCase{"restart",
                     {{Op::kBeginJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kBand, kOk},
                      {Op::kFinishPage, kOk},
                      {Op::kRestart, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kFinishPage, kOk},
                      {Op::kFinishJob, kOk}},
                     0,
                     2,
                     2,
                     2},
        SequenceCase{"restart_after_a_failed_band",
                     {{Op::kBeginJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kFailNextBand, 0},
                      {Op::kBand, kParts},
                      {Op::kFinishPage, kParts},
                      {Op::kRestart, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kBand, kOk},
                      {Op::kFinishJob, kOk}},
                     0,
                     2,
                     2,
                     2},
        SequenceCase{"restart_before_the_job", {{Op::kRestart, kWrong}}, 0, 0, 0, 0},
        SequenceCase{"job_start_refused_by_the_host",
                     {{Op::kFailWrites, 0}, {Op::kBeginJob, kOutput}, {Op::kBeginPage, kWrong}},
                     1,
                     0,
                     0,
                     0},
        SequenceCase{"page_end_refused_by_the_host",
                     {{Op::kBeginJob, kOk},
                      {Op::kBeginPage, kOk},
                      {Op::kFailWrites, 0},
                      {Op::kFinishPage, kOutput},
                      {Op::kFinishPage, kOutput},
                      {Op::kFinishJob, kOutput}},
                     1,
                     1,
                     1,
                     1}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(PrintJobTest, RendererThatCannotBeBuiltFailsThePage) {
  PrintJob job(kTestSeams);
  const JobSettings s = plain_settings();
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  TestRendererLog::Get().fail_create = true;
  EXPECT_EQ(job.BeginPage(&page_), kJobPartsFailed);
  EXPECT_FALSE(job.page_begun());
  EXPECT_TRUE(weave_.opens.empty());
  EXPECT_EQ(job.FinishJob(), kJobPartsFailed);
}

TEST_F(PrintJobTest, TheLibrarysOwnRendererPreparesThePage) {
  const PrintJobSeams seams = {create_page_renderer, &kTokenWeave};
  PrintJob job(seams);
  const JobSettings s = plain_settings();
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  EXPECT_EQ(job.BeginPage(&page_), kJobOk);
  EXPECT_EQ(job.FinishPage(), kJobOk);
  EXPECT_EQ(job.FinishJob(), kJobOk);
  EXPECT_FALSE(job.job_begun());
}

TEST_F(PrintJobTest, BandsReachTheEngineWithTheRenderersDots) {
  PrintJob job(kTestSeams);
  const JobSettings s = plain_settings();
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  ASSERT_EQ(Band(job, 3), kJobOk);
  const std::vector<const kvtest::WeaveBandCall*> bands = weave_.StoredBands();
  ASSERT_EQ(bands.size(), 2u);  // lines 0-1, then line 2
  uint32_t line = 0;
  for (const kvtest::WeaveBandCall* b : bands) {
    ASSERT_EQ(b->band.first_line, line);
    for (int k = 0; k < 4; ++k) {
      const std::vector<uint8_t>& plane = b->data[k];
      ASSERT_EQ(plane.size(), b->band.line_count * b->band.bytes_per_line);
      for (uint32_t i = 0; i < b->band.line_count; ++i) {
        const uint8_t expected = kvtest::test_dot_byte(line + i, k);
        EXPECT_EQ(plane[i * b->band.bytes_per_line], expected) << "line " << line + i;
        EXPECT_EQ(plane[(i + 1) * b->band.bytes_per_line - 1], expected) << "line " << line + i;
      }
    }
    line += b->band.line_count;
  }
  // 720 x 360 dpi from 360 dpi: 2880 pixels give 5760 dots of 2 bits, and
  // the left edge 58 gives 116 dots, so the line starts 4 dots into a byte.
  const kvtest::WeaveOpenCall& open = weave_.opens.at(0);
  EXPECT_EQ(open.layout, kLayoutFour);
  EXPECT_EQ(open.x_dpi, 720);
  EXPECT_EQ(open.y_dpi, 360);
  EXPECT_EQ(open.bytes_per_line, (2 * (5760 + 4) + 7) / 8u);
  EXPECT_EQ(open.start_column, 112u);
  EXPECT_EQ(open.page_length, 4000);
  EXPECT_EQ(job.FinishJob(), kJobOk);
}

TEST_F(PrintJobTest, RendererSettingsOfAPage) {
  PrintJob job(kTestSeams);
  JobSettings s = plain_settings();
  s.option_b |= 1u << 7;  // mirrored lines
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  page_.adjustments[2] = -7;
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  const RendererSettings& r = TestRendererLog::Get().settings;
  EXPECT_EQ(r.pixel_format, 1);
  EXPECT_EQ(r.ink_set, 1);
  EXPECT_EQ(r.page_width, 2880);
  EXPECT_EQ(r.page_length, 4000);
  EXPECT_EQ(r.mirror, 1);
  EXPECT_NE(r.geometry, nullptr);
  EXPECT_NE(r.sink, nullptr);
  EXPECT_EQ(r.ext_present, 0);
  EXPECT_EQ(TestRendererLog::Get().page.adjustments[2], -7);
  EXPECT_EQ(job.FinishJob(), kJobOk);
}

TEST_F(PrintJobTest, GreyExpansionRefusesTwoColourTables) {
  PrintJob job(kTestSeams);
  JobSettings s = plain_settings();
  s.option_b |= 1u << 18;
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  for (int mode : {10, 11}) {
    page_.color_matching = mode;
    EXPECT_EQ(job.BeginPage(&page_), kJobRefused) << "mode " << mode;
    EXPECT_FALSE(job.page_begun());
  }
  EXPECT_EQ(TestRendererLog::Get().created, 0);
  page_.color_matching = 5;
  EXPECT_EQ(job.BeginPage(&page_), kJobRefused);  // the refusal sticks
  EXPECT_TRUE(job.page_begun());
  EXPECT_EQ(job.page_number(), 3);
  job.FinishJob();
}

TEST_F(PrintJobTest, ContinuousJobEndsItsPageOnceBeforeTheJobEnd) {
  PrintJob job(kTokenSeams);
  const JobSettings s = roll_settings();
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  EXPECT_TRUE(job.continuous());
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  ASSERT_EQ(Band(job), kJobOk);
  ASSERT_EQ(job.FinishPage(), kJobOk);
  EXPECT_TRUE(job.page_begun());
  EXPECT_EQ(Output().find(kRasterEnd), std::string::npos);
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  EXPECT_EQ(job.page_number(), 2);
  ASSERT_EQ(job.FinishJob(), kJobOk);
  const std::vector<std::string> expected = {"open", "band", "band", "end", "close"};
  EXPECT_EQ(weave_.events, expected);
  EXPECT_EQ(TestRendererLog::Get().deleted, 1);
}

TEST_F(PrintJobTest, OpenPageIsEndedBeforeTheJobEnd) {
  PrintJob job(kTokenSeams);
  const JobSettings s = plain_settings();
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  ASSERT_EQ(Band(job), kJobOk);
  ASSERT_EQ(job.FinishJob(), kJobOk);
  const std::string out = Output();
  const size_t raster = out.find(kRasterEnd);
  ASSERT_NE(raster, std::string::npos);
  // The page end (its form feed) and then the job end (ESC @) follow the raster.
  const size_t form_feed = out.find('\x0c', raster);
  ASSERT_NE(form_feed, std::string::npos);
  EXPECT_NE(out.find("\x1b@", form_feed), std::string::npos);
  EXPECT_EQ(out.find(kRasterEnd, raster + 1), std::string::npos);
}

TEST_F(PrintJobTest, PageEndAfterAFailedClosePageStillReachesThePrinter) {
  PrintJob job(kTestSeams);
  const JobSettings s = plain_settings();
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  weave_.fail_end = true;
  EXPECT_EQ(job.FinishPage(), kJobPartsFailed);
  EXPECT_TRUE(job.page_begun());
  EXPECT_EQ(weave_.closes, 1);
  const size_t before = Output().size();
  // The engine was closed; the job end ends the page with its page end only.
  EXPECT_EQ(job.FinishJob(), kJobPartsFailed);
  EXPECT_FALSE(job.job_begun());
  EXPECT_EQ(weave_.closes, 1);
  EXPECT_NE(Output().find('\x0c', before), std::string::npos);
}

TEST_F(PrintJobTest, BrokenConfigurationFailsTheBuild) {
  standin_.Remove(STANDIN_GETRSC, 20000);
  PrintJob job(kTestSeams);
  const JobSettings s = plain_settings();
  EXPECT_EQ(job.BeginJob(&s, &sink_), kJobPartsFailed);
  EXPECT_FALSE(job.job_begun());
  EXPECT_TRUE(writer_.recorder.calls.empty());
}

TEST_F(PrintJobTest, MissingRecordsAreRefused) {
  PrintJob job(kTestSeams);
  const JobSettings s = plain_settings();
  EXPECT_EQ(job.BeginJob(nullptr, &sink_), kJobRefused);
  EXPECT_EQ(job.BeginJob(&s, nullptr), kJobRefused);
  OutputSink no_write = {};
  EXPECT_EQ(job.BeginJob(&s, &no_write), kJobRefused);
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobRefused);  // the refusal sticks
  EXPECT_TRUE(job.job_begun());
  EXPECT_EQ(job.BeginPage(nullptr), kJobRefused);
  EXPECT_EQ(job.FinishPageWith(nullptr), kJobRefused);
  EXPECT_EQ(job.FinishJob(), kJobRefused);
}

// The head-offset option string reaches the band writer as the job's own
// copy, and only when printer parameter 11018 is 1.
TEST(PrintJobHeadOffsets, CopiedOnlyWhenTheParameterAsksForIt) {
  struct Case {
    const char* name;
    int p11018;
    bool with_string;
    bool copied;
  };
  for (const Case& c : {Case{"parameter 1", 1, true, true}, Case{"parameter 0", 0, true, false},
                        Case{"no string", 1, false, false}}) {
    SCOPED_TRACE(c.name);
    kvtest::ParamLibrary lib;
    lib.lib().Reset();
    lib.Override(20500, {{11018, c.p11018}});
    FakeWeaveEngine weave;
    RecordingWriter writer;
    const OutputSink sink = {{0, 0, 0, 0}, RecordingWriter::Write, &writer};
    char offsets[] = "0,8,16,24";
    JobSettings s = plain_settings();
    s.head_offset = c.with_string ? offsets : nullptr;
    PrintJob job(kTestSeams);
    ASSERT_EQ(job.BeginJob(&s, &sink), kJobOk);
    const PageSettings page = {1, 5, 0, 1, {0, 0, 0, 0, 0, 0}, 180, 0, nullptr, 0};
    ASSERT_EQ(job.BeginPage(&page), kJobOk);
    ASSERT_EQ(weave.opens.size(), 1u);
    const kvtest::WeaveOpenCall& open = weave.opens[0];
    EXPECT_EQ(open.option_kind, c.copied ? 1 : 0);
    if (c.copied) {
      ASSERT_NE(open.head_offsets, nullptr);
      EXPECT_NE(open.head_offsets, offsets);
      EXPECT_STREQ(open.head_offsets, "0,8,16,24");
    }
    EXPECT_EQ(job.FinishJob(), kJobOk);
    lib.lib().Reset();
  }
}

}  // namespace
