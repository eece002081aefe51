// The selection layer: which engine each ink-set code opens, forwarding of
// every call, and failures of the open.
#include "render/halftone_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Two recording engines that stand for Refine and Original.
struct EngineLog {
  // One entry per recorded call, in call order, such as "refine open" or "original close". Both
  // recorders append here, so a call that reaches the wrong engine shows in the prefix.
  std::vector<std::string> calls;
  // A nonzero value makes the recorded open fail before it writes the id or the handle.
  int32_t open_code = 0;
  int32_t close_code = 0;
  const void* luts[2] = {nullptr, nullptr};
  uint32_t process_args[7] = {};
  const uint8_t* const* src = nullptr;
  uint8_t* const* dst = nullptr;
};
// Shared by both recorders, whose functions are static and have no object to write to. SetUp
// resets it so that one test's calls don't count in the next.
EngineLog engine_log;
// Only the addresses matter: they serve as opaque engine handles, and being distinct they let a
// recorder notice the other engine's handle.
int refine_engine_record;
int original_engine_record;

template <int kRefine>
struct Recorder {
  static const char* name() { return kRefine ? "refine" : "original"; }
  static void* handle() { return kRefine ? &refine_engine_record : &original_engine_record; }
  static void Note(const std::string& what) {
    engine_log.calls.push_back(std::string(name()) + " " + what);
  }
  static int32_t Open(const ConversionOptions*, const ColorLut3D* const* luts, const void*,
                      int32_t* next_id, void** out) {
    Note("open");
    // Both entries are read without a null check, so the caller needs a two-entry array even when
    // it has no tables.
    engine_log.luts[0] = luts[0];
    engine_log.luts[1] = luts[1];
    // The out parameters stay untouched on failure, so a null handle after a failed open was
    // written by the selection layer, not by the engine.
    if (engine_log.open_code != 0) return engine_log.open_code;
    *next_id = kRefine ? 701 : 5000;
    *out = handle();
    return 0;
  }
  static int32_t SetResource(void* h, const void*, int32_t* next_id) {
    Note(h == handle() ? "set" : "set on a foreign handle");
    *next_id = -3;
    return 0;
  }
  static int32_t Process(void* h, const uint8_t* const* src, uint8_t* const* dst, uint32_t stride,
                         int32_t phase, uint32_t count, uint32_t start, uint32_t rows,
                         uint32_t line, int32_t reserved, const void* reserved_ptr) {
    Note(h == handle() ? "process" : "process on a foreign handle");
    engine_log.src = src;
    engine_log.dst = dst;
    // The last slot folds two arguments into one: the reserved number, plus 100 if the reserved
    // pointer is set. With 0 and nullptr passed on, it stays 0.
    const uint32_t args[7] = {stride,
                              static_cast<uint32_t>(phase),
                              count,
                              start,
                              rows,
                              line,
                              static_cast<uint32_t>(reserved) + (reserved_ptr ? 100u : 0u)};
    for (int i = 0; i < 7; ++i) engine_log.process_args[i] = args[i];
    return 0;
  }
  static int32_t Close(void*) {
    Note("close");
    return engine_log.close_code;
  }
  static int32_t Unlock(void*) {
    Note("unlock");
    return 259;
  }
  // Leaves no log entry, and neither does MemSize, so the call lists can't show either of them.
  static int32_t Lock(void*) { return 0; }
  static uint32_t MemSize(void*) { return kRefine ? 1000u : 2000u; }
};

// The initialisers are positional, so their order has to follow the members of
// HalftoneEngineCalls.
template <int kRefine>
constexpr HalftoneEngineCalls kRecorder = {
    Recorder<kRefine>::Open,    Recorder<kRefine>::SetResource, Recorder<kRefine>::Process,
    Recorder<kRefine>::Close,   Recorder<kRefine>::Unlock,      Recorder<kRefine>::Lock,
    Recorder<kRefine>::MemSize,
};

class HalftoneSelect : public testing::Test {
 protected:
  void SetUp() override {
    engine_log = EngineLog();
    halftone_use_engines(&kRecorder<1>, &kRecorder<0>);
  }
  void TearDown() override {
    halftone_use_engines(nullptr, nullptr);
    // Disarms the allocation failure here rather than in the test, so it is also cleared when an
    // assertion ends the test early.
    platform_fail_handle_alloc_at(0);
  }
  ConversionOptions options = {};
  ColorLut3D* no_tables[2] = {nullptr, nullptr};
};

TEST_F(HalftoneSelect, InkSetCodeChoosesTheEngine) {
  // Codes 0 and 5 open the Original engine, the other codes up to 6 open Refine. The first id,
  // 5000 or 701, confirms which recorder ran.
  const struct {
    int32_t ink_set;
    int32_t refine;
    int32_t first_id;
  } cases[] = {{0, 0, 5000}, {1, 1, 701},  {2, 1, 701}, {3, 1, 701},
               {4, 1, 701},  {5, 0, 5000}, {6, 1, 701}};
  for (const auto& c : cases) {
    options.ink_set = c.ink_set;
    int32_t next_id = 0;
    HalftoneHandle* h = nullptr;
    ASSERT_EQ(HalftoneOpen(&options, no_tables, nullptr, &next_id, &h), 0) << c.ink_set;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->refine, c.refine) << c.ink_set;
    EXPECT_EQ(next_id, c.first_id) << c.ink_set;
    EXPECT_EQ(h->engine, c.refine ? static_cast<void*>(&refine_engine_record)
                                  : static_cast<void*>(&original_engine_record));
    EXPECT_EQ(HalftoneClose(h), 0);
  }
}

TEST_F(HalftoneSelect, ForwardsEveryCallToTheChosenEngine) {
  options.ink_set = 5;
  ColorLut3D table0 = {};
  ColorLut3D* luts[2] = {&table0, nullptr};
  int32_t next_id = 0;
  HalftoneHandle* h = nullptr;
  ASSERT_EQ(HalftoneOpen(&options, luts, nullptr, &next_id, &h), 0);
  EXPECT_EQ(engine_log.luts[0], &table0);
  EXPECT_EQ(engine_log.luts[1], nullptr);

  const uint8_t byte = 0;
  EXPECT_EQ(HalftoneSetResource(h, &byte, &next_id), 0);
  EXPECT_EQ(next_id, -3);

  // The null entries do no harm: the recorder keeps the array addresses and doesn't follow them.
  const uint8_t* src[4] = {&byte, nullptr, nullptr, nullptr};
  uint8_t out[2] = {};
  uint8_t* dst[2] = {&out[0], &out[1]};
  // The numbers all differ, so two swapped arguments would fail at their own index below.
  EXPECT_EQ(HalftoneProcess(h, src, dst, 96, 3, 40, 8, 2, 17, 0, nullptr), 0);
  EXPECT_EQ(engine_log.src, src);
  EXPECT_EQ(engine_log.dst, dst);
  const uint32_t expected[7] = {96, 3, 40, 8, 2, 17, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(engine_log.process_args[i], expected[i]) << i;

  EXPECT_EQ(HalftoneUnlock(h), 259);
  // Both unlock functions end in the same engine entry, hence "original unlock" twice in the
  // expected list.
  EXPECT_EQ(HalftoneUnlock2(h), 259);
  EXPECT_EQ(HalftoneMemSize(h), 2000u);
  engine_log.close_code = 260;
  EXPECT_EQ(HalftoneClose(h), 260);

  const std::vector<std::string> calls = {"original open",   "original set",    "original process",
                                          "original unlock", "original unlock", "original close"};
  EXPECT_EQ(engine_log.calls, calls);
}

TEST_F(HalftoneSelect, FailedOpenReturnsTheEngineCodeAndNoHandle) {
  for (int32_t code : {512, 513, 514}) {
    options.ink_set = 1;
    engine_log.open_code = code;
    int32_t next_id = 0;
    // The pointer starts out non-null, so the null found afterwards proves that the failed open
    // cleared it.
    HalftoneHandle dummy = {};
    HalftoneHandle* h = &dummy;
    EXPECT_EQ(HalftoneOpen(&options, no_tables, nullptr, &next_id, &h), code);
    EXPECT_EQ(h, nullptr);
  }
}

TEST_F(HalftoneSelect, NoHandleMemoryIsCode257AndLeavesTheOutPointer) {
  options.ink_set = 0;
  platform_fail_handle_alloc_at(1);
  int32_t next_id = 0;
  HalftoneHandle dummy = {};
  HalftoneHandle* h = &dummy;
  EXPECT_EQ(HalftoneOpen(&options, no_tables, nullptr, &next_id, &h), 257);
  EXPECT_EQ(h, &dummy);
  // The empty log shows that the handle memory is obtained before the engine is opened, so this
  // failure leaves no engine to close.
  EXPECT_TRUE(engine_log.calls.empty());
}

TEST_F(HalftoneSelect, CallsWithoutAHandleAreRefused) {
  int32_t next_id = 0;
  // The table list is null as well, and the recorder would read it, so the refusal has to come
  // before the call is forwarded.
  EXPECT_EQ(HalftoneOpen(&options, nullptr, nullptr, &next_id, nullptr), 513);
  EXPECT_EQ(HalftoneSetResource(nullptr, nullptr, &next_id), 513);
  EXPECT_EQ(HalftoneProcess(nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, nullptr), 513);
  EXPECT_EQ(HalftoneClose(nullptr), 513);
  EXPECT_EQ(HalftoneUnlock(nullptr), 513);
  EXPECT_EQ(HalftoneMemSize(nullptr), 0u);
  EXPECT_TRUE(engine_log.calls.empty());
}

}  // namespace
