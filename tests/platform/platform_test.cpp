// Platform layer: memory, handles, band hooks, resource access and the output adapter.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <vector>

#include "output/spooler.h"
#include "platform/engine_output.h"
#include "tests/support/recording_writer.h"

namespace {

TEST(Memory, AllocIsZeroedAndNullForSizeZero) {
  EXPECT_EQ(mem_alloc(0), nullptr);
  auto* p = static_cast<unsigned char*>(mem_alloc(4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(mem_free(p), 0);
  EXPECT_EQ(mem_free(nullptr), 0);
}

TEST(Memory, CopyAndZero) {
  char a[8] = "abcdefg";
  char b[8] = {};
  // Eight bytes take the terminator along; the two-byte copy below leaves the rest of b standing,
  // hence "xycdefg".
  EXPECT_EQ(mem_copy(b, a, 8), b);
  EXPECT_STREQ(b, "abcdefg");
  EXPECT_EQ(mem_copy2(b, "xy", 2), b);
  EXPECT_STREQ(b, "xycdefg");
  // A negative length copies nothing and still returns the destination.
  EXPECT_EQ(mem_copy2(b, "zz", -1), b);
  EXPECT_STREQ(b, "xycdefg");
  mem_zero(b, 8);
  for (char c : b) EXPECT_EQ(c, 0);
}

TEST(HandleMemory, HandleIsTheBlock) {
  void* h = handle_alloc(64);
  ASSERT_NE(h, nullptr);
  // Locking hands back the handle value itself, so the handle doubles as the pointer to its block.
  EXPECT_EQ(handle_lock(h), h);
  EXPECT_EQ(handle_unlock(h), 0);
  EXPECT_EQ(handle_free(h), 0);
}

TEST(HandleMemory, SeamFailsTheNthAllocation) {
  // The seam counts calls from here and fails just the third: the fourth allocation succeeds again
  // without a reset.
  platform_fail_handle_alloc_at(3);
  void* a = handle_alloc(8);
  void* b = handle_alloc(8);
  void* c = handle_alloc(8);
  void* d = handle_alloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  for (void* h : {a, b, d}) handle_free(h);
  platform_fail_handle_alloc_at(0);
}

TEST(HandleMemory, SeamFailsTheNthLockUnlockAndFree) {
  void* h = handle_alloc(8);
  ASSERT_NE(h, nullptr);
  // Fails the second lock only; the third gives the block again. The unlock and free seams below
  // are set to 1 and so hit the next call.
  platform_fail_handle_lock_at(2);
  EXPECT_EQ(handle_lock(h), h);
  EXPECT_EQ(handle_lock(h), nullptr);
  EXPECT_EQ(handle_lock(h), h);
  platform_fail_handle_unlock_at(1);
  EXPECT_NE(handle_unlock(h), 0);
  EXPECT_EQ(handle_unlock(h), 0);
  // A second block lets the free after the failed one be checked without passing h to handle_free
  // twice.
  void* g = handle_alloc(8);
  ASSERT_NE(g, nullptr);
  platform_fail_handle_free_at(1);
  EXPECT_NE(handle_free(h), 0);
  EXPECT_EQ(handle_free(g), 0);
}

TEST(BandHooks, FixedResults) {
  EXPECT_EQ(band_mem_alloc(0), nullptr);
  EXPECT_EQ(band_mem_alloc(-5), nullptr);
  void* p = band_mem_alloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p)[99], 0);
  // Success is 1 here, while mem_free and handle_free answer 0 for it.
  EXPECT_EQ(band_mem_free(p), 1);
  EXPECT_EQ(band_mem_alloc2(100), nullptr);
  EXPECT_EQ(band_mem_avail(), 0xFFFFFFFFu);
  EXPECT_EQ(band_mem_avail2(), 0u);
  // swap_open gives null, and the other swap calls are made with a null handle and answer 0.
  EXPECT_EQ(swap_open(), nullptr);
  char buf[4];
  EXPECT_EQ(swap_write(nullptr, buf, 0, 4, 0), 0);
  EXPECT_EQ(swap_read(nullptr, buf, 0, 4, 0), 0);
  EXPECT_EQ(swap_close(nullptr), 0);
  EXPECT_EQ(band_hook_unused(), 0);
}

// A fake resource library that records what it was asked.
struct FakeLibrary {
  static std::vector<std::vector<intptr_t>> calls;
  static const void* GetRsc(int id, int type) {
    // The first element tells the three functions apart: 0, 1 and 2. Each returns the address of
    // calls, a non-null pointer that a test can recognise as the library's answer.
    calls.push_back({0, id, type});
    return &calls;
  }
  static const void* GetRsc2(int id, void* context) {
    calls.push_back({1, id, reinterpret_cast<intptr_t>(context)});
    return &calls;
  }
  static const void* GetLut(int id) {
    calls.push_back({2, id});
    return &calls;
  }
};
std::vector<std::vector<intptr_t>> FakeLibrary::calls;

class ResourceAccess : public ::testing::Test {
 protected:
  // global_dl_rscload is shared by the whole process, so the previous table is put back after each
  // test, even after a failed assertion.
  void SetUp() override { saved_ = global_dl_rscload; }
  void TearDown() override { global_dl_rscload = saved_; }
  ResourceLibrary saved_{};
};

TEST_F(ResourceAccess, ForwardsToTheLoadedLibrary) {
  FakeLibrary::calls.clear();
  global_dl_rscload = {nullptr, &FakeLibrary::GetRsc, &FakeLibrary::GetRsc2, &FakeLibrary::GetLut};
  int context = 0;
  EXPECT_EQ(rsc_get(20000, 3000), &FakeLibrary::calls);
  EXPECT_EQ(rsc_get2(101, &context), &FakeLibrary::calls);
  EXPECT_EQ(rsc_get_lut(701), &FakeLibrary::calls);
  const std::vector<std::vector<intptr_t>> expected = {
      {0, 20000, 3000}, {1, 101, reinterpret_cast<intptr_t>(&context)}, {2, 701}};
  EXPECT_EQ(FakeLibrary::calls, expected);
  EXPECT_EQ(rsc_context_open(&context), &context);
  rsc_release2(nullptr, &context);
  rsc_context_close(&context);
}

TEST_F(ResourceAccess, NoLibraryLoadedReadsAsAbsent) {
  // A table of null pointers stands for no library: the accessors answer null instead of calling
  // through it.
  global_dl_rscload = {};
  EXPECT_EQ(rsc_get(20000, 3000), nullptr);
  EXPECT_EQ(rsc_get2(1, nullptr), nullptr);
  EXPECT_EQ(rsc_get_lut(0), nullptr);
}

// A recording engine callback.
struct CallbackLog {
  struct Call {
    std::vector<uint8_t> bytes;
    int flush;
  };
  std::vector<Call> calls;
  int result = 1;
  static int Callback(unsigned char* data, unsigned length, int flush, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    // Copies the bytes, so the log stays valid when the caller reuses its buffer.
    log->calls.push_back({std::vector<uint8_t>(data, data + length), flush});
    return log->result;
  }
};

TEST(EngineOutput, KindsAsTable) {
  struct Row {
    const char* name;
    RasterCommandKind kind;
    int callback_result;
    int expected_result;
    int expected_calls;
    int expected_flush;
  };
  // In these rows only the carriage return turns the flush argument to 1. The first two kinds do
  // not reach the callback, yet differ in result: kCmdNone answers 0, a form feed 1. For the
  // others the callback's 0 is passed on as the result.
  const Row rows[] = {
      {"kind 2 sends nothing and fails", kCmdNone, 1, 0, 0, 0},
      {"form feed is dropped", kCmdFormFeed, 1, 1, 0, 0},
      {"carriage return asks for a flush", kCmdCarriageReturn, 1, 1, 1, 1},
      {"colour select is forwarded", kCmdColor, 1, 1, 1, 0},
      {"raster data is forwarded", kCmdData, 1, 1, 1, 0},
      {"page start list is forwarded", kCmdPageStart2, 1, 1, 1, 0},
      {"a failing callback answers 0", kCmdData, 0, 0, 1, 0},
      {"a failing callback answers 0 on CR", kCmdCarriageReturn, 0, 0, 1, 1},
  };
  for (const Row& r : rows) {
    CallbackLog log;
    log.result = r.callback_result;
    EngineSink sink{0, &log, &CallbackLog::Callback};
    unsigned char bytes[] = {0x1B, 0x72, 0x01};
    EXPECT_EQ(engine_output(&sink, r.kind, bytes, 3, 0, nullptr), r.expected_result) << r.name;
    ASSERT_EQ(static_cast<int>(log.calls.size()), r.expected_calls) << r.name;
    // Rows with no expected call have no calls[0] to look at.
    if (r.expected_calls) {
      EXPECT_EQ(log.calls[0].bytes, (std::vector<uint8_t>{0x1B, 0x72, 0x01})) << r.name;
      EXPECT_EQ(log.calls[0].flush, r.expected_flush) << r.name;
    }
  }
}

TEST(EngineOutput, NegativeLengthIsRefused) {
  CallbackLog log;
  EngineSink sink{0, &log, &CallbackLog::Callback};
  unsigned char byte = 0;
  // The callback's length is unsigned, so a -1 passed on would become a length of 4294967295; it
  // is refused before that.
  EXPECT_EQ(engine_output(&sink, kCmdData, &byte, -1, 0, nullptr), 0);
  EXPECT_TRUE(log.calls.empty());
}

TEST(EngineOutput, CarriageReturnMakesTheSpoolerSend) {
  kvtest::RecordingWriter writer;
  Spooler spooler(0, &kvtest::RecordingWriter::Write, &writer);
  EngineSink sink{0, &spooler, &spooler_sink};
  unsigned char data[] = {0xAA, 0xBB};
  unsigned char cr[] = {0x0D};
  unsigned char ff[] = {0x0C};
  // Data stays in the spooler's buffer, and the form feed is answered with 1 but dropped, so
  // nothing has been sent when the carriage return comes. That byte is stored first and then
  // flushed with the rest: AA BB 0D in one call, with no 0C.
  EXPECT_EQ(engine_output(&sink, kCmdData, data, 2, 1, nullptr), 1);
  EXPECT_EQ(engine_output(&sink, kCmdFormFeed, ff, 1, 0, nullptr), 1);
  EXPECT_TRUE(writer.calls.empty());
  EXPECT_EQ(engine_output(&sink, kCmdCarriageReturn, cr, 1, 0, nullptr), 1);
  ASSERT_EQ(writer.calls.size(), 1u);
  EXPECT_EQ(writer.calls[0], (std::vector<uint8_t>{0xAA, 0xBB, 0x0D}));
}

TEST(Diagnostics, MessageBoxFormat) {
  ::testing::internal::CaptureStderr();
  _MessageBox("Title", "Some text");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ Title ]\nSome text\n");
}

}  // namespace
