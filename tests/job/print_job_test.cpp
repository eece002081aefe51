// The print job object: its states, the sticky status word, continuous pages,
// restarts and the order in which a job's output reaches the host.
#include "job/print_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "api/resource_library.h"
#include "tests/support/fake_weave_engine.h"
#include "tests/support/job_settings.h"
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

// Remembers the sink, then hands the call on unchanged, so the recording engine still logs it and
// still decides whether the open succeeds.
int token_open(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
               ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
               uint32_t bytes_per_line, int32_t page_length, EngineSink* sink,
               HeadOffsetOption* option) {
  // Replaced at each open and owned by the caller, so it may be used just while that page's sink
  // exists.
  g_engine_sink = sink;
  return FakeWeaveEngine::calls.open(handle, layout, x_dpi, y_dpi, mode_class, option_flags,
                                     start_column, bytes_per_line, page_length, sink, option);
}

// Lets the recording engine handle the band first. The marker is written when that call succeeds
// and the end flag is set, so a failed page end leaves no marker in the output.
int token_put_band(void* handle, const BandInput* input, int end, int flush, int blank) {
  const int ok = FakeWeaveEngine::calls.put_band(handle, input, end, flush, blank);
  if (ok && end && g_engine_sink != nullptr) {
    // A local copy is needed because the callback takes a pointer to writable bytes, while
    // kRasterEnd is const.
    std::string bytes = kRasterEnd;
    // A callback result of 0 means the output was not accepted; it is returned as a failed
    // put_band so that the job sees the error.
    if (g_engine_sink->callback(reinterpret_cast<unsigned char*>(&bytes[0]),
                                static_cast<unsigned>(bytes.size()), 1, g_engine_sink->user) == 0) {
      return 0;
    }
  }
  return ok;
}

const WeaveEngineCalls kTokenWeave = {token_open, token_put_band, FakeWeaveEngine::calls.close};
// For tests that look at where the raster ends within the output bytes. Tests that need just
// statuses and counts use kTestSeams, which adds nothing to the output.
const PrintJobSeams kTokenSeams = {kvtest::create_test_renderer, &kTokenWeave};
const PrintJobSeams kTestSeams = {kvtest::create_test_renderer, &FakeWeaveEngine::calls};

// The host's stream: records every write, and refuses all of them once told to.
struct HostWriter {
  RecordingWriter recorder;
  bool refusing = false;
  static int Write(void* user, const char* data, unsigned length) {
    auto* self = static_cast<HostWriter*>(user);
    // Returns before recording, so Output() holds accepted bytes and nothing of a refused write.
    if (self->refusing) return 0;
    return RecordingWriter::Write(&self->recorder, data, length);
  }
};

// The plain-paper job on roll paper: pages run on.
JobSettings roll_settings() {
  JobSettings s = kvtest::plain_job();
  // Bit 0 is set beside bit 31. A job begun with these settings reports continuous() as true, and
  // its pages share one opening of the band writer.
  s.option_b = 0x80000001u;
  s.paper_source = 256;
  s.top_margin = 0;
  return s;
}

class PrintJobTest : public testing::Test {
 protected:
  void SetUp() override {
    standin_.Reset();
    // The library has to be loaded before a job begins, because BeginJob builds its configuration
    // from the resources. A failure here ends SetUp, and the test body is then skipped.
    ASSERT_EQ(load_resource_library(1), 1);
    // The log is shared by all tests in the process, so counts and failure switches of an earlier
    // test would otherwise carry over.
    TestRendererLog::Reset();
    sink_.write = HostWriter::Write;
    sink_.user = &writer_;
    // Room for four rows of 2880 pixels at 3 bytes each, 34560 bytes in all. Band() must therefore
    // not be asked for more than 4 rows.
    band_data_.assign(3 * 2880 * 4, 0x80);
    pixels_ = {3 * 2880, band_data_.data()};
  }
  void TearDown() override { unload_resource_library(); }

  // Passes the same rectangle for both rectangle arguments, so nothing is shifted or clipped. It
  // starts at row 0 on each call.
  int Band(PrintJob& job, int rows = 4) {
    const BandRect rect = {0, 0, 2880, rows};
    return job.RenderBand(&rect, &pixels_, nullptr, &rect, nullptr);
  }
  // Joins the accepted writes into one string, so a search can find a sequence even where it is
  // split over two writes.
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
  const JobSettings plain_ = kvtest::plain_job();
  const JobSettings roll_ = roll_settings();
  // Not const, unlike the job settings above: tests change the colour matching or an adjustment
  // before they begin a page.
  PageSettings page_ = {1, 5, 0, 1, {0, 0, 0, 0, 0, 0}, 180, 0, nullptr, 0};
};

// A sequence of calls, written as "call:status" words; the failure switches
// stand alone. Calls: job, roll-job (the roll-paper job), page, band,
// end-page, end-job, restart. Statuses: ok, wrong (wrong state), parts
// (building or rendering failed), output (the host refused the output).
// Switches: fail-band (the renderer fails the next band), fail-open (the
// weave engine refuses to open), fail-close (the weave engine fails to end
// its page), fail-writes (the host refuses every write from now on).
struct SequenceCase {
  const char* name;
  const char* steps;
  // After the last step.
  struct Counts {
    // Counts BeginPage calls, refused ones too, and returns to 0 when a begun job ends. A page
    // call after that end is refused but still makes it 1.
    int page_number;
    // A refused open is counted as well: open_page_refused expects 1 open and 0 closes.
    int weave_opens;   // pages opened in the band writer
    // Counts a close even if ending the page failed just before, as the fail-close sequences show.
    int weave_closes;  // pages closed there
    int renderers;     // renderers built
  } after;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class PrintJobSequence : public PrintJobTest, public testing::WithParamInterface<SequenceCase> {
 protected:
  // Runs one word of a sequence; false when the word is not known.
  bool Run(PrintJob& job, const std::string& word) {
    // A word without a colon is a switch; find then returns npos and substr takes the whole word.
    const size_t colon = word.find(':');
    const std::string call = word.substr(0, colon);
    if (colon == std::string::npos) {
      if (call == "fail-band") {
        // Band numbers count from 1, so the next band is the number done so far plus one. After
        // two bands this sets 3, and the bands after the third are not affected.
        TestRendererLog::Get().fail_band_at = TestRendererLog::Get().bands + 1;
      } else if (call == "fail-open") {
        weave_.fail_open = true;
      } else if (call == "fail-close") {
        weave_.fail_end = true;
      } else if (call == "fail-writes") {
        writer_.refusing = true;
      } else {
        // An unknown word is reported to the caller, so a typing mistake in a sequence fails the
        // test rather than being skipped.
        return false;
      }
      return true;
    }
    const std::string name = word.substr(colon + 1);
    int expected = 0;
    if (name == "ok") {
      expected = kJobOk;
    } else if (name == "wrong") {
      expected = kJobWrongState;
    } else if (name == "parts") {
      expected = kJobPartsFailed;
    } else if (name == "output") {
      expected = kJobOutputFailed;
    } else {
      return false;
    }
    int status = 0;
    if (call == "job") {
      status = job.BeginJob(&plain_, &sink_);
    } else if (call == "roll-job") {
      status = job.BeginJob(&roll_, &sink_);
    } else if (call == "page") {
      status = job.BeginPage(&page_);
    } else if (call == "band") {
      status = Band(job);
    } else if (call == "end-page") {
      status = job.FinishPage();
    } else if (call == "end-job") {
      status = job.FinishJob();
    } else if (call == "restart") {
      // Restarts with the plain settings, whatever kind of job was running.
      status = job.RestartJob(&plain_, &sink_);
    } else {
      return false;
    }
    // The returned value and the stored status must agree after each call. That is how the
    // sequences show an earlier failure sticking to later calls that have no fault of their own.
    EXPECT_EQ(status, expected) << word;
    EXPECT_EQ(job.status(), expected) << "status word after " << word;
    return true;
  }
};

TEST_P(PrintJobSequence, Statuses) {
  const SequenceCase& c = GetParam();
  PrintJob job(kTestSeams);
  std::istringstream steps(c.steps);
  std::string word;
  for (int i = 0; steps >> word; ++i) {
    // Adds the step number to failures, since the same word can occur several times in one
    // sequence.
    SCOPED_TRACE(testing::Message() << "step " << i);
    ASSERT_TRUE(Run(job, word)) << "unknown step " << word;
  }
  // Read while the job object still exists, so nothing its destruction does is counted.
  // begin_page_twice can therefore expect one open and no close.
  EXPECT_EQ(job.page_number(), c.after.page_number);
  EXPECT_EQ(static_cast<int>(weave_.opens.size()), c.after.weave_opens);
  EXPECT_EQ(weave_.closes, c.after.weave_closes);
  EXPECT_EQ(TestRendererLog::Get().created, c.after.renderers);
}

// Two ordinary pages need two opens, closes and renderers, while two roll-paper pages share one of
// each, closed at the job end. On roll paper FinishPage leaves the page running, so a band after
// it is still valid. In failed_band_sticks the second page returns the old failure yet is opened
// and closed in full, giving counts of 2. In the fail-close sequences the job is over despite the
// error, so the following page call is in the wrong state and brings the page number from 0 to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintJobSequence,
    testing::Values(
        SequenceCase{"calls_before_the_job",
                     "band:wrong end-page:wrong end-job:wrong page:wrong",
                     {1, 0, 0, 0}},
        SequenceCase{"two_pages",
                     "job:ok page:ok band:ok band:ok end-page:ok "
                     "page:ok band:ok end-page:ok end-job:ok",
                     {0, 2, 2, 2}},
        SequenceCase{"begin_job_twice_sticks",
                     "job:ok job:wrong page:wrong end-page:wrong end-job:wrong",
                     {0, 1, 1, 1}},
        SequenceCase{"begin_page_twice", "job:ok page:ok page:wrong band:wrong", {2, 1, 0, 1}},
        SequenceCase{"finish_page_without_page", "job:ok end-page:wrong", {0, 0, 0, 0}},
        SequenceCase{"band_after_page_end", "job:ok page:ok end-page:ok band:wrong", {1, 1, 1, 1}},
        SequenceCase{"failed_band_sticks",
                     "job:ok page:ok fail-band band:parts band:parts end-page:parts "
                     "page:parts end-page:parts end-job:parts",
                     {0, 2, 2, 2}},
        SequenceCase{
            "open_page_refused", "job:ok fail-open page:parts end-page:wrong", {1, 1, 0, 1}},
        SequenceCase{"continuous_pages_run_on",
                     "roll-job:ok page:ok band:ok end-page:ok page:ok band:ok end-page:ok "
                     "end-job:ok",
                     {0, 1, 1, 1}},
        SequenceCase{"continuous_page_clears_a_failed_band",
                     "roll-job:ok page:ok fail-band band:parts end-page:ok band:ok end-job:ok",
                     {0, 1, 1, 1}},
        SequenceCase{"page_open_at_job_end", "job:ok page:ok band:ok end-job:ok", {0, 1, 1, 1}},
        SequenceCase{"restart",
                     "job:ok page:ok band:ok end-page:ok restart:ok page:ok end-page:ok "
                     "end-job:ok",
                     {0, 2, 2, 2}},
        // The failed job is ended, and its failure returned instead of a new job.
        SequenceCase{"restart_after_a_failed_band",
                     "job:ok page:ok fail-band band:parts end-page:parts restart:parts page:wrong "
                     "end-job:wrong",
                     {1, 1, 1, 1}},
        SequenceCase{"restart_with_a_page_the_band_writer_cannot_end",
                     "job:ok page:ok band:ok fail-close restart:parts page:wrong",
                     {1, 1, 1, 1}},
        SequenceCase{"job_end_with_a_page_the_band_writer_cannot_end",
                     "job:ok page:ok band:ok fail-close end-job:parts page:wrong",
                     {1, 1, 1, 1}},
        SequenceCase{"restart_before_the_job", "restart:wrong", {0, 0, 0, 0}},
        SequenceCase{
            "job_start_refused_by_the_host", "fail-writes job:output page:wrong", {1, 0, 0, 0}},
        SequenceCase{"page_end_refused_by_the_host",
                     "job:ok page:ok fail-writes end-page:output end-page:output end-job:output",
                     {1, 1, 1, 1}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(PrintJobTest, RendererThatCannotBeBuiltFailsThePage) {
  PrintJob job(kTestSeams);
  ASSERT_EQ(job.BeginJob(&plain_, &sink_), kJobOk);
  // Set after BeginJob, so the failure belongs to the page and not to the job.
  TestRendererLog::Get().fail_create = true;
  EXPECT_EQ(job.BeginPage(&page_), kJobPartsFailed);
  EXPECT_FALSE(job.page_begun());
  // The renderer is built before the band writer is opened, so a failed build leaves no engine
  // page to close.
  EXPECT_TRUE(weave_.opens.empty());
  EXPECT_EQ(job.FinishJob(), kJobPartsFailed);
}

TEST_F(PrintJobTest, TheLibrarysOwnRendererPreparesThePage) {
  // Uses the real renderer factory in place of the test one. No band is sent, so this covers
  // preparing and ending a page, not rendering.
  const PrintJobSeams seams = {create_page_renderer, &kTokenWeave};
  PrintJob job(seams);
  ASSERT_EQ(job.BeginJob(&plain_, &sink_), kJobOk);
  EXPECT_EQ(job.BeginPage(&page_), kJobOk);
  EXPECT_EQ(job.FinishPage(), kJobOk);
  EXPECT_EQ(job.FinishJob(), kJobOk);
  EXPECT_FALSE(job.job_begun());
}

TEST_F(PrintJobTest, BandsReachTheEngineWithTheRenderersDots) {
  PrintJob job(kTestSeams);
  ASSERT_EQ(job.BeginJob(&plain_, &sink_), kJobOk);
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  ASSERT_EQ(Band(job, 3), kJobOk);
  const std::vector<const kvtest::WeaveBandCall*> bands = weave_.StoredBands();
  ASSERT_EQ(bands.size(), 2u);  // lines 0-1, then line 2
  uint32_t line = 0;
  for (const kvtest::WeaveBandCall* b : bands) {
    ASSERT_EQ(b->band.first_line, line);
    for (int k = 0; k < 4; ++k) {
      const std::vector<uint8_t>& plane = b->data[k];
      // Checked with ASSERT because the loop below indexes the plane by these sizes; a shorter
      // plane would be read past its end.
      ASSERT_EQ(plane.size(), b->band.line_count * b->band.bytes_per_line);
      for (uint32_t i = 0; i < b->band.line_count; ++i) {
        const uint8_t expected = kvtest::test_dot_byte(line + i, k);
        // The first and last byte of a line are compared, which catches a wrong line offset or a
        // wrong line length in any of the four planes.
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
  // 5764 dots of 2 bits are 11528 bits, which is 1441 bytes.
  EXPECT_EQ(open.bytes_per_line, (2 * (5760 + 4) + 7) / 8u);
  // The left edge of 116 dots less the 4 dots that are carried at the front of the line.
  EXPECT_EQ(open.start_column, 112u);
  EXPECT_EQ(open.page_length, 4000);
  EXPECT_EQ(job.FinishJob(), kJobOk);
}

TEST_F(PrintJobTest, RendererSettingsOfAPage) {
  PrintJob job(kTestSeams);
  JobSettings s = kvtest::plain_job();
  s.option_b |= 1u << 7;  // mirrored lines
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  // A negative value at an inner index shows that the page's adjustments reach the renderer with
  // sign and position intact.
  page_.adjustments[2] = -7;
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  const RendererSettings& r = TestRendererLog::Get().settings;
  EXPECT_EQ(r.pixel_format, 1);
  EXPECT_EQ(r.ink_set, 1);
  EXPECT_EQ(r.page_width, 2880);
  EXPECT_EQ(r.page_length, 4000);
  EXPECT_EQ(r.mirror, 1);
  // The geometry and the sink are made by the job, so the test can just check that they are there.
  EXPECT_NE(r.geometry, nullptr);
  EXPECT_NE(r.sink, nullptr);
  EXPECT_EQ(r.ext_present, 0);
  EXPECT_EQ(TestRendererLog::Get().page.adjustments[2], -7);
  EXPECT_EQ(job.FinishJob(), kJobOk);
}

TEST_F(PrintJobTest, GreyExpansionRefusesTwoColourTables) {
  PrintJob job(kTestSeams);
  JobSettings s = kvtest::plain_job();
  s.option_b |= 1u << 18;
  ASSERT_EQ(job.BeginJob(&s, &sink_), kJobOk);
  for (int mode : {10, 11}) {
    page_.color_matching = mode;
    EXPECT_EQ(job.BeginPage(&page_), kJobRefused) << "mode " << mode;
    // This is the check that counts for mode 11. Its refused status could be left over from mode
    // 10, but a page with an allowed mode does begin under a sticky refusal, as the call with mode
    // 5 shows.
    EXPECT_FALSE(job.page_begun());
  }
  // The refusal comes before a renderer is built.
  EXPECT_EQ(TestRendererLog::Get().created, 0);
  page_.color_matching = 5;
  EXPECT_EQ(job.BeginPage(&page_), kJobRefused);  // the refusal sticks
  EXPECT_TRUE(job.page_begun());
  // Two refused calls and the one that began a page.
  EXPECT_EQ(job.page_number(), 3);
  job.FinishJob();
}

TEST_F(PrintJobTest, ContinuousJobEndsItsPageOnceBeforeTheJobEnd) {
  PrintJob job(kTokenSeams);
  ASSERT_EQ(job.BeginJob(&roll_, &sink_), kJobOk);
  EXPECT_TRUE(job.continuous());
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  ASSERT_EQ(Band(job), kJobOk);
  ASSERT_EQ(job.FinishPage(), kJobOk);
  // Ending a page of a continuous job leaves it open, and the missing marker in the next check
  // shows that the engine has not been told to end it either.
  EXPECT_TRUE(job.page_begun());
  EXPECT_EQ(Output().find(kRasterEnd), std::string::npos);
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  EXPECT_EQ(job.page_number(), 2);
  ASSERT_EQ(job.FinishJob(), kJobOk);
  // Four rows reach the engine as two bands of two lines. The second BeginPage adds no open, and
  // the end and close come once, from FinishJob.
  const std::vector<std::string> expected = {"open", "band", "band", "end", "close"};
  EXPECT_EQ(weave_.events, expected);
  // FinishJob deletes the renderer itself; the job object is still alive here.
  EXPECT_EQ(TestRendererLog::Get().deleted, 1);
}

TEST_F(PrintJobTest, OpenPageIsEndedBeforeTheJobEnd) {
  PrintJob job(kTokenSeams);
  ASSERT_EQ(job.BeginJob(&plain_, &sink_), kJobOk);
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
  // Searching again from one byte further on proves that the raster was ended once.
  EXPECT_EQ(out.find(kRasterEnd, raster + 1), std::string::npos);
}

TEST_F(PrintJobTest, PageEndAfterAFailedClosePageStillReachesThePrinter) {
  PrintJob job(kTestSeams);
  ASSERT_EQ(job.BeginJob(&plain_, &sink_), kJobOk);
  ASSERT_EQ(job.BeginPage(&page_), kJobOk);
  weave_.fail_end = true;
  EXPECT_EQ(job.FinishPage(), kJobPartsFailed);
  // The page stays open after the failed end, because its page end has not been sent yet.
  // FinishJob relies on this to know that one is still owed.
  EXPECT_TRUE(job.page_begun());
  EXPECT_EQ(weave_.closes, 1);
  // Marks the output so far, so the form feed found below must have been written by FinishJob.
  const size_t before = Output().size();
  // The engine was closed; the job end ends the page with its page end only.
  EXPECT_EQ(job.FinishJob(), kJobPartsFailed);
  EXPECT_FALSE(job.job_begun());
  // Still 1: the engine was closed by the failed FinishPage and must not be closed a second time.
  EXPECT_EQ(weave_.closes, 1);
  EXPECT_NE(Output().find('\x0c', before), std::string::npos);
}

// The page end and the job end still reach the printer when the band
// writer fails to end the page that is open at the job end; the failure is
// still reported.
TEST_F(PrintJobTest, JobEndAfterTheBandWriterFailsToEndThePage) {
  struct Case {
    const char* name;
    bool roll;
    char page_end;  // last byte of the page end
  };
  for (const Case& c : {Case{"cut sheet", false, '\x0c'}, Case{"roll paper", true, '\x0c'}}) {
    SCOPED_TRACE(c.name);
    // Both rounds share the fixture's writer and engine, so the recorded bytes are dropped and the
    // failure switch is turned off before the next job starts.
    writer_.recorder = RecordingWriter();
    weave_.fail_end = false;
    PrintJob job(kTestSeams);
    ASSERT_EQ(job.BeginJob(c.roll ? &roll_ : &plain_, &sink_), kJobOk);
    ASSERT_EQ(job.BeginPage(&page_), kJobOk);
    ASSERT_EQ(Band(job), kJobOk);
    const size_t start = Output().size();
    // Switched on after the band, so the first call it can affect is the page end that FinishJob
    // makes.
    weave_.fail_end = true;
    EXPECT_EQ(job.FinishJob(), kJobPartsFailed);
    EXPECT_FALSE(job.job_begun());
    EXPECT_FALSE(job.page_begun());
    const std::string out = Output().substr(start);
    const size_t page_end = out.find(c.page_end);
    ASSERT_NE(page_end, std::string::npos) << "no page end";
    // The job end: reset, then the remote "JE" command, after the page end.
    const size_t reset = out.find("\x1b@", page_end);
    ASSERT_NE(reset, std::string::npos) << "no job end";
    EXPECT_NE(out.find("JE\x01\x00\x00", reset), std::string::npos);
  }
}

TEST_F(PrintJobTest, BrokenConfigurationFailsTheBuild) {
  // Removed after SetUp has loaded the library, so it is BeginJob that meets the gap when it
  // builds the configuration.
  standin_.Remove(STANDIN_GETRSC, 20000);
  PrintJob job(kTestSeams);
  EXPECT_EQ(job.BeginJob(&plain_, &sink_), kJobPartsFailed);
  EXPECT_FALSE(job.job_begun());
  // The build fails before anything is sent, so the host receives no part of a job start.
  EXPECT_TRUE(writer_.recorder.calls.empty());
}

TEST_F(PrintJobTest, MissingRecordsAreRefused) {
  PrintJob job(kTestSeams);
  EXPECT_EQ(job.BeginJob(nullptr, &sink_), kJobRefused);
  EXPECT_EQ(job.BeginJob(&plain_, nullptr), kJobRefused);
  // A sink record that is present but has no write function is refused like a missing one.
  OutputSink no_write = {};
  EXPECT_EQ(job.BeginJob(&plain_, &no_write), kJobRefused);
  ASSERT_EQ(job.BeginJob(&plain_, &sink_), kJobRefused);  // the refusal sticks
  // The job does begin with valid records, even though the call returns the earlier refusal: the
  // status word sticks, but it does not stop the work.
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
    // Replaces parameter 11018 in resource 20500 for this round. It has to come before BeginJob,
    // which reads the configuration.
    lib.Override(20500, {{11018, c.p11018}});
    FakeWeaveEngine weave;
    RecordingWriter writer;
    const OutputSink sink = {{0, 0, 0, 0}, RecordingWriter::Write, &writer};
    char offsets[] = "0,8,16,24";
    JobSettings s = kvtest::plain_job();
    s.head_offset = c.with_string ? offsets : nullptr;
    // Declared after the engine, the writer and the string, so it is destroyed before them.
    PrintJob job(kTestSeams);
    ASSERT_EQ(job.BeginJob(&s, &sink), kJobOk);
    const PageSettings page = {1, 5, 0, 1, {0, 0, 0, 0, 0, 0}, 180, 0, nullptr, 0};
    ASSERT_EQ(job.BeginPage(&page), kJobOk);
    ASSERT_EQ(weave.opens.size(), 1u);
    const kvtest::WeaveOpenCall& open = weave.opens[0];
    // The band writer gets an option of kind 1 when there is a string and the parameter is 1; in
    // the other two cases the kind is 0.
    EXPECT_EQ(open.option_kind, c.copied ? 1 : 0);
    if (c.copied) {
      ASSERT_NE(open.head_offsets, nullptr);
      // A different address with the same text below it proves a copy, so the caller's buffer is
      // not what the engine reads.
      EXPECT_NE(open.head_offsets, offsets);
      EXPECT_STREQ(open.head_offsets, "0,8,16,24");
    }
    EXPECT_EQ(job.FinishJob(), kJobOk);
    // Undoes the override, so that it does not reach the next round or a later test.
    lib.lib().Reset();
  }
}

}  // namespace
