// Command builder: every command's bytes and length, written out by hand.
#include "output/command_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "output/printer_datetime.h"
#include "tests/support/fixed_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One row of the command table: build calls a single method on the builder it is given and passes
// on the length that the method returns, and expected holds the complete command, so its size
// doubles as the expected length.
struct CommandCase {
  const char* name;
  std::function<uint16_t(CommandBuilder&)> build;
  Bytes expected;
};

// Takes the first part by value and appends to that copy, so a shared constant such as
// kEnterRemote can be passed without being changed.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bytes 08 00 are a count, low byte first, of what follows them: 5 bytes up to and including
// the count plus 8 after it make the 13 bytes of the command.
const Bytes kEnterRemote = {0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 0x52,
                            0x45, 0x4D, 0x4F, 0x54, 0x45, 0x31};

// The table is built on the first call and then shared. To add a command, append a row with its
// bytes worked out by hand; taking them from the builder's own output would prove nothing. In the
// escape commands that start 1B 28, the fourth and fifth bytes count the bytes after them, low
// byte first. The two-letter remote commands carry such a count in their third and fourth bytes:
// SN 3 has 03 00 and then 00 00 03, while LD has 00 00 and nothing more.
const std::vector<CommandCase>& cases() {
  // Nine distinct non-zero values, so padding and misplaced bytes stand out. The ninth, 0x33, must
  // not appear in the EX1A row with count 9, because at most 8 are copied. Being static, the array
  // can be used by the lambdas without a capture.
  static const uint8_t kData[] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33};
  // Some rows fix arithmetic. UnitEx 720 x 1440 sends 1440 / 720 = 2 twice, 1440 / 1440 = 1, then
  // 1440 as A0 05; 720 x 2880 uses 2880 as the base and sends 4, 4, 1 and 40 0B. AF adds 0xF0 and
  // 0x20 to 0x110 and keeps 0x10. Others fix limits: SNData with 400 bytes keeps 250, so that 6 +
  // 250 fills 256 bytes and the count reads 2 + 250 = 0xFC. JS ends with a zero byte that its
  // count includes, JU does not. TI is the exception in byte order, with 2005 sent as 07 D5.
  static const std::vector<CommandCase> table = {
      // Escape commands.
      {"EscAt", [](CommandBuilder& c) { return c.PutEscAt(); }, {0x1B, 0x40}},
      {"EscU", [](CommandBuilder& c) { return c.PutEscU(1); }, {0x1B, 0x55, 0x01}},
      {"Unit",
       [](CommandBuilder& c) { return c.PutUnit(10); },
       {0x1B, 0x28, 0x55, 0x01, 0x00, 0x0A}},
      {"UnitEx 720 x 1440",
       [](CommandBuilder& c) { return c.PutUnitEx(720, 1440); },
       {0x1B, 0x28, 0x55, 0x05, 0x00, 0x02, 0x02, 0x01, 0xA0, 0x05}},
      {"UnitEx 720 x 2880",
       [](CommandBuilder& c) { return c.PutUnitEx(720, 2880); },
       {0x1B, 0x28, 0x55, 0x05, 0x00, 0x04, 0x04, 0x01, 0x40, 0x0B}},
      {"UnitEx 1440 x 1440",
       [](CommandBuilder& c) { return c.PutUnitEx(1440, 1440); },
       {0x1B, 0x28, 0x55, 0x05, 0x00, 0x01, 0x01, 0x01, 0xA0, 0x05}},
      {"UnitEx 360 x 720",
       [](CommandBuilder& c) { return c.PutUnitEx(360, 720); },
       {0x1B, 0x28, 0x55, 0x05, 0x00, 0x04, 0x04, 0x02, 0xA0, 0x05}},
      {"EscEM", [](CommandBuilder& c) { return c.PutEscEM('1'); }, {0x1B, 0x19, 0x31}},
      {"EscParenI",
       [](CommandBuilder& c) { return c.PutEscParenI(1); },
       {0x1B, 0x28, 0x69, 0x01, 0x00, 0x01}},
      {"EscParenE low byte only",
       [](CommandBuilder& c) { return c.PutEscParenE(0x1234); },
       {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x34}},
      {"EscParenE2",
       [](CommandBuilder& c) { return c.PutEscParenE2(0x1210); },
       {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x10}},
      {"EscParenK",
       [](CommandBuilder& c) { return c.PutEscParenK(0x0302); },
       {0x1B, 0x28, 0x4B, 0x02, 0x00, 0x00, 0x02}},
      {"PageLength",
       [](CommandBuilder& c) { return c.PutPageLength(0x0FA0); },
       {0x1B, 0x28, 0x43, 0x02, 0x00, 0xA0, 0x0F}},
      {"PageLength32",
       [](CommandBuilder& c) { return c.PutPageLength32(0x11223344); },
       {0x1B, 0x28, 0x43, 0x04, 0x00, 0x44, 0x33, 0x22, 0x11}},
      {"PageFormat",
       [](CommandBuilder& c) { return c.PutPageFormat(42, 0x0F66); },
       {0x1B, 0x28, 0x63, 0x04, 0x00, 0x2A, 0x00, 0x66, 0x0F}},
      {"PageFormat32",
       [](CommandBuilder& c) { return c.PutPageFormat32(1, 2); },
       {0x1B, 0x28, 0x63, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"PaperSize",
       [](CommandBuilder& c) { return c.PutPaperSize(0x01020304, 0x0A0B0C0D); },
       {0x1B, 0x28, 0x53, 0x08, 0x00, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A}},
      {"RelHorizontalUnit",
       [](CommandBuilder& c) { return c.PutRelHorizontalUnit(0x0102); },
       {0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0x02, 0x01}},
      {"CR", [](CommandBuilder& c) { return c.PutCR(); }, {0x0D}},
      {"FF", [](CommandBuilder& c) { return c.PutFF(); }, {0x0C}},
      {"LF", [](CommandBuilder& c) { return c.PutLF(); }, {0x0A}},
      {"EscDollar",
       [](CommandBuilder& c) { return c.PutEscDollar(0x0302); },
       {0x1B, 0x24, 0x02, 0x03}},
      {"EscBackslash",
       [](CommandBuilder& c) { return c.PutEscBackslash(0xFFFE); },
       {0x1B, 0x5C, 0xFE, 0xFF}},
      {"AbsVertical",
       [](CommandBuilder& c) { return c.PutAbsVertical(0x0500); },
       {0x1B, 0x28, 0x56, 0x02, 0x00, 0x00, 0x05}},
      {"RelVertical",
       [](CommandBuilder& c) { return c.PutRelVertical(283); },
       {0x1B, 0x28, 0x76, 0x02, 0x00, 0x1B, 0x01}},
      {"EscParenR",
       [](CommandBuilder& c) { return c.PutEscParenR(7); },
       {0x1B, 0x28, 0x72, 0x02, 0x00, 0x07, 0x00}},
      {"Esc06", [](CommandBuilder& c) { return c.PutEsc06(); }, {0x1B, 0x06}},
      {"GraphicsMode",
       [](CommandBuilder& c) { return c.PutGraphicsMode(); },
       {0x1B, 0x28, 0x47, 0x01, 0x00, 0x01}},
      {"EscParenS",
       [](CommandBuilder& c) { return c.PutEscParenS(2); },
       {0x1B, 0x28, 0x73, 0x01, 0x00, 0x02}},
      {"RasterHeader",
       [](CommandBuilder& c) { return c.PutRasterHeader(1, 10, 10, 1, 0x0168); },
       {0x1B, 0x2E, 0x01, 0x0A, 0x0A, 0x01, 0x68, 0x01}},
      {"Color", [](CommandBuilder& c) { return c.PutColor(InkColorCode(3)); }, {0x1B, 0x72, 0x00}},
      {"EscPlus", [](CommandBuilder& c) { return c.PutEscPlus(60); }, {0x1B, 0x2B, 0x3C}},
      {"Esc", [](CommandBuilder& c) { return c.PutEsc(); }, {0x1B}},
      {"Zeros 5", [](CommandBuilder& c) { return c.PutZeros(5); }, Bytes(5, 0)},
      {"Zeros 0", [](CommandBuilder& c) { return c.PutZeros(0); }, {}},
      {"Zeros negative", [](CommandBuilder& c) { return c.PutZeros(-3); }, {}},
      {"Zeros beyond the buffer", [](CommandBuilder& c) { return c.PutZeros(300); }, Bytes(256, 0)},
      // Job-language header and remote frame.
      {"JobHeader",
       [](CommandBuilder& c) { return c.PutJobHeader(); },
       {0x00, 0x00, 0x00, 0x1B, 0x01, 0x40, 0x51, 0x52, 0x42, 0x20, 0x31, 0x32, 0x38, 0x34,
        0x2E, 0x34, 0x0A, 0x40, 0x51, 0x52, 0x42, 0x20, 0x20, 0x20, 0x20, 0x20, 0x0A}},
      {"EnterRemote", [](CommandBuilder& c) { return c.PutEnterRemote(); }, kEnterRemote},
      {"ExitRemote", [](CommandBuilder& c) { return c.PutExitRemote(); }, {0x1B, 0x00, 0x00, 0x00}},
      // Remote-mode commands.
      {"LD", [](CommandBuilder& c) { return c.PutRemoteLD(); }, {0x4C, 0x44, 0x00, 0x00}},
      {"SN0",
       [](CommandBuilder& c) { return c.PutRemoteSN0(3); },
       {0x53, 0x4E, 0x03, 0x00, 0x00, 0x00, 0x03}},
      {"SN1",
       [](CommandBuilder& c) { return c.PutRemoteSN1(4); },
       {0x53, 0x4E, 0x03, 0x00, 0x00, 0x01, 0x04}},
      {"SN",
       [](CommandBuilder& c) { return c.PutRemoteSN(0x82, 51); },
       {0x53, 0x4E, 0x03, 0x00, 0x00, 0x82, 0x33}},
      {"SNData",
       [](CommandBuilder& c) { return c.PutRemoteSNData(1, 3, kData); },
       {0x53, 0x4E, 0x05, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC}},
      {"SNData cut to the buffer",
       [](CommandBuilder& c) { return c.PutRemoteSNData(1, 400, nullptr); },
       cat({0x53, 0x4E, 0xFC, 0x00, 0x00, 0x01}, Bytes(250, 0))},
      {"AF sums a and d into a byte",
       [](CommandBuilder& c) { return c.PutRemoteAF(0xF0, 0x0102, 0x0304, 0x20); },
       {0x41, 0x46, 0x06, 0x00, 0x00, 0x10, 0x02, 0x01, 0x04, 0x03}},
      {"PM",
       [](CommandBuilder& c) { return c.PutRemotePM(); },
       {0x50, 0x4D, 0x02, 0x00, 0x00, 0x00}},
      {"CB",
       [](CommandBuilder& c) { return c.PutRemoteCB(0); },
       {0x43, 0x42, 0x02, 0x00, 0x00, 0x00}},
      {"PI",
       [](CommandBuilder& c) { return c.PutRemotePI(9); },
       {0x50, 0x49, 0x02, 0x00, 0x00, 0x09}},
      {"NS",
       [](CommandBuilder& c) { return c.PutRemoteNS(1); },
       {0x4E, 0x53, 0x02, 0x00, 0x00, 0x01}},
      {"EX05",
       [](CommandBuilder& c) { return c.PutRemoteEX05(1); },
       {0x45, 0x58, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01}},
      {"FP",
       [](CommandBuilder& c) { return c.PutRemoteFP(0xB0, 0xFF); },
       {0x46, 0x50, 0x03, 0x00, 0x00, 0xB0, 0xFF}},
      {"TO",
       [](CommandBuilder& c) { return c.PutRemoteTO(2); },
       {0x54, 0x4F, 0x02, 0x00, 0x00, 0x02}},
      {"PC",
       [](CommandBuilder& c) { return c.PutRemotePC(0); },
       {0x50, 0x43, 0x02, 0x00, 0x00, 0x00}},
      {"MT",
       [](CommandBuilder& c) { return c.PutRemoteMT(11); },
       {0x4D, 0x54, 0x03, 0x00, 0x00, 0x00, 0x0B}},
      {"MS",
       [](CommandBuilder& c) { return c.PutRemoteMS(1, 0, 2976, 4209); },
       {0x4D, 0x53, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0xA0, 0x0B, 0x71, 0x10}},
      {"PP",
       [](CommandBuilder& c) { return c.PutRemotePP(1, 255); },
       {0x50, 0x50, 0x03, 0x00, 0x00, 0x01, 0xFF}},
      {"CS",
       [](CommandBuilder& c) { return c.PutRemoteCS(); },
       {0x43, 0x53, 0x02, 0x00, 0x00, 0x00}},
      {"CE", [](CommandBuilder& c) { return c.PutRemoteCE(); }, {0x43, 0x45, 0x01, 0x00, 0x00}},
      {"CG",
       [](CommandBuilder& c) { return c.PutRemoteCG(2); },
       {0x43, 0x47, 0x03, 0x00, 0x00, 0x02, 0x00}},
      {"IR",
       [](CommandBuilder& c) { return c.PutRemoteIR(3); },
       {0x49, 0x52, 0x02, 0x00, 0x00, 0x03}},
      {"JS",
       [](CommandBuilder& c) { return c.PutRemoteJS(kData, 3); },
       {0x4A, 0x53, 0x05, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0x00}},
      {"JS empty",
       [](CommandBuilder& c) { return c.PutRemoteJS(nullptr, 0); },
       {0x4A, 0x53, 0x02, 0x00, 0x00, 0x00}},
      {"JU",
       [](CommandBuilder& c) { return c.PutRemoteJU(kData, 2); },
       {0x4A, 0x55, 0x03, 0x00, 0x00, 0xAA, 0xBB}},
      {"JU empty",
       [](CommandBuilder& c) { return c.PutRemoteJU(nullptr, 0); },
       {0x4A, 0x55, 0x01, 0x00, 0x00}},
      {"JE", [](CommandBuilder& c) { return c.PutRemoteJE(); }, {0x4A, 0x45, 0x01, 0x00, 0x00}},
      {"PN",
       [](CommandBuilder& c) { return c.PutRemotePN(1); },
       {0x50, 0x4E, 0x02, 0x00, 0x00, 0x01}},
      {"DP",
       [](CommandBuilder& c) { return c.PutRemoteDP(1); },
       {0x44, 0x50, 0x02, 0x00, 0x00, 0x01}},
      {"TI year big-endian",
       [](CommandBuilder& c) { return c.PutRemoteTI(2005, 3, 7, 9, 5, 1); },
       {0x54, 0x49, 0x08, 0x00, 0x00, 0x07, 0xD5, 0x03, 0x07, 0x09, 0x05, 0x01}},
      {"DN",
       [](CommandBuilder& c) { return c.PutRemoteDN(3, 0); },
       {0x44, 0x4E, 0x05, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}},
      {"CO",
       [](CommandBuilder& c) { return c.PutRemoteCO(0, 1, 1, 0x11223344); },
       {0x43, 0x4F, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x44, 0x33, 0x22, 0x11}},
      {"EX1A pads to 8",
       [](CommandBuilder& c) { return c.PutRemoteEX1A(3, kData); },
       {0x45, 0x58, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x00,
        0x00, 0x00}},
      {"EX1A count above 8 copies 8",
       [](CommandBuilder& c) { return c.PutRemoteEX1A(9, kData); },
       {0x45, 0x58, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
        0x11, 0x22}},
      {"IK",
       [](CommandBuilder& c) { return c.PutRemoteIK(1); },
       {0x49, 0x4B, 0x02, 0x00, 0x00, 0x01}},
      {"EX14",
       [](CommandBuilder& c) { return c.PutRemoteEX14(1); },
       {0x45, 0x58, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x01}},
      {"AC",
       [](CommandBuilder& c) { return c.PutRemoteAC(65); },
       {0x41, 0x43, 0x02, 0x00, 0x00, 0x41}},
      {"PH",
       [](CommandBuilder& c) { return c.PutRemotePH(1); },
       {0x50, 0x48, 0x02, 0x00, 0x00, 0x01}},
      {"DR",
       [](CommandBuilder& c) { return c.PutRemoteDR(1, 0x0190); },
       {0x44, 0x52, 0x04, 0x00, 0x00, 0x01, 0x90, 0x01}},
  };
  // The reference stays valid until the program ends, since the table is a static local.
  return table;
}

// Runs the rows through the same two checks, length first and then content, so a new command needs
// only a table row and no test of its own.
TEST(CommandBuilder, EveryCommandWithItsLength) {
  for (const CommandCase& c : cases()) {
    // Adds the row's name to a failure message; without it a mismatch would show bytes but not the
    // command they belong to.
    SCOPED_TRACE(c.name);
    // A new builder for each row keeps the bytes of a longer command from showing up behind a
    // shorter one.
    CommandBuilder builder;
    const uint16_t n = c.build(builder);
    // Has to stop the test on a mismatch, because the next line reads n bytes from the builder and
    // a wrong n would make that comparison meaningless. It also ends the loop, so rows after the
    // first wrong length are not run.
    ASSERT_EQ(n, c.expected.size());
    // Compares just the n bytes reported; whatever the buffer holds beyond them is not checked.
    EXPECT_EQ(Bytes(builder.data(), builder.data() + n), c.expected);
  }
}

// Pins both lookups by index. For indexes 0 to 3 the second value of the pair equals the single
// code and the first is 0; indexes 4 and 5 repeat the second values 2 and 1 with a first value of
// 1. So index 0 and index 4 differ in the first value alone, and a caller that sends only the
// second would mix them up.
TEST(CommandBuilder, InkCodeTables) {
  const uint8_t codes[] = {2, 1, 4, 0};
  // The index is streamed into the message, since the loop would otherwise not show which entry
  // failed.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(InkColorCode(i), codes[i]) << i;
  const InkPair pairs[] = {{0, 2}, {0, 1}, {0, 4}, {0, 0}, {1, 2}, {1, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(InkColorPair(i).first, pairs[i].first) << i;
    EXPECT_EQ(InkColorPair(i).second, pairs[i].second) << i;
  }
}

TEST(PrinterClock, DateAndTimeFromTheClock) {
  // Has to be constructed before the time is read, as the values expected below are those of the
  // fixed time and not of the real one.
  kvtest::FixedClock clock;
  PrinterDateTime t;
  get_printer_datetime(&t);
  // The year is the full number and the month counts from 1, unlike the C library's tm, where this
  // date would read 105 and 2.
  EXPECT_EQ(t.year, 2005);
  EXPECT_EQ(t.month, 3);
  // Days count from Sunday as 0, and 7 March 2005 was a Monday. It is kept apart from the day of
  // the month, which is 7 here, so swapping the two would fail.
  EXPECT_EQ(t.day_of_week, 1);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 1);
  EXPECT_EQ(t.reserved, 0);
}

// Takes the last second of a year, where an hour's shift to the east would already give the year
// 2000, and then a Sunday, which has to read as 0 and not 7.
TEST(PrinterClock, YearEndAndSundayAndTheSystemClockAgain) {
  // 1999-12-31 23:59:59 UTC, a Friday; 2006-01-01 00:00:00 UTC, a Sunday.
  kvtest::FixedClock clock([] { return time_t{946684799}; });
  PrinterDateTime t;
  get_printer_datetime(&t);
  EXPECT_EQ(t.year, 1999);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day_of_week, 5);
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.hour, 23);
  // Replaces the clock while the FixedClock object is still alive; the next read has to use the
  // new function at once, with nothing kept from the first.
  set_printer_clock([]() -> time_t { return 1136073600; });
  get_printer_datetime(&t);
  EXPECT_EQ(t.year, 2006);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day_of_week, 0);
  EXPECT_EQ(t.day, 1);
  // A null function brings back the system clock, so the read that follows depends on the
  // machine's date.
  set_printer_clock(nullptr);
  get_printer_datetime(&t);
  // Only a lower bound is possible with real time; the test needs a machine whose clock is set to
  // 2024 or later.
  EXPECT_GE(t.year, 2024);
}

}  // namespace
