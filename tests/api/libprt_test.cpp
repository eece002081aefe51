// The keyword job interface inside the library: result mapping, the handle
// allocation and the resource library record across a job.
#include "api/libprt.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "api/libprt_handle.h"
#include "job/print_job.h"
#include "platform/platform.h"
#include "tests/support/job_keywords.h"
#include "tests/support/standin_control.h"

namespace {

TEST(MapResultCode, StatusesToResults) {
  struct Case {
    int status;
    int result;
  };
  for (const Case& c :
       {Case{kJobOk, 0}, Case{kJobNoMemory, 1}, Case{kJobWrongState, 3}, Case{kJobRefused, 4},
        Case{kJobNoJob, 4}, Case{kJobPartsFailed, 4}, Case{kJobOutputFailed, 4}, Case{7, 4}}) {
    EXPECT_EQ(map_result_code(c.status), c.result) << "status " << c.status;
  }
}

// The plain-paper job in roll mode 2.
JobParams plain_params(FILE* stream) {
  kvtest::JobKeywords k = kvtest::plain_keywords();
  k.roll_mode = "2";
  return k.Params(stream);
}

bool library_record_empty() {
  return global_dl_rscload.handle == nullptr && global_dl_rscload.get_rsc == nullptr &&
         global_dl_rscload.get_rsc2 == nullptr && global_dl_rscload.get_lut == nullptr;
}

class LibprtUnit : public testing::Test {
 protected:
  void SetUp() override {
    standin_.Reset();
    stream_ = std::tmpfile();
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    platform_fail_mem_alloc_at(0);
    std::fclose(stream_);
  }
  kvtest::StandIn standin_;
  FILE* stream_ = nullptr;
};

TEST_F(LibprtUnit, NoMemoryForTheHandle) {
  const JobParams params = plain_params(stream_);
  LibprtHandle* handle = reinterpret_cast<LibprtHandle*>(0x1);
  platform_fail_mem_alloc_at(1);
  EXPECT_EQ(libprt_init(&handle, &params), kLibprtNoMemory);
  EXPECT_EQ(handle, reinterpret_cast<LibprtHandle*>(0x1));
  EXPECT_TRUE(library_record_empty());
}

TEST_F(LibprtUnit, TheJobHoldsTheLibraryAndItsRollRecordUntilItsEnd) {
  const JobParams params = plain_params(stream_);
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
  EXPECT_NE(handle->job, nullptr);
  EXPECT_NE(handle->row, nullptr);
  EXPECT_NE(global_dl_rscload.handle, nullptr);
  const RollModeRecord& roll = reinterpret_cast<LibprtJob*>(handle)->roll;
  EXPECT_EQ(roll.version, 1);
  EXPECT_EQ(roll.mode, 2);
  EXPECT_EQ(roll.start_offset, 42);
  EXPECT_EQ(roll.length, 4209 + 42);
  EXPECT_EQ(libprt_end(handle), kLibprtOk);
  EXPECT_TRUE(library_record_empty());
}

TEST_F(LibprtUnit, FailedJobBeginStillUnloadsAtTheEnd) {
  standin_.Remove(STANDIN_GETRSC, 21000);
  const JobParams params = plain_params(stream_);
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtFailed);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->job, nullptr);
  EXPECT_NE(global_dl_rscload.handle, nullptr);
  EXPECT_EQ(libprt_end(handle), kLibprtFailed);
  EXPECT_TRUE(library_record_empty());
}

TEST_F(LibprtUnit, RefusedOptionsLoadNothing) {
  JobParams params = plain_params(stream_);
  params.ink_set = "CMYKcm";
  LibprtHandle* handle = nullptr;
  EXPECT_EQ(libprt_init(&handle, &params), kLibprtBadOption);
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(library_record_empty());
}

}  // namespace
