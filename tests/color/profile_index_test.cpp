// Profile index: parsing of every index version, the selection of the row
// that matches the page, and the refusal of malformed texts.
#include "color/profile_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/standin_control.h"

namespace {

// The page a selection is made for.
struct Page {
  // The defaults fit the one row of kVersion200, so Page{} selects profile 1001. The cases fill
  // the fields by position, so reordering them would silently change what the tests ask for.
  int method = 3;
  int pixel_format = 1;
  int kind = 0;
  int x_dpi = 720;
  int y_dpi = 720;
  int bits = 1;
  int config = 0;
  int number = 0;
};

// A context and table of its own for one selection.
struct Selection {
  // Context and table start zeroed, so a field that the selection did not write reads as 0 and
  // differs from the -1 it writes for an absent id.
  ColorConvContext ctx = {};
  ColorLut3D lut = {};
  int32_t profile = 0;

  Selection(const std::string& text, const Page& page) : Selection(bytes(text), page) {}
  Selection(const std::vector<uint8_t>& text, const Page& page) {
    // The context points at the table inside the same object. A copied Selection would still refer
    // to the table of the first one, so each is built in place and not passed around.
    ctx.lut = &lut;
    ctx.options.halftone_method = page.method;
    ctx.options.pixel_format = page.pixel_format;
    ctx.options.x_dpi = page.x_dpi;
    ctx.options.y_dpi = page.y_dpi;
    ctx.options.bits_per_dot = page.bits;
    ctx.params.config_value = page.config;
    ctx.params.config_value2 = page.number;
    ctx.index_kind = static_cast<int16_t>(page.kind);
    // The text goes in without a length. It must end in NUL or 0x1A, or fill at least the 64 KiB
    // the reader may look at.
    profile = color_select_profile(&ctx, text.data());
  }
  // Adds the NUL that ends the text. Bytes inside the string, such as 0x1A, are kept.
  static std::vector<uint8_t> bytes(const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
  }
};

// The first line has no number after the slashes, which makes this version 200. One header line
// follows, then the rows up to a line starting with a slash, then the lists of method,
// configuration and kind names and the default kind. A name counts by its position in its list, so
// M3 is method 3.
const char kVersion200[] =
    "// colour profiles\n"
    "any line\n"
    "1001 200 M3 P0 720 720 K0 0 1\n"
    "/end\n"
    "M0 M1 M2 M3\n"
    "P0\n"
    "K0\n"
    "CA\n";

// A nine-token row has no fields for pre-LUTs, matrix, offset or dot curve, so those ids must be
// reported as absent with -1 and not as 0.
TEST(ProfileIndex, Version200RowsOfNineTokens) {
  Selection s(kVersion200, Page{});
  EXPECT_EQ(s.profile, 1001);
  EXPECT_EQ(s.ctx.index_version, 200);
  EXPECT_EQ(s.ctx.profile_id, 1001);
  EXPECT_EQ(s.ctx.halftone_id, 200);
  EXPECT_EQ(s.ctx.prelut1_id, -1);
  EXPECT_EQ(s.ctx.prelut2_id, -1);
  EXPECT_EQ(s.ctx.matrix_id, -1);
  EXPECT_EQ(s.ctx.id_offset, -1);
  EXPECT_EQ(s.ctx.dot_curve_id, -1);
  EXPECT_EQ(s.ctx.halftone_id2, 0);
  EXPECT_EQ(s.lut.dot_curve_id, -1);
  EXPECT_EQ(s.lut.halftone_id2, 1);
}

// A small index of a given version with two profiles for the bits-per-dot check.
std::string small_index(const std::string& version, const std::string& default_kind,
                        const std::string& tail = "") {
  // ED is the second method name, so the pages ask for method 1. The rows differ in kind,
  // configuration, resolution, number and bits so that each page can match at most one of them.
  // Row 2002 has halftone 0, which another test uses.
  return "//" + version +
         "\nheader\n"
         "2001 301 ED PLAIN 720 720 K0 0 1\n"
         "2002 0 ED PLAIN 720 720 K2 0 2\n"
         "2003 302 ED GLOSSY 1440 720 K1 7 2\n"
         "// end of rows\n"
         "M0 ED\n"
         "PLAIN GLOSSY\n"
         "K0 K1 K2\n" +
         default_kind + "\n" + tail;
}

// Version 200 ignores the bits per dot: a page with 2 still gets the row with 1, while version 300
// refuses the same mismatch. On monochrome pages version 300 takes kind 0 whatever the page says,
// and version 301 takes the kind of the default line instead. That is why kind 0 with default K2
// gives 2002.
TEST(ProfileIndex, SelectionTable) {
  struct Case {
    const char* name;
    std::string text;
    Page page;
    int expected;
  } cases[] = {
      {"version 200: no bits check", kVersion200, Page{3, 1, 0, 720, 720, 2}, 1001},
      {"version 200: other method", kVersion200, Page{1, 1, 0, 720, 720, 1}, 0},
      {"version 200: other resolution", kVersion200, Page{3, 1, 0, 1440, 720, 1}, 0},
      {"version 200: other configuration", kVersion200, Page{3, 1, 0, 720, 720, 1, 1}, 0},
      {"version 200: other number", kVersion200, Page{3, 1, 0, 720, 720, 1, 0, 3}, 0},
      {"version 300: bits 1", small_index("300", "K2"), Page{1, 1, 0, 720, 720, 1}, 2001},
      {"version 300: bits 2 on kind 0", small_index("300", "K2"), Page{1, 1, 0, 720, 720, 2}, 0},
      {"version 300: kind 2", small_index("300", "K2"), Page{1, 1, 2, 720, 720, 2}, 2002},
      {"version 300: mono takes kind 0", small_index("300", "K2"), Page{1, 0, 2, 720, 720, 1},
       2001},
      {"version 301: mono takes the default kind", small_index("301", "K2"),
       Page{1, 0, 0, 720, 720, 2}, 2002},
      {"version 301: default CA is kind 0", small_index("301", "CAK2"), Page{1, 0, 2, 720, 720, 1},
       2001},
      {"second configuration and number", small_index("300", "K0"),
       Page{1, 1, 1, 1440, 720, 2, 1, 7}, 2003},
  };
  for (const Case& c : cases) {
    Selection s(c.text, c.page);
    EXPECT_EQ(s.profile, c.expected) << c.name;
  }
}

// Row 2002 stores 0 as its halftone id. The selection turns it into -1, the same mark as for an id
// that the row does not have.
TEST(ProfileIndex, HalftoneIdZeroIsAbsent) {
  Selection s(small_index("300", "K0"), Page{1, 1, 2, 720, 720, 2});
  EXPECT_EQ(s.profile, 2002);
  EXPECT_EQ(s.ctx.halftone_id, -1);
}

// Both rows fit the page, so the reader must go on after the first match. The halftone id has to
// come from the same row as the profile: 2 with 12, not 1.
TEST(ProfileIndex, LaterMatchingRowWins) {
  const std::string text =
      "//\nh\n"
      "11 1 M0 P0 720 720 K0 0 1\n"
      "12 2 M0 P0 720 720 K0 0 1\n"
      "/\nM0\nP0\nK0\nK0\n";
  Selection s(text, Page{0, 1, 0});
  EXPECT_EQ(s.profile, 12);
  EXPECT_EQ(s.ctx.halftone_id, 2);
}

// The mark ends the token 720 and drops the rest of that line with its line end. The next token is
// then the 720 of the second line, and the row has its nine tokens.
TEST(ProfileIndex, ContinuationMarkJoinsTwoLines) {
  const std::string text =
      "//\nh\n"
      "11 5 M0 P0 720@ rest of this line is skipped\n"
      "720 K0 0 1\n"
      "/\nM0\nP0\nK0\nK0\n";
  Selection s(text, Page{0, 1, 0});
  EXPECT_EQ(s.profile, 11);
}

// The blank line after the header must not count as the first row. Everything behind 0x1A is
// ignored, even though the string goes on.
TEST(ProfileIndex, CrLfLinesAndEndOfFileMark) {
  std::string text = "//\r\nh\r\n\r\n11 5 M0 P0 720 720 K0 0 1\r\n/\r\nM0\r\nP0\r\nK0\r\nK0\r\n";
  text += '\x1A';
  text += "garbage after the end mark";
  Selection s(text, Page{0, 1, 0});
  EXPECT_EQ(s.profile, 11);
}

// A number at the start of the name line is the configuration value of the first name; without
// one, counting starts at 0. With base 10, PBAR is 10 + 1 = 11. A name missing from the list gets
// index 0, so for "10 PFOO" both rows mean value 10, and the later one, 22, wins.
TEST(ProfileIndex, ConfigurationBaseAndNames) {
  const std::string rows = "//\nh\n21 5 M0 PBAR 720 720 K0 0 1\n22 5 M0 X 720 720 K0 0 1\n/\nM0\n";
  struct Case {
    const char* name;
    std::string line;
    int config;
    int expected;
  } cases[] = {
      {"P first: base 0", "PFOO PBAR X", 1, 21},
      {"P first: X third", "PFOO PBAR X", 2, 22},
      {"base 10", "10 PFOO PBAR X", 11, 21},
      {"base 10, X", "10 PFOO PBAR X", 12, 22},
      {"name in no list keeps index 0", "10 PFOO", 10, 22},
  };
  for (const Case& c : cases) {
    Selection s(rows + c.line + "\nK0\nK0\n", Page{0, 1, 0, 720, 720, 1, c.config});
    EXPECT_EQ(s.profile, c.expected) << c.name;
  }
}

// A version 500 row: profile, pre-LUT 1, pre-LUT 2, matrix, offset, dot
// curves, halftone, names, resolution, kind, number, bits, nine reserved
// tokens, second halftone ids.
const char kRow500[] =
    "4001 10 7 8 3 801 811 701 ED PLAIN 720 720 K0 0 2 0 0 0 0 0 0 0 0 0 61 62\n";

// Above version 400 one more line follows the default kind, with a count and that many id bases.
// The row and page match in every case, so the base line alone decides the result.
std::string index_401(const std::string& base_line) {
  return "//401\nh\n4001 701 ED PLAIN 720 720 K0 0 2\n/\nM0 ED\nPLAIN\nK0\nK0\n" + base_line;
}

// The count may be 0 to 3 and must agree exactly with the numbers after it; otherwise the whole
// index gives no profile, although a row had matched. Bases that are not listed stay 0, as the
// third one does for "2 7000 8000".
TEST(ProfileIndex, BaseLineOfVersionsAbove400) {
  struct Case {
    const char* name;
    std::string base_line;
    int expected;
    int32_t bases[3];
  } cases[] = {
      {"two bases", "2 7000 8000\n", 4001, {7000, 8000, 0}},
      {"after a comment line", "// bases\n3 1 2 3\n", 4001, {1, 2, 3}},
      {"no bases", "0\n", 4001, {0, 0, 0}},
      {"count 4", "4 1 2 3 4\n", 0, {0, 0, 0}},
      {"one base too many", "2 1 2 3\n", 0, {0, 0, 0}},
      {"one base too few", "2 1\n", 0, {0, 0, 0}},
      {"negative count", "-1\n", 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Selection s(index_401(c.base_line), Page{1, 1, 0, 720, 720, 2});
    EXPECT_EQ(s.profile, c.expected) << c.name;
    // A refused index promises nothing about the bases, so they are compared only after a success.
    if (c.expected == 0) continue;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.ctx.id_bases[i], c.bases[i]) << c.name << " " << i;
  }
}

// Version 500 has two header lines and rows of 26 tokens. Dot curves and second halftone ids come
// in pairs, the first for colour and the second for monochrome: the same row gives 801 and 61 to
// one page and 811 and 62 to the other.
TEST(ProfileIndex, Version500RowsCarryTheOptionalIds) {
  const std::string text =
      std::string("//500\nh1\nh2\n") + kRow500 + "/\nM0 ED\nPLAIN\nK0\nK0\n3 100 200 300\n";
  Selection colour(text, Page{1, 1, 0, 720, 720, 2});
  EXPECT_EQ(colour.profile, 4001);
  EXPECT_EQ(colour.ctx.prelut1_id, 10);
  EXPECT_EQ(colour.ctx.prelut2_id, 7);
  EXPECT_EQ(colour.ctx.matrix_id, 8);
  EXPECT_EQ(colour.ctx.id_offset, 3);
  EXPECT_EQ(colour.ctx.halftone_id, 701);
  EXPECT_EQ(colour.ctx.dot_curve_id, 801);
  EXPECT_EQ(colour.ctx.halftone_id2, 61);
  EXPECT_EQ(colour.ctx.id_bases[2], 300);
  // Only the pixel format differs from the colour page. The default kind K0 lets the monochrome
  // page reach the same row.
  Selection mono(text, Page{1, 0, 0, 720, 720, 2});
  EXPECT_EQ(mono.profile, 4001);
  EXPECT_EQ(mono.ctx.dot_curve_id, 811);
  EXPECT_EQ(mono.ctx.halftone_id2, 62);
}

// Most of these texts would select profile 11 if the tested limit were not enforced, so a result
// of 0 shows that the text was refused and not merely that nothing matched.
TEST(ProfileIndex, MalformedTextsGiveNoProfile) {
  std::string rows301 = "//\nh\n";
  // Every row fits the page, and 300 is the most that are read. The loop at the end of the test
  // loads exactly that many and expects a profile.
  for (int i = 0; i < 301; ++i) rows301 += "11 5 M0 P0 720 720 K0 0 1\n";
  rows301 += "/\nM0\nP0\nK0\nK0\n";
  std::string methods14 = "//\nh\n11 5 M0 P0 720 720 K0 0 1\n/\n";
  for (int i = 0; i < 14; ++i) methods14 += "M" + std::to_string(i) + " ";
  methods14 += "\nP0\nK0\nK0\n";
  // 300 zeros have the value 0, which is the number the page asks for. The row fails only because
  // the token does not fit its buffer.
  const std::string long_token =
      "//\nh\n11 5 M0 P0 720 720 K0 " + std::string(300, '0') + " 1\n/\nM0\nP0\nK0\nK0\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"no version mark", "h\n11 5 M0 P0 720 720 K0 0 1\n/\nM0\nP0\nK0\nK0\n"},
      {"text ends inside the rows", "//\nh\n11 5 M0 P0 720 720 K0 0 1\n"},
      {"empty text", ""},
      {"301 rows", rows301},
      {"method name of 12 characters",
       "//\nh\n11 5 M0 P0 720 720 K0 0 1\n/\nM0ABCDEFGHIJ\nP0\nK0\nK0\n"},
      {"row name of 12 characters",
       "//\nh\n11 5 M0ABCDEFGHIJ P0 720 720 K0 0 1\n/\nM0\nP0\nK0\nK0\n"},
      {"configuration name of 50 characters",
       "//\nh\n11 5 M0 " + std::string(50, 'c') + " 720 720 K0 0 1\n/\nM0\nP0\nK0\nK0\n"},
      {"14 method names", methods14},
      {"token of 300 bytes", long_token},
  };
  for (const Case& c : cases) {
    Selection s(c.text, Page{0, 1, 0});
    EXPECT_EQ(s.profile, 0) << c.name;
  }
  // 300 rows are still read.
  std::string rows300 = "//\nh\n";
  for (int i = 0; i < 300; ++i) rows300 += "11 5 M0 P0 720 720 K0 0 1\n";
  rows300 += "/\nM0\nP0\nK0\nK0\n";
  EXPECT_EQ(Selection(rows300, Page{0, 1, 0}).profile, 11);
}

// The index comes without a length: the reader stops at 64 KiB. Each text
// fills a buffer of exactly that size, so a read past it is a heap over-read.
TEST(ProfileIndex, TextEndsWithin64KiB) {
  // The literal repeats the reader's bound on purpose as a plain number: if the bound grew, the
  // reader would run off these buffers.
  constexpr size_t kBound = 65536;
  const std::string kRow = "11 5 M0 P0 720 720 K0 0 1\n";
  // Brings the text to the exact size, by padding or by cutting it off, since resize does both.
  // With a terminator it stops one byte earlier and the NUL takes the last place.
  auto fill = [&](std::string text, char pad, bool terminated) {
    text.resize(kBound - (terminated ? 1 : 0), pad);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (terminated) bytes.push_back(0);
    return bytes;
  };
  // Grows past the bound; fill then cuts it to 64 KiB, usually in the middle of a row.
  std::string rows = "//\nh\n";
  while (rows.size() < kBound) rows += kRow;
  // A well-formed index whose version line is padded so that its NUL is the last byte.
  const std::string tail =
      std::string(kVersion200).substr(std::string("// colour profiles").size());
  std::string padded = "// colour profiles";
  // The padding goes into the version line, where blanks do no harm. Line, tail and the NUL added
  // by fill come to 65536 bytes, so this is the longest index that still loads.
  padded.resize(kBound - 1 - tail.size(), ' ');
  padded += tail;
  struct Case {
    const char* name;
    std::vector<uint8_t> text;
    int32_t profile;
  } cases[] = {
      {"no version mark", fill("", 'h', false), 0},
      {"slash in the last byte", fill(std::string(kBound - 1, 'h') + "/", 'h', false), 0},
      {"version line runs to the bound", fill("// colour profiles", 'x', false), 0},
      {"rows run to the bound", fill(rows, ' ', false), 0},
      {"row names after the rows", fill("//\nh\n" + kRow + "/\nM0 ", 'M', false), 0},
      {"terminator in the last byte", fill(padded, ' ', true), 1001},
  };
  for (const Case& c : cases) {
    // A text of another size would make the case pass without testing the bound, so the test stops
    // here.
    ASSERT_EQ(c.text.size(), kBound) << c.name;
    EXPECT_EQ(Selection(c.text, Page{}).profile, c.profile) << c.name;
  }
}

// The parser multiplies by ten and adds the distance from '0' for every character but '-', which
// negates wherever it stands. So "1A" is 1 * 10 + 17 = 27. The sum is kept modulo 2^32: 4294967297
// is 2^32 + 1 and gives 1.
TEST(ProfileIndex, NumbersCountEveryCharacterAsADigit) {
  EXPECT_EQ(parse_index_number(""), 0);
  EXPECT_EQ(parse_index_number("720"), 720);
  EXPECT_EQ(parse_index_number("-5"), -5);
  EXPECT_EQ(parse_index_number("5-"), -5);
  EXPECT_EQ(parse_index_number("1A"), 27);  // 'A' - '0' = 17
  // Long tokens wrap instead of overflowing.
  EXPECT_EQ(parse_index_number("4294967297"), 1);
}

// The id is the row's pre-LUT id plus a base chosen by the byte behind tag 288: the second base
// for 2, the third for 3, otherwise the first. For kind 2 that is 200 + 10 = 210. Without a set
// flag behind tag 272 the result is 0.
TEST(ProfileIndex, FirstPrelutIdFromTags) {
  // The tags hold addresses and not values, so these must be variables that live until the last
  // call.
  uint8_t on = 1, off = 0, kind2 = 2, kind3 = 3, kind5 = 5;
  auto table = [](std::initializer_list<TagValue> entries) {
    TagValueTable t = {};
    for (const TagValue& e : entries) t.entries[t.count++] = e;
    return t;
  };
  auto addr = [](uint8_t* p) { return reinterpret_cast<intptr_t>(p); };
  struct Case {
    const char* name;
    TagValueTable tags;
    bool has_table;
    int32_t expected;
  } cases[] = {
      {"kind 2: second base", table({{272, addr(&on)}, {288, addr(&kind2)}}), true, 210},
      {"kind 3: third base", table({{272, addr(&on)}, {288, addr(&kind3)}}), true, 310},
      {"kind 5: first base", table({{272, addr(&on)}, {288, addr(&kind5)}}), true, 110},
      {"no kind: first base", table({{272, addr(&on)}}), true, 110},
      {"flag 0", table({{272, addr(&off)}}), true, 0},
      {"no flag", table({{288, addr(&kind2)}}), true, 0},
      {"no table", table({}), false, 0},
  };
  for (const Case& c : cases) {
    ColorConvContext ctx = {};
    ctx.prelut1_id = 10;
    ctx.id_bases[0] = 100;
    ctx.id_bases[1] = 200;
    ctx.id_bases[2] = 300;
    // Points into the case table, which outlives the call. A null pointer stands for a page with
    // no tags at all.
    ctx.params.tags = c.has_table ? &c.tags : nullptr;
    EXPECT_EQ(color_prelut1_id(&ctx), c.expected) << c.name;
    // The call also changes the context: when there is no first pre-LUT its id becomes -1, and
    // otherwise the row's 10 stays as it was, without the base added.
    EXPECT_EQ(ctx.prelut1_id, c.expected == 0 ? -1 : 10) << c.name;
  }
}

// The stand-in printer's index: profile ids 1000 + 20 m + r (graphics),
// 1500 + 20 m + r (four planes), 2000 + 20 m + r (photo), 3000 + 20 m + r
// (monochrome), m the medium (PLAIN 0, OHP 1, IRON 2, KVMATT 3, KVPHOTO 4,
// MBOARD 5, VQN 6, TWX 7, IJPC 8; configuration value m + 1) and r the mode
// (720x360 0, 720x720 1, 1440x720 2, 2880x1440 3, 2880x2880 4).
TEST(ProfileIndex, StandInPrinterSelection) {
  // The expected ids follow from the formulas above. KVPHOTO at 2880x2880 has m = 4 and r = 4, so
  // 2000 + 80 + 4 = 2084; TWX in monochrome at 720x720 has m = 7 and r = 1, so 3000 + 140 + 1 =
  // 3141. The page passes m + 1 as its configuration value, hence 8 for TWX.
  struct Case {
    const char* name;
    Page page;
    int expected;
    int halftone;
    int prelut2;
    int matrix;  // PHOTO pages print the profile as it is, VIVID pages more saturated
    int dot_curve;
  } cases[] = {
      {"PLAIN 720x360 standard, ED", {1, 1, 0, 720, 360, 2, 1}, 1000, 701, -1, -1, 801},
      {"PLAIN 1440x720 GRAPH, method 3", {3, 1, 4, 1440, 720, 2, 1}, 1002, 701, -1, -1, 801},
      {"KVPHOTO 2880x2880 PHOTO", {1, 1, 5, 2880, 2880, 1, 5}, 2084, 702, 5100, 5200, 802},
      {"VQN 2880x1440 VIVID", {3, 1, 6, 2880, 1440, 1, 7}, 2123, 702, 5100, 5201, 802},
      {"OHP 2880x1440 standard", {1, 1, 0, 2880, 1440, 1, 2}, 1023, 702, -1, -1, 802},
      {"TWX 720x720 monochrome", {1, 0, 5, 720, 720, 2, 8}, 3141, 310, -1, -1, 811},
      // One-bit monochrome modes take the version-3 curve of random diffusion.
      {"KVMATT 2880x1440 monochrome", {1, 0, 0, 2880, 1440, 1, 4}, 3063, 310, -1, -1, 812},
      {"IJPC 2880x2880 monochrome", {1, 0, 0, 2880, 2880, 1, 9}, 3164, 310, -1, -1, 812},
      // Four-plane pages (ink-set code 5) carry the second configuration
      // value 5: profiles 1500 + 20 m + r with the Original engine's ids.
      {"TWX 720x720 four planes", {1, 1, 0, 720, 720, 2, 8, 5}, 1641, 320, -1, -1, 821},
      {"PLAIN 720x360 four planes, GRAPH", {1, 1, 4, 720, 360, 2, 1, 5}, 1500, 320, -1, -1, 821},
      {"TWX 720x720 with value 0 stays graphics",
       {1, 1, 0, 720, 720, 2, 8},
       1141,
       701,
       -1,
       -1,
       801},
      {"four planes take method ED only", {3, 1, 0, 720, 720, 2, 8, 5}, 0, 0, 0, 0, 0},
      {"four planes at 1440x720 have no rows", {1, 1, 0, 1440, 720, 2, 1, 5}, 0, 0, 0, 0, 0},
      {"KVPHOTO prints no 720x720", {1, 1, 5, 720, 720, 2, 5}, 0, 0, 0, 0, 0},
      {"PLAIN 720x360 at one bit", {1, 1, 0, 720, 360, 1, 1}, 0, 0, 0, 0, 0},
      {"unknown medium", {1, 1, 0, 720, 360, 2, 10}, 0, 0, 0, 0, 0},
      {"halftone method 0 has no rows", {0, 1, 0, 720, 360, 2, 1}, 0, 0, 0, 0, 0},
  };
  // Both libraries must give the same selections, so the cases are run against the index text of
  // each.
  for (const char* library : {"libkv418tR1.so", "libkv418tR2.so"}) {
    kvtest::StandIn standin(library);
    const std::vector<uint8_t> text = standin.Get(STANDIN_GETLUT, 0);
    // Stops the test here, since the selection reads from the start of the text and an empty one
    // has no byte to read.
    ASSERT_FALSE(text.empty());
    for (const Case& c : cases) {
      Selection s(text, c.page);
      EXPECT_EQ(s.profile, c.expected) << library << ": " << c.name;
      // With no profile the remaining numbers in the case are only placeholders and are not
      // compared.
      if (c.expected == 0) continue;
      EXPECT_EQ(s.ctx.halftone_id, c.halftone) << c.name;
      EXPECT_EQ(s.ctx.prelut2_id, c.prelut2) << c.name;
      EXPECT_EQ(s.ctx.matrix_id, c.matrix) << c.name;
      EXPECT_EQ(s.ctx.dot_curve_id, c.dot_curve) << c.name;
      EXPECT_EQ(s.ctx.id_bases[1], 6000) << c.name;
    }
  }
}

// The token and line readers on their own: each case runs a sequence of
// reads ('T' a token, 'L' a line) and names what each gives, then where the
// cursor ends and whether the text was found malformed.
TEST(IndexReaders, TokensAndLines) {
  // Longer than the token buffer, which keeps 255 characters and the NUL. The reader still moves
  // past all 300, and the cut makes the text malformed.
  const std::string long_token = std::string(300, 'a') + " b";
  // A line over the limit is cut to 511 bytes without being malformed, unlike a token. The rest is
  // skipped, so the next read starts at the second line: 600 + 1 + 1 = 602 after "q".
  const std::string long_line = std::string(600, 'x') + "\nq";
  const struct {
    const char* name;
    std::string text;
    // One letter per read, in order. Mixing both kinds matters because a token read stops at a
    // line end and does not pass it; only a line read does, as "TTLT" shows.
    std::string reads;
    std::vector<std::string> results;
    size_t pos;
    bool malformed;
  } cases[] = {
      {"blanks and tabs are skipped", " \t ab\tcd\n", "TTTL", {"ab", "cd", "", ""}, 9, false},
      {"a line end gives empty tokens until it is skipped",
       "\r\nab",
       "TTLT",
       {"", "", "", "ab"},
       4,
       false},
      {"the continuation mark skips the rest of its line",
       "12@ rest\n34\n",
       "TT",
       {"12", "34"},
       11,
       false},
      {"a line is copied and blank lines after it are skipped",
       "ab cd\r\n\r\n\nxy",
       "L",
       {"ab cd"},
       10,
       false},
      {"0x1A ends the text",
       "ab\x1A"
       "cd",
       "TTL",
       {"ab", "", ""},
       2,
       false},
      {"NUL ends the text", std::string("ab\0cd", 5), "TL", {"ab", ""}, 2, false},
      {"a token beyond the buffer", long_token, "T", {std::string(255, 'a')}, 300, true},
      {"a long line keeps its first 511 bytes",
       long_line,
       "LT",
       {std::string(511, 'x'), "q"},
       602,
       false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
    // The last case characters need something to stop at. Positions are counted in the text
    // itself, so the added NUL is not included in them.
    bytes.push_back(0);
    IndexCursor cursor = {bytes.data(), 0, false};
    std::vector<std::string> results;
    for (char r : c.reads) {
      if (r == 'T') {
        char token[kIndexTokenSize];
        // The result is copied into a string at once, because the buffer it lies in is gone after
        // this iteration.
        results.push_back(color_read_index_token(&cursor, token));
      } else {
        char line[kIndexLineSize];
        color_read_index_line(&cursor, line);
        results.push_back(line);
      }
    }
    EXPECT_EQ(results, c.results) << c.name;
    EXPECT_EQ(cursor.pos, c.pos) << c.name;
    EXPECT_EQ(cursor.malformed, c.malformed) << c.name;
  }
}

// A text without an end stops both readers at the bound, as malformed.
TEST(IndexReaders, StopAtTheBound) {
  // The 16 bytes past the bound are valid memory, so a reader that goes too far shows up as a
  // wrong position and not as a crash.
  std::vector<uint8_t> text(kMaxIndexBytes + 16, 'a');
  IndexCursor line_cursor = {text.data(), 0, false};
  char line[kIndexLineSize];
  color_read_index_line(&line_cursor, line);
  EXPECT_EQ(line_cursor.pos, kMaxIndexBytes);
  EXPECT_TRUE(line_cursor.malformed);

  // Starts three bytes before the bound. The reader gives back the three characters it could read
  // and marks the text as malformed, because neither a blank nor an end closed the token.
  IndexCursor token_cursor = {text.data(), kMaxIndexBytes - 3, false};
  char token[kIndexTokenSize];
  EXPECT_STREQ(color_read_index_token(&token_cursor, token), "aaa");
  EXPECT_EQ(token_cursor.pos, kMaxIndexBytes);
  EXPECT_TRUE(token_cursor.malformed);
}

}  // namespace
