// Original engine: open checks and method choice, the dot-size curve id
// found at open, the resource stages (ids asked in order, the -1 that ends
// them) against the stand-in library, close, lock, unlock and memory size.
#include "halftone/original/original_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "halftone/original/original_work.h"
#include "platform/platform.h"
#include "standin/control.h"
#include "tests/support/original_resources.h"
#include "tests/support/standin_control.h"

namespace {

using kvtest::Bytes;
using kvtest::OriginalEngine;

// The handle is an untyped pointer to the engine's work record. It is null after a refused open,
// so the tests check the open code or the handle before they read through this cast.
OriginalWorkStruct* work(const OriginalEngine& e) {
  return static_cast<OriginalWorkStruct*>(e.handle());
}

// Curve whose large amount equals the level; nothing else.
Bytes large_only_curve() {
  return kvtest::orig_curve({}, [](int e) { return kvtest::Triple{0, 0, e}; });
}

struct OpenCase {
  const char* name;
  int ink_set;
  int bits;
  int pixel_format;
  int x_step;
  int marker;
  int method;  // 0 when open fails
  // Code that open returns. When it is not 0, the method column is not compared.
  int32_t code;
};

TEST(OriginalOpen, ChoosesTheMethodOrRefuses) {
  // With ink set 0, two bits choose method 6, while 0, 1 and 3 bits all fall to method 12. Ink set
  // 5 accepts two bits with pixel format 1: one bit gives 512, a grey pixel format 513. A step of
  // -1 is taken when the marker accompanies it and gives 512 without it.
  const OpenCase cases[] = {
      {"grey two bits: cascade", 0, 2, 0, 0, 0, 6, 0},
      {"grey one bit: random", 0, 1, 0, 0, 0, 12, 0},
      {"grey zero bits: random", 0, 0, 0, 0, 0, 12, 0},
      {"grey three bits: random", 0, 3, 0, 0, 0, 12, 0},
      {"four planes two bits", 5, 2, 1, 0, 0, 10, 0},
      {"four planes one bit", 5, 1, 1, 0, 0, 0, 512},
      {"four planes from grey pixels", 5, 2, 0, 0, 0, 0, 513},
      {"grey with an RGB pixel format", 0, 2, 1, 0, 0, 0, 513},
      {"ink set 3", 3, 2, 1, 0, 0, 0, 513},
      {"step -1 without the marker", 0, 2, 0, -1, 0, 0, 512},
      {"step -1 with the marker", 0, 2, 0, -1, kStepModeMarker, 6, 0},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::LutFixture lut = kvtest::mono_lut(310, 811);
    ConversionOptions o = kvtest::orig_options(c.ink_set, c.bits, 720, 720, 64, c.pixel_format);
    o.x_step = c.x_step;
    o.step_marker = c.marker;
    OriginalEngine e;
    EXPECT_EQ(e.Open(o, &lut.lut), c.code);
    // A refused open must leave the handle null, and there is then no record to read the remaining
    // expectations from.
    if (c.code != 0) {
      EXPECT_EQ(e.handle(), nullptr);
      continue;
    }
    ASSERT_NE(e.handle(), nullptr);
    EXPECT_EQ(work(e)->method, c.method);
    // The first id asked is the halftone id of the colour table, known before any resource has
    // been fed.
    EXPECT_EQ(e.next_id(), 310);
    // The engine's record holds the line one dot wider than the caller's 64. Buffer sizes and
    // range checks follow the widened value, so 4 dots from 61 fit and 4 dots from 62 do not.
    EXPECT_EQ(work(e)->options.line_width, 65);
    EXPECT_EQ(work(e)->stage, 0);
    EXPECT_EQ(work(e)->lut_count, 1);
  }
}

TEST(OriginalOpen, ArgumentChecksComeInOrder) {
  kvtest::LutFixture lut = kvtest::mono_lut(310, 811);
  // The table argument is an array of two slots. The second may be null, the first may not.
  const ColorLut3D* luts[2] = {&lut.lut, nullptr};
  const ColorLut3D* none[2] = {nullptr, nullptr};
  ConversionOptions o = kvtest::orig_options(0, 2, 720, 720, 64, 0);
  int32_t id = 0;
  void* h = nullptr;
  int reserved = 0;
  // Options are null here as well, so 515 shows that the reserved argument is checked before them.
  EXPECT_EQ(Original_HalftoneOpen(nullptr, luts, &reserved, &id, &h), 515);
  EXPECT_EQ(Original_HalftoneOpen(nullptr, luts, nullptr, &id, &h), 513);
  EXPECT_EQ(Original_HalftoneOpen(&o, nullptr, nullptr, &id, &h), 514);
  EXPECT_EQ(Original_HalftoneOpen(&o, none, nullptr, &id, &h), 514);
  // An unsupported halftone method gives 513, the same code as null options. The handle is still
  // null after all five refusals.
  o.halftone_method = 3;
  EXPECT_EQ(Original_HalftoneOpen(&o, luts, nullptr, &id, &h), 513);
  EXPECT_EQ(h, nullptr);
}

TEST(OriginalOpen, AllocationFailuresGiveTheirCodes) {
  kvtest::LutFixture lut = kvtest::mono_lut(310, 811);
  OriginalEngine e;
  // The argument picks which handle allocation fails, here the first. The seam is global state, so
  // it is set back to 0 before any later test opens an engine.
  platform_fail_handle_alloc_at(1);
  EXPECT_EQ(e.Open(kvtest::orig_options(0, 2, 720, 720, 64, 0), &lut.lut), 257);
  platform_fail_handle_alloc_at(0);
  EXPECT_EQ(e.handle(), nullptr);
}

struct CurveIdCase {
  const char* name;
  // A positive id in the table is used as it stands. Zero or a negative value sends open to the
  // extra block, and without a block the engine's curve id becomes -1, which means no curve and is
  // not an error.
  int dot_curve_id;
  Bytes extra;
  int32_t code;
  int32_t curve_id;
};

TEST(OriginalOpen, FindsTheDotSizeCurveId) {
  const Bytes sig = {0xFB, 0x69, 0xF7, 0xDC};
  // Lays out head, signature and tail, then pads with zeros to 24 bytes. With a head of 8 bytes
  // the signature lies at 8 to 11 and the tail starts at 12.
  auto block = [&](std::initializer_list<uint8_t> head, std::initializer_list<uint8_t> tail) {
    Bytes b(head);
    b.insert(b.end(), sig.begin(), sig.end());
    b.insert(b.end(), tail);
    b.resize(24, 0);
    return b;
  };
  // Ids are little-endian 16-bit values whose place depends on the form. Form 1 reads bytes 6 and
  // 7: 2A 00 is 42, and FF FF is -1 because the value is signed. Form 2 reads bytes 16 and 17, the
  // fifth and sixth of the tail: 34 12 is 0x1234. A wrong length, an unknown form or a missing
  // signature gives 768, and the last column is then not compared.
  const CurveIdCase cases[] = {
      {"id in the table", 7, {}, 0, 7},
      {"zero id and no block: none", 0, {}, 0, -1},
      {"negative id and no block: none", -1, {}, 0, -1},
      {"form 1", 0, block({4, 0, 0, 0, 1, 0, 0x2A, 0}, {}), 0, 42},
      {"form 1 is signed", 0, block({4, 0, 0, 0, 1, 0, 0xFF, 0xFF}, {}), 0, -1},
      {"form 2", 0, block({4, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 0, 0, 0x34, 0x12}), 0, 0x1234},
      {"length 5", 0, block({5, 0, 0, 0, 1, 0, 0x2A, 0}, {}), 768, 0},
      {"form 3", 0, block({4, 0, 0, 0, 3, 0, 0x2A, 0}, {}), 768, 0},
      {"no signature", 0, Bytes({4, 0, 0, 0, 1, 0, 0x2A, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0}), 768, 0},
  };
  for (const CurveIdCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::LutFixture lut = kvtest::mono_lut(310, c.dot_curve_id);
    lut.extra = c.extra;
    // The extra block is assigned after the fixture was made, so Bind has to follow before open
    // reads the table.
    lut.Bind();
    OriginalEngine e;
    EXPECT_EQ(e.Open(kvtest::orig_options(0, 2, 720, 720, 64, 0), &lut.lut), c.code);
    if (c.code == 0) {
      EXPECT_EQ(work(e)->curve_id, c.curve_id);
    }
  }
}

struct StageCase {
  const char* name;
  int ink_set;
  int bits;
  int x_dpi;
  int y_dpi;
  // The ids of the list and of the curve are put into the colour table. The ids between them come
  // out of the list resource.
  int list;
  int curve;
  std::vector<int> asked;  // open's id, then each call's
};

TEST(OriginalStages, AskTheStandInResourcesInOrder) {
  // The cascade and the four planes ask four resources: list, entry 0, the matrix for the
  // resolution, curve. The random method skips entry 0 and asks three. The matrix entry depends on
  // the method too: 313 serves 720 x 360 in the cascade but 2880 x 1440 in the random method.
  const StageCase cases[] = {
      {"cascade 720 x 720", 0, 2, 720, 720, 310, 811, {310, 311, 312, 811, -1}},
      {"cascade 720 x 360", 0, 2, 720, 360, 310, 811, {310, 311, 313, 811, -1}},
      {"cascade 1440 x 720", 0, 2, 1440, 720, 310, 811, {310, 311, 314, 811, -1}},
      {"random 2880 x 1440", 0, 1, 2880, 1440, 310, 812, {310, 313, 812, -1}},
      {"random 2880 x 2880", 0, 1, 2880, 2880, 310, 812, {310, 312, 812, -1}},
      {"four planes 720 x 720", 5, 2, 720, 720, 320, 821, {320, 321, 322, 821, -1}},
      {"four planes 720 x 360", 5, 2, 720, 360, 320, 821, {320, 321, 323, 821, -1}},
  };
  kvtest::StandIn standin;
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::LutFixture lut;
    if (c.ink_set == 5) {
      const uint8_t inks[4] = {10, 20, 30, 40};
      lut = kvtest::rgb4_lut(c.list, c.curve, inks);
    } else {
      lut = kvtest::mono_lut(c.list, c.curve);
    }
    lut.Bind();
    OriginalEngine e;
    ASSERT_EQ(e.Open(kvtest::orig_options(c.ink_set, c.bits, c.x_dpi, c.y_dpi, 64,
                                          c.ink_set == 5 ? 1 : 0),
                     &lut.lut),
              0);
    // One library serves all cases, so the log is emptied here to hold just the ids this case
    // fetches.
    standin.ClearLog();
    std::vector<int> asked = {e.next_id()};
    // The bound stops an engine that keeps asking. The longest correct sequence needs four feeds,
    // so 8 does not cut one short.
    for (int guard = 0; guard < 8 && e.next_id() >= 0; ++guard) {
      const void* data = standin.GetLut(e.next_id());
      ASSERT_NE(data, nullptr) << "id " << e.next_id();
      ASSERT_EQ(e.FeedRaw(data), 0) << "stage " << guard + 1;
      asked.push_back(e.next_id());
    }
    EXPECT_EQ(asked, c.asked);
    // The library must have been asked for exactly these ids in this order. The closing -1 is
    // dropped because it is an end mark and is not fetched.
    EXPECT_EQ(standin.LoggedIds(STANDIN_GETLUT),
              std::vector<int>(c.asked.begin(), c.asked.end() - 1));
    // Set-up is complete: one call more is refused.
    EXPECT_EQ(e.Feed(Bytes(64, 0)), 768);
  }
}

}  // namespace

namespace {

// Resources of a cascade set-up at 720 x 720: id list, entry 0, matrix, curve.
std::vector<Bytes> cascade_resources(const Bytes& matrix, const Bytes& curve) {
  // The order is the one in which the cascade asks. Entries 1 to 4 of the list are all 602, so the
  // list serves whichever entry the resolution picks.
  return {kvtest::orig_id_list({601, 602, 602, 602, 602}), Bytes(4, 0), matrix, curve};
}

const Bytes kMatrix4x4 =
    kvtest::orig_matrix(4, 4, {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5});

TEST(OriginalStages, MemorySizeCountsOwnedBlocks) {
  kvtest::LutFixture lut = kvtest::mono_lut(600, 603);
  OriginalEngine e;
  ASSERT_EQ(e.Open(kvtest::orig_options(0, 2, 720, 720, 64, 0), &lut.lut), 0);
  ASSERT_EQ(e.FeedAll(cascade_resources(kMatrix4x4, large_only_curve())), 0);
  EXPECT_EQ(e.next_id(), -1);
  // Error lines 3 x (65 x 4 + 320) in one block, jitter table 516, matrix
  // 28 + 516, table buffer 6,144.
  EXPECT_EQ(Original_HalftoneMemSize(e.handle()), 1740u + 516u + 544u + 6144u);
  // The three error lines fit together here and share the first slot, so the next slot stays
  // without a handle.
  EXPECT_EQ(work(e)->blocks[kBlockErrorLine].size, 1740u);
  EXPECT_EQ(work(e)->blocks[kBlockErrorLine + 1].handle, nullptr);

  // Unlock clears the block pointers but keeps the handles, so Process refuses with 258 until Lock
  // has fetched the pointers again. A block pointer taken before an unlock must not be used after
  // it.
  EXPECT_EQ(Original_HalftoneUnlock(e.handle()), 0);
  EXPECT_EQ(work(e)->blocks[kBlockMatrix].pointer, nullptr);
  uint8_t src = 0, dst = 0;
  EXPECT_EQ(e.Process(&src, nullptr, &dst, nullptr, 0, 0, 1, 0, 1, 0), 258);
  EXPECT_EQ(Original_HalftoneLock(e.handle()), 0);
  EXPECT_NE(work(e)->blocks[kBlockMatrix].pointer, nullptr);
  EXPECT_EQ(e.Process(&src, nullptr, &dst, nullptr, 0, 0, 1, 0, 1, 0), 0);
}

// Close: the blocks first (their code returned, the work record kept), then
// the work record's own handle. A set-up cascade engine holds four blocks, so
// the record's unlock is the fifth.
TEST(OriginalClose, ReportsFailedUnlockAndFree) {
  kvtest::LutFixture lut = kvtest::mono_lut(600, 603);
  const struct {
    const char* name;
    // Platform switch that makes the n-th unlock or the n-th free fail; 0 turns it off again.
    void (*seam)(int);
    int n;
    int32_t code;
    bool reclose;  // the work record was kept and a second close releases it
  } cases[] = {
      {"a block's unlock", platform_fail_handle_unlock_at, 2, 259, true},
      {"a block's free", platform_fail_handle_free_at, 3, 260, true},
      {"the record's unlock", platform_fail_handle_unlock_at, 5, 259, true},
      {"the record's free", platform_fail_handle_free_at, 5, 260, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* handle = nullptr;
    {
      OriginalEngine e;
      ASSERT_EQ(e.Open(kvtest::orig_options(0, 2, 720, 720, 64, 0), &lut.lut), 0);
      ASSERT_EQ(e.FeedAll(cascade_resources(kMatrix4x4, large_only_curve())), 0);
      // The cases with n = 5 rest on this count. If the set-up held another number of blocks, the
      // fifth call would no longer be the one for the work record.
      int locked = 0;
      for (const MemBlock& b : work(e)->blocks)
        locked += b.handle != nullptr && b.pointer != nullptr;
      ASSERT_EQ(locked, 4);
      // Takes the handle from the wrapper, which goes out of scope here, so that the closes below
      // are the test's own.
      handle = e.release();
    }
    // The switch is set after the set-up, so the n-th call is counted among those that Close
    // makes.
    c.seam(c.n);
    EXPECT_EQ(Original_HalftoneClose(handle), c.code);
    c.seam(0);
    // After the first three failures the record still exists with some of its blocks already
    // released, and a second close must finish the work and return 0. After a failed free of the
    // record itself the handle is not used again.
    if (c.reclose) {
      EXPECT_EQ(Original_HalftoneClose(handle), 0);
    }
  }
}

TEST(OriginalStages, WideLinesGetAnErrorLineBlockEach) {
  kvtest::LutFixture lut = kvtest::mono_lut(600, 603);
  OriginalEngine e;
  // 3 x (6000 x 4 + 320) bytes do not fit in 65,535.
  ASSERT_EQ(e.Open(kvtest::orig_options(0, 2, 720, 720, 5999, 0), &lut.lut), 0);
  ASSERT_EQ(e.Feed(kvtest::orig_id_list({601, 602})), 0);
  // The width 5999 becomes 6000, so one line takes 6000 x 4 + 320 = 24,320 bytes and three take
  // 72,960. Each line therefore gets its own slot, already in place once the id list has been
  // taken.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(work(e)->blocks[kBlockErrorLine + i].handle, nullptr);
    EXPECT_EQ(work(e)->blocks[kBlockErrorLine + i].size, 24320u);
  }
}

// The engine's kind and resolutions.
struct Mode {
  int ink_set;
  int bits;
  int x_dpi;
  int y_dpi;
};

constexpr Mode kCascade = {0, 2, 720, 720};     // monochrome, three dot sizes
constexpr Mode kRandom = {0, 1, 720, 720};      // monochrome, one bit
constexpr Mode kFourPlanes = {5, 2, 720, 720};  // four planes of two bits

// The length of the resource list fixes the stage under test: each entry before the last must be
// accepted, and the last must give the code.
struct BadResourceCase {
  const char* name;
  Mode mode;
  std::vector<Bytes> resources;  // the last one is refused
  int32_t code;
};

// The levels e / 2 stay low, at most 149 even with 300 entries, so a refusal comes from the header
// and not from the amounts.
Bytes curve_with(kvtest::CurveHeader h) {
  return kvtest::orig_curve(h, [](int e) { return kvtest::Triple{0, 0, e / 2}; });
}

TEST(OriginalStages, RefuseBadResources) {
  const Bytes list = kvtest::orig_id_list({601, 602, 602, 602, 602});
  const Bytes nodes = kvtest::orig_nodes(kvtest::orig_nodes32());
  Bytes no_end;
  // Each pair is the little-endian value 16. The reader gives up after 15 values without an end
  // mark.
  for (int i = 0; i < 15; ++i) no_end.push_back(0x10), no_end.push_back(0);
  kvtest::CurveHeader v3;
  v3.version = 3;
  v3.bits = 16;
  v3.shift = 4;
  // With a shift of 4, a value of 16 x 255 = 4080 would come down to 255. With a shift of 0 it
  // stays 4080, which is beyond the ramp.
  kvtest::CurveHeader unshifted = v3;
  unshifted.shift = 0;
  // The header is passed by value, so a change made for one case does not reach the next.
  auto with = [](kvtest::CurveHeader h, auto f) {
    f(h);
    return curve_with(h);
  };
  // The code depends on the method as well as on the fault: 300 entries give 768 in the cascade
  // and 993 in the random method. A list with entry 0 alone is accepted, and the gap shows one
  // stage later, when the resolution's entry is looked up. A negative entry 0 is refused with the
  // list itself.
  const BadResourceCase cases[] = {
      {"id list without -1 in 15 values", kCascade, {no_end}, 768},
      {"entry chosen by resolution is -1",
       kCascade,
       {kvtest::orig_id_list({601}), Bytes(4, 0)},
       768},
      {"entry 0 is negative", kCascade, {kvtest::orig_id_list({-2, 602})}, 768},
      {"matrix of width 0", kCascade, {list, Bytes(4, 0), kvtest::orig_matrix(0, 4, {})}, 768},
      {"matrix of height 0", kRandom, {list, kvtest::orig_matrix(4, 0, {})}, 768},
      {"cascade curve level of 256",
       kCascade,
       {list, Bytes(4, 0), kMatrix4x4,
        kvtest::orig_curve({},
                           [](int e) {
                             // Entry 9 adds up to 1 + 0 + 255 = 256, one above the limit, while
                             // the others make 255. One bad entry is enough to refuse the curve.
                             return kvtest::Triple{e == 9 ? 1 : 0, 0, 255};
                           })},
       768},
      {"cascade curve length one short",
       kCascade,
       {list, Bytes(4, 0), kMatrix4x4, with({}, [](auto& h) { h.length = 809; })},
       768},
      {"cascade curve of version 3",
       kCascade,
       {list, Bytes(4, 0), kMatrix4x4, with({}, [](auto& h) { h.version = 3; })},
       768},
      {"cascade curve of 300 entries",
       kCascade,
       {list, Bytes(4, 0), kMatrix4x4, with({}, [](auto& h) { h.entries = 300; })},
       768},
      {"cascade at 720 x 480", Mode{0, 2, 720, 480}, {list, Bytes(4, 0), kMatrix4x4}, 513},
      {"random curve of version 0", kRandom, {list, kMatrix4x4, curve_with({})}, 768},
      {"random curve with 2 channels",
       kRandom,
       {list, kMatrix4x4, with(v3, [](auto& h) { h.channels = 2; })},
       992},
      {"random curve of 12 bits",
       kRandom,
       {list, kMatrix4x4, with(v3, [](auto& h) { h.bits = 12; })},
       992},
      {"random curve reserved 1",
       kRandom,
       {list, kMatrix4x4, with(v3, [](auto& h) { h.reserved = 1; })},
       993},
      {"random curve of 300 entries",
       kRandom,
       {list, kMatrix4x4, with(v3, [](auto& h) { h.entries = 300; })},
       993},
      {"random at 600 dpi", Mode{0, 1, 600, 720}, {list, kMatrix4x4}, 768},
      {"four planes: 31 nodes",
       kFourPlanes,
       {list,
        [] {
          std::vector<int> p = kvtest::orig_nodes32();
          p.erase(p.begin() + 1);
          return kvtest::orig_nodes(p);
        }()},
       514},
      {"four planes: nodes not rising",
       kFourPlanes,
       {list,
        [] {
          std::vector<int> p = kvtest::orig_nodes32();
          // The count is still 32, but two neighbours are equal, and the nodes must rise strictly.
          p[5] = p[4];
          return kvtest::orig_nodes(p);
        }()},
       514},
      {"four planes at 1440", Mode{5, 2, 1440, 720}, {list, nodes, kMatrix4x4}, 768},
      {"four planes curve of version 1",
       kFourPlanes,
       {list, nodes, kMatrix4x4, with({}, [](auto& h) { h.version = 1; })},
       992},
      {"four planes curve beyond the ramp",
       kFourPlanes,
       {list, nodes, kMatrix4x4,
        kvtest::orig_curve(unshifted,
                           [](int e) {
                             return kvtest::Triple{0, 0, 16 * e};
                           })},
       768},
  };
  for (const BadResourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t inks[4] = {1, 2, 3, 4};
    kvtest::LutFixture lut =
        c.mode.ink_set == 5 ? kvtest::rgb4_lut(600, 603, inks) : kvtest::mono_lut(600, 603);
    lut.Bind();
    OriginalEngine e;
    ASSERT_EQ(e.Open(kvtest::orig_options(c.mode.ink_set, c.mode.bits, c.mode.x_dpi, c.mode.y_dpi,
                                          64, c.mode.ink_set == 5),
                     &lut.lut),
              0);
    // Stops before the last resource. A failure here would mean that the case breaks at an earlier
    // stage than intended.
    for (size_t i = 0; i + 1 < c.resources.size(); ++i) ASSERT_EQ(e.Feed(c.resources[i]), 0);
    EXPECT_EQ(e.Feed(c.resources.back()), c.code);
    // Nothing more is taken after a failed stage, and no lines either.
    EXPECT_EQ(e.Feed(Bytes(2048, 0)), 768);
    uint8_t src[8] = {0}, dst[8] = {0};
    EXPECT_NE(e.Process(src, nullptr, dst, nullptr, 0, 0, 1, 0, 1, 0), 0);
  }
}

// The table's data is checked before the node resource's count.
TEST(OriginalStages, FourPlaneTableWithoutDataIsIllegal) {
  std::vector<int> nodes31 = kvtest::orig_nodes32();
  nodes31.erase(nodes31.begin() + 1);
  const struct {
    const char* name;
    Bytes nodes;
  } cases[] = {
      {"32 nodes", kvtest::orig_nodes(kvtest::orig_nodes32())},
      {"31 nodes", kvtest::orig_nodes(nodes31)},
  };
  for (const auto& c : cases) {
    const uint8_t inks[4] = {1, 2, 3, 4};
    kvtest::LutFixture lut = kvtest::rgb4_lut(600, 603, inks);
    lut.lut.data_handle = nullptr;
    OriginalEngine e;
    ASSERT_EQ(e.Open(kvtest::orig_options(5, 2, 720, 720, 64, 1), &lut.lut), 0) << c.name;
    ASSERT_EQ(e.Feed(kvtest::orig_id_list({601, 602})), 0) << c.name;
    // With 31 nodes and valid table data the code would be 514, so 513 in both cases shows which
    // check comes first.
    EXPECT_EQ(e.Feed(c.nodes), 513) << c.name;
  }
}

TEST(OriginalStages, CascadeWithoutCurveEndsEarlyAndPlacesNoDots) {
  // The table's curve id is -1 and there is no extra block, so the set-up ends after the matrix
  // without asking for a curve.
  kvtest::LutFixture lut = kvtest::mono_lut(600, -1);
  OriginalEngine e;
  ASSERT_EQ(e.Open(kvtest::orig_options(0, 2, 720, 720, 64, 0), &lut.lut), 0);
  ASSERT_EQ(e.FeedAll({kvtest::orig_id_list({601, 602}), Bytes(4, 0), kMatrix4x4}), 0);
  EXPECT_EQ(e.next_id(), -1);
  // The destination starts full, so the zeros below show that the kernel writes empty dots even
  // for black pixels.
  uint8_t src[8] = {0, 0, 0, 0, 0, 0, 0, 0}, dst[2] = {0xFF, 0xFF};
  EXPECT_EQ(e.Process(src, nullptr, dst, nullptr, 0, 0, 8, 0, 1, 0), 0);
  EXPECT_EQ(dst[0], 0x00);
  EXPECT_EQ(dst[1], 0x00);
}

TEST(OriginalStages, ProcessBeforeSetUpIsRefused) {
  kvtest::LutFixture lut = kvtest::mono_lut(600, 603);
  OriginalEngine e;
  ASSERT_EQ(e.Open(kvtest::orig_options(0, 2, 720, 720, 64, 0), &lut.lut), 0);
  uint8_t src[4] = {0}, dst[4] = {0};
  // An engine that is open but not set up answers 768, unlike the 258 of a set-up engine whose
  // blocks are unlocked.
  EXPECT_EQ(e.Process(src, nullptr, dst, nullptr, 0, 0, 4, 0, 1, 0), 768);
}

TEST(OriginalHelpers, PixelBytesAndSourcePixels) {
  const int32_t expected[] = {1, 3, 3, 4, 4, 3, 6, 4, 8, 3};
  for (int f = 0; f < 10; ++f) EXPECT_EQ(pixel_bytes(f), expected[f]) << "format " << f;
  OriginalWorkStruct w{};
  // A step of 1 with replication 2 is what the engine derives from a requested step of 3, four
  // dots for each source pixel. The count rounds down: 17 / 4 gives 4.
  w.options.x_step = 1;
  w.replication = 2;
  EXPECT_EQ(source_pixel_count(&w, 17), 4u);
  w.options.x_step = -1;
  EXPECT_EQ(source_pixel_count(&w, 17), 0u);
}

}  // namespace

namespace {

TEST(OriginalCurves, FoldCurvesOf512Entries) {
  // Entry e holds large = e / 2 (bytes) or e (16-bit values).
  kvtest::CurveHeader h;
  h.entries = 512;
  const Bytes cascade = kvtest::orig_curve(h, [](int e) { return kvtest::Triple{0, 0, e / 2}; });
  // Level v reads entry 2v of a 512-entry curve, so 254 comes from entry 508.
  DotSplit d[256];
  ASSERT_EQ(read_cascade_curve(cascade.data(), d), 0);
  EXPECT_EQ(d[254].large, 254);  // entry 508
  EXPECT_EQ(d[255].large, 255);  // entry 510

  h.version = 3;
  h.bits = 16;
  const Bytes level = kvtest::orig_curve(h, [](int e) { return kvtest::Triple{0, 0, e}; });
  ASSERT_EQ(read_level_curve(level.data(), d, true), 0);
  EXPECT_EQ(d[1].large, 2);
  EXPECT_EQ(d[254].large, 508);
  // Entry 2 x 255 would hold 510. The expected 511 shows that the top level takes the last entry
  // of the curve, so that its full amount is reached.
  EXPECT_EQ(d[255].large, 511);
}

TEST(OriginalCurves, ShiftAppliesToTheFourPlaneReaderOnly) {
  kvtest::CurveHeader h;
  h.version = 3;
  h.bits = 16;
  h.shift = 2;
  const Bytes curve = kvtest::orig_curve(h, [](int) { return kvtest::Triple{0, 0x100, 0}; });
  DotSplit d[256];
  // The last argument turns the header's shift on: 0x100 shifted right by 2 is 0x40. With false
  // the stored value comes through unchanged.
  ASSERT_EQ(read_level_curve(curve.data(), d, true), 0);
  EXPECT_EQ(d[7].medium, 0x40);
  ASSERT_EQ(read_level_curve(curve.data(), d, false), 0);
  EXPECT_EQ(d[7].medium, 0x100);
}

TEST(OriginalCurves, RawAndVersionTwoForms) {
  // Raw: 256 byte triples from byte 0, the first empty and the second small.
  Bytes raw;
  // The raw form has no header: entry e starts at byte 3e, so entry 200 is the bytes 0, 0, 200
  // from byte 600.
  for (int e = 0; e < 256; ++e) raw.insert(raw.end(), {0, 0, static_cast<uint8_t>(e)});
  DotSplit d[256];
  ASSERT_EQ(read_level_curve(raw.data(), d, true), 0);
  EXPECT_EQ(d[200].large, 200);
  EXPECT_EQ(curve_version(raw.data()), kRawCurve);
  // Byte 3 is the small amount of entry 1, which was 0. Raising it makes the second triple too
  // large for the raw form to be recognised.
  raw[3] = 21;  // neither a signature nor a raw curve
  EXPECT_EQ(read_level_curve(raw.data(), d, true), 992);

  kvtest::CurveHeader h;
  h.version = 2;
  h.bits = 16;
  const Bytes v2 = kvtest::orig_curve(h, [](int e) { return kvtest::Triple{e, 0, 0}; });
  ASSERT_EQ(read_level_curve(v2.data(), d, true), 0);
  EXPECT_EQ(d[9].small, 9);
}

}  // namespace

namespace {

// Here the engine's own requests drive the set-up, and one library resource is replaced by a
// broken one, so the stages before it run on the library's regular data.
struct BrokenStandInCase {
  const char* name;
  int ink_set;
  int bits;
  int x_dpi;
  int y_dpi;
  int list;
  int curve;
  int broken_id;
  Bytes broken;
  int32_t code;
};

TEST(OriginalStages, RefuseBrokenStandInResources) {
  Bytes no_end;
  for (int i = 0; i < 16; ++i) no_end.insert(no_end.end(), {0x37, 0x01});  // id 311, 16 times
  std::vector<int> nodes31 = kvtest::orig_nodes32();
  // Removes an inner node, so the first and last nodes keep their values and the count alone is
  // wrong.
  nodes31.erase(nodes31.begin() + 3);
  const BrokenStandInCase cases[] = {
      {"id list without its end", 0, 2, 720, 720, 310, 811, 310, no_end, 768},
      {"cascade curve level of 256", 0, 2, 720, 720, 310, 811, 811,
       kvtest::orig_curve({},
                          [](int) {
                            return kvtest::Triple{1, 0, 255};
                          }),
       768},
      {"random curve of version 0", 0, 1, 2880, 2880, 310, 812, 812,
       kvtest::orig_curve({},
                          [](int e) {
                            return kvtest::Triple{0, 0, e};
                          }),
       768},
      {"matrix of height 0", 0, 1, 2880, 2880, 310, 812, 312, kvtest::orig_matrix(4, 0, {}), 768},
      {"four-plane nodes of 31", 5, 2, 720, 720, 320, 821, 321, kvtest::orig_nodes(nodes31), 514},
  };
  kvtest::StandIn standin;
  for (const BrokenStandInCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset comes before Put, so the resource replaced by the previous case is back in place for
    // this one.
    standin.Reset();
    standin.Put(STANDIN_GETLUT, c.broken_id, c.broken);
    const uint8_t inks[4] = {10, 20, 30, 40};
    kvtest::LutFixture lut = c.ink_set == 5 ? kvtest::rgb4_lut(c.list, c.curve, inks)
                                            : kvtest::mono_lut(c.list, c.curve);
    lut.Bind();
    OriginalEngine e;
    ASSERT_EQ(e.Open(kvtest::orig_options(c.ink_set, c.bits, c.x_dpi, c.y_dpi, 64,
                                          c.ink_set == 5 ? 1 : 0),
                     &lut.lut),
              0);
    int32_t code = 0;
    for (int guard = 0; guard < 8 && code == 0 && e.next_id() >= 0; ++guard) {
      // The id is kept because a feed moves next_id on. Comparing it with broken_id shows that the
      // refusal came at the replaced resource and not before it.
      const int id = e.next_id();
      const void* data = standin.GetLut(id);
      ASSERT_NE(data, nullptr) << "id " << id;
      code = e.FeedRaw(data);
      if (code != 0) {
        EXPECT_EQ(id, c.broken_id);
      }
    }
    // The code stays 0 if the engine accepts the broken resource, and the comparison then fails
    // here.
    EXPECT_EQ(code, c.code);
  }
  standin.Reset();
}

}  // namespace
