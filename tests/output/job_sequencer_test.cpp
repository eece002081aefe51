// Job sequencer: the job start, page ends and job end for the stand-in
// printer's parameters, byte for byte, plain and framed.
#include "output/job_sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job/job_config.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/job_settings.h"
#include "tests/support/param_library.h"
#include "tests/support/photo_job_stream.h"
#include "tests/support/recording_writer.h"

namespace {

using namespace kvtest::photo_stream;
using kvtest::RecordingWriter;

// The TI command for the fixed clock: 07 D5 is 2005, high byte first, followed by 3, 7, 9, 5 and 1
// for 7 March, 09:05:01.
const Bytes kTI = {0x54, 0x49, 0x08, 0x00, 0x00, 0x07, 0xD5, 0x03, 0x07, 0x09, 0x05, 0x01};
const Bytes kFF = {0x0C};
const Bytes kLF = {0x0A};

// A marker starts with a zero word where a block has its length word, and the zero there has bit
// 15 clear. Only the low byte of v is kept, so values up to 255 fit.
Bytes marker(uint16_t v) { return {0x00, 0x00, static_cast<uint8_t>(v), 0x00}; }

// A flushed block of framed output: the length word with bit 15 set.
Bytes block(const Bytes& payload) {
  // The length goes out low byte first: a payload of one byte gives 0x8001, sent as 01 80. The
  // payload has to stay below 0x8000 bytes, or the sum would no longer fit the 16-bit word.
  const size_t n = payload.size() + 0x8000;
  return cat({{static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)}, payload});
}

// Looks for the bytes as one unbroken run. A part joined from several commands therefore checks
// their order too, and that nothing stands between them. An empty part is found in any stream that
// has bytes, so callers skip empty ones.
bool contains(const Bytes& stream, const Bytes& part) {
  return std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}

// A configuration from the stand-in, a sequencer on a recording spooler.
class Sequencer {
 public:
  // Settings are given before the configuration is built, while change runs on the finished
  // parameters, so a test can force flags that the configuration would not produce.
  explicit Sequencer(JobSettings s = kvtest::photo_job(),
                     const std::function<void(PrinterParams&)>& change = nullptr)
      : settings_(s) {
    // Works on the member copy, so the settings live as long as the configuration; the records
    // that the settings point to still belong to the test.
    config_.reset(new JobConfig(&settings_));
    // A copy, so that a test's change leaves the configuration's own parameters alone.
    params_ = config_->params();
    if (change) change(params_);
    // Framing follows bit 1 of option B, the bit that framed() sets. The writer is passed by
    // address and is declared before the spooler, so it is destroyed after it.
    spooler_.reset(new Spooler((settings_.option_b >> 1) & 1, RecordingWriter::Write, &writer));
    // Receives the configuration's settings, not the raw ones given by the test, but the changed
    // parameters.
    seq.reset(new JobSequencer(&config_->settings(), &params_, spooler_.get(), config_->ext()));
  }

  // Gives the bytes without regard to how they were split into writes; tests that care about the
  // split look at writer.calls.
  Bytes Out() const { return writer.Bytes(); }
  Spooler& spooler() { return *spooler_; }

  RecordingWriter writer;
  std::unique_ptr<JobSequencer> seq;

 private:
  // The clock and the parameter library are members without arguments, so both are set up before
  // the constructor body builds the configuration.
  kvtest::FixedClock clock_;
  kvtest::ParamLibrary lib_;
  JobSettings settings_;
  std::unique_ptr<JobConfig> config_;
  PrinterParams params_;
  std::unique_ptr<Spooler> spooler_;
};

// Takes and returns the settings by value, so the caller's job stays plain.
JobSettings framed(JobSettings s) {
  s.option_b |= 1u << 1;
  return s;
}

TEST(JobSequencer, PhotoJobStartPlain) {
  Sequencer s;
  s.seq->StartJob();
  // The closing marker flushes the whole job start in one write.
  ASSERT_EQ(s.writer.calls.size(), 1u);
  EXPECT_EQ(s.Out(), photo_start(kColourMode));
}

// Framing turns one write into three: the same job start as a single block, between the markers 9
// and 10.
TEST(JobSequencer, PhotoJobStartFramed) {
  Sequencer s(framed(kvtest::photo_job()));
  s.seq->StartJob();
  const std::vector<Bytes> want = {marker(9), block(photo_start(kColourMode)), marker(10)};
  EXPECT_EQ(s.writer.calls, want);
}

// The monochrome job differs from the photo job only in the ink command that photo_start takes as
// its argument.
TEST(JobSequencer, MonochromeJobStartSelectsBlack) {
  Sequencer s(kvtest::mono_job());
  s.seq->StartJob();
  EXPECT_EQ(s.Out(), photo_start(kBlack));
}

// Sends the same page end and job end in both modes. Plain output has one write for each, as the
// markers add no bytes; framed output adds 3 and 4 around the page end and 1 and 2 around the job
// end.
TEST(JobSequencer, PageEndAndJobEndPlainAndFramed) {
  {
    Sequencer s;
    s.seq->EndPage();
    EXPECT_EQ(s.writer.calls, std::vector<Bytes>{kFF});
    // Empties the record so that the job end is compared alone; the sequencer and spooler go on as
    // they were.
    s.writer.calls.clear();
    s.seq->EndJob();
    EXPECT_EQ(s.writer.calls, std::vector<Bytes>{cat({kEscAt, kEnter, kIR2, kLD, kJE, kExit})});
  }
  Sequencer s(framed(kvtest::photo_job()));
  s.seq->EndPage();
  EXPECT_EQ(s.writer.calls, (std::vector<Bytes>{marker(3), {0x01, 0x80, 0x0C}, marker(4)}));
  s.writer.calls.clear();
  s.seq->EndJob();
  const std::vector<Bytes> want = {marker(1), block(cat({kEscAt, kEnter, kIR2, kLD, kJE, kExit})),
                                   marker(2)};
  EXPECT_EQ(s.writer.calls, want);
}

// With bit 7 of flag word 1 set, StartJob ends without a write, and the bytes come out when
// EndPage begins. The stream also gains filler: 24 zeros after the settings and a 28-byte run at
// the end.
TEST(JobSequencer, MarkersOffKeepTheJobStartBuffered) {
  Sequencer s(kvtest::photo_job(), [](PrinterParams& p) { p.flags1 |= 0x80; });
  s.seq->StartJob();
  EXPECT_TRUE(s.writer.calls.empty());
  s.seq->EndPage();  // its first marker flushes everything
  const Bytes zeros24(24, 0);
  Bytes end_zeros(28, 0);
  // The closing run is one 1B and then 27 zeros, 28 bytes in all.
  end_zeros[0] = 0x1B;
  const Bytes want = cat({kJobHeader, kEscAt, kEscAt, photo_settings(), zeros24, kGraphics,
                          kUnitEx720x1440, kEscU1, kZoneModeFlag0, kEscEM1, kDotSize, kPageLength32,
                          kPageFormat32, kColourMode, end_zeros});
  ASSERT_EQ(s.writer.calls.size(), 2u);
  EXPECT_EQ(s.writer.calls[0], want);
  EXPECT_EQ(s.writer.calls[1], kFF);
}

// A sequencer for the photo job with these job names on the other printer
// family: flag word 1 bit 15 alone, flag word 2 clear, flag word 3 as given.
Sequencer OtherFamily(const JobNameRecord& name, int16_t flags3) {
  JobSettings js = kvtest::photo_job();
  // Stores the address of the caller's record, so the record has to outlive the returned
  // sequencer.
  js.job_name = &name;
  // Returned as a temporary, which C++17 builds directly in the caller's variable. The constructor
  // has handed out addresses of members, so moving a finished Sequencer would leave them pointing
  // at the old object.
  return Sequencer(js, [flags3](PrinterParams& p) {
    p.flags1 = static_cast<int16_t>(0x8000);
    p.flags2 = 0;
    p.flags3 = flags3;
  });
}

TEST(JobSequencer, OtherPrinterFamilyJobStart) {
  // Flag word 3 bits 1 and 2, and job names.
  const char first[] = "AB";
  const char second[] = "XYZ";
  // The record holds two texts with their lengths. The first pair, "AB", goes out in JU and the
  // second, "XYZ", in JS, and JS is sent before JU.
  JobNameRecord name = {1, nullptr, 0, first, 2, second, 3};
  Sequencer s = OtherFamily(name, 6);
  s.seq->StartJob();
  // Flag word 1 has bit 11 clear here, so unit, page length and page format use their short forms:
  // 8418 goes out as E2 20 in two bytes. In JS the count 7 covers three zeros, three letters and
  // the closing zero; in JU the count 5 covers three zeros and two letters.
  const Bytes want = cat({
      Bytes(16384, 0x11),
      kEscAt,
      kEscAt,
      kEnter,
      {0x4A, 0x53, 0x07, 0x00, 0x00, 0x00, 0x00, 0x58, 0x59, 0x5A, 0x00},  // JS 00 00 "XYZ"
      {0x4A, 0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0x41, 0x42},              // JU 00 00 "AB"
      kEX1A,
      {0x49, 0x4B, 0x02, 0x00, 0x00, 0x01},                          // IK 1
      {0x45, 0x58, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00},  // EX 14
      {0x41, 0x43, 0x02, 0x00, 0x00, 0x00},                          // AC 0
      {0x41, 0x43, 0x02, 0x00, 0x00, 0x40},                          // AC 64
      {0x50, 0x48, 0x02, 0x00, 0x00, 0x01},                          // PH 1
      {0x50, 0x50, 0x03, 0x00, 0x00, 0x01, 0xFF},                    // PP auto feeder
      kExit,
      kGraphics,
      {0x1B, 0x28, 0x55, 0x01, 0x00, 0x05},  // unit 1/720
      kEscU1,
      {0x1B, 0x28, 0x43, 0x02, 0x00, 0xE2, 0x20},              // paper length
      {0x1B, 0x28, 0x63, 0x04, 0x00, 0x4E, 0x00, 0x40, 0x21},  // page format
      kColourMode,
  });
  EXPECT_EQ(s.Out(), want);
}

TEST(JobSequencer, ContinuousRollPaperJobStart) {
  // Declared ahead of the sequencer because the settings point to it. The 9000 comes back in the
  // second CO command as 28 23 00 00, low byte first.
  RollModeRecord roll = {1, 1, 0, 9000};
  JobSettings js = kvtest::photo_job();
  // Bit 0 selects roll paper and bit 5 is set with it.
  js.option_b |= (1u << 0) | (1u << 5);
  js.roll_mode = &roll;
  // F1 bit 14 clear: the page format is followed by the move to the top.
  Sequencer s(js, [](PrinterParams& p) { p.flags1 = static_cast<int16_t>(p.flags1 & ~0x4000); });
  s.seq->StartJob();
  // Compared with a sheet job, IR carries 1, EX 05 is on and two CO commands follow the paper
  // size. The page format starts at 0, so the top margin is reached by a relative move of 560,
  // sent as 30 02, and the page length is sent again after that move.
  const Bytes want = cat({
      kJobHeader,
      kEscAt,
      kEscAt,
      kEnter,
      kPM,
      {0x49, 0x52, 0x02, 0x00, 0x00, 0x01},  // IR 1 for continuous paper
      kSNPairs,
      kSN6On,
      {0x45, 0x58, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01},  // EX 05 on
      kEX1A,
      kDR,
      kMSA4,
      {0x43, 0x4F, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00},  // CO start 0
      {0x43, 0x4F, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x28, 0x23, 0x00, 0x00},  // CO length 9000
      kExit,
      kGraphics,
      kUnitEx720x1440,
      kEscU1,
      kZoneModeFlag0,
      kEscEM1,
      kDotSize,
      kPageLength32,
      {0x1B, 0x28, 0x63, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE2, 0x20, 0x00, 0x00},  // 0, 8418
      {0x1B, 0x28, 0x76, 0x02, 0x00, 0x30, 0x02},  // 566 - 6 = 560
      kPageLength32,
      kColourMode,
  });
  EXPECT_EQ(s.Out(), want);
}

// Variants of the job start: each case names a command that must (or must
// not) appear.
struct StartVariant {
  const char* name;
  std::function<void(JobSettings&)> settings;
  std::function<void(PrinterParams&)> params;
  Bytes present;
  Bytes absent;
};

TEST(JobSequencer, JobStartVariants) {
  // Static, as are the records below, because the lambdas capture nothing. The 50 halves 100 to
  // 0x32 in SN 5, the -200 drives both 0x82 pairs to the lower limit 1, and the 7 turns 100 into
  // 107, sent as 6B 00.
  static ExtSettingsRecord ext4 = {
      1, (1u << 4) | (1u << 1) | (1u << 2) | (1u << 6), 0, -200, 3, 0, 50, 0, 7};
  static const uint8_t raw[] = {0xDE, 0xAD};
  static RawDataRecord raw_record = {raw, 2};
  // Pairs a valid pointer with a length of -5, to show that the length alone is enough to stop the
  // copy.
  static RawDataRecord raw_negative = {raw, -5};
  // Does nothing, like keep below, so that the loop can call both functions of each case without
  // testing for an empty one.
  auto none = [](JobSettings&) {};
  auto keep = [](PrinterParams&) {};
  // Most cases flip one flag and look for the command it adds or replaces. Joining a command with
  // its neighbours, such as MS before and the remote exit after, also fixes its place. Clearing
  // bit 11 of flag word 1 swaps the wide unit command for the short one, bits 12 and 13 of option
  // B together give SN 7 the value 2, and a paper size that is not listed goes out as FF FF with
  // its dimensions still present.
  const std::vector<StartVariant> cases = {
      {"flag word 1 bit 8: printer settings, no paper-source escape", none,
       [](PrinterParams& p) { p.flags1 |= 0x100; },
       cat({{0x50, 0x43, 0x02, 0x00, 0x00, 0x00},          // PC 0
            {0x4D, 0x54, 0x03, 0x00, 0x00, 0x00, 0x0A},    // MT 10
            {0x50, 0x50, 0x03, 0x00, 0x00, 0x01, 0xFF}}),  // PP auto feeder
       kEscEM1},
      {"option B bit 3 drops PC",
       [](JobSettings& s) { s.option_b |= 8; },
       [](PrinterParams& p) { p.flags1 |= 0x100; },
       {0x4D, 0x54, 0x03, 0x00, 0x00, 0x00, 0x0A},
       {0x50, 0x43, 0x02, 0x00, 0x00, 0x00}},
      {"paper source 2 and manual feed escape",
       [](JobSettings& s) { s.paper_source = 2; },
       keep,
       {0x1B, 0x19, 0x32},
       kEscEM1},
      {"paper source 8",
       [](JobSettings& s) { s.paper_source = 8; },
       keep,
       {0x1B, 0x19, 0x46},
       kEscEM1},
      {"no job settings with flag word 1 bit 10", none, [](PrinterParams& p) { p.flags1 |= 0x400; },
       cat({kEscAt, kEscAt, kGraphics}), kEnter},
      {"direction on", [](JobSettings& s) { s.option_a |= 4; }, keep, {0x1B, 0x55, 0x00}, kEscU1},
      {"narrow commands", none, [](PrinterParams& p) { p.flags1 &= ~0x800; },
       cat({{0x1B, 0x28, 0x55, 0x01, 0x00, 0x05}, kEscU1}), kUnitEx720x1440},
      {"paper size command",
       none,
       [](PrinterParams& p) { p.flags1 |= 0x1000; },
       {0x1B, 0x28, 0x53, 0x08, 0x00, 0x40, 0x17, 0x00, 0x00, 0xE2, 0x20, 0x00, 0x00},
       {}},
      {"date and time", none, [](PrinterParams& p) { p.flags1 |= 4; }, cat({kPM, kTI, kIR3}), {}},
      {"media NS with OHP",
       [](JobSettings& s) { s.media_code = 2; },
       [](PrinterParams& p) { p.flags1 |= 0x10; },
       {0x4E, 0x53, 0x02, 0x00, 0x00, 0x01},
       {}},
      {"copies: DN and CS",
       [](JobSettings& s) {
         // Three copies come back as the 03 in DN, which needs bit 2 of option B here and bit 15
         // of flag word 2.
         s.copies = 3;
         s.option_b |= 4;
       },
       [](PrinterParams& p) { p.flags2 |= static_cast<int16_t>(0x8000); },
       {0x44, 0x4E, 0x05, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00},
       {}},
      {"copies send CS",
       [](JobSettings& s) {
         s.copies = 2;
         s.option_b |= 4;
       },
       keep,
       cat({kMSA4, {0x43, 0x53, 0x02, 0x00, 0x00, 0x00}, kExit}),
       {}},
      {"DP, PN and the SN 7 and 9 settings",
       [](JobSettings& s) { s.option_b |= (1u << 12) | (1u << 13) | (1u << 16); },
       [](PrinterParams& p) { p.flags2 |= 0x1440; },
       cat({{0x44, 0x50, 0x02, 0x00, 0x00, 0x01},  // DP 1
            {0x50, 0x4E, 0x02, 0x00, 0x00, 0x01},  // PN 1
            kIR3,
            kSNPairs,
            kSN6On,
            {0x53, 0x4E, 0x03, 0x00, 0x00, 0x07, 0x02},    // SN 7: bits 12 and 13
            {0x53, 0x4E, 0x03, 0x00, 0x00, 0x09, 0x01}}),  // SN 9: bit 16
       {}},
      {"feed position from option bits when 12210 is absent",
       [](JobSettings& s) { s.option_b |= 1u << 10; },
       [](PrinterParams& p) { p.p12210_12211 = -1; },
       {0x46, 0x50, 0x03, 0x00, 0x00, 0xB0, 0xFF},
       kFP},
      {"feed position zero when 12210 is absent",
       none,
       [](PrinterParams& p) { p.p12210_12211 = -1; },
       {0x46, 0x50, 0x03, 0x00, 0x00, 0x00, 0x00},
       kFP},
      {"EX 1A needs a count of 1 to 8",
       none,
       [](PrinterParams& p) { p.ex1a_count = 9; },
       {},
       kEX1A},
      {"extension options scale the settings",
       [](JobSettings& s) { s.ext = &ext4; },
       [](PrinterParams& p) {
         // Puts code 0x82 into two pairs with different start values, 80 and 10; both have to end
         // at 1, so neither may wrap round to a large byte.
         p.pairs_sn[4] = {0x82, 80};
         p.pairs_sn[5] = {0x82, 10};
       },
       cat({{0x53, 0x4E, 0x03, 0x00, 0x00, 0x05, 0x32},  // 100 x 50%
            {0x53, 0x4E, 0x03, 0x00, 0x00, 0x82, 0x01},  // -200 + 80 + 71 -> 1
            {0x53, 0x4E, 0x03, 0x00, 0x00, 0x82, 0x01},
            kSN6On,
            kEX05Off,
            kFP,
            kEX1A,
            {0x44, 0x52, 0x04, 0x00, 0x00, 0x00, 0x36, 0x01},    // 10 + 300
            {0x44, 0x52, 0x04, 0x00, 0x00, 0x01, 0x6B, 0x00}}),  // 100 + 7
       {}},
      {"setup block instead of setting pairs", none,
       [](PrinterParams& p) {
         // Bit 14 of flag word 2 replaces the setting pairs by one SN command with the setup
         // block. The mode becomes its 01, and the count reads 05: two bytes in front of the three
         // data bytes.
         p.flags2 |= 0x4000;
         p.setup_mode = 1;
         p.setup_length = 3;
         p.setup_block[0] = 0xAA;
         p.setup_block[1] = 0xBB;
         p.setup_block[2] = 0xCC;
         // The first and last of these four values are added into one byte, 0xF0 + 0x20 = 0x110,
         // of which 0x10 is sent; the middle two go out as 16-bit words, low byte first.
         p.p24000 = 0xF0;
         p.p24001 = 0x0102;
         p.p24002 = 0x0304;
         p.p24003 = 0x20;
       },
       cat({kIR3,
            {0x53, 0x4E, 0x05, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC},
            {0x41, 0x46, 0x06, 0x00, 0x00, 0x10, 0x02, 0x01, 0x04, 0x03},
            kEX05Off}),
       kSNPairs},
      {"raw data at the end of the settings",
       [](JobSettings& s) { s.raw_data = &raw_record; },
       keep,
       cat({kMSA4, {0xDE, 0xAD}, kExit}),
       {}},
      {"raw data with a negative length sends nothing",
       [](JobSettings& s) { s.raw_data = &raw_negative; },
       keep,
       cat({kMSA4, kExit}),
       {}},
      {"unlisted paper size",
       [](JobSettings& s) { s.paper_size = 280; },
       keep,
       {0x4D, 0x53, 0x08, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xA0, 0x0B, 0x71, 0x10},
       kMSA4},
      {"paper size doubled at 180 dpi",
       [](JobSettings& s) {
         // Half of 360, so the dimensions are doubled: 1000 becomes 2000, sent as D0 07, and 2000
         // becomes 4000, sent as A0 0F.
         s.input_x_dpi = 180;
         s.paper_width = 1000;
         s.paper_length = 2000;
       },
       keep,
       {0x4D, 0x53, 0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0xD0, 0x07, 0xA0, 0x0F},
       {}},
      {"size override length with bits 4 and 16",
       [](JobSettings& s) {
         // Static because the settings keep its address and the job start reads it after this
         // lambda has returned.
         static SizeOverrideRecord size = {0, 0, 0, 0, 1000, 0, 0};
         s.size_override = &size;
         s.option_b |= (1u << 4) | (1u << 16);
       },
       [](PrinterParams& p) {
         // Both values shift the page format: the 2 is taken from the top position and the 3 is
         // added to the bottom one, giving 52 and 3F 04 in the low bytes.
         p.p11012 = 2;
         p.p11013 = 3;
       },
       // 84 - 2 = 82, 1000 + 84 + 3 = 1087
       {0x1B, 0x28, 0x63, 0x08, 0x00, 0x52, 0x00, 0x00, 0x00, 0x3F, 0x04, 0x00, 0x00},
       {}},
      {"ESC (s with flag word 2 bit 1",
       none,
       [](PrinterParams& p) { p.flags2 |= 2; },
       cat({kPageFormat32, {0x1B, 0x28, 0x73, 0x01, 0x00, 0x02}, kColourMode}),
       {}},
  };
  for (const StartVariant& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts again from the unchanged photo job, so no case inherits the options of the one
    // before.
    JobSettings js = kvtest::photo_job();
    c.settings(js);
    // The settings have to be complete by now, since the constructor copies them and builds the
    // configuration at once.
    Sequencer s(js, c.params);
    s.seq->StartJob();
    const Bytes out = s.Out();
    if (!c.present.empty()) {
      EXPECT_TRUE(contains(out, c.present));
    }
    // Without this test an empty absent would be found in the stream and the check would fail.
    if (!c.absent.empty()) {
      EXPECT_FALSE(contains(out, c.absent));
    }
  }
}

TEST(JobSequencer, SetupBlockOverItsStorageIsRefused) {
  Sequencer s(kvtest::photo_job(), [](PrinterParams& p) {
    p.flags2 |= 0x4000;
    // Together with bit 14 of flag word 2, which makes the job start use the setup block, a length
    // of 101 has to raise the exception instead of being copied.
    p.setup_length = 101;
  });
  try {
    s.seq->StartJob();
    // Reached only if the job start returns normally; without it a missing exception would let the
    // test pass.
    ADD_FAILURE() << "no exception";
  } catch (const char* e) {
    // The exceptions are plain C strings, so the handler catches const char* and compares the
    // text, not the pointer.
    EXPECT_STREQ(e, "Illegal Parameter Exception");
  }
}

TEST(JobSequencer, LongJobNamesAreCutToTheBuffer) {
  const std::string long_text(400, 'n');
  // JU takes the first length, 400, and JS the second, 300; the text has 400 characters, so both
  // lengths stay inside it. Both commands end up at exactly 256 bytes: 7 + 248 + 1 for JS and 7 +
  // 249 for JU.
  JobNameRecord name = {1, nullptr, 0, long_text.c_str(), 400, long_text.c_str(), 300};
  Sequencer s = OtherFamily(name, 4);
  s.seq->StartJob();
  // JS: 250 data bytes (00 00 and 248 text bytes) and a closing 00.
  const Bytes js_cmd = cat({{0x4A, 0x53, 0xFC, 0x00, 0x00, 0x00, 0x00}, Bytes(248, 'n'), {0x00}});
  // JU: 251 data bytes (00 00 and 249 text bytes).
  const Bytes ju_cmd = cat({{0x4A, 0x55, 0xFC, 0x00, 0x00, 0x00, 0x00}, Bytes(249, 'n')});
  EXPECT_TRUE(contains(s.Out(), cat({kEnter, js_cmd, ju_cmd, kEX1A})));
}

TEST(JobSequencer, MissingAndNullJobNames) {
  // The first text is null with a length of 5, the second null with -2. A negative length leaves
  // the whole command out, while a null text only leaves out the letters.
  JobNameRecord name = {1, nullptr, 0, nullptr, 5, nullptr, -2};
  Sequencer s = OtherFamily(name, 4);
  s.seq->StartJob();
  // No JS (length -2); JU with a NULL text carries only the two zero bytes.
  EXPECT_TRUE(contains(s.Out(), cat({kEnter, {0x4A, 0x55, 0x03, 0x00, 0x00, 0x00, 0x00}, kEX1A})));
}

// Page ends: mode, option bits, flag changes, page number and raster
// position, and the bytes between the two markers.
struct PageEndCase {
  const char* name;
  int32_t mode;
  uint32_t option_b;
  std::function<void(PrinterParams&)> params;
  int32_t page;
  uint32_t last;
  Bytes bytes;
};

TEST(JobSequencer, PageEnds) {
  const uint32_t b0 = 1u, b2 = 1u << 2, b5 = 1u << 5, b9 = 1u << 9, b11 = 1u << 11, b19 = 1u << 19;
  auto keep = [](PrinterParams&) {};
  // Replaces the whole of flag word 1, so apart from bit 15 its flags are off, including bit 5 for
  // the roll feed.
  auto other_family = [](PrinterParams& p) { p.flags1 = static_cast<int16_t>(0x8000); };
  // Roll feed of 600: ESC + FF, two LF, ESC + 5A, LF, ESC + 3C.
  const Bytes feed = {0x1B, 0x2B, 0xFF, 0x0A, 0x0A, 0x1B, 0x2B, 0x5A, 0x0A, 0x1B, 0x2B, 0x3C};
  // The copy sequence enters remote mode twice, once for CE and once for CG, with 45 zeros after
  // the first exit and 24 after the second.
  const Bytes copies = cat({kEscAt,
                            kEnter,
                            {0x43, 0x45, 0x01, 0x00, 0x00},
                            kExit,
                            Bytes(45, 0),
                            kEnter,
                            {0x43, 0x47, 0x03, 0x00, 0x00, 0x02, 0x00},
                            kExit,
                            Bytes(24, 0)});
  // Sent once for each blank page, after the form feed of the printed one.
  const Bytes blank = {0x0A, 0x0C};
  const std::vector<PageEndCase> cases = {
      {"sheet", 0, 0, keep, 1, 0, kFF},
      {"sheet with a line feed first", 0, b9, keep, 1, 0, cat({kLF, kFF})},
      {"sheet with copies", 0, b2, keep, 1, 0, cat({kFF, copies})},
      {"other family: no copies", 0, b2, other_family, 1, 0, kFF},
      {"other family, mode 1", 1, 0, other_family, 1, 0,
       cat({kEscAt, kEnter, {0x41, 0x43, 0x02, 0x00, 0x00, 0x41}, kExit, kFF})},
      {"roll paper, mode 1", 1, b0, keep, 1, 0, feed},
      {"roll paper, mode 1, no copies", 1, b0 | b2, keep, 1, 0, feed},
      {"mode 1 on sheets", 1, 0, keep, 1, 0, kFF},
      {"roll paper with its feed, then copies", 0, b0 | b11 | b2, keep, 1, 0, cat({feed, copies})},
      {"roll paper, form feed", 0, b0, keep, 1, 0, kFF},
      {"roll paper, cut", 0, b0 | b5 | b19, keep, 1, 0, cat({kFF, {0x1B, 0x19, 0x43}})},
      {"blank pages: one", 0, b0 | b9, keep, 3, 150, cat({kFF, blank})},
      {"blank pages: none printed", 0, b0 | b9, keep, 3, 0, cat({kFF, blank, blank})},
      {"blank pages: all printed", 0, b0 | b9, keep, 3, 300, kFF},
      {"blank pages: more printed than the pages hold", 0, b0 | b9, keep, 3, 301, kFF},
      {"blank pages: page number 0", 0, b0 | b9, keep, 0, 0, kFF},
      {"continuous without roll feed",
       0,
       b0 | b9,
       [](PrinterParams& p) { p.flags1 &= ~0x20; },
       3,
       0,
       {}},
  };
  for (const PageEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    JobSettings js = kvtest::photo_job();
    // Bit 1 switches framing on for each case, so the page end arrives as separate writes between
    // its markers.
    js.option_b |= c.option_b | (1u << 1);
    js.page_length = 100;  // q = 100 output lines
    js.copies = 3;
    Sequencer s(js, c.params);
    // The three setters have to come before EndPage, which works from the values they store.
    s.seq->SetEndMode(c.mode);
    s.seq->SetPageNum(c.page);
    s.seq->SetLastRasterAbsVPos(c.last);
    s.seq->EndPage();
    std::vector<Bytes> want = {marker(3)};
    // When a page end produces no bytes the two markers follow each other directly; no block of
    // length zero is written.
    if (!c.bytes.empty()) want.push_back(block(c.bytes));
    want.push_back(marker(4));
    EXPECT_EQ(s.writer.calls, want);
  }
}

TEST(JobSequencer, BlankPagesWithAZeroPageLength) {
  JobSettings js = kvtest::photo_job();
  js.option_b |= 1u | (1u << 9);
  // With zero lines to a page there is nothing to count blank pages by; even with page number 2
  // and bits 0 and 9 set, the result is a single form feed.
  js.page_length = 0;
  Sequencer s(js);
  s.seq->SetPageNum(2);
  s.seq->EndPage();
  EXPECT_EQ(s.Out(), kFF);
}

TEST(JobSequencer, RollFeedAmounts) {
  // Shows how an amount is split into steps of 255: a line feed follows each step, and the setting
  // is sent again only when it changes, so 510 has one FF setting and two line feeds. An exact
  // multiple has no remainder step, but an amount of 0 still sends one step of 0. An absent
  // amount, -1, gives two bare line feeds without any setting.
  const struct {
    const char* name;
    int32_t amount;
    Bytes bytes;
  } cases[] = {
      {"0", 0, {0x1B, 0x2B, 0x00, 0x0A, 0x1B, 0x2B, 0x3C}},
      {"255", 255, {0x1B, 0x2B, 0xFF, 0x0A, 0x1B, 0x2B, 0x3C}},
      {"256", 256, {0x1B, 0x2B, 0xFF, 0x0A, 0x1B, 0x2B, 0x01, 0x0A, 0x1B, 0x2B, 0x3C}},
      {"510", 510, {0x1B, 0x2B, 0xFF, 0x0A, 0x0A, 0x1B, 0x2B, 0x3C}},
      {"600", 600, {0x1B, 0x2B, 0xFF, 0x0A, 0x0A, 0x1B, 0x2B, 0x5A, 0x0A, 0x1B, 0x2B, 0x3C}},
      {"absent", -1, {0x0A, 0x0A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sequencer s(kvtest::photo_job(), [&](PrinterParams& p) { p.p12101 = c.amount; });
    s.seq->FeedPaper();
    // FeedPaper sends no marker, so its bytes stay in the spooler until they are flushed here.
    s.spooler().Flush();
    EXPECT_EQ(s.Out(), c.bytes);
  }
}

TEST(JobSequencer, JobEndVariants) {
  const uint32_t b0 = 1u, b12 = 1u << 12, b15 = 1u << 15;
  const Bytes dp0 = {0x44, 0x50, 0x02, 0x00, 0x00, 0x00};
  // The rows show which input brings which command. Bit 12 of option B with flag 0x0400 sends DP 0
  // if bit 15 or a page-end mode is also set; with neither, both DP and LD are missing. Flag
  // 0x2000 adds three zeros after the remote exit, and without flags only LD remains.
  const struct {
    const char* name;
    uint32_t option_b;
    int16_t flags2;
    int32_t mode;
    Bytes bytes;
  } cases[] = {
      {"stand-in flags", 0, 0x092C, 0, cat({kEscAt, kEnter, kIR2, kLD, kJE, kExit})},
      {"continuous paper", b0, 0x092C, 0,
       cat({kEscAt, kEnter, {0x49, 0x52, 0x02, 0x00, 0x00, 0x00}, kLD, kJE, kExit})},
      {"no flags", 0, 0, 0, cat({kEscAt, kEnter, kLD, kExit})},
      {"DP with bit 15", b12 | b15, 0x0400, 0, cat({kEscAt, kEnter, dp0, kLD, kExit})},
      {"DP with a page-end mode", b12, 0x0400, 1, cat({kEscAt, kEnter, dp0, kLD, kExit})},
      {"neither DP nor LD", b12, 0x0400, 0, cat({kEscAt, kEnter, kExit})},
      {"three zeros", 0, 0x2000, 0, cat({kEscAt, kEnter, kLD, kExit, {0, 0, 0}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobSettings js = kvtest::photo_job();
    js.option_b |= c.option_b;
    Sequencer s(js, [&](PrinterParams& p) { p.flags2 = c.flags2; });
    // The mode is set although no page was ended, because the job end reads it as well.
    s.seq->SetEndMode(c.mode);
    s.seq->EndJob();
    EXPECT_EQ(s.writer.calls, std::vector<Bytes>{c.bytes});
  }
}

TEST(JobSequencer, MediaCodes) {
  // Each row holds the media code, the expected code and the group. The group is needed to tell
  // rows apart: 9 and 288 both give code 3, with groups 0 and 1. Codes that are not listed, such
  // as 272 and 0, give 255 for both.
  const int table[][3] = {{1, 8, 0},       {5, 10, 0},   {7, 28, 0},   {8, 1, 0},    {9, 3, 0},
                          {11, 5, 0},      {12, 2, 0},   {13, 4, 0},   {20, 35, 0},  {27, 39, 0},
                          {28, 42, 0},     {31, 43, 0},  {258, 32, 0}, {260, 12, 0}, {262, 45, 0},
                          {263, 6, 0},     {264, 7, 0},  {266, 9, 0},  {267, 47, 0}, {268, 48, 0},
                          {269, 51, 0},    {270, 52, 0}, {288, 3, 1},  {292, 4, 1},  {293, 8, 1},
                          {272, 255, 255}, {0, 255, 255}};
  for (const auto& t : table) {
    // Zero differs from the 255 expected for unlisted codes, so those rows prove that both outputs
    // are written.
    uint8_t code = 0, group = 0;
    JobSequencer::GetMediaCode(t[0], &code, &group);
    EXPECT_EQ(code, t[1]) << t[0];
    EXPECT_EQ(group, t[2]) << t[0];
  }
}

TEST(JobSequencer, PaperPathByPaperSource) {
  // Each row holds the paper source and the two data bytes of PP. The sources that give 3 are
  // single values and no range: 518, 530 and 531 do, but 519, 529 and 532 fall back to 2, as does
  // any other source tried here.
  const int table[][3] = {{1, 1, 1},   {2, 1, 2},   {7, 1, 255}, {256, 3, 0}, {257, 3, 0},
                          {512, 3, 0}, {518, 3, 0}, {530, 3, 0}, {531, 3, 0}, {0, 2, 0},
                          {8, 2, 0},   {258, 2, 0}, {519, 2, 0}, {529, 2, 0}, {532, 2, 0}};
  for (const auto& t : table) {
    SCOPED_TRACE(t[0]);
    JobSettings js = kvtest::photo_job();
    js.paper_source = t[0];
    // Bit 8 of flag word 1 makes the job start send PP; without it there would be nothing to
    // compare.
    Sequencer s(js, [](PrinterParams& p) { p.flags1 |= 0x100; });
    s.seq->StartJob();
    EXPECT_TRUE(contains(s.Out(), {0x50, 0x50, 0x03, 0x00, 0x00, static_cast<uint8_t>(t[1]),
                                   static_cast<uint8_t>(t[2])}));
  }
}

// A host write that fails part-way through the job.
TEST(JobSequencer, FailingWriteGivesSpoolerException) {
  // The numbers count writes over the whole job. Plain output has one each for start, page end and
  // job end, so write 2 is the page end. Framed output has three each, a marker, a block and a
  // marker, so 5 is the page-end block and 8 the job-end block.
  const struct {
    const char* name;
    bool framed;
    int fail_at;
    int step;  // 0 job start, 1 page end, 2 job end
  } cases[] = {
      {"plain job start", false, 1, 0},      {"framed block of the job start", true, 2, 0},
      {"framed closing marker", true, 3, 0}, {"plain page end", false, 2, 1},
      {"framed page end block", true, 5, 1}, {"framed job end", true, 8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sequencer s(c.framed ? framed(kvtest::photo_job()) : kvtest::photo_job());
    s.writer.fail_at = c.fail_at;
    std::string error;
    try {
      s.seq->StartJob();
      s.seq->EndPage();
      s.seq->EndJob();
    } catch (const char* e) {
      error = e;
    }
    EXPECT_EQ(error, "Spooler Exception");
    // The failing write is recorded too, so a count equal to fail_at shows that the job reached
    // that write and that nothing was written after it.
    EXPECT_EQ(static_cast<int>(s.writer.calls.size()), c.fail_at);
  }
}

TEST(JobSequencer, RefusesMissingPartsAndZeroResolutions) {
  // Set up before the configuration, which is built from the library's parameters.
  kvtest::ParamLibrary lib;
  const JobSettings js = kvtest::photo_job();
  JobConfig config(&js);
  RecordingWriter writer;
  Spooler spooler(0, RecordingWriter::Write, &writer);
  // The constructor itself has to throw, before any output, if the settings, the parameters or the
  // spooler are null. The last argument is null in these calls as well, but that alone is
  // accepted, as the end of the test shows.
  EXPECT_THROW(JobSequencer(nullptr, &config.params(), &spooler, nullptr), const char*);
  EXPECT_THROW(JobSequencer(&js, nullptr, &spooler, nullptr), const char*);
  EXPECT_THROW(JobSequencer(&js, &config.params(), nullptr, nullptr), const char*);
  JobSettings zero = js;
  // Only one of the resolutions is zero, so a single bad value has to be enough for the refusal.
  zero.input_y_dpi = 0;
  EXPECT_THROW(JobSequencer(&zero, &config.params(), &spooler, nullptr), const char*);
  // Without extension settings the options read as absent.
  JobSequencer seq(&js, &config.params(), &spooler, nullptr);
  // Calls the settings step by itself, without the job start around it, so the bytes have to be
  // flushed by hand before they can be searched.
  seq.WriteJobSettings();
  spooler.Flush();
  EXPECT_TRUE(contains(writer.Bytes(), kSNPairs));
}

}  // namespace
