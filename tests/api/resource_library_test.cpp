// Loading the resource library of an ink set.
#include "api/resource_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "api/libprt.h"
#include "platform/platform.h"
#include "tests/support/job_keywords.h"

namespace {

bool record_empty() {
  return global_dl_rscload.handle == nullptr && global_dl_rscload.get_rsc == nullptr &&
         global_dl_rscload.get_rsc2 == nullptr && global_dl_rscload.get_lut == nullptr;
}

// True when the library found under this name has all three entry points,
// that is, when the test does not run against the broken variant.
bool complete_library_found() {
  void* h = dlopen("libkv418tR1.so", RTLD_LAZY | RTLD_LOCAL);
  if (h == nullptr) return false;
  const bool complete = dlsym(h, "GetLut") != nullptr;
  dlclose(h);
  return complete;
}

struct LoadCase {
  const char* name;
  int ink_set;
  const char* library;  // NULL: the ink set has no library
};

class LoadResourceLibrary : public testing::TestWithParam<LoadCase> {
 protected:
  void SetUp() override {
    if (!complete_library_found()) GTEST_SKIP() << "runs against the complete stand-in";
  }
  void TearDown() override { unload_resource_library(); }
};

TEST_P(LoadResourceLibrary, ByInkSet) {
  const LoadCase& c = GetParam();
  if (c.library == nullptr) {
    EXPECT_EQ(resource_library_name(c.ink_set), nullptr);
    EXPECT_EQ(load_resource_library(c.ink_set), 0);
    EXPECT_TRUE(record_empty());
    return;
  }
  EXPECT_EQ(std::string(resource_library_name(c.ink_set)), c.library);
  ASSERT_EQ(load_resource_library(c.ink_set), 1);
  ASSERT_NE(global_dl_rscload.handle, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(global_dl_rscload.get_rsc),
            dlsym(global_dl_rscload.handle, "GetRsc"));
  EXPECT_EQ(reinterpret_cast<void*>(global_dl_rscload.get_rsc2),
            dlsym(global_dl_rscload.handle, "GetRsc2"));
  EXPECT_EQ(reinterpret_cast<void*>(global_dl_rscload.get_lut),
            dlsym(global_dl_rscload.handle, "GetLut"));
  // The library of the ink set answers for itself.
  using InkSetFn = int (*)();
  auto ink_set = reinterpret_cast<InkSetFn>(dlsym(global_dl_rscload.handle, "standin_ink_set"));
  ASSERT_NE(ink_set, nullptr);
  EXPECT_EQ(ink_set(), c.ink_set);
  unload_resource_library();
  EXPECT_TRUE(record_empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadResourceLibrary,
                         testing::Values(LoadCase{"cmyk", 1, "libkv418tR1.so"},
                                         LoadCase{"cmykcmdy", 4, "libkv418tR2.so"},
                                         LoadCase{"cmykcm_has_none", 3, nullptr},
                                         LoadCase{"cmykcmlk_has_none", 6, nullptr},
                                         LoadCase{"mono_has_none", 0, nullptr}),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(UnloadResourceLibrary, WithNothingLoadedLeavesTheRecordEmpty) {
  unload_resource_library();
  EXPECT_TRUE(record_empty());
  EXPECT_EQ(rsc_get(20000, 3000), nullptr);
}

// Runs as its own test entry, with the libraries that lack GetLut first on
// the search path.
TEST(NoLutLibrary, RefusesToLoadAndLeavesTheRecordEmpty) {
  if (complete_library_found()) GTEST_SKIP() << "runs against the stand-in without GetLut";
  unload_resource_library();
  EXPECT_EQ(load_resource_library(1), 0);
  EXPECT_TRUE(record_empty());
  EXPECT_EQ(load_resource_library(4), 0);
  EXPECT_TRUE(record_empty());
  // The keyword interface refuses the job with result 2 and no handle.
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  const JobParams params = kvtest::plain_keywords().Params(stream);
  LibprtHandle* handle = nullptr;
  EXPECT_EQ(libprt_init(&handle, &params), kLibprtBadOption);
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(record_empty());
  EXPECT_EQ(std::ftell(stream), 0);
  std::fclose(stream);
  // Resource access with nothing loaded answers absent.
  EXPECT_EQ(rsc_get(20000, 3000), nullptr);
  EXPECT_EQ(rsc_get_lut(0), nullptr);
}

}  // namespace
