// Colour resources of the stand-in printer: the profile index (id 0), one
// colour profile per media, print mode and profile style, the pre-LUTs and the
// matrix, all computed from a small ink-separation model.
//
// Profile ids: 1000 + 20 m + r (graphics style, legacy format '3'),
// 1500 + 20 m + r (four-plane pages of ink-set code 5, legacy format '3'),
// 2000 + 20 m + r (photo style, tagged format), 3000 + 20 m + r (monochrome,
// legacy format '2'), with m the media's position in kMedia and r the mode's
// position in kModes.
#include <algorithm>
#include <cmath>
#include <string>

#include "standin/ink_id.h"
#include "standin/ink_model.h"
#include "standin/registry.h"

namespace standin {
namespace {

// A medium: its printer configuration value (position in the index's
// configuration list plus the base 1) and how much ink it takes.
struct Medium {
  const char* name;
  double colour_ink_limit;  // most C+M+Y ink a node may carry, 1.0 = one full ink
  int density_low;          // density divisor in percent at zero ink
  int density_full;         // density divisor in percent at full ink
};
constexpr Medium kMedia[] = {
    {"PLAIN", 1.2, 110, 100},  {"OHP", 1.5, 100, 100},     {"IRON", 1.5, 100, 100},
    {"KVMATT", 2.0, 105, 100}, {"KVPHOTO", 2.4, 100, 100}, {"MBOARD", 1.5, 100, 100},
    {"VQN", 2.2, 100, 100},    {"TWX", 2.0, 105, 100},     {"IJPC", 2.2, 100, 100},
};
constexpr int kConfigBase = 1;

// Output modes of the print-mode table.
struct Mode {
  int x_dpi;
  int y_dpi;
  int bits_per_dot;
};
constexpr Mode kModes[] = {
    {720, 360, 2}, {720, 720, 2}, {1440, 720, 2}, {2880, 1440, 1}, {2880, 2880, 1},
};

// Which modes each medium prints in (positions in kModes), as the print-mode table pairs them.
struct MediumModes {
  int medium;
  int modes[4];
  int count;
};
constexpr MediumModes kMediumModes[] = {
    {0, {0, 2}, 2}, {1, {3}, 1},          {2, {2}, 1},    {3, {1, 2, 3, 4}, 4}, {4, {2, 3, 4}, 3},
    {5, {2}, 1},    {6, {1, 2, 3, 4}, 4}, {7, {1, 2}, 2}, {8, {1, 2, 3, 4}, 4},
};

// Index vocabulary: method names by halftone method, kind names by index kind.
const char* const kMethods[] = {"M0", "ED", "M2", "M3"};
const char* const kKinds[] = {"STD", "K1", "K2", "K3", "GRAPH", "PHOTO", "VIVID", "MONO"};
constexpr int kHalftoneMethods[] = {1, 3};
constexpr int kGraphicsKinds[] = {0, 4};  // standard and GRAPH / NONE pages
constexpr int kPhotoKinds[] = {5, 6};     // PHOTO and VIVID pages
constexpr int kVividKind = 6;
constexpr int kMonoKind = 7;

// The gamma (in hundredths) the photo profiles' tables, grey curves and
// matrices are written for: the keyword interface's page gamma, so that the
// engine's tone adjustment leaves them as they are.
constexpr int kProfileGamma = 180;

// Profile styles and their id bases.
constexpr int kGraphicsBase = 1000;
constexpr int kFourPlaneBase = 1500;  // shares the graphics id base's ink-ID curves
constexpr int kPhotoBase = 2000;
constexpr int kMonoBase = 3000;

// Halftone resources named by the index rows.
constexpr int kColourHalftone2Bit = 701;
constexpr int kColourHalftone1Bit = 702;
constexpr int kMonoHalftone = 310;
constexpr int kFourPlaneHalftone = 320;
constexpr int kColourDotCurve2Bit = 801;
constexpr int kColourDotCurve1Bit = 802;
// Monochrome pages: the three-size curve of two-bit modes, the version-3
// large-dot curve of the one-bit modes (both served by the Original engine's
// builder).
constexpr int kMonoDotCurve2Bit = 811;
constexpr int kMonoDotCurve1Bit = 812;

int mono_dot_curve(const Mode& mode) {
  return mode.bits_per_dot == 2 ? kMonoDotCurve2Bit : kMonoDotCurve1Bit;
}

// Four-plane pages (ink-set code 5): C M Y K straight from RGB through the
// Original engine's ordered dither, which takes halftone method ED, two bits
// per dot and an x resolution of 360 or 720. The index has no ink-set
// column: their rows are told apart by the second printer configuration
// value (the rows' number), which such pages carry as 5.
constexpr int kFourPlaneNumber = 5;
constexpr int kFourPlaneMethod = 1;
constexpr int kFourPlaneCurve = 821;
constexpr int kFourPlaneChannels = 4;

bool prints_four_planes(const Mode& mode) {
  return mode.bits_per_dot == 2 && (mode.x_dpi == 360 || mode.x_dpi == 720);
}

// Optional resources of the photo rows: pre-LUT 1 (id + base by tag 288),
// pre-LUT 2 and the matrix.
constexpr int kPrelut1Id = 10;
constexpr int kIdBases[] = {5000, 6000, 7000};
constexpr int kPrelut2Id = 5100;
constexpr int kMatrixId = 5200;
constexpr int kVividMatrixId = 5201;

// Grid of a profile: 17 points (steps of 16), 33 for the finest photo mode.
std::vector<int> grid_nodes(int points) {
  std::vector<int> nodes;
  const int step = 256 / (points - 1);
  for (int i = 0; i < points - 1; ++i) nodes.push_back(i * step);
  nodes.push_back(255);
  return nodes;
}

// Ink channels and their ids (0 black, 1 cyan, 2 magenta, 3 yellow, 4 light
// cyan, 5 light magenta, 6 dark yellow). Seven-ink tables follow the order in
// which the halftone engine hands channels to the planes (C c M m Y K DY), so
// each ink's values reach its own plane.
std::vector<int> channel_ids(int planes) {
  if (planes == 4) return {1, 2, 3, 0};  // C M Y K
  return {1, 4, 2, 5, 3, 0, 6};          // C c M m Y K DY: black in channel 5
}

// How the table's ink values become dots: the dot-size curve the page's
// halftone engine splits them with.
enum class Curve { kThreeSizes, kOneSize, kCascade };

Curve colour_curve(const Mode& mode) {
  return mode.bits_per_dot == 2 ? Curve::kThreeSizes : Curve::kOneSize;
}
Curve mono_curve(const Mode& mode) {
  return mode.bits_per_dot == 2 ? Curve::kCascade : Curve::kOneSize;
}

// The ink value whose dots cover c of the cells under the curve.
int ink_value(double c, Curve curve) {
  static const ink_model::CoverageCurve three_sizes(ink_model::bernstein_split);
  static const ink_model::CoverageCurve one_size(ink_model::one_size_split);
  static const ink_model::CoverageCurve cascade(ink_model::cascade_split);
  const ink_model::CoverageCurve& table = curve == Curve::kThreeSizes ? three_sizes
                                          : curve == Curve::kOneSize  ? one_size
                                                                      : cascade;
  return static_cast<int>(std::lround(std::clamp(table.value_for(c), 0.0, 255.0)));
}

// Tables and the pixels they are looked up with. Tagged profiles carry the
// keyword interface's page gamma, so the engine looks their nodes up as they
// are. Legacy profiles carry no gamma: the engine counts them at its default
// level 150 and first turns each pixel v into 255 (v / 255)^(180 / 150); a
// legacy node at q therefore holds the inks of the pixel that becomes q.
enum class Source { kTagged, kLegacy };
constexpr double kLegacyLevel = 150;

double source_pixel(int q, Source source) {
  if (source == Source::kTagged) return q;
  return 255 * std::pow(q / 255.0, kLegacyLevel / kProfileGamma);
}

// The entry bytes of one node for the printer's ink channels: the ink
// model's separation of the node's colour, cyan, magenta and yellow held to
// the medium's ink limit, each coverage turned into the ink value that
// prints it.
void put_entry(Bytes& out, int r, int g, int b, const Medium& medium, int planes, Curve curve,
               Source source) {
  const bool seven = planes == 7;
  ink_model::Separation s = ink_model::separate(source_pixel(r, source), source_pixel(g, source),
                                                source_pixel(b, source), seven, seven);
  using ink_model::Ink;
  // The limit counts each colour ink by its density: a light ink as its
  // fraction of the dark one.
  double* c = s.coverage;
  const double colour = c[Ink::kCyan] + c[Ink::kMagenta] + c[Ink::kYellow] + c[Ink::kDarkYellow] +
                        ink_model::kLightFraction * (c[Ink::kLightCyan] + c[Ink::kLightMagenta]);
  if (colour > medium.colour_ink_limit) {
    const double f = medium.colour_ink_limit / colour;
    for (Ink i : {Ink::kCyan, Ink::kMagenta, Ink::kYellow, Ink::kDarkYellow, Ink::kLightCyan,
                  Ink::kLightMagenta})
      c[i] *= f;
  }
  auto put = [&](Ink i) { out.push_back(static_cast<uint8_t>(ink_value(c[i], curve))); };
  if (!seven) {
    for (Ink i : {Ink::kCyan, Ink::kMagenta, Ink::kYellow, Ink::kBlack}) put(i);
    return;
  }
  for (Ink i : {Ink::kCyan, Ink::kLightCyan, Ink::kMagenta, Ink::kLightMagenta, Ink::kYellow,
                Ink::kBlack, Ink::kDarkYellow})
    put(i);
}

// The table data of a three-input grid, last axis fastest.
Bytes colour_table(const std::vector<int>& nodes, const Medium& medium, int planes, Curve curve,
                   Source source) {
  Bytes out;
  for (int r : nodes)
    for (int g : nodes)
      for (int b : nodes) put_entry(out, r, g, b, medium, planes, curve, source);
  return out;
}

// The black ink value that prints a grey level under the ink model.
int black_for_grey(int v, Curve curve, Source source) {
  const double p = source_pixel(v, source);
  const double coverage = ink_model::target_density(p, p, p)[1] / ink_model::kBlackDensity[1];
  return ink_value(coverage, curve);
}

// Black of a pixel for monochrome tables: the grey of its luminance.
int mono_black(int r, int g, int b, Curve curve, Source source) {
  return black_for_grey((r * 30 + g * 59 + b * 11 + 50) / 100, curve, source);
}

// The black ramp of monochrome pages and the grey rows of GRAPH pages.
Bytes black_ramp(const std::vector<int>& nodes, Curve curve, Source source) {
  Bytes out;
  for (int v : nodes) out.push_back(static_cast<uint8_t>(black_for_grey(v, curve, source)));
  return out;
}
Bytes grey_rows(const std::vector<int>& nodes, const Medium& medium, int planes, Curve curve,
                Source source) {
  Bytes out;
  for (int v : nodes) put_entry(out, v, v, v, medium, planes, curve, source);
  return out;
}

// Memory colours of GRAPH pages: a gentle lift of the grey share.
Bytes memory_colours() {
  Bytes out;
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<uint8_t>(i - i * (255 - i) / 2040));
  return out;
}

void be16(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

// The 12-byte extra block both halftone engines accept: length 4, form 1
// with the dot-size curve id, and the signature.
Bytes extra_block(int dot_curve) {
  ByteWriter w;
  w.u32(4).u16(1).i16(dot_curve).u8(0xFB).u8(0x69).u8(0xF7).u8(0xDC);
  return w.take();
}

// A legacy profile: '3' (graphics, with memory colours) or '2' (monochrome).
Bytes legacy_profile(uint8_t format, int lut_type, const std::vector<int>& nodes,
                     const Bytes& table, int channels, const Bytes& rows, const Medium& medium,
                     int dot_curve, Curve curve) {
  const int g = static_cast<int>(nodes.size());
  Bytes out(72, 0);
  out[15] = format;
  out[24] = static_cast<uint8_t>(lut_type);
  const int8_t controls[] = {4, 4, 4, 0, 2, -2, 0, 5, 0, 0, 3, 3, 3};  // 32..44
  for (int i = 0; i < 13; ++i) out[32 + i] = static_cast<uint8_t>(controls[i]);
  Bytes header_tail;
  be16(header_tail, medium.density_low);
  be16(header_tail, medium.density_full);
  std::copy(header_tail.begin(), header_tail.end(), out.begin() + 48);
  out.resize(64);
  for (int v : {255, 0, 0, 0}) be16(out, v);  // legacy values
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(g));
  out.push_back(static_cast<uint8_t>(channels));
  for (int a = 0; a < 3; ++a)
    for (int v : nodes) out.push_back(static_cast<uint8_t>(v));
  out.insert(out.end(), table.begin(), table.end());
  const Bytes ramp = black_ramp(nodes, curve, Source::kLegacy);
  out.insert(out.end(), ramp.begin(), ramp.end());
  out.insert(out.end(), rows.begin(), rows.end());
  if (format == '3') {
    const Bytes mc = memory_colours();
    out.insert(out.end(), mc.begin(), mc.end());
  }
  const Bytes extra = extra_block(dot_curve);
  const uint32_t offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), extra.begin(), extra.end());
  for (int i = 0; i < 4; ++i) out[16 + i] = static_cast<uint8_t>(offset >> (8 * i));
  for (int i = 0; i < 4; ++i) out[20 + i] = static_cast<uint8_t>(extra.size() >> (8 * i));
  return out;
}

// A resource of four-character tags, each with its data block (whose first
// four bytes are not read).
class TagTable {
 public:
  explicit TagTable(uint8_t format) : format_(format) {}
  void Add(const char* name, const Bytes& data) { tags_.push_back({name, data}); }
  Bytes Build() const {
    Bytes out(24 + 8 * tags_.size(), 0);
    out[15] = format_;
    const uint32_t n = static_cast<uint32_t>(tags_.size());
    for (int i = 0; i < 4; ++i) out[20 + i] = static_cast<uint8_t>(n >> (8 * i));
    for (size_t t = 0; t < tags_.size(); ++t) {
      const uint32_t offset = static_cast<uint32_t>(out.size());
      std::copy(tags_[t].name.begin(), tags_[t].name.end(), out.begin() + 24 + 8 * t);
      for (int i = 0; i < 4; ++i) out[28 + 8 * t + i] = static_cast<uint8_t>(offset >> (8 * i));
      out.insert(out.end(), {0, 0, 0, 0});
      out.insert(out.end(), tags_[t].data.begin(), tags_[t].data.end());
    }
    return out;
  }

 private:
  struct Tag {
    std::string name;
    Bytes data;
  };
  uint8_t format_;
  std::vector<Tag> tags_;
};

Bytes bytes_of(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

Bytes le16s(std::initializer_list<int> values) {
  ByteWriter w;
  for (int v : values) w.i16(v);
  return w.take();
}

// A tagged photo profile with the printer's inks.
Bytes photo_profile(const std::vector<int>& nodes, const Medium& medium, int planes, Curve curve) {
  const int g = static_cast<int>(nodes.size());
  const std::vector<int> ids = channel_ids(planes);
  TagTable t('5');
  t.Add("dncn", bytes_of({0, 0, 0, 0}));
  t.Add("hucn", bytes_of({0, 0, 0}));
  t.Add("chcn", bytes_of({0}));
  t.Add("cdbg", le16s({medium.density_low, medium.density_full}));
  t.Add("mdbg", le16s({100, 100}));
  Bytes clut = {3, static_cast<uint8_t>(planes), 1};
  for (int i = 0; i < 3; ++i) clut.push_back(static_cast<uint8_t>(g));
  for (int id : ids) clut.push_back(static_cast<uint8_t>(id));
  for (int a = 0; a < 3; ++a)
    for (int v : nodes) clut.push_back(static_cast<uint8_t>(v));
  const Bytes table = colour_table(nodes, medium, planes, curve, Source::kTagged);
  clut.insert(clut.end(), table.begin(), table.end());
  t.Add("clut", clut);
  Bytes mlut = {0, 0, 0, 0};  // the ramp starts at T + 8 + byte(T+7)
  const Bytes ramp = black_ramp(nodes, curve, Source::kTagged);
  mlut.insert(mlut.end(), ramp.begin(), ramp.end());
  t.Add("mlut", mlut);
  Bytes cgry = {0, 0, 0, 0};  // rows at T + 8 + byte(T+5) + byte(T+7)
  const Bytes rows = grey_rows(nodes, medium, planes, curve, Source::kTagged);
  cgry.insert(cgry.end(), rows.begin(), rows.end());
  t.Add("cgry", cgry);
  Bytes gmcn = {0, 0};  // 256 bytes from T+6
  const Bytes mc = memory_colours();
  gmcn.insert(gmcn.end(), mc.begin(), mc.end());
  t.Add("gmcn", gmcn);
  t.Add("cspc", le16s({4096, 0, 0, 0, 4096, 0, 0, 0, 4096}));
  t.Add("gama", le16s({kProfileGamma}));
  // Grey curve: 8-bit values of the printer's channels at the grid's grey levels.
  const std::vector<int>& levels = nodes;
  Bytes egry = {0, static_cast<uint8_t>(planes), 0, static_cast<uint8_t>(levels.size())};
  Bytes level_bits = le16s({kProfileGamma});
  egry.insert(egry.end(), level_bits.begin(), level_bits.end());
  egry.insert(egry.end(), {8, 0, 0, 0});
  egry.insert(egry.end(), static_cast<size_t>(planes), 0);  // the egry channel list
  for (int v : levels) egry.push_back(static_cast<uint8_t>(v));
  ByteWriter values;
  for (int v : levels) {
    Bytes e;
    put_entry(e, v, v, v, medium, planes, curve, Source::kTagged);
    for (uint8_t b : e) values.u16(b);
  }
  const Bytes vb = values.take();
  egry.insert(egry.end(), vb.begin(), vb.end());
  t.Add("egry", egry);
  return t.Build();
}

// A pre-LUT of three channels: a per-axis tone curve v -> 255 (v/255)^gamma.
Bytes prelut(double gamma) {
  const std::vector<int> nodes = {0, 64, 128, 192, 255};
  Bytes clut = {3, 3, 0, 5, 5, 5};
  clut.insert(clut.end(), {0, 0, 0});  // channel ids
  for (int a = 0; a < 3; ++a)
    for (int v : nodes) clut.push_back(static_cast<uint8_t>(v));
  auto tone = [&](int v) {
    return static_cast<uint8_t>(std::lround(255 * std::pow(v / 255.0, gamma)));
  };
  for (int r : nodes)
    for (int g : nodes)
      for (int b : nodes) clut.insert(clut.end(), {tone(r), tone(g), tone(b)});
  TagTable t(0);
  t.Add("clut", clut);
  return t.Build();
}

// The matrices of the photo rows (rows summing to 16384): PHOTO pages print
// the profile's colours as they are, VIVID pages a little more saturated.
constexpr int kPhotoMatrix[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
constexpr int kVividMatrix[9] = {17000, -400, -216, -300, 16900, -216, -200, -400, 16984};

Bytes matrix(const int (&m)[9]) {
  ByteWriter w;
  for (int v : m) w.i16(v);
  TagTable t(0);
  t.Add("clut", w.take());
  t.Add("gama", bytes_of({kProfileGamma}));
  return t.Build();
}

// One index row of version 500.
std::string index_row(int profile, int prelut1, int prelut2, int matrix_id, int dot_colour,
                      int dot_mono, int halftone, int method, int medium, const Mode& mode,
                      int kind, int number = 0) {
  std::string s;
  for (int v :
       {profile, prelut1, prelut2, matrix_id, kInkIdCurvesOffset, dot_colour, dot_mono, halftone})
    s += std::to_string(v) + " ";
  s += std::string(kMethods[method]) + " " + kMedia[medium].name + " ";
  s += std::to_string(mode.x_dpi) + " " + std::to_string(mode.y_dpi) + " ";
  s += std::string(kKinds[kind]) + " " + std::to_string(number) + " " +
       std::to_string(mode.bits_per_dot);
  s += " 0 0 0 0 0 0 0 0 0 0 0\n";  // nine reserved tokens, both second halftone ids
  return s;
}

int profile_id(int base, int medium, int mode) { return base + 20 * medium + mode; }

Bytes index_text() {
  std::string s = "//500 stand-in colour profile index\n";
  s += "profile pre1 pre2 matrix offset dot-colour dot-mono halftone method medium x y kind "
       "number bits (nine reserved) ht2-colour ht2-mono\n";
  s += "--\n";
  for (const MediumModes& mm : kMediumModes) {
    for (int i = 0; i < mm.count; ++i) {
      const int r = mm.modes[i];
      const Mode& mode = kModes[r];
      const bool two_bit = mode.bits_per_dot == 2;
      const int ht = two_bit ? kColourHalftone2Bit : kColourHalftone1Bit;
      const int dot = two_bit ? kColourDotCurve2Bit : kColourDotCurve1Bit;
      const int mono_dot = mono_dot_curve(mode);
      for (int method : kHalftoneMethods) {
        for (int kind : kGraphicsKinds)
          s += index_row(profile_id(kGraphicsBase, mm.medium, r), -1, -1, -1, dot, mono_dot, ht,
                         method, mm.medium, mode, kind);
        for (int kind : kPhotoKinds)
          s += index_row(profile_id(kPhotoBase, mm.medium, r), kPrelut1Id, kPrelut2Id,
                         kind == kVividKind ? kVividMatrixId : kMatrixId, dot, mono_dot, ht, method,
                         mm.medium, mode, kind);
        s += index_row(profile_id(kMonoBase, mm.medium, r), -1, -1, -1, dot, mono_dot,
                       kMonoHalftone, method, mm.medium, mode, kMonoKind);
      }
      if (!prints_four_planes(mode)) continue;
      for (int kind : {kGraphicsKinds[0], kGraphicsKinds[1], kPhotoKinds[0], kPhotoKinds[1]})
        s += index_row(profile_id(kFourPlaneBase, mm.medium, r), -1, -1, -1, kFourPlaneCurve,
                       kFourPlaneCurve, kFourPlaneHalftone, kFourPlaneMethod, mm.medium, mode, kind,
                       kFourPlaneNumber);
    }
  }
  s += "/ end of rows\n";
  for (const char* m : kMethods) s += std::string(m) + " ";
  s += "\n" + std::to_string(kConfigBase);
  for (const Medium& m : kMedia) s += std::string(" ") + m.name;
  s += "\n";
  for (const char* k : kKinds) s += std::string(k) + " ";
  s += "\n" + std::string(kKinds[kMonoKind]) + "\n3";
  for (int b : kIdBases) s += " " + std::to_string(b);
  s += "\n";
  Bytes out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

void build_color(Registry& registry, const Printer& printer) {
  constexpr Source kLegacy = Source::kLegacy;
  const int planes = printer.planes;
  registry.Put(kGetLut, 0, index_text());
  for (const MediumModes& mm : kMediumModes) {
    const Medium& medium = kMedia[mm.medium];
    for (int i = 0; i < mm.count; ++i) {
      const int r = mm.modes[i];
      const Mode& mode = kModes[r];
      const bool finest = mode.y_dpi == 2880;
      const int dot = mode.bits_per_dot == 2 ? kColourDotCurve2Bit : kColourDotCurve1Bit;
      const Curve curve = colour_curve(mode);
      const std::vector<int> nodes = grid_nodes(17);
      // Seven inks keep black in channel 5, which is table type 4.
      const int graphics_type = planes == 4 ? 1 : 4;
      registry.Put(
          kGetLut, profile_id(kGraphicsBase, mm.medium, r),
          legacy_profile('3', graphics_type, nodes,
                         colour_table(nodes, medium, planes, curve, kLegacy), planes,
                         grey_rows(nodes, medium, planes, curve, kLegacy), medium, dot, curve));
      if (prints_four_planes(mode))
        registry.Put(kGetLut, profile_id(kFourPlaneBase, mm.medium, r),
                     legacy_profile(
                         '3', 1, nodes,
                         colour_table(nodes, medium, kFourPlaneChannels, Curve::kCascade, kLegacy),
                         kFourPlaneChannels,
                         grey_rows(nodes, medium, kFourPlaneChannels, Curve::kCascade, kLegacy),
                         medium, kFourPlaneCurve, Curve::kCascade));
      registry.Put(kGetLut, profile_id(kPhotoBase, mm.medium, r),
                   photo_profile(grid_nodes(finest ? 33 : 17), medium, planes, curve));
      const Curve mono = mono_curve(mode);
      Bytes table;
      for (int rr : nodes)
        for (int g : nodes)
          for (int b : nodes)
            table.push_back(static_cast<uint8_t>(mono_black(rr, g, b, mono, kLegacy)));
      registry.Put(kGetLut, profile_id(kMonoBase, mm.medium, r),
                   legacy_profile('2', 1, nodes, table, 1, black_ramp(nodes, mono, kLegacy), medium,
                                  mono_dot_curve(mode), mono));
    }
  }
  const double tints[] = {1.0, 0.9, 1.1};  // pre-LUT 1 by kind: neutral, lighter, darker
  for (int i = 0; i < 3; ++i) registry.Put(kGetLut, kIdBases[i] + kPrelut1Id, prelut(tints[i]));
  registry.Put(kGetLut, kPrelut2Id, prelut(1.0));
  registry.Put(kGetLut, kMatrixId, matrix(kPhotoMatrix));
  registry.Put(kGetLut, kVividMatrixId, matrix(kVividMatrix));
}

const BuilderRegistration kColorBuilder("color", build_color);

}  // namespace
}  // namespace standin
