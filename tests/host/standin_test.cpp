// The stand-in resource library: entry points, control interface, request log.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/job_keywords.h"
#include "tests/support/libprt_job.h"
#include "tests/support/standin_control.h"

namespace {

using kvtest::StandIn;

// The two libraries report different ink-set codes, 1 and 4, but both must export all three lookup
// functions. Looking the names up through the raw handles tests the exported symbols themselves,
// not the wrapper's methods.
TEST(StandIn, BothLibrariesLoadWithTheirInkSets) {
  StandIn r1("libkv418tR1.so");
  StandIn r2("libkv418tR2.so");
  ASSERT_TRUE(r1.loaded());
  ASSERT_TRUE(r2.loaded());
  EXPECT_EQ(r1.InkSet(), 1);
  EXPECT_EQ(r2.InkSet(), 4);
  for (void* h : {r1.handle(), r2.handle()}) {
    EXPECT_NE(dlsym(h, "GetRsc"), nullptr);
    EXPECT_NE(dlsym(h, "GetRsc2"), nullptr);
    EXPECT_NE(dlsym(h, "GetLut"), nullptr);
  }
}

TEST(StandIn, PutRemoveResetAndLog) {
  StandIn lib;
  ASSERT_TRUE(lib.loaded());
  const int id = 31999;  // an id no builder uses
  lib.Put(STANDIN_GETLUT, id, {1, 2, 3});
  EXPECT_EQ(lib.Get(STANDIN_GETLUT, id), (std::vector<uint8_t>{1, 2, 3}));
  // Emptied here so that the log compared below holds just the three lookups that follow. A lookup
  // that returns null is logged like one that succeeds.
  lib.ClearLog();
  EXPECT_NE(lib.GetLut(id), nullptr);
  EXPECT_EQ(lib.GetRsc(id, 1234), nullptr);  // only type 3000 is served
  EXPECT_EQ(lib.GetRsc2(id, nullptr), nullptr);
  const std::vector<kvtest::ResourceRequest> expected = {
      {STANDIN_GETLUT, id, 0}, {STANDIN_GETRSC, id, 1234}, {STANDIN_GETRSC2, id, 0}};
  EXPECT_EQ(lib.Log(), expected);
  EXPECT_TRUE(lib.Remove(STANDIN_GETLUT, id));
  EXPECT_EQ(lib.GetLut(id), nullptr);
  EXPECT_FALSE(lib.Remove(STANDIN_GETLUT, id));
  lib.Put(STANDIN_GETLUT, id, {9});
  lib.Reset();
  EXPECT_EQ(lib.GetLut(id), nullptr);
  // Reset drops both the entry and the earlier log, so the one record left is the failed GetLut
  // just above.
  EXPECT_EQ(lib.Log().size(), 1u);
}

// A test's changes lie over the library's built resources: a put or a
// removal hides the built bytes until the reset, which brings them back as
// they were. Built resources are served where they lie, on 16-byte
// boundaries as a heap copy would be.
TEST(StandIn, ChangesLieOverTheBuiltResources) {
  StandIn lib;
  ASSERT_TRUE(lib.loaded());
  const std::vector<uint8_t> built = lib.Get(STANDIN_GETLUT, 0);  // the profile index
  ASSERT_GT(built.size(), 5u);
  EXPECT_EQ(std::string(built.begin(), built.begin() + 5), "//500");
  const void* where = lib.GetLut(0);
  EXPECT_EQ(lib.GetLut(0), where);

  lib.Put(STANDIN_GETLUT, 0, {1, 2, 3});
  EXPECT_EQ(lib.Get(STANDIN_GETLUT, 0), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(lib.Remove(STANDIN_GETLUT, 0));
  EXPECT_EQ(lib.GetLut(0), nullptr);
  EXPECT_FALSE(lib.Remove(STANDIN_GETLUT, 0));
  lib.Put(STANDIN_GETLUT, 0, {7});
  EXPECT_EQ(lib.Get(STANDIN_GETLUT, 0), (std::vector<uint8_t>{7}));
  lib.Reset();
  EXPECT_EQ(lib.GetLut(0), where);
  EXPECT_EQ(lib.Get(STANDIN_GETLUT, 0), built);

  EXPECT_TRUE(lib.Remove(STANDIN_GETLUT, 0));
  EXPECT_EQ(lib.Get(STANDIN_GETLUT, 0), std::vector<uint8_t>{});
  lib.Reset();
  EXPECT_EQ(lib.Get(STANDIN_GETLUT, 0), built);

  for (const void* p : {lib.GetLut(0), lib.GetLut(701), lib.GetRsc(20000, 3000),
                        lib.GetRsc2(1, nullptr), lib.GetRsc2(106, nullptr)}) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  }
}

// The log keeps requests only while some user records: a process that runs
// jobs without a test recording keeps no log at all.
TEST(StandIn, RequestsAreLoggedOnlyWhileRecording) {
  StandIn lib;  // records while it lives
  ASSERT_TRUE(lib.loaded());
  auto start =
      reinterpret_cast<decltype(&standin_log_start)>(dlsym(lib.handle(), "standin_log_start"));
  auto stop =
      reinterpret_cast<decltype(&standin_log_stop)>(dlsym(lib.handle(), "standin_log_stop"));
  ASSERT_NE(start, nullptr);
  ASSERT_NE(stop, nullptr);
  lib.ClearLog();
  stop();
  const kvtest::JobRecord job = kvtest::RunJob(kvtest::plain_keywords(), {});
  ASSERT_EQ(job.init, kLibprtOk);
  lib.GetLut(0);
  EXPECT_TRUE(lib.Log().empty());

  start();
  start();
  lib.GetLut(1);
  stop();
  lib.GetLut(2);  // one recording is still on
  stop();
  lib.GetLut(3);
  stop();  // no recording to stop
  start();
  lib.GetLut(4);
  EXPECT_EQ(lib.LoggedIds(STANDIN_GETLUT), (std::vector<int>{1, 2, 4}));
}

TEST(StandIn, BrokenVariantLacksGetLut) {
  void* h = dlopen(KV_STANDIN_NOLUT_DIR "/libkv418tR1.so", RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_NE(dlsym(h, "GetRsc"), nullptr);
  EXPECT_NE(dlsym(h, "GetRsc2"), nullptr);
  EXPECT_EQ(dlsym(h, "GetLut"), nullptr);
  dlclose(h);
}

}  // namespace
