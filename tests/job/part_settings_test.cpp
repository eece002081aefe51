// The band writer params and renderer settings the job object fills.
#include "job/part_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "output/spooler.h"
#include "tests/support/case_name.h"

namespace {

// The plain job's option B word holds this bit alone, so the word is non-zero while the bits the
// cases switch on (0, 4, 7, 8, 16, 17, 18 and 20) all start clear.
constexpr uint32_t kBit31 = 0x80000000u;

// A job with two distinct size pairs and every parameter the fills read.
struct Job {
  // Zeroed first, so a field the constructor leaves out is 0 or null. The case without an override
  // record relies on this for a null size_override.
  JobSettings settings = {};
  PrinterParams params = {};
  // Six different numbers follow the 99, so a swapped field shows up as a wrong value. 1001 to
  // 1004 are expected as the page and printable sizes, 1005 as the start column offset and 1006 as
  // the skipped lines.
  SizeOverrideRecord size = {99, 1001, 1002, 1003, 1004, 1005, 1006};

  Job() {
    settings.version = 5;
    settings.pixel_format = 1;
    settings.ink_set_code = 4;
    // The two size pairs differ by 10, which lets a check tell which pair a fill used: 2880 x 4000
    // or 2870 x 3990.
    settings.page_width = 2880;
    settings.page_length = 4000;
    settings.page_width2 = 2870;
    settings.page_length2 = 3990;
    settings.mode_variant = -1;
    settings.option_b = kBit31;
    params.p10000 = 7;
    params.p10001 = 2;
    params.p11014 = -1;
    params.p11015 = -1;
    params.p11016 = 5;
    params.p12000 = 1;
    params.p12001 = 0;
    params.p12002_12003 = 0x0102;
    params.top_blank_lines = 0;
  }
  // Sets option B bit n the way the configuration decodes it.
  void SetB(int bit) {
    // An option B bit exists twice, as an array entry in the parameters and as a bit of the raw
    // settings word, and a fill receives both. Setting one without the other would describe a job
    // that contradicts itself. SetB(7) on the plain job gives option_b[7] = 1 and the word
    // 0x80000080.
    params.option_b[bit] = 1;
    settings.option_b |= 1u << bit;
  }
};

// Made-up addresses with no objects behind them. The fills may copy these pointers but must not
// read through them, and the three values differ so that a mix-up is caught.
Spooler* const kSpooler = reinterpret_cast<Spooler*>(0x1000);
RasterGeometry* const kGeometry = reinterpret_cast<RasterGeometry*>(0x2000);
RasterSink* const kSink = reinterpret_cast<RasterSink*>(0x3000);
// Compared by address, not by text: the band writer params must carry this very pointer, so a fill
// that duplicated the string would fail the plain case.
char kHeadOffsets[] = "2,4,6";

// A case of a fill: how the job differs from the plain one, and the checks
// of the record filled from it.
template <class Record>
struct FillCase {
  const char* name;
  // Runs on a freshly built Job, so a case states just its differences from the plain values and
  // cannot affect the next case.
  std::function<void(Job&)> setup;
  std::function<void(const Record&)> check;
};

using BandWriterCase = FillCase<BandWriterParams>;

class BandWriterFill : public testing::TestWithParam<BandWriterCase> {};

TEST_P(BandWriterFill, Words) {
  Job job;
  GetParam().setup(job);
  // Attached after the setup and for all cases, the plain one included. The cases without bit 16
  // thereby prove that the record's presence alone changes no size.
  job.settings.size_override = &job.size;
  GetParam().check(
      make_band_writer_params(job.settings, job.params, kSpooler, kGeometry, kHeadOffsets));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandWriterFill,
    testing::Values(
        BandWriterCase{"plain_job", [](Job&) {},
                       [](const BandWriterParams& w) {
                         EXPECT_EQ(w.zone_mode2, 0u);
                         EXPECT_EQ(w.zone_mode1, 0u);
                         EXPECT_EQ(w.mode_variant_bit, 0u);
                         EXPECT_EQ(w.mirror, 0u);
                         EXPECT_EQ(w.start_column_x, 0u);
                         EXPECT_EQ(w.use_page_end_variant, 0u);
                         EXPECT_EQ(w.page_width, 2880);
                         EXPECT_EQ(w.page_length, 4000);
                         EXPECT_EQ(w.printable_width, 2870);
                         EXPECT_EQ(w.printable_length, 3990);
                         // Comes from p10001, which the Job sets to 2.
                         EXPECT_EQ(w.mode_class, 2);
                         // The minus sign has to survive the widening: a 16-bit -1 extended with
                         // zeros would read 65535. The last case repeats this with 0xFFFE, which
                         // must arrive as -2 and not 65534.
                         EXPECT_EQ(w.mode_variant, -1);
                         EXPECT_EQ(w.spooler, kSpooler);
                         // The callback and the spooler pointer belong together: the band writer's
                         // output goes to spooler_sink, with kSpooler as the object to write to.
                         EXPECT_EQ(w.callback, &spooler_sink);
                         EXPECT_EQ(w.sink_reserved, 0u);
                         EXPECT_EQ(w.geometry, kGeometry);
                         EXPECT_EQ(w.top_blank_lines, 0u);
                         EXPECT_EQ(w.edge_zones, 0u);
                         // 512 is the value without the variant options; the case with flags3 set
                         // expects 8192 in the same word.
                         EXPECT_EQ(w.page_end_variant, 512u);
                         EXPECT_EQ(w.head_offsets, kHeadOffsets);
                         EXPECT_EQ(w.start_column_offset, 0);
                         EXPECT_EQ(w.initial_skip_lines, 0);
                       }},
        BandWriterCase{"weave_zone_mode_and_super",
                       [](Job& j) {
                         // All three inputs are switched on together, so the case shows the three
                         // words going from 0 to 1 as a group, not which input drives which word.
                         j.params.option_a[0] = 1;
                         j.params.option_a[1] = 1;
                         j.params.zone_mode = 1;
                       },
                       [](const BandWriterParams& w) {
                         EXPECT_EQ(w.zone_mode2, 1u);
                         EXPECT_EQ(w.zone_mode1, 1u);
                         EXPECT_EQ(w.mode_variant_bit, 1u);
                       }},
        BandWriterCase{"mirror_continuous_axis_and_8192",
                       [](Job& j) {
                         j.SetB(7);
                         j.SetB(0);
                         j.params.start_column_axis = 1;
                         // 0x9 sets bits 0 and 3. Together with option B bit 0 it takes the page
                         // end variant from 512 to 8192.
                         j.params.flags3 = 0x000009;
                       },
                       [](const BandWriterParams& w) {
                         EXPECT_EQ(w.mirror, 1u);
                         EXPECT_EQ(w.use_page_end_variant, 1u);
                         EXPECT_EQ(w.start_column_x, 1u);
                         EXPECT_EQ(w.page_end_variant, 8192u);
                       }},
        BandWriterCase{"size_override_with_bit_16",
                       [](Job& j) {
                         j.SetB(16);
                         j.params.top_blank_lines = 60;  // 30 at 720 dpi
                       },
                       [](const BandWriterParams& w) {
                         // Bit 16 is set and a record is attached, so all four sizes come from the
                         // record and neither pair of the settings is used.
                         EXPECT_EQ(w.page_width, 1001);
                         EXPECT_EQ(w.page_length, 1002);
                         EXPECT_EQ(w.printable_width, 1003);
                         EXPECT_EQ(w.printable_length, 1004);
                         EXPECT_EQ(w.edge_zones, 1u);
                         // Passed through without scaling: 60 goes in and 60 comes out.
                         EXPECT_EQ(w.top_blank_lines, 60u);
                         EXPECT_EQ(w.start_column_offset, 1005);
                         EXPECT_EQ(w.initial_skip_lines, 1006);
                       }},
        BandWriterCase{"size_override_ignored_without_bit_16", [](Job& j) { j.SetB(4); },
                       [](const BandWriterParams& w) {
                         // Bit 4 makes the renderer take the second size pair, but the band writer
                         // params have room for both pairs and keep them in place. The attached
                         // record stays unused because bit 16 is clear.
                         EXPECT_EQ(w.page_width, 2880);
                         EXPECT_EQ(w.page_length, 4000);
                         EXPECT_EQ(w.printable_length, 3990);
                         EXPECT_EQ(w.start_column_offset, 0);
                         EXPECT_EQ(w.initial_skip_lines, 0);
                       }},
        BandWriterCase{"mode_variant_sign_extended",
                       [](Job& j) { j.settings.mode_variant = static_cast<int16_t>(0xFFFE); },
                       [](const BandWriterParams& w) { EXPECT_EQ(w.mode_variant, -2); }}),
    kvtest::CaseName());

// Being a plain TEST, it is registered under BandWriterFill, while the parameterised cases run
// under Cases/BandWriterFill. A test filter has to match both names to run them all.
TEST(BandWriterFill, SizeOverrideBitWithoutRecordKeepsTheSettingsSizes) {
  Job job;
  // The bit is set but size_override stays null, since this test skips the assignment made in the
  // parameterised body. The fill must check the pointer as well as the bit.
  job.SetB(16);
  const BandWriterParams w =
      make_band_writer_params(job.settings, job.params, kSpooler, kGeometry, nullptr);
  EXPECT_EQ(w.page_length, 4000);
  EXPECT_EQ(w.printable_length, 3990);
  // Follows the option bit, not the record: it is 1 here although there is no record to take sizes
  // from.
  EXPECT_EQ(w.edge_zones, 1u);
  EXPECT_EQ(w.start_column_offset, 0);
  EXPECT_EQ(w.head_offsets, nullptr);
}

using RendererCase = FillCase<RendererSettings>;

class RendererFill : public testing::TestWithParam<RendererCase> {};

TEST_P(RendererFill, Words) {
  Job job;
  ExtSettings ext;
  // Starts the extension settings without a record, which is why the plain case expects
  // ext_present and ext_value to be 0.
  ext.Init(nullptr);
  GetParam().setup(job);
  const PageSettings page = {};
  const RendererSettings r =
      make_renderer_settings(job.settings, job.params, ext, kGeometry, kSink, &page);
  // The settings refer to the caller's page by address, so the page has to live as long as the
  // settings are used.
  EXPECT_EQ(r.page, &page);
  GetParam().check(r);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererFill,
    testing::Values(RendererCase{"plain_job", [](Job&) {},
                                 [](const RendererSettings& r) {
                                   EXPECT_EQ(r.pixel_format, 1);
                                   EXPECT_EQ(r.ink_set, 4);
                                   EXPECT_EQ(r.page_width, 2880);
                                   EXPECT_EQ(r.page_length, 4000);
                                   EXPECT_EQ(r.config_value, 7);
                                   EXPECT_EQ(r.zone_mode1, 0);
                                   // Stays 0 although settings.mode_variant is -1: unlike the band
                                   // writer's field of the same name, this one follows the option
                                   // switches, and becomes 1 in the case that sets them.
                                   EXPECT_EQ(r.mode_variant, 0);
                                   EXPECT_EQ(r.mirror, 0);
                                   EXPECT_EQ(r.bottom_up, 0);
                                   EXPECT_EQ(r.config_value2, -1);
                                   EXPECT_EQ(r.engine_bits_per_dot, -1);
                                   EXPECT_EQ(r.engine_ink_set, 5);
                                   EXPECT_EQ(r.engine_pixel_format, 1u);
                                   EXPECT_EQ(r.step_mode, 0u);
                                   // Just the low 16 bits are compared, the part that p12002_12003
                                   // fills; the upper half is left open.
                                   EXPECT_EQ(r.step_flags & 0xFFFF, 0x0102u);
                                   EXPECT_EQ(r.geometry, kGeometry);
                                   EXPECT_EQ(r.sink, kSink);
                                   EXPECT_EQ(r.rgb_correction, 0);
                                   EXPECT_EQ(r.grey_expansion, 0);
                                   EXPECT_EQ(r.ext_present, 0);
                                   EXPECT_EQ(r.ext_value, 0);
                                 }},
                    RendererCase{"second_size_pair_with_bit_4", [](Job& j) { j.SetB(4); },
                                 [](const RendererSettings& r) {
                                   EXPECT_EQ(r.page_width, 2870);
                                   EXPECT_EQ(r.page_length, 3990);
                                 }},
                    RendererCase{"mirror_bottom_up_grey",
                                 [](Job& j) {
                                   j.SetB(7);
                                   j.SetB(8);
                                   j.SetB(18);
                                   j.params.option_a[0] = 1;
                                   j.params.option_a[1] = 1;
                                 },
                                 [](const RendererSettings& r) {
                                   EXPECT_EQ(r.mirror, 1);
                                   EXPECT_EQ(r.bottom_up, 1);
                                   EXPECT_EQ(r.grey_expansion, 1);
                                   EXPECT_EQ(r.zone_mode1, 1);
                                   EXPECT_EQ(r.mode_variant, 1);
                                 }},
                    RendererCase{"strong_rgb_correction", [](Job& j) { j.SetB(17); },
                                 [](const RendererSettings& r) { EXPECT_EQ(r.rgb_correction, 1); }},
                    RendererCase{"mild_rgb_correction", [](Job& j) { j.SetB(20); },
                                 [](const RendererSettings& r) { EXPECT_EQ(r.rgb_correction, 2); }},
                    RendererCase{"both_corrections_cancel",
                                 [](Job& j) {
                                   // Bit 17 alone gives 1 and bit 20 alone gives 2. With both set
                                   // the result is 0, so neither wins and the values are not
                                   // combined into 3.
                                   j.SetB(17);
                                   j.SetB(20);
                                 },
                                 [](const RendererSettings& r) { EXPECT_EQ(r.rgb_correction, 0); }},
                    RendererCase{"negative_16_bit_parameters",
                                 [](Job& j) {
                                   j.params.p11014 = -1;
                                   j.params.p11016 = -1;
                                   j.params.p12000 = -2;
                                   j.params.p12001 = -1;
                                   j.params.p12002_12003 = -1;
                                 },
                                 [](const RendererSettings& r) {
                                   EXPECT_EQ(r.config_value2, -1);
                                   EXPECT_EQ(r.engine_ink_set, -1);
                                   // The value -2 is cut to its low 16 bits and the upper half is
                                   // zero. Sign extension would give 0xFFFFFFFE instead. The
                                   // signed fields above keep their -1.
                                   EXPECT_EQ(r.engine_pixel_format, 0x0000FFFEu);
                                   EXPECT_EQ(r.step_mode, 0x0000FFFFu);
                                   EXPECT_EQ(r.step_flags & 0xFFFF, 0xFFFFu);
                                 }}),
    kvtest::CaseName());

TEST(RendererFill, ExtensionOptionZero) {
  Job job;
  const PageSettings page = {};
  ExtSettingsRecord record = {};
  record.version = 1;
  record.flags = 1;  // option 0 present
  record.option0 = 1234;
  ExtSettings ext;
  ext.Init(&record);
  RendererSettings r =
      make_renderer_settings(job.settings, job.params, ext, kGeometry, kSink, &page);
  EXPECT_EQ(r.ext_present, 1);
  EXPECT_EQ(r.ext_value, 1234);

  // option0 still holds 1234, yet the expected value is 0: the flag bit decides whether the option
  // counts, not its content. Init runs again so that the changed record is taken up.
  record.flags = 2;  // only option 1
  ext.Init(&record);
  r = make_renderer_settings(job.settings, job.params, ext, kGeometry, kSink, &page);
  EXPECT_EQ(r.ext_present, 0);
  EXPECT_EQ(r.ext_value, 0);
}

}  // namespace
