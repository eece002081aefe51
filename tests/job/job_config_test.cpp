// Job configuration against the stand-in printer's parameter resources.
#include "job/job_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "standin/param_tables.h"
#include "tests/support/job_settings.h"
#include "tests/support/param_library.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::ParamLibrary;
using standin::chain_record;
using standin::row_table;

// The message a configuration throws, "" when it builds.
std::string config_error(const JobSettings& s) {
  try {
    // The constructor does all the loading and checking, so building the object is the whole test.
    // It reports failure by throwing a C string; an exception of another type would pass through
    // and fail the calling test.
    JobConfig config(&s);
  } catch (const char* e) {
    return e;
  }
  return "";
}

// Requests for the ids of the series, in order (the tables they refer to left out).
std::vector<int> series(const std::vector<int>& ids) {
  // Ids outside this set, such as table 30000 that 20000 leads to, are dropped. Repeats are kept,
  // because a resource read twice must show up twice.
  static const std::set<int> kSeries = {20000, 20050, 20500, 20520, 21000,
                                        25000, 25020, 25040, 26000, 27000};
  std::vector<int> out;
  for (int id : ids)
    if (kSeries.count(id)) out.push_back(id);
  return out;
}

// Switches on the setup block (flag word 2 bit 14) of both head resources.
void with_setup_block(ParamLibrary& lib) {
  // 11004 is the high byte of flag word 2. The stock word is 0x092C, so 0x49 makes it 0x492C,
  // which adds bit 14 and leaves the other bits alone. Both heads are changed so that the helper
  // serves colour and monochrome jobs alike.
  lib.Override(20500, {{11004, 0x49}});
  lib.Override(20520, {{11004, 0x49}});
}

struct LoadOrderCase {
  const char* name;
  bool mono;
  std::function<void(ParamLibrary&)> change;
  std::vector<int> ids;
};

// The order matters because later resources are chosen with values from earlier ones. Colour and
// monochrome jobs differ in the head resource, 20500 or 20520, and the resources from 25000
// upwards are read only when a setup block is asked for.
TEST(JobConfig, ReadsTheSeriesInOrder) {
  const std::vector<LoadOrderCase> cases = {
      {"colour job", false, [](ParamLibrary&) {}, {20000, 20050, 20500, 21000}},
      {"monochrome job", true, [](ParamLibrary&) {}, {20000, 20050, 20520, 21000}},
      {"setup mode 1 with auto-feed settings",
       false,
       with_setup_block,
       {20000, 20050, 20500, 21000, 25000, 25020, 25040, 26000, 27000}},
      {"setup mode 1 without auto-feed settings",
       true,
       [](ParamLibrary& lib) {
         with_setup_block(lib);
         // 11009 is the low byte of flag word 3, which is 8 in the stock head. Setting it to 0
         // clears the bit that asks for 27000, so the sequence ends at 26000.
         lib.Override(20520, {{11009, 0}});
       },
       {20000, 20050, 20520, 21000, 25000, 25020, 25040, 26000}},
      {"setup mode 0 reads both halves",
       false,
       [](ParamLibrary& lib) {
         with_setup_block(lib);
         // Appended entries come after the stock ones in the list of 21000. Mode 0 fills the block
         // in two halves, so 26000 is requested twice, once for each half.
         lib.Append(21000, {{12600, 0}, {12601, 32}});
       },
       {20000, 20050, 20500, 21000, 25000, 25020, 25040, 26000, 26000}},
      {"setup mode 5 reads no setup resources",
       false,
       [](ParamLibrary& lib) {
         with_setup_block(lib);
         // Mode 5 cancels the setup block although the head asked for it, so loading stops after
         // 21000.
         lib.Append(21000, {{12600, 5}});
       },
       {20000, 20050, 20500, 21000}},
  };
  for (const LoadOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParamLibrary lib;
    c.change(lib);
    // Clears whatever was logged while the case was being prepared, so that only the requests of
    // the configuration are compared.
    lib.ClearLog();
    EXPECT_EQ(config_error(c.mono ? kvtest::mono_job() : kvtest::photo_job()), "");
    EXPECT_EQ(series(lib.RequestedIds()), c.ids);
  }
}

TEST(JobConfig, StandInValuesOfAPhotoJob) {
  ParamLibrary lib;
  const JobSettings s = kvtest::photo_job();
  JobConfig config(&s);
  const PrinterParams& p = config.params();
  EXPECT_EQ(p.plane_count, 4);
  EXPECT_EQ(p.option_a[0], 1);
  EXPECT_EQ(p.option_b31, 1);
  EXPECT_EQ(p.p10000, 5);  // KVPHOTO profile
  EXPECT_EQ(p.p10001, 1);  // two-bit weave class at 1440 x 720
  EXPECT_EQ(p.p10003, 1);
  EXPECT_EQ(p.p10004, 10);  // media type byte
  EXPECT_EQ(p.p10100, 2);   // thickness class
  EXPECT_EQ(p.p11000, 0x10);
  // The high byte comes from 11002 and the low byte from 11003, here 0x4A and 0x21.
  EXPECT_EQ(p.flags1, 0x4A21);
  EXPECT_EQ(p.flags2, 0x092C);
  EXPECT_EQ(p.flags3, 8);
  EXPECT_EQ(p.p11010, 6);   // 720 / 120
  EXPECT_EQ(p.p11011, 10);  // 720 / 72
  EXPECT_EQ(p.p11015, -1);
  EXPECT_EQ(p.p11017, 2);
  EXPECT_EQ(p.p11018, 0);
  EXPECT_EQ(p.start_column_axis, 1);
  EXPECT_EQ(p.p11001, 1);     // weave on interleaves with the four-ink library
  EXPECT_EQ(p.zone_mode, 0);  // so the band writer does not force zone mode 2
  EXPECT_EQ(p.p12000, 1);
  EXPECT_EQ(p.p12001, 0);
  EXPECT_EQ(p.p12002_12003, 0);
  EXPECT_EQ(p.half_index, 1);
  // Resource 21000's list.
  const ParamPair sn[] = {{0, 10}, {1, 1}, {2, 10}, {5, 100}};
  // The list fills the array from the front and unused slots stay at -1 in both fields. These four
  // stock pairs count towards the limit of 16 that the resource failure cases test.
  for (int i = 0; i < 16; ++i) {
    const ParamPair want = i < 4 ? sn[i] : ParamPair{-1, -1};
    EXPECT_EQ(p.pairs_sn[i].kind, want.kind) << i;
    EXPECT_EQ(p.pairs_sn[i].value, want.value) << i;
  }
  EXPECT_EQ(p.pairs_dr[0].kind, 0);
  EXPECT_EQ(p.pairs_dr[0].value, 10);
  EXPECT_EQ(p.pairs_dr[1].kind, 1);
  EXPECT_EQ(p.pairs_dr[1].value, 100);
  EXPECT_EQ(p.pairs_dr[2].kind, -1);
  EXPECT_EQ(p.p12210_12211, 24);
  EXPECT_EQ(p.ex1a_count, 2);
  EXPECT_EQ(Bytes(p.ex1a_bytes, p.ex1a_bytes + 8), (Bytes{1, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(p.p12102, 1);
  EXPECT_EQ(p.p12101, 600);
  EXPECT_EQ(p.top_blank_lines, 0);  // only with option B bit 16
  EXPECT_EQ(p.setup_mode, 1);
  // Mode and length are taken from the list of 21000 even when the head asks for no block, so they
  // alone do not show that the block was built.
  EXPECT_EQ(p.setup_length, 16);
  // No setup block asked for: storage untouched, 27000 values at their start.
  EXPECT_EQ(p.setup_block[0], 0xFF);
  EXPECT_EQ(p.p24000, 0);
}

// A monochrome job has one plane and half index 0, where the colour job has half index 1. The half
// index helps to select the setup block row.
TEST(JobConfig, MonochromeJobValues) {
  ParamLibrary lib;
  const JobSettings s = kvtest::mono_job();
  JobConfig config(&s);
  EXPECT_EQ(config.params().plane_count, 1);
  EXPECT_EQ(config.params().p11017, -1);
  EXPECT_EQ(config.params().p12000, 0);  // grey pixels
  EXPECT_EQ(config.params().half_index, 0);
}

// Every (media, resolution, dot depth) of the print-mode table resolves, in
// colour and in monochrome, from both resource libraries.
TEST(JobConfig, EveryPrintModeResolves) {
  struct Mode {
    // The expected class follows dot depth and resolution: 0 for two bits at 720 x 360, 1 for the
    // other two-bit modes, 2 for one-bit modes.
    int media, x, y, bits, mode_class;
  };
  const Mode modes[] = {
      {1, 720, 360, 2, 0},     {1, 1440, 720, 2, 1},    {318, 720, 720, 2, 1},
      {318, 1440, 720, 2, 1},  {317, 720, 720, 2, 1},   {317, 1440, 720, 2, 1},
      {317, 2880, 1440, 1, 2}, {317, 2880, 2880, 1, 2}, {272, 1440, 720, 2, 1},
      {272, 2880, 1440, 1, 2}, {272, 2880, 2880, 1, 2}, {271, 720, 720, 2, 1},
      {271, 1440, 720, 2, 1},  {271, 2880, 1440, 1, 2}, {271, 2880, 2880, 1, 2},
      {319, 720, 720, 2, 1},   {319, 1440, 720, 2, 1},  {319, 2880, 1440, 1, 2},
      {319, 2880, 2880, 1, 2}, {2, 2880, 1440, 1, 2},   {266, 1440, 720, 2, 1},
      {285, 1440, 720, 2, 1},
  };
  for (const char* name : {"libkv418tR1.so", "libkv418tR2.so"}) {
    ParamLibrary lib(name);
    for (const Mode& m : modes) {
      for (bool mono : {false, true}) {
        SCOPED_TRACE(testing::Message() << name << " media " << m.media << " " << m.x << "x" << m.y
                                        << (mono ? " mono" : " colour"));
        JobSettings s = mono ? kvtest::mono_job() : kvtest::photo_job();
        // The second library serves the seven-ink set, code 4, so a colour job must name that
        // code. Monochrome jobs keep their own settings with either library.
        if (!mono && std::string(name) == "libkv418tR2.so") s.ink_set_code = 4;
        s.media_code = m.media;
        s.output_x_dpi = m.x;
        s.output_y_dpi = m.y;
        s.bits_per_dot = m.bits;
        // Held by pointer so that the object can be built inside the try block and inspected after
        // it. A mode that fails is reported and skipped, and the remaining combinations still run.
        std::unique_ptr<JobConfig> config;
        try {
          config.reset(new JobConfig(&s));
        } catch (const char* e) {
          ADD_FAILURE() << e;
          continue;
        }
        EXPECT_EQ(config->params().p10001, m.mode_class);
        EXPECT_EQ(config->params().p11000, m.bits == 2 ? 0x10 : 0x11);
        // The value depends on the vertical resolution alone: 360 gives 3, 720 gives 6 and 2880
        // gives 24.
        EXPECT_EQ(config->params().p11010, m.y / 120);
      }
    }
  }
}

// Bad job settings carry a message of their own, different from the one for resource failures, so
// a caller can tell the two apart. The library is intact here, which leaves the changed setting as
// the cause.
TEST(JobConfig, RefusesUnusableSettings) {
  ParamLibrary lib;
  struct Case {
    const char* name;
    std::function<void(JobSettings&)> change;
  };
  const Case cases[] = {
      {"ink-set code 5", [](JobSettings& s) { s.ink_set_code = 5; }},
      {"ink-set code 7", [](JobSettings& s) { s.ink_set_code = 7; }},
      {"option B without bit 31", [](JobSettings& s) { s.option_b = 0x1; }},
      {"input resolution 0", [](JobSettings& s) { s.input_y_dpi = 0; }},
      {"output resolution 0", [](JobSettings& s) { s.output_x_dpi = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one bad setting from hiding the effect of the next.
    JobSettings s = kvtest::photo_job();
    c.change(s);
    EXPECT_EQ(config_error(s), "Illegal Parameter Exception");
  }
  EXPECT_THROW(JobConfig(nullptr), const char*);
}

TEST(JobConfig, PlaneCounts) {
  // Each pair is an ink-set code and its number of planes. A count of 0 marks a code that is not
  // usable, which is why codes 5 and 7 are refused as job settings above.
  const int codes[][2] = {{0, 1}, {1, 4}, {2, 3}, {3, 6}, {4, 7}, {6, 7}, {5, 0}, {7, 0}, {-1, 0}};
  for (const auto& c : codes) EXPECT_EQ(JobConfig::PlaneCount(c[0]), c[1]) << c[0];
}

struct ResourceCase {
  const char* name;
  std::function<void(ParamLibrary&)> change;
  // True when the configuration must still build with the changed library, false when it must
  // throw the resource exception.
  bool ok;
};

TEST(JobConfig, ResourceFailuresAndRequiredValues) {
  const std::vector<ResourceCase> cases = {
      {"missing 20000", [](ParamLibrary& l) { l.Remove(20000); }, false},
      {"missing 20050", [](ParamLibrary& l) { l.Remove(20050); }, false},
      {"missing colour head", [](ParamLibrary& l) { l.Remove(20500); }, false},
      {"missing 21000", [](ParamLibrary& l) { l.Remove(21000); }, false},
      {"missing table of 20000", [](ParamLibrary& l) { l.Remove(30000); }, false},
      {"10000 absent",
       [](ParamLibrary& l) {
         // A value of -1 stands for an absent parameter, so overriding with -1 has the effect of
         // leaving the entry out.
         l.Override(20000, {{10000, -1}});
       },
       false},
      {"10001 absent",
       [](ParamLibrary& l) {
         l.Override(20000, {{10001, -1}});
       },
       false},
      {"10100 absent",
       [](ParamLibrary& l) {
         l.Override(20050, {{10100, -1}});
       },
       false},
      {"11001 absent",
       [](ParamLibrary& l) {
         l.Override(20500, {{11001, -1}});
       },
       false},
      {"11010 absent",
       [](ParamLibrary& l) {
         l.Override(20500, {{11010, -1}});
       },
       false},
      {"11011 absent",
       [](ParamLibrary& l) {
         l.Override(20500, {{11011, -1}});
       },
       false},
      {"11000 absent",
       [](ParamLibrary& l) {
         l.Override(20500, {{11000, -1}});
       },
       false},
      {"11000 absent with flag word 1 negative",
       [](ParamLibrary& l) {
         // The high byte 0x80 sets the top bit of flag word 1, which makes the 16-bit word
         // negative. In that state 11000 is not required, so the same gap that fails the previous
         // case is accepted.
         l.Override(20500, {{11000, -1}, {11002, 0x80}});
       },
       true},
      {"flag word 1 of -1",
       [](ParamLibrary& l) {
         // The halves are combined as high x 256 + low, so -1 and 255 give -256 + 255 = -1. That
         // equals the absent marker, and the word is refused even though one half is present.
         l.Override(20500, {{11002, -1}, {11003, 255}});
       },
       false},
      // Both halves absent would combine to 0xFEFF and pass for a value.
      {"11002 and 11003 absent",
       [](ParamLibrary& l) {
         l.Override(20500, {{11002, -1}, {11003, -1}});
       },
       false},
      {"only 11002 absent",
       [](ParamLibrary& l) {
         // One present half is enough as long as the sum is not -1: here it is -256 + 5 = -251.
         l.Override(20500, {{11002, -1}, {11003, 5}});
       },
       true},
      {"12002 and 12003 absent",
       [](ParamLibrary& l) {
         l.Override(21000, {{12002, -1}, {12003, -1}});
       },
       false},
      {"only 12003 absent",
       [](ParamLibrary& l) {
         // The pair 12002/12003 follows the same rule as the flag word: one half may be missing,
         // but not both, and the combined value must not be -1.
         l.Override(21000, {{12002, 1}, {12003, -1}});
       },
       true},
      {"12000 absent",
       [](ParamLibrary& l) {
         l.Override(21000, {{12000, -1}});
       },
       false},
      {"12001 absent",
       [](ParamLibrary& l) {
         l.Override(21000, {{12001, -1}});
       },
       false},
      {"12002/12003 of -1",
       [](ParamLibrary& l) {
         l.Override(21000, {{12002, -1}, {12003, 255}});
       },
       false},
      {"12200 as the last entry",
       [](ParamLibrary& l) {
         l.Append(21000, {{12200, 3}});
       },
       false},
      {"12200 not followed by 12201",
       [](ParamLibrary& l) {
         // Paired entries are matched by position. The second id has to be the very next entry, so
         // an unrelated id in between fails the load just as the end of the list does.
         l.Append(21000, {{12200, 3}, {12300, 4}});
       },
       false},
      {"12210 not followed by 12211",
       [](ParamLibrary& l) {
         l.Append(21000, {{12210, 3}, {12102, 4}});
       },
       false},
      {"12500 as the last entry",
       [](ParamLibrary& l) {
         l.Append(21000, {{12500, 3}});
       },
       false},
      {"negative 12102",
       [](ParamLibrary& l) {
         l.Append(21000, {{12102, -5}});
       },
       false},
      {"12220 count past the list",
       [](ParamLibrary& l) {
         // The count announces two entries, but only one is left in the list, so reading on would
         // run past its end.
         l.Append(21000, {{12220, 2}, {12221, 1}});
       },
       false},
      {"negative 12220 count",
       [](ParamLibrary& l) {
         l.Append(21000, {{12220, -2}});
       },
       false},
      {"17 setting pairs",
       [](ParamLibrary& l) {
         kvtest::ParamLibrary::Pairs pairs;
         // The stock list already supplies four setting pairs, so 13 more make 17, one over the 16
         // slots.
         for (int i = 0; i < 13; ++i) pairs.push_back({12304, i});
         l.Append(21000, pairs);
       },
       false},
      {"16 setting pairs",
       [](ParamLibrary& l) {
         kvtest::ParamLibrary::Pairs pairs;
         // With the four stock pairs these 12 fill the 16 slots exactly, which is still allowed.
         for (int i = 0; i < 12; ++i) pairs.push_back({12304, i});
         l.Append(21000, pairs);
       },
       true},
      {"17 drying pairs",
       [](ParamLibrary& l) {
         kvtest::ParamLibrary::Pairs pairs;
         // The stock list holds two drying pairs, so 15 more make 17. Each one takes two list
         // entries, 12200 and then 12201.
         for (int i = 0; i < 15; ++i) {
           pairs.push_back({12200, 2});
           pairs.push_back({12201, i});
         }
         l.Append(21000, pairs);
       },
       false},
      {"missing 25000 with a setup block",
       [](ParamLibrary& l) {
         with_setup_block(l);
         l.Remove(25000);
       },
       false},
      {"20003 absent with a setup block",
       [](ParamLibrary& l) {
         with_setup_block(l);
         // 20003 matters only when the setup block is asked for, hence the helper call first.
         // Without it 25000 would not be read at all.
         l.Override(25000, {{20003, -1}});
       },
       false},
      {"missing 27000 with auto-feed settings",
       [](ParamLibrary& l) {
         with_setup_block(l);
         // The stock low byte of flag word 3 is 8, so 27000 is wanted here without a further
         // override.
         l.Remove(27000);
       },
       false},
      {"missing 26000 without a setup block", [](ParamLibrary& l) { l.Remove(26000); }, true},
  };
  for (const ResourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParamLibrary lib;
    c.change(lib);
    // All resource failures share one message, so this shows that a load failed but not which rule
    // refused it. The case name in the trace supplies that.
    EXPECT_EQ(config_error(kvtest::photo_job()), c.ok ? "" : "Load Resource Exception");
  }
}

TEST(JobConfig, CombinedAndDerivedParameters) {
  struct Case {
    const char* name;
    kvtest::ParamLibrary::Pairs head;
    uint32_t option_a;
    std::function<void(const PrinterParams&)> check;
  };
  // 11017 is used as given when present; when absent, it becomes 1 if bit 0 of flag word 2 is set,
  // as in 0x2D, and stays -1 with the stock 0x2C. 11018 is kept only as a flag: 1 gives 1, while 2
  // gives 0.
  const Case cases[] = {
      {"flag word 1 from its halves",
       {{11002, 0x08}, {11003, 0x80}},
       1,
       [](const PrinterParams& p) {
         EXPECT_EQ(p.flags1, 0x0880);
         EXPECT_EQ(p.start_column_axis, 1);
       }},
      {"flag word 3 from three parts",
       {{11007, 1}, {11008, 2}, {11009, 9}},
       1,
       [](const PrinterParams& p) { EXPECT_EQ(p.flags3, 0x010209); }},
      {"absent halves give all-ones bits",
       {{11004, -1}, {11005, -1}, {11007, -1}, {11008, -1}, {11009, -1}},
       1,
       [](const PrinterParams& p) {
         // Missing parts are added in as -1 and not as 0: -256 - 1 = -257, which is 0xFEFF in 16
         // bits. For the three-part word it is -65536 - 256 - 1 = -65793, or 0xFFFEFEFF.
         EXPECT_EQ(static_cast<uint16_t>(p.flags2), 0xFEFF);
         EXPECT_EQ(static_cast<uint32_t>(p.flags3), 0xFFFEFEFFu);
       }},
      {"11017 absent, flag word 2 bit 0",
       {{11017, -1}, {11005, 0x2D}},
       1,
       [](const PrinterParams& p) { EXPECT_EQ(p.p11017, 1); }},
      {"11017 absent", {{11017, -1}}, 1, [](const PrinterParams& p) { EXPECT_EQ(p.p11017, -1); }},
      {"11017 set", {{11017, 5}}, 1, [](const PrinterParams& p) { EXPECT_EQ(p.p11017, 5); }},
      {"11018 of 1", {{11018, 1}}, 1, [](const PrinterParams& p) { EXPECT_EQ(p.p11018, 1); }},
      {"11018 of 2", {{11018, 2}}, 1, [](const PrinterParams& p) { EXPECT_EQ(p.p11018, 0); }},
      {"zone mode needs 11001 of 0",
       {{11001, 1}},
       1,
       [](const PrinterParams& p) { EXPECT_EQ(p.zone_mode, 0); }},
      {"zone mode needs weave", {}, 0, [](const PrinterParams& p) { EXPECT_EQ(p.zone_mode, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamLibrary lib;
    // A case without head overrides runs on the stock head and differs only in its option A value.
    if (!c.head.empty()) lib.Override(20500, c.head);
    JobSettings s = kvtest::photo_job();
    s.option_a = c.option_a;
    try {
      JobConfig config(&s);
      c.check(config.params());
    } catch (const char* e) {
      ADD_FAILURE() << e;
    }
  }
}

// Replaces the whole list of 21000 with one that mixes counted entries, pairs, an unknown id
// (12999) and a lone second half, to show how each moves the walk forward. The list is read in
// column order, so the order of the ids is part of the test.
TEST(JobConfig, ListWalkEntries) {
  ParamLibrary lib;
  lib.Put(21000, chain_record(0, 31900));
  lib.Put(31900, row_table({},
                           {12000, 12001, 12002, 12003, 12220, 12223, 12300, 12221, 12100, 12500,
                            12501, 12303, 12999, 12201, 12103},
                           {{1, 0, 0, 0, 3, 0x1FF, 5, 7, 30, 0x82, 80, 9, 4, 6, 77}}));
  JobSettings s = kvtest::photo_job();
  // Bit 16 of option B lets 12100 take effect; without it the blank line count would be 0.
  s.option_b |= 1u << 16;
  JobConfig config(&s);
  const PrinterParams& p = config.params();
  // The three entries of the count are consumed: 12300 is not a pair.
  EXPECT_EQ(p.ex1a_count, 3);
  // An entry's place in the byte array comes from its id and not from its order: 12221 goes to
  // index 0 and 12223 to index 2. Only the low byte is stored, so 0x1FF becomes 0xFF.
  EXPECT_EQ(p.ex1a_bytes[0], 7);
  EXPECT_EQ(p.ex1a_bytes[2], 0xFF);
  EXPECT_EQ(p.top_blank_lines, 60);  // 30 x 720 / 360
  // For 12500 the entry's own value is the kind and the following 12501 holds the value. A single
  // entry such as 12303 has its kind fixed by its id, here 128.
  EXPECT_EQ(p.pairs_sn[0].kind, 0x82);
  EXPECT_EQ(p.pairs_sn[0].value, 80);
  EXPECT_EQ(p.pairs_sn[1].kind, 128);
  EXPECT_EQ(p.pairs_sn[1].value, 9);
  EXPECT_EQ(p.pairs_sn[2].kind, -1);
  EXPECT_EQ(p.pairs_dr[0].kind, -1);  // a lone 12201 is skipped
  EXPECT_EQ(p.p12103, 77);
  EXPECT_EQ(p.p12210_12211, -1);
  EXPECT_EQ(p.p12102, -1);
  EXPECT_EQ(p.p12101, -1);
}

TEST(JobConfig, TopBlankLines) {
  const struct {
    const char* name;
    int value;
    bool bit16;
    int lines;
  } cases[] = {
      {"with bit 16", 30, true, 60}, {"without bit 16", 30, false, 0}, {"absent", -1, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParamLibrary lib;
    // The value is scaled by output over input lines, 30 x 720 / 360 = 60. The absent marker must
    // give 0 and not a scaled -1, even with bit 16 set.
    lib.Append(21000, {{12100, c.value}});
    JobSettings s = kvtest::photo_job();
    if (c.bit16) s.option_b |= 1u << 16;
    JobConfig config(&s);
    EXPECT_EQ(config.params().top_blank_lines, c.lines);
  }
}

// Setup block tests: the stand-in block of 16 bytes, and the configuration's
// own block of length L with the entries given.
struct SetupCase {
  const char* name;
  int mode;
  int length;
  // Tags and values run in parallel: they become the columns and the single row of the table
  // behind 26000.
  std::vector<int> tags;
  std::vector<int> values;
  uint32_t option_b;  // extra option B bits
  Bytes block;        // expected bytes 0..L-1, or empty for a resource failure
};

// Tag 22000 + n writes one byte at position n. Bytes 6 and 8 are then set from option B, and modes
// 1 to 3 end the block with a 16-bit sum of the bytes before it, low byte first. In the worked
// example 1+2+3+4+5+6+0+8+0+10 = 39, stored as 0x27 0x00.
TEST(JobConfig, SetupBlocks) {
  // With bits 12, 13 and 16, bytes 6 and 8 become 2 and 3, which raises the example's sum from 39
  // to 44, or 0x2C. The option bytes are therefore in place before the sum is taken.
  const uint32_t b4 = 1u << 4, b12 = 1u << 12, b13 = 1u << 13, b16 = 1u << 16;
  // Unwritten bytes stay 0xFF and count in the sum: seven of them plus three ones give 1788, or
  // 0x06FC. Words are stored low byte first, so 21001 fills bytes 2 and 3 and the later 23001
  // replaces byte 2 by writing bytes 1 and 2. Tag 21049 ends at byte 99, past the block's length
  // but inside the storage, and is accepted.
  const std::vector<SetupCase> cases = {
      {"mode 1 worked example",
       1,
       12,
       {22000, 22001, 22002, 22003, 22004, 22005, 22006, 22007, 22008, 22009},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       0,
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x08, 0x00, 0x0A, 0x27, 0x00}},
      {"mode 1 with option bits 12, 13 and 16",
       1,
       12,
       {22000, 22001, 22002, 22003, 22004, 22005, 22006, 22007, 22008, 22009},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       b12 | b13 | b16,
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x02, 0x08, 0x03, 0x0A, 0x2C, 0x00}},
      {"mode 3, bit 12 and bit 4, unparsed bytes in the sum",
       3,
       12,
       {22000},
       {1},
       b12 | b4,
       {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0x01, 0xFF, 0xFC, 0x06}},
      {"word entries and a later entry overwriting",
       2,
       10,
       {21001, 23001, 22000, 22000},
       {0x1234, 0x0506, 9, 8},
       0,
       {0x08, 0x06, 0x05, 0x12, 0xFF, 0xFF, 0x00, 0xFF, 0x22, 0x03}},
      {"value -1", 1, 12, {22000}, {-1}, 0, {}},
      {"unknown tag 21050", 1, 12, {21050}, {1}, 0, {}},
      {"unknown tag 23000", 1, 12, {23000}, {1}, 0, {}},
      {"word at the end of the storage",
       1,
       12,
       {21049},
       {1},
       0,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xF8, 0x07}},
      {"length 8 is too short", 1, 8, {22000}, {1}, 0, {}},
      {"length 101 exceeds the storage", 1, 101, {22000}, {1}, 0, {}},
      {"setup mode 8 is unknown", 8, 12, {22000}, {1}, 0, {}},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParamLibrary lib;
    with_setup_block(lib);
    lib.Append(21000, {{12600, c.mode}, {12601, c.length}});
    lib.Put(26000, chain_record(0, 31900));
    // No key columns are given, so the one row applies whatever the half index is.
    lib.Put(31900, row_table({}, c.tags, {c.values}));
    JobSettings s = kvtest::photo_job();
    s.option_b |= c.option_b;
    // Handled before the empty-block check, because this case has no expected bytes either but
    // must build without an exception. Bit 14 of flag word 2 is cleared to show that the block was
    // dropped.
    if (c.mode == 8) {
      // Setup mode 8 reads no block at all: the settings go without one.
      JobConfig config(&s);
      EXPECT_EQ(config.params().flags2 & 0x4000, 0);
      continue;
    }
    if (c.block.empty()) {
      EXPECT_EQ(config_error(s), "Load Resource Exception");
      continue;
    }
    JobConfig config(&s);
    const uint8_t* b = config.params().setup_block;
    // Only the bytes within the configured length are compared; what a tag wrote beyond it is not
    // looked at.
    EXPECT_EQ(Bytes(b, b + c.length), c.block);
  }
}

TEST(JobConfig, StandInSetupBlockAndItsChecksum) {
  ParamLibrary lib;
  with_setup_block(lib);
  const JobSettings s = kvtest::photo_job();
  {
    JobConfig config(&s);
    const PrinterParams& p = config.params();
    // Half index 1 (colour): byte 4 is 1; bytes 12 and 13 stay unparsed.
    const Bytes want = {0x1B, 0x53, 0x01, 0x02, 0x01, 0x04, 0x00, 0x07,
                        0x00, 0xFF, 0x02, 0x01, 0xFF, 0xFF, 0x7D, 0x03};
    // The sum covers bytes 0 to 13, including the two unparsed 0xFF bytes: 893, or 0x037D, stored
    // as 0x7D 0x03.
    EXPECT_EQ(Bytes(p.setup_block, p.setup_block + 16), want);
    EXPECT_EQ(p.p20000, 1);
    EXPECT_EQ(p.p20001, 2);
    EXPECT_EQ(p.p24001, 360);
    EXPECT_EQ(p.p24003, 2);
  }
  // One changed byte moves the checksum with it.
  lib.Put(32600, row_table({0}, {22000, 22001, 22002, 22003, 22004, 22005, 22007, 21005},
                           {{1, 0x1B, 0x54, 1, 2, 1, 4, 7, 0x0102}}));
  JobConfig config(&s);
  // Byte 1 went from 0x53 to 0x54, so the sum rises by one to 0x037E and only its low byte
  // changes.
  EXPECT_EQ(config.params().setup_block[14], 0x7E);
  EXPECT_EQ(config.params().setup_block[15], 0x03);
}

TEST(JobConfig, SetupMode0TwoHalves) {
  ParamLibrary lib;
  with_setup_block(lib);
  // 32 bytes split into two halves of 16, each filled from its own row by half index.
  lib.Append(21000, {{12600, 0}, {12601, 32}});
  JobSettings s = kvtest::photo_job();
  s.option_b |= (1u << 12) | (1u << 4);
  JobConfig config(&s);
  const uint8_t* b = config.params().setup_block;
  // Mode 0 stores no checksum, so bytes 14 and 15 keep the 0xFF fill. The option bytes 6 and 8 are
  // set in both halves, and only byte 4 tells the halves apart.
  const Bytes half0 = {0x1B, 0x53, 0x01, 0x02, 0x00, 0x04, 0x01, 0x07,
                       0x01, 0xFF, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes half1 = half0;
  half1[4] = 0x01;
  EXPECT_EQ(Bytes(b, b + 16), half0);
  EXPECT_EQ(Bytes(b + 16, b + 32), half1);
  EXPECT_EQ(config.params().half_index, 1);
}

TEST(JobConfig, SetupPositionsBeyondTheStorageFail) {
  ParamLibrary lib;
  with_setup_block(lib);
  lib.Append(21000, {{12600, 0}, {12601, 100}});
  // Half 1 starts at 50: byte 99 of it would be byte 149.
  lib.Put(26000, chain_record(0, 31900));
  // The same tag is valid in half 0, where it lands on byte 99, the last one of the storage. Only
  // the offset of half 1 pushes it out, so the bound has to be checked on the final position and
  // not on the tag.
  lib.Put(31900, row_table({0}, {22099}, {{0, 1}, {1, 1}}));
  EXPECT_EQ(config_error(kvtest::photo_job()), "Load Resource Exception");
}

// Besides clearing bit 14 of flag word 2, which turns 0x492C back into 0x092C, mode 5 clears bit 0
// of flag word 1: 0x4A25 becomes 0x4A24. A word with that bit already clear comes through
// unchanged.
TEST(JobConfig, SetupMode5DropsTheBlock) {
  const struct {
    const char* name;
    int flags1_low;
    int16_t want;
  } cases[] = {{"flag word 1 bit 0 set", 0x25, 0x4A24}, {"flag word 1 bit 0 clear", 0x24, 0x4A24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParamLibrary lib;
    lib.Override(20500, {{11004, 0x49}, {11003, c.flags1_low}});
    lib.Append(21000, {{12600, 5}});
    const JobSettings s = kvtest::photo_job();
    JobConfig config(&s);
    EXPECT_EQ(config.params().flags1, c.want);
    EXPECT_EQ(config.params().flags2, 0x092C);
    EXPECT_EQ(config.params().start_column_axis, 1);
  }
}

TEST(JobConfig, SelectionKeysReachTheTables) {
  ParamLibrary lib;
  // 20050 keyed on every job field that a key code carries.
  lib.Put(20050, chain_record(0, 31900));
  // The first twelve columns are key codes and the last two are the results. The row matches only
  // if every key does, so a single field that fails to reach its code makes the load fail. The -1
  // under code 17 stands for the third key byte, which this job does not have.
  lib.Put(31900, row_table({13, 14, 15, 16, 17, 47, 12, 11, 2, 5, 8, 9}, {10100, 10101},
                           {{1, 4464, 0xAB, 0xCD, -1, 2, 77, 4, 9, 7, 0, 1, 3, 8}}));
  const uint8_t keys[] = {0xAB, 0xCD};
  JobNameRecord name = {1, keys, 2, nullptr, -2, nullptr, -2};
  // Flag bit 5 marks the value 70000 as present. The key keeps only its low 16 bits, 70000 - 65536
  // = 4464, which is what the row asks for.
  ExtSettingsRecord ext = {1, 1u << 5, 0, 0, 0, 0, 0, 70000, 0};
  JobSettings s = kvtest::photo_job();
  s.option_b |= (1u << 16) | (1u << 4);
  s.option_a |= 4;
  s.extra_key = 77;
  s.ink_set = 4;
  s.job_name = &name;
  s.ext = &ext;
  {
    JobConfig config(&s);
    EXPECT_EQ(config.params().p10100, 3);
    EXPECT_EQ(config.params().p10101, 8);
  }
  // A key count outside 1..7 leaves the key bytes out: no row matches.
  name.key_count = 8;
  EXPECT_EQ(config_error(s), "Load Resource Exception");
}

TEST(JobConfig, LayoutKeysCarryHeadParameters) {
  ParamLibrary lib;
  lib.Override(20500, {{11018, 1}, {11019, 3}});
  // 21000 by head-offset flag, 11019, 11000 and 10100.
  lib.Put(21000, chain_record(0, 31900));
  // The two rows differ only in the first key, and the value of 12001 tells which one was chosen.
  // The other keys come from 20050 and 20500, so those must be loaded before 21000 is looked up.
  lib.Put(31900, row_table({11018, 11019, 11000, 10100}, {12000, 12001, 12002, 12003},
                           {{1, 3, 0x10, 2, 1, 1, 0, 0}, {0, 3, 0x10, 2, 1, 2, 0, 0}}));
  JobSettings s = kvtest::photo_job();
  {
    JobConfig config(&s);
    EXPECT_EQ(config.params().p12001, 2);  // no head-offset string: flag 0
  }
  // The flag needs both 11018 of 1 in the head and an offset string in the job. The head was
  // already set above, so the string alone switches the row.
  s.head_offset = "1,2";
  JobConfig config(&s);
  EXPECT_EQ(config.params().p12001, 1);
}

TEST(JobConfig, ListStorageThatCannotBeHadFailsTheResource) {
  ParamLibrary lib;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    // Makes the nth allocation fail, so that each of the first three is tried in turn and must end
    // in the ordinary resource error.
    platform_fail_mem_alloc_at(n);
    EXPECT_EQ(config_error(kvtest::photo_job()), "Load Resource Exception");
    // Zero switches the failure off again; left on, it could upset the next pass or a later test.
    platform_fail_mem_alloc_at(0);
  }
}

TEST(JobConfig, IdsOutsideTheSeries) {
  ParamLibrary lib;
  const JobSettings s = kvtest::photo_job();
  JobConfig config(&s);
  ParamKey key;
  // An id that is not part of the series is turned down with a return of 0 and no exception.
  // ApplyParams gives the same answer for a null list, even with a valid id.
  EXPECT_EQ(config.FillParamKey(&key, 20001), 0);
  EXPECT_EQ(config.LoadParams(20001), 0);
  ParamList list(1);
  EXPECT_EQ(config.ApplyParams(&list, 20001), 0);
  EXPECT_EQ(config.ApplyParams(nullptr, 20000), 0);
}

// A getter returns 1 only if the record is initialised, its version is not 0 and the option's flag
// bit is set. When it returns 0 it also stores 0, so a caller does not go on with an old value.
TEST(ExtSettings, Getters) {
  ExtSettings ext;
  int32_t o0 = 9;
  EXPECT_EQ(ext.IsInit(), 0);
  EXPECT_EQ(ext.GetOpt0(&o0), 0);
  EXPECT_EQ(o0, 0);
  uint16_t version = 9;
  EXPECT_EQ(ext.Get_version(&version), 0);
  EXPECT_EQ(version, 0);

  // The mask 0x7F & ~8 = 0x77 marks options 0 to 6 as present except option 3, although the record
  // does hold a 13 for it.
  ExtSettingsRecord r = {2, 0x7F & ~(1u << 3), 10, -11, 12, 13, 14, 15, -16};
  ext.Init(&r);
  EXPECT_EQ(ext.IsInit(), 1);
  EXPECT_EQ(ext.Get_version(&version), 1);
  EXPECT_EQ(version, 2);
  int16_t o1, o2, o6;
  uint16_t o3 = 9, o4;
  int32_t o5;
  EXPECT_EQ(ext.GetOpt0(&o0), 1);
  EXPECT_EQ(o0, 10);
  EXPECT_EQ(ext.GetOpt1(&o1), 1);
  EXPECT_EQ(o1, -11);
  EXPECT_EQ(ext.GetOpt2(&o2), 1);
  EXPECT_EQ(o2, 12);
  EXPECT_EQ(ext.GetOpt3(&o3), 0);  // flag bit 3 clear
  EXPECT_EQ(o3, 0);
  EXPECT_EQ(ext.GetOpt4(&o4), 1);
  EXPECT_EQ(o4, 14);
  EXPECT_EQ(ext.GetOpt5(&o5), 1);
  EXPECT_EQ(o5, 15);
  EXPECT_EQ(ext.GetOpt6(&o6), 1);
  EXPECT_EQ(o6, -16);

  r.version = 0;  // initialised, but absent
  ext.Init(&r);
  // Version 0 hides the options even though their flag bits are still set, while the version
  // itself can still be read.
  EXPECT_EQ(ext.GetOpt0(&o0), 0);
  EXPECT_EQ(ext.Get_version(&version), 1);
  EXPECT_EQ(version, 0);
  // A null record takes the object back to the uninitialised state it started in.
  ext.Init(nullptr);
  EXPECT_EQ(ext.IsInit(), 0);
}

}  // namespace
