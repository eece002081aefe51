// The lower job interface: its checks of the records and job pointers, and
// the job objects it creates and deletes.
#include "job/job_interface.h"

#include <gtest/gtest.h>

#include "api/resource_library.h"
#include "job/print_job.h"
#include "tests/support/job_settings.h"
#include "tests/support/recording_writer.h"
#include "tests/support/standin_control.h"

namespace {

// The plain-paper job as a version-1 record: the fields from offset 96 on
// hold leftovers that must not be read.
JobSettings version1_settings() {
  // Starts from the plain job, so the calls under test differ only in the fields set here.
  JobSettings s = kvtest::plain_job();
  s.version = 1;
  // Non-null on purpose: a null check alone would not keep the code off this pointer, and reading
  // through such a low address would normally crash the test.
  s.raw_data = reinterpret_cast<const RawDataRecord*>(0x10);
  s.ink_set = 99;
  s.roll_mode = reinterpret_cast<const RollModeRecord*>(0x20);
  s.job_name = reinterpret_cast<const JobNameRecord*>(0x30);
  s.size_override = reinterpret_cast<const SizeOverrideRecord*>(0x40);
  return s;
}

// Each test gets its own writer and sink, with the library loaded before the body and unloaded
// after it.
class JobInterfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    standin_.Reset();
    // A fatal failure here makes googletest skip the test body, so no test runs against a library
    // that did not load. TearDown still runs.
    ASSERT_EQ(load_resource_library(1), 1);
    sink_.write = kvtest::RecordingWriter::Write;
    sink_.user = &writer_;
  }
  void TearDown() override { unload_resource_library(); }

  kvtest::StandIn standin_;
  kvtest::RecordingWriter writer_;
  OutputSink sink_ = {};
};

TEST_F(JobInterfaceTest, OldRecordBeginsAndEndsAJob) {
  const JobSettings s = version1_settings();
  PrintJob* job = nullptr;
  ASSERT_EQ(BeginJob(&job, &s, &sink_), kJobOk);
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(job->job_begun());
  EXPECT_FALSE(writer_.calls.empty());  // the job start was sent
  // Taken before FinishJob, because the writer keeps all bytes and only the growth can show the
  // job end.
  const size_t start = writer_.Bytes().size();
  EXPECT_EQ(FinishJob(job), kJobOk);
  EXPECT_GT(writer_.Bytes().size(), start);  // and the job end
}

TEST_F(JobInterfaceTest, FailedBeginLeavesNoJob) {
  standin_.Remove(STANDIN_GETRSC, 20500);
  const JobSettings s = version1_settings();
  // A non-null start value proves that the failing BeginJob itself stores null, rather than
  // leaving the caller's pointer untouched.
  PrintJob* job = reinterpret_cast<PrintJob*>(0x1);
  EXPECT_EQ(BeginJob(&job, &s, &sink_), kJobPartsFailed);
  EXPECT_EQ(job, nullptr);
  EXPECT_TRUE(writer_.calls.empty());
}

TEST_F(JobInterfaceTest, StartRefusedByTheHostLeavesNoJob) {
  // The resources are complete here, so BeginJob gets past the parts and fails on the write:
  // kJobOutputFailed, not kJobPartsFailed.
  writer_.fail_at = 1;
  const JobSettings s = version1_settings();
  PrintJob* job = nullptr;
  EXPECT_EQ(BeginJob(&job, &s, &sink_), kJobOutputFailed);
  EXPECT_EQ(job, nullptr);
}

TEST_F(JobInterfaceTest, RecordsAndJobsThatAreMissing) {
  JobSettings s = version1_settings();
  PrintJob* job = nullptr;
  EXPECT_EQ(BeginJob(&job, nullptr, &sink_), kJobRefused);
  EXPECT_EQ(BeginJob(&job, &s, nullptr), kJobRefused);
  EXPECT_EQ(BeginJob(nullptr, &s, &sink_), kJobRefused);
  s.version = 0;
  EXPECT_EQ(BeginJob(&job, &s, &sink_), kJobRefused);
  EXPECT_EQ(job, nullptr);

  // The records are real ones, which leaves the null job as the reason for each kJobNoJob below.
  const PageSettings page = {};
  const BandRect rect = {0, 0, 1, 1};
  const PageEndRecord end = {1, 0};
  EXPECT_EQ(BeginPage(nullptr, &page), kJobNoJob);
  EXPECT_EQ(RenderBand(nullptr, &rect, nullptr, nullptr, &rect, nullptr), kJobNoJob);
  EXPECT_EQ(FinishPage(nullptr), kJobNoJob);
  EXPECT_EQ(FinishPageWith(nullptr, &end), kJobNoJob);
  EXPECT_EQ(FinishJob(nullptr), kJobNoJob);

  // RestartJob checks the record before the job.
  EXPECT_EQ(RestartJob(&job, &s, &sink_), kJobRefused);
  // Only the version changes between the two calls, and the result moves from kJobRefused to
  // kJobNoJob, which shows the order of the checks.
  s.version = 5;
  EXPECT_EQ(RestartJob(&job, &s, &sink_), kJobNoJob);
  EXPECT_EQ(RestartJob(nullptr, &s, &sink_), kJobNoJob);
}

TEST_F(JobInterfaceTest, RestartBeginsANewJobOnTheSameObject) {
  const JobSettings s = version1_settings();
  PrintJob* job = nullptr;
  ASSERT_EQ(BeginJob(&job, &s, &sink_), kJobOk);
  PrintJob* const first = job;
  // Only the first start, S bytes, is written so far. After the restart there are S, an end of E
  // bytes and S again, so 2S + E must exceed 2S; without the end the totals would be equal.
  const size_t first_job = writer_.Bytes().size();
  EXPECT_EQ(RestartJob(&job, &s, &sink_), kJobOk);
  EXPECT_EQ(job, first);
  EXPECT_TRUE(job->job_begun());
  // The first job's end and the second job's start.
  EXPECT_GT(writer_.Bytes().size(), 2 * first_job);
  EXPECT_EQ(FinishJob(job), kJobOk);
}

TEST_F(JobInterfaceTest, PageWithTheLibrarysRenderer) {
  const JobSettings s = version1_settings();
  PrintJob* job = nullptr;
  ASSERT_EQ(BeginJob(&job, &s, &sink_), kJobOk);
  PageSettings page = {};
  page.version = 1;
  page.color_matching = 5;
  page.halftone_method = 1;
  EXPECT_EQ(BeginPage(job, &page), kJobOk);
  EXPECT_EQ(FinishPage(job), kJobOk);
  const BandRect rect = {0, 0, 1, 1};
  EXPECT_EQ(RenderBand(job, &rect, nullptr, nullptr, &rect, nullptr), kJobWrongState);
  // FinishJob straight after BeginJob gives kJobOk; here, after a finished page and a band outside
  // any page, it reports the wrong state as well.
  EXPECT_EQ(FinishJob(job), kJobWrongState);
}

}  // namespace
