// Job settings from the keyword options: lookups, print mode, margins, roll paper.
#include "api/job_setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/job_keywords.h"

namespace {

// One call of left_margin_offset and its result. The margin and the expected offset are pixels at
// the given resolution, and source is a numeric paper source code, such as 7 for the plain job or
// 259 for T4AUTO.
struct LeftCase {
  const char* name;
  int32_t margin, source, resolution, expected;
};

// Adds nothing to the base class; it only gives the suite its parameter type, so that TEST_P can
// read a LeftCase through GetParam.
class LeftMargin : public testing::TestWithParam<LeftCase> {};

TEST_P(LeftMargin, Offset) {
  const LeftCase& c = GetParam();
  EXPECT_EQ(left_margin_offset(c.margin, c.source, c.resolution), c.expected);
}

// The offset is what the margin has beyond the printer's own margin, and it stops at 0. That own
// margin is 42 pixels at 360 dpi and follows the resolution: 84 at 720 and 14 at 120. So 100 at
// 720 gives 100 - 84 = 16, 30 gives 0 rather than -54, and 20 at 120 gives 20 - 14 = 6. Source 256
// is worked out like source 7 (50 - 42 = 8), while 257, 258 and 259 give 0 even for a margin of
// 100.
INSTANTIATE_TEST_SUITE_P(Cases, LeftMargin,
                         testing::Values(LeftCase{"below_printer_margin_720", 30, 7, 720, 0},
                                         LeftCase{"above_printer_margin_720", 100, 7, 720, 16},
                                         LeftCase{"exactly_printer_margin_720", 84, 7, 720, 0},
                                         LeftCase{"troll", 100, 257, 720, 0},
                                         LeftCase{"tractor", 100, 258, 720, 0},
                                         LeftCase{"t4auto", 100, 259, 720, 0},
                                         LeftCase{"zero_margin", 0, 7, 360, 0},
                                         LeftCase{"exactly_printer_margin_360", 42, 7, 360, 0},
                                         LeftCase{"roll_is_scaled", 50, 256, 360, 8},
                                         LeftCase{"resolution_120", 20, 7, 120, 6}),
                         kvtest::CaseName());

// One call of top_margin and its result in lines at the given resolution. Here the paper size
// counts as well as the source, because some envelope sizes have a larger default.
struct TopCase {
  const char* name;
  int32_t margin, size, source, resolution, expected;
};

class TopMargin : public testing::TestWithParam<TopCase> {};

TEST_P(TopMargin, Lines) {
  const TopCase& c = GetParam();
  EXPECT_EQ(top_margin(c.margin, c.size, c.source, c.resolution), c.expected);
}

// The default is a lower bound, not an amount to subtract: at 720 dpi 83 is raised to 84, while
// 100 stays 100. The envelopes bring their own defaults, 792 lines at 720 dpi for size 272 and 297
// at 360 dpi for size 273. Source 256 has no default, so a margin of 0 stays 0. Source 259
// overrides everything: 42 lines at 360 and at 720 dpi alike, whatever the margin or the paper
// size.
INSTANTIATE_TEST_SUITE_P(Cases, TopMargin,
                         testing::Values(TopCase{"zero_takes_default", 0, 9, 7, 720, 84},
                                         TopCase{"below_default", 83, 9, 7, 720, 84},
                                         TopCase{"above_default", 100, 9, 7, 720, 100},
                                         TopCase{"envc3", 0, 272, 7, 720, 792},
                                         TopCase{"envc4", 0, 273, 7, 360, 297},
                                         TopCase{"roll_has_no_default", 0, 9, 256, 360, 0},
                                         TopCase{"troll_keeps_margin", 50, 9, 257, 360, 50},
                                         TopCase{"t4auto_always_42", 500, 9, 259, 720, 42},
                                         TopCase{"t4auto_envc3_still_42", 0, 272, 259, 360, 42}),
                         kvtest::CaseName());

// The plain-paper job with a left margin of 100 pixels.
JobParams plain_job() {
  // Nearly every job in this file starts from these keywords, so a change here or in
  // plain_keywords shifts many expected values below. The left margin lies above the 42 pixels
  // taken off at 360 dpi, which gives a non-zero offset; a case that expects 0 therefore shows the
  // effect of its paper source.
  kvtest::JobKeywords k = kvtest::plain_keywords();
  k.left_margin = 100;
  return k.Params(nullptr);
}

TEST(JobSetup, PlainColourJob) {
  JobParams p = plain_job();
  // The caller owns the record. The settings may keep a pointer to it, as the roll mode cases
  // show, so it has to live as long as the setup.
  RollModeRecord roll = {};
  JobSetup setup = {};
  ASSERT_EQ(build_job_setup(p, &roll, &setup), kLibprtOk);
  // Has to follow a successful build: until then ink_set_code holds the colour kind (4 for COLOR),
  // and this call replaces it with the ink set for a colour job.
  finish_ink_set(&setup);
  const JobSettings& s = setup.settings;
  EXPECT_EQ(s.version, 5);
  EXPECT_EQ(s.pixel_format, 1);
  EXPECT_EQ(s.ink_set_code, 1);  // the colour kind became the ink set
  EXPECT_EQ(s.ink_set, 1);
  EXPECT_EQ(setup.library_ink_set, 1);
  EXPECT_EQ(s.input_x_dpi, 360);
  EXPECT_EQ(s.input_y_dpi, 360);
  EXPECT_EQ(s.output_x_dpi, 720);  // row 0
  EXPECT_EQ(s.output_y_dpi, 360);
  EXPECT_EQ(s.bits_per_dot, 2);
  EXPECT_EQ(s.paper_width, 2976);
  EXPECT_EQ(s.paper_length, 4209);
  EXPECT_EQ(s.page_width, 2880);
  EXPECT_EQ(s.page_width2, 2880);
  EXPECT_EQ(s.page_length, 4000);
  EXPECT_EQ(s.page_length2, 4000);
  // 100 - 42: the margin less the printer's own margin at the input resolution of 360 dpi.
  EXPECT_EQ(s.left_offset, 58);
  EXPECT_EQ(s.top_margin, 42);
  EXPECT_EQ(s.media_code, 1);
  EXPECT_EQ(s.copies, 0);
  EXPECT_EQ(s.option_a, 4u);  // direction ON, weave OFF, row weave 0
  // The plain job already has the top bit set, so the other cases expect their own flags on top of
  // 0x80000000.
  EXPECT_EQ(s.option_b, 0x80000000u);
  EXPECT_EQ(s.reserved, 0);
  EXPECT_EQ(s.paper_source, 7);
  EXPECT_EQ(s.paper_size, 9);
  EXPECT_EQ(s.mode_variant, -1);
  EXPECT_EQ(s.raw_data, nullptr);
  // A roll record was passed in, yet it is linked only when the job asks for a roll mode.
  EXPECT_EQ(s.roll_mode, nullptr);
  EXPECT_EQ(s.extra_key, 0);
  EXPECT_EQ(s.head_offset, nullptr);
  EXPECT_EQ(s.ext, nullptr);
  EXPECT_EQ(s.job_name, nullptr);
  EXPECT_EQ(s.size_override, nullptr);
  // Stops the test here if no row was stored, since the next line reads through the pointer.
  ASSERT_NE(setup.row, nullptr);
  EXPECT_EQ(setup.row->quality, 0);
}

// A print-mode row that forces colour; none of the library's rows does.
const PrintModeRow kColourForceRow = {1, 360, 720, 360, 0, 2, 2, 2, 0, 1, 2};
// Keeps a copy of the request of the latest selection, so that the test can look at it after the
// build has returned. Each call overwrites it.
PrintModeRequest g_forced_request = {};

// Stands in for the library's row selection when passed as the last argument of build_job_setup.
// It ignores the quality tables and returns the same row for any request. The setup keeps the
// pointer, so the row has to be a constant that outlives it.
const PrintModeRow* select_colour_force(const char*, PrintModeRequest* request) {
  g_forced_request = *request;
  return &kColourForceRow;
}

// The row's colour force sets the grey-expansion bit and makes the colour
// kind "COLOR" (4): a monochrome job then takes ink set 4, a colour job keeps
// its own ink set.
TEST(JobSetup, RowThatForcesColour) {
  struct Case {
    const char* name;
    const char* color;
    int32_t pixel_format;
    int32_t request_kind;  // the colour kind the selection saw
    int32_t ink_set_code;
    int32_t ink_set;
  };
  // Both jobs get the same forcing row. The mono job goes in with kind 0 and comes out with 4; the
  // colour job goes in with 4 and comes out with ink set 1.
  for (const Case& c : {Case{"mono", "MONO", 0, 0, 4, 4}, Case{"colour", "COLOR", 1, 4, 1, 1}}) {
    SCOPED_TRACE(c.name);
    JobParams p = plain_job();
    p.color = c.color;
    RollModeRecord roll = {};
    JobSetup setup = {};
    ASSERT_EQ(build_job_setup(p, &roll, &setup, select_colour_force), kLibprtOk);
    // The selection runs before the row can force anything, so it sees the kind that the job's own
    // colour keyword gave: 0 for MONO, 4 for COLOR.
    EXPECT_EQ(g_forced_request.ink_set_code, c.request_kind);
    EXPECT_EQ(setup.row, &kColourForceRow);
    // The row adds 0x40000 to the plain job's 0x80000000, for the colour job as well as for the
    // mono job.
    EXPECT_EQ(setup.settings.option_b, 0x80040000u);
    finish_ink_set(&setup);
    // Forcing colour leaves the pixel format alone: the mono job still delivers format 0 although
    // its ink set becomes 4.
    EXPECT_EQ(setup.settings.pixel_format, c.pixel_format);
    EXPECT_EQ(setup.settings.ink_set_code, c.ink_set_code);
    EXPECT_EQ(setup.settings.ink_set, c.ink_set);
    EXPECT_EQ(setup.library_ink_set, 1);  // CMYK still chooses the first library
  }
}

// A change of the plain job's keywords.
using Change = std::function<void(JobParams&)>;

// Builds the settings of the plain job after a change; the build's result.
int build_changed(const Change& change, RollModeRecord* roll, JobSetup* setup) {
  // Starts from a fresh plain job each time, so no change carries over from one case to the next.
  // It does not call finish_ink_set; a caller that checks ink sets does that itself.
  JobParams p = plain_job();
  change(p);
  return build_job_setup(p, roll, setup);
}

// A job that must be accepted: the change is applied to the plain job, and the check then looks at
// the finished setup and at the roll record, which only the roll mode cases use.
struct SetupCase {
  const char* name;
  Change change;
  std::function<void(const JobSetup&, const RollModeRecord&)> check;
};

class JobSetupCases : public testing::TestWithParam<SetupCase> {};

// The build must succeed before the check runs, as a refused job has no settings worth comparing.
// The roll record and the setup share this scope, so a roll_mode pointer in the settings is still
// valid inside the check.
TEST_P(JobSetupCases, Settings) {
  RollModeRecord roll = {};
  JobSetup setup = {};
  ASSERT_EQ(build_changed(GetParam().change, &roll, &setup), kLibprtOk);
  finish_ink_set(&setup);
  GetParam().check(setup, roll);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobSetupCases,
    testing::Values(SetupCase{"mono_with_cmyk_loads_the_first_library",
                              [](JobParams& p) { p.color = "MONO"; },
                              [](const JobSetup& s, const RollModeRecord&) {
                                EXPECT_EQ(s.settings.pixel_format, 0);
                                EXPECT_EQ(s.settings.ink_set_code, 0);
                                EXPECT_EQ(s.settings.ink_set, 0);
                                // The ink set of the settings and the library to load are separate
                                // values: a mono job reports ink set 0 but still loads library 1,
                                // chosen by its CMYK keyword.
                                EXPECT_EQ(s.library_ink_set, 1);
                              }},
                    SetupCase{"default_ink_set", [](JobParams& p) { p.ink_set = "DEFAULT"; },
                              [](const JobSetup& s, const RollModeRecord&) {
                                EXPECT_EQ(s.settings.ink_set_code, 4);
                                EXPECT_EQ(s.library_ink_set, 4);
                              }},
                    SetupCase{"weave_row_switches_weave_on",
                              [](JobParams& p) {
                                p.resolution = "720";
                                p.media = "VQN";
                                p.quality = "SPHOTO2880";
                                p.direction = "OFF";
                              },
                              [](const JobSetup& s, const RollModeRecord&) {
                                EXPECT_EQ(s.settings.output_x_dpi, 2880);
                                EXPECT_EQ(s.settings.output_y_dpi, 2880);
                                EXPECT_EQ(s.settings.bits_per_dot, 1);
                                // Direction OFF clears the 4 of the plain job. The weave keyword
                                // is still OFF, so the remaining 1 comes from the selected row.
                                EXPECT_EQ(s.settings.option_a, 1u);
                              }},
                    SetupCase{"super_weave_keeps_its_bit",
                              [](JobParams& p) {
                                p.resolution = "720";
                                p.media = "VQN";
                                p.quality = "PHOTO1440";
                                p.weave = "SUPER";
                              },
                              [](const JobSetup& s, const RollModeRecord&) {
                                EXPECT_EQ(s.settings.option_a, 4u + 2u + 1u);
                              }},
                    SetupCase{"t4auto",
                              [](JobParams& p) {
                                p.paper_source = "T4AUTO";
                                p.top_margin = 500;
                                // This source needs a page at least as long as the paper. The
                                // plain page of 4000 lines is shorter than the 4209 of the paper
                                // and would be refused.
                                p.page_length = 4300;
                              },
                              [](const JobSetup& s, const RollModeRecord&) {
                                EXPECT_EQ(s.settings.page_length, 4209);  // the paper length
                                // The two page lengths differ for this source: page_length takes
                                // the paper length, while page_length2 keeps the 4300 of the
                                // keyword.
                                EXPECT_EQ(s.settings.page_length2, 4300);
                                // The requested 500 is dropped for the fixed 42 lines, and the
                                // left margin of 100 likewise gives offset 0 on the next line.
                                EXPECT_EQ(s.settings.top_margin, 42);
                                EXPECT_EQ(s.settings.left_offset, 0);
                                EXPECT_EQ(s.settings.option_b, 0x80010010u);
                                EXPECT_EQ(s.settings.paper_source, 259);
                              }},
                    SetupCase{"troll_flags", [](JobParams& p) { p.paper_source = "TROLL"; },
                              [](const JobSetup& s, const RollModeRecord&) {
                                EXPECT_EQ(s.settings.option_b, 0x80000401u);
                              }},
                    SetupCase{"envc3_at_720",
                              [](JobParams& p) {
                                p.paper_size = "ENVC3";
                                p.resolution = "720";
                                p.quality = "PHOTO1440";
                              },
                              [](const JobSetup& s, const RollModeRecord&) {
                                EXPECT_EQ(s.settings.top_margin, 792);
                                EXPECT_EQ(s.settings.paper_size, 272);
                              }},
                    SetupCase{"roll_mode_1", [](JobParams& p) { p.roll_mode = "1"; },
                              [](const JobSetup& s, const RollModeRecord& roll) {
                                // The settings point at the caller's own record rather than at a
                                // copy.
                                EXPECT_EQ(s.settings.roll_mode, &roll);
                                EXPECT_EQ(roll.version, 1);
                                EXPECT_EQ(roll.mode, 1);
                                EXPECT_EQ(roll.start_offset, 0);
                                // Mode 1 only fills in the record: it starts at 0 and spans the
                                // paper length, while the paper and page lengths in the settings
                                // stay those of the plain job.
                                EXPECT_EQ(roll.length, 4209);
                                EXPECT_EQ(s.settings.paper_length, 4209);
                                EXPECT_EQ(s.settings.page_length, 4000);
                                EXPECT_EQ(s.settings.page_length2, 4000);
                                EXPECT_EQ(s.settings.option_b, 0x80000020u);
                              }},
                    SetupCase{"roll_mode_2_at_360", [](JobParams& p) { p.roll_mode = "2"; },
                              [](const JobSetup& s, const RollModeRecord& roll) {
                                EXPECT_EQ(s.settings.roll_mode, &roll);
                                EXPECT_EQ(roll.mode, 2);
                                EXPECT_EQ(roll.start_offset, 42);
                                EXPECT_EQ(roll.length, 4209 + 42);
                                // Mode 2 lengthens the paper by 255 lines at 360 dpi and uses the
                                // result, 4464, for both page lengths too, so the keyword's 4000
                                // plays no part. The roll record grows only by its start offset of
                                // 42.
                                EXPECT_EQ(s.settings.paper_length, 4209 + 255);
                                EXPECT_EQ(s.settings.page_length, 4209 + 255);
                                EXPECT_EQ(s.settings.page_length2, 4209 + 255);
                                EXPECT_EQ(s.settings.option_b, 0x80000020u);
                              }},
                    SetupCase{"roll_mode_2_at_720",
                              [](JobParams& p) {
                                p.roll_mode = "2";
                                p.resolution = "720";
                                p.quality = "PHOTO1440";
                              },
                              [](const JobSetup& s, const RollModeRecord& roll) {
                                EXPECT_EQ(roll.start_offset, 84);
                                EXPECT_EQ(roll.length, 4209 + 84);
                                // Both additions follow the resolution: at 720 dpi the start
                                // offset is 2 x 42 = 84 and the extension is 2 x 255 = 510.
                                EXPECT_EQ(s.settings.paper_length, 4209 + 510);
                                EXPECT_EQ(s.settings.page_length2, 4209 + 510);
                              }},
                    // Pages of 2^30 lines, the weave engine's longest.
                    SetupCase{"roll_mode_2_longest_paper",
                              [](JobParams& p) {
                                p.roll_mode = "2";
                                // The 255 lines that mode 2 adds bring this to exactly 2^30, the
                                // last length accepted.
                                p.paper_length = (1 << 30) - 255;
                              },
                              [](const JobSetup& s, const RollModeRecord& roll) {
                                EXPECT_EQ(roll.length, (1 << 30) - 255 + 42);
                                EXPECT_EQ(s.settings.paper_length, 1 << 30);
                                EXPECT_EQ(s.settings.page_length, 1 << 30);
                                EXPECT_EQ(s.settings.page_length2, 1 << 30);
                              }},
                    SetupCase{"raster_line_of_2_pow_20_dots",
                              [](JobParams& p) { p.page_width = 1 << 19; },
                              [](const JobSetup& s, const RollModeRecord&) {
                                // At 360 dpi in and 720 out each pixel makes two dots, so 2^19
                                // pixels fill a line of exactly 2^20 dots. One pixel more is
                                // refused below.
                                EXPECT_EQ(s.settings.page_width, 1 << 19);
                              }},
                    SetupCase{"one_line_pages",
                              [](JobParams& p) { p.page_length = 1; },
                              [](const JobSetup& s, const RollModeRecord&) {
                                EXPECT_EQ(s.settings.page_length, 1);
                                EXPECT_EQ(s.settings.page_length2, 1);
                              }},
                    // Two dots a pixel: column 2^23 + 6, trimmed to 2^23, the engine's last.
                    SetupCase{"widest_left_margin",
                              [](JobParams& p) { p.left_margin = (1 << 22) + 3 + 42; },
                              [](const JobSetup& s, const RollModeRecord&) {
                                // The 42 added in the keyword is the printer margin that the
                                // offset takes off again, which leaves 2^22 + 3 pixels.
                                EXPECT_EQ(s.settings.left_offset, (1 << 22) + 3);
                              }}),
    kvtest::CaseName());

// A job that must be refused. There is no check function, because the result code is all that is
// compared.
struct RefusedCase {
  const char* name;
  Change change;
};

class JobSetupRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(JobSetupRefused, GivesBadOption) {
  RollModeRecord roll = {};
  JobSetup setup = {};
  // Nothing is said about the contents of roll and setup after a refusal, so callers should not
  // rely on them.
  EXPECT_EQ(build_changed(GetParam().change, &roll, &setup), kLibprtBadOption);
}

// Some cases fail in a keyword lookup, others only when no row fits: direction OFF is a valid
// keyword, as the weave row case shows, but the plain job has no row for it. The left margins
// start one pixel past the accepted one: 2^22 + 4 pixels are column 2^23 + 8, which trimming no
// longer brings back to 2^23. Doubled, 2^30 - 1 still fits an int32_t and 2^30 does not, so the
// two larger margins on either side of that step must be refused alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobSetupRefused,
    testing::Values(RefusedCase{"colour", [](JobParams& p) { p.color = "GREY"; }},
                    RefusedCase{"colour_wrong_case", [](JobParams& p) { p.color = "color"; }},
                    RefusedCase{"colour_null", [](JobParams& p) { p.color = nullptr; }},
                    RefusedCase{"ink_set", [](JobParams& p) { p.ink_set = "CMY"; }},
                    RefusedCase{"resolution", [](JobParams& p) { p.resolution = "300"; }},
                    RefusedCase{"media", [](JobParams& p) { p.media = "GLOSSY"; }},
                    RefusedCase{"media_without_code", [](JobParams& p) { p.media = "FINE"; }},
                    RefusedCase{"paper_size", [](JobParams& p) { p.paper_size = "A3"; }},
                    RefusedCase{"direction", [](JobParams& p) { p.direction = "BOTH"; }},
                    RefusedCase{"weave_none", [](JobParams& p) { p.weave = "NONE"; }},
                    RefusedCase{"weave_1", [](JobParams& p) { p.weave = "1"; }},
                    RefusedCase{"paper_source", [](JobParams& p) { p.paper_source = "MANUAL"; }},
                    RefusedCase{"roll_mode", [](JobParams& p) { p.roll_mode = "3"; }},
                    RefusedCase{"quality", [](JobParams& p) { p.quality = "BEST"; }},
                    RefusedCase{"no_row_draft_direction_off",
                                [](JobParams& p) { p.direction = "OFF"; }},
                    RefusedCase{"no_row_for_gfilm", [](JobParams& p) { p.media = "GFILM"; }},
                    RefusedCase{"no_row_for_std360", [](JobParams& p) { p.quality = "STD360"; }},
                    RefusedCase{"roll_mode_2_paper_past_the_range",
                                [](JobParams& p) {
                                  p.roll_mode = "2";
                                  // With the 255 lines of mode 2 this is INT32_MAX + 1, the first
                                  // sum that an int32_t cannot hold. The build has to refuse it
                                  // without letting the sum wrap to a negative length.
                                  p.paper_length = INT32_MAX - 254;
                                }},
                    RefusedCase{"roll_mode_2_paper_at_the_top",
                                [](JobParams& p) {
                                  p.roll_mode = "2";
                                  p.paper_length = INT32_MAX;
                                }},
                    RefusedCase{"page_length_zero", [](JobParams& p) { p.page_length = 0; }},
                    RefusedCase{"page_length_negative",
                                [](JobParams& p) { p.page_length = INT32_MIN; }},
                    RefusedCase{"t4auto_paper_length_zero",
                                [](JobParams& p) {
                                  p.paper_source = "T4AUTO";
                                  // The page length of this source comes from the paper length, so
                                  // a paper of 0 lines means an empty page even though the page
                                  // keyword is still 4000.
                                  p.paper_length = 0;
                                }},
                    RefusedCase{"roll_mode_2_paper_too_short",
                                [](JobParams& p) {
                                  p.roll_mode = "2";
                                  // The extension brings this to exactly 0 lines, the longest
                                  // paper that still leaves no page.
                                  p.paper_length = -255;
                                }},
                    RefusedCase{"roll_mode_2_paper_past_the_page_limit",
                                [](JobParams& p) {
                                  p.roll_mode = "2";
                                  // The sum is INT32_MAX, which still fits an int32_t, so it is
                                  // the page limit of 2^30 lines that refuses this job and not the
                                  // overflow.
                                  p.paper_length = INT32_MAX - 255;
                                }},
                    RefusedCase{"t4auto_page_shorter_than_the_paper",
                                [](JobParams& p) { p.paper_source = "T4AUTO"; }},
                    RefusedCase{"left_margin_past_the_start_column_limit",
                                [](JobParams& p) { p.left_margin = (1 << 22) + 4 + 42; }},
                    RefusedCase{"left_margin_2_pow_30_minus_1",
                                [](JobParams& p) { p.left_margin = (1 << 30) - 1; }},
                    RefusedCase{"left_margin_2_pow_30",
                                [](JobParams& p) { p.left_margin = 1 << 30; }},
                    RefusedCase{"left_margin_top_of_range",
                                [](JobParams& p) { p.left_margin = INT32_MAX; }},
                    // 360 dpi in, 720 out: 2^19 + 1 pixels are one dot past 2^20.
                    RefusedCase{"raster_line_past_2_pow_20_dots",
                                [](JobParams& p) { p.page_width = (1 << 19) + 1; }},
                    RefusedCase{"page_width_zero", [](JobParams& p) { p.page_width = 0; }},
                    RefusedCase{"page_width_negative", [](JobParams& p) { p.page_width = -1; }},
                    RefusedCase{"page_width_top_of_range",
                                [](JobParams& p) { p.page_width = INT32_MAX; }}),
    kvtest::CaseName());

}  // namespace
