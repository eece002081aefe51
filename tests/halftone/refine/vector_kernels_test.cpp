// The vector screening kernels against the plain ones: two engines set up
// alike screen the same random lines, one on the plain path and one on each
// vector path the processor offers; every output byte and the generator's
// position must agree after every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "halftone/refine/kernel_dispatch.h"
#include "tests/support/refine_fixture.h"

namespace kvtest {
namespace {

constexpr int kLineWidth = 300;   // dots
constexpr uint32_t kStride = 96;  // bytes per plane: 300 dots at two bits, and more

// Restores the path chosen before the test.
class PathGuard {
 public:
  PathGuard() : saved_(refine_kernel_path()) {}
  ~PathGuard() { refine_select_kernel_path(saved_); }

 private:
  KernelPath saved_;
};

struct NamedPath {
  const char* name;
  KernelPath path;
};

std::vector<NamedPath> vector_paths() {
  std::vector<NamedPath> out;
  if (refine_kernel_path_available(KernelPath::kSse2)) out.push_back({"SSE2", KernelPath::kSse2});
  return out;
}

// A small hash, for table contents and pixels.
uint32_t mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  return v ^ (v >> 16);
}

// Ink table bytes: mostly varied, one in five 0 (a uniform cell of value 0
// draws no dot, a sample of value 0 is screened).
uint8_t table_byte(int i, int j, int k, int c) {
  const uint32_t h = mix(static_cast<uint32_t>(((i * 64 + j) * 64 + k) * 8 + c) + 17u);
  return h % 5 == 0 ? 0 : static_cast<uint8_t>(h >> 8);
}

uint8_t other_table_byte(int i, int j, int k, int c) {
  return static_cast<uint8_t>(255 - table_byte(k, j, i, c));
}

// A 16 x 16 Bayer matrix with a start shift per ink.
standin::Bytes shifted_matrix() {
  standin::MatrixSpec spec;
  spec.width = 16;
  spec.height = 16;
  spec.shifts4 = {{3, 5}, {9, 2}, {0, 11}, {14, 7}};
  spec.shifts6 = {{3, 5}, {9, 2}, {0, 11}, {14, 7}, {6, 13}, {1, 1}};
  spec.shifts7 = {{3, 5}, {9, 2}, {0, 11}, {14, 7}, {6, 13}, {1, 1}, {12, 4}};
  return standin::new_form_matrix(spec, standin::bayer_ranks(16));
}

// The cases' dot-size curves; the large and wrapping ones hold 16-bit values,
// shifted by 4 onto the thresholds' scale.
enum class Curve {
  kNone,     // no curve (one bit only)
  kNarrow,   // amounts that grow at different rates from nonzero amounts at 0
             // (so that a uniform cell of value 0, which draws nothing, differs
             // from one screened)
  kLarge,    // thresholds up to 22,000 (one bit) and 90,480 (t0 at two bits)
  kWrap,     // thresholds past 65,536 that a 16-bit lane would read as a value
             // within the matrix's range
  kFalling,  // one-bit thresholds that fall back to 0 over a range of values
};

standin::Bytes growing_curve(Curve curve) {
  standin::CurveSpec spec;
  std::vector<standin::DotAmounts> entries;
  for (int i = 0; i < 256; ++i) {
    switch (curve) {
      case Curve::kLarge:
        entries.push_back({100 + i * 9, 100 + i * 7, 100 + i * 5});
        break;
      case Curve::kWrap:
        // One bit (a3): a ramp of 0..16,256 below 128, then 65,536 + 32 (i -
        // 128): every matrix entry lies below it, but not below its low 16
        // bits. Two bits: t2 = 4i stays small; t0 = 65,536 + t1 (a1 = 4096)
        // makes a small dot wherever t1 makes none, and from 128 on t1 =
        // 65,536 + t2 (a2 = 4096) a medium one wherever t2 makes no large one.
        entries.push_back({4096, i < 128 ? i / 4 : 4096, i < 128 ? 8 * i : 4096 + 2 * (i - 128)});
        break;
      case Curve::kFalling:
        // a3 rises by 4, but is 0 from 100 to 139: those values make no dot.
        entries.push_back({20 + i / 4, 10 + i / 3, i >= 100 && i < 140 ? 0 : 4 * i});
        break;
      default:
        entries.push_back({20 + i / 4, 10 + i / 3, 30 + i / 2});
        break;
    }
  }
  if (curve == Curve::kLarge || curve == Curve::kWrap) spec.bits = 16;
  return standin::dot_size_curve(spec, entries);
}

// Pixels of a line in runs: smooth ramps (which smooth), flat colour, white,
// noise, sharp steps and steps at the limits of the smoothing test (8 and 9
// in R and G, 20 and 21 in B).
void fill_pixels(std::mt19937& rng, std::vector<uint8_t>& row) {
  size_t i = 0;
  uint8_t base[3] = {128, 128, 128};
  while (i < row.size()) {
    const int kind = static_cast<int>(rng() % 6);
    const size_t run = 3 * (1 + rng() % 24);
    for (size_t n = 0; n < run && i < row.size(); ++n, ++i) {
      const int c = static_cast<int>(i % 3);
      switch (kind) {
        case 0:  // ramp
          base[c] = static_cast<uint8_t>(base[c] + (rng() % 5) - 2);
          row[i] = base[c];
          break;
        case 1:  // flat
          row[i] = base[c];
          break;
        case 2:  // white
          row[i] = 255;
          break;
        case 3:  // noise
          row[i] = static_cast<uint8_t>(rng());
          break;
        case 4: {  // every pixel a step at the smoothing limits
          const int limit = (c == 2 ? 20 : 8) + static_cast<int>(rng() % 2);
          const int v = base[c] + (base[c] < 128 ? limit : -limit);
          base[c] = static_cast<uint8_t>(v);
          row[i] = base[c];
          break;
        }
        default:  // a step, then flat
          if (n < 3) base[c] = static_cast<uint8_t>(rng());
          row[i] = base[c];
          break;
      }
    }
  }
}

struct KernelCase {
  const char* name;
  int ink_set;  // 1: 4 inks, 3: 6 inks, 4: 7 inks
  int bits;
  int x_dpi, y_dpi;
  int x_step;
  bool two_tables;
  Curve curve;
};

const KernelCase kCases[] = {
    {"1 bit 4 inks 720x720", 1, 1, 720, 720, 0, false, Curve::kNarrow},
    {"1 bit 6 inks 360x720", 3, 1, 360, 720, 0, false, Curve::kNarrow},
    {"1 bit 7 inks 1440x720", 4, 1, 1440, 720, 0, false, Curve::kNarrow},
    {"1 bit 7 inks without a curve", 4, 1, 720, 720, 0, false, Curve::kNone},
    {"1 bit 4 inks two tables", 1, 1, 1440, 720, 0, true, Curve::kNarrow},
    {"1 bit 6 inks step 1", 3, 1, 720, 720, 1, false, Curve::kNarrow},
    {"1 bit 7 inks step 3", 4, 1, 720, 720, 3, true, Curve::kNarrow},
    {"1 bit 4 inks step 7", 1, 1, 720, 720, 7, false, Curve::kNarrow},
    {"1 bit 7 inks thresholds up to 22000", 4, 1, 720, 720, 0, false, Curve::kLarge},
    {"2 bits 4 inks quad 720x720", 1, 2, 720, 720, 0, false, Curve::kNarrow},
    {"2 bits 6 inks quad 360x720", 3, 2, 360, 720, 0, false, Curve::kNarrow},
    {"2 bits 7 inks quad 720x720", 4, 2, 720, 720, 0, true, Curve::kNarrow},
    {"2 bits 4 inks diagonal 1440x720", 1, 2, 1440, 720, 0, true, Curve::kNarrow},
    {"2 bits 6 inks diagonal 1440x360", 3, 2, 1440, 360, 0, false, Curve::kNarrow},
    {"2 bits 7 inks diagonal 1440x720", 4, 2, 1440, 720, 0, false, Curve::kNarrow},
    {"2 bits 7 inks diagonal step 1", 4, 2, 1440, 720, 1, false, Curve::kNarrow},
    {"2 bits 4 inks quad step 3", 1, 2, 720, 720, 3, true, Curve::kNarrow},
    {"2 bits 6 inks diagonal step 7", 3, 2, 1440, 720, 7, false, Curve::kNarrow},
    {"2 bits 7 inks t0 beyond 16 bits", 4, 2, 1440, 720, 0, false, Curve::kLarge},
    // Thresholds that a 16-bit lane cannot hold change dots: these calls
    // must fall back on the plain kernels.
    {"1 bit 4 inks thresholds wrap past 16 bits", 1, 1, 720, 720, 0, false, Curve::kWrap},
    {"1 bit 7 inks step 1 thresholds wrap", 4, 1, 1440, 720, 1, true, Curve::kWrap},
    {"2 bits 6 inks quad thresholds wrap", 3, 2, 720, 720, 0, false, Curve::kWrap},
    {"2 bits 7 inks diagonal thresholds wrap", 4, 2, 1440, 720, 0, true, Curve::kWrap},
    // One-bit thresholds that fall cannot be restated as dot limits: the
    // plain kernels screen these calls.
    {"1 bit 6 inks thresholds fall", 3, 1, 720, 720, 0, false, Curve::kFalling},
    {"1 bit 7 inks step 3 thresholds fall", 4, 1, 720, 720, 3, true, Curve::kFalling},
};

int inks_of(int ink_set) { return ink_set == 1 ? 4 : ink_set == 3 ? 6 : 7; }

// One line call's arguments, valid for the case's step mode and bits.
struct Call {
  int32_t phase;
  uint32_t count, start, rows, line_no;
};

Call random_call(std::mt19937& rng, const KernelCase& c) {
  const int per_byte = 8 / c.bits;
  const int align = c.x_step == 0 ? 1 : c.x_step + 1;
  Call call;
  call.start = static_cast<uint32_t>(rng() % 40) / align * align;
  if (c.x_step == 0) {
    call.phase = static_cast<int32_t>(rng() % per_byte);
  } else if (c.x_step == 1) {
    call.phase = static_cast<int32_t>(rng() % per_byte) & ~1;
  } else if (c.x_step == 3 && c.bits == 1) {
    call.phase = rng() % 2 ? 4 : 0;
  } else {
    call.phase = 0;
  }
  // Short, odd, zero and long counts.
  static const uint32_t kCounts[] = {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 200};
  call.count = rng() % 3 == 0 ? kCounts[rng() % 15] : static_cast<uint32_t>(rng() % 250);
  if (call.start + call.count > kLineWidth) call.count = kLineWidth - call.start;
  call.rows = 1 + rng() % 2;
  call.line_no = static_cast<uint32_t>(rng() % 1000);
  return call;
}

TEST(VectorKernels, EveryCallGivesThePlainKernelsDotsAndDraws) {
  const std::vector<NamedPath> paths = vector_paths();
  if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
  PathGuard guard;
  const InkTable t6_4(4, table_byte, 700, 800), t6_6(6, table_byte, 700, 800),
      t6_8(8, table_byte, 700, 800);
  const InkTable o4(4, other_table_byte, 700, 800), o6(6, other_table_byte, 700, 800),
      o8(8, other_table_byte, 700, 800);
  const InkTable n4(4, table_byte, 700, -1), n6(6, table_byte, 700, -1), n8(8, table_byte, 700, -1);
  const standin::Bytes matrix = shifted_matrix();
  for (const NamedPath& path : paths) {
    for (const KernelCase& c : kCases) {
      SCOPED_TRACE(std::string(path.name) + ": " + c.name);
      const int inks = inks_of(c.ink_set);
      const InkTable& lut0 = c.curve == Curve::kNone ? (inks == 4   ? n4
                                                        : inks == 6 ? n6
                                                                    : n8)
                                                     : (inks == 4   ? t6_4
                                                        : inks == 6 ? t6_6
                                                                    : t6_8);
      const InkTable& lut1 = inks == 4 ? o4 : inks == 6 ? o6 : o8;
      const ConversionOptions options =
          RefineOptions(c.ink_set, c.bits, c.x_dpi, c.y_dpi, c.x_step, kLineWidth);
      const standin::Bytes curve =
          c.curve == Curve::kNone ? standin::Bytes{} : growing_curve(c.curve);
      RefineEngine plain(options, &lut0.lut, c.two_tables ? &lut1.lut : nullptr, matrix, curve);
      RefineEngine fast(options, &lut0.lut, c.two_tables ? &lut1.lut : nullptr, matrix, curve);
      ASSERT_TRUE(plain.ready() && fast.ready());

      std::mt19937 rng(1234);
      std::vector<uint8_t> rgb[2], attr[2];
      for (int i = 0; i < 2; ++i) {
        rgb[i].resize(3 * kLineWidth);
        attr[i].resize(kLineWidth);
      }
      for (int n = 0; n < 60; ++n) {
        const Call call = random_call(rng, c);
        for (int i = 0; i < 2; ++i) {
          fill_pixels(rng, rgb[i]);
          for (uint8_t& a : attr[i]) a = rng() % 3 == 0 ? 2 : 1;
        }
        // The source rows begin at the call's first pixel.
        const uint32_t first_pixel =
            c.x_step == 0 ? call.start : call.start / static_cast<uint32_t>(c.x_step + 1);
        const uint8_t* in[4] = {rgb[0].data() + 3 * first_pixel, rgb[1].data() + 3 * first_pixel,
                                attr[0].data() + first_pixel, attr[1].data() + first_pixel};
        std::vector<uint8_t> out_plain[2], out_fast[2];
        for (int i = 0; i < 2; ++i) {
          out_plain[i].resize(kStride * 7);
          for (uint8_t& b : out_plain[i]) b = static_cast<uint8_t>(rng());
          out_fast[i] = out_plain[i];
        }
        uint8_t* rows_plain[2] = {out_plain[0].data(), out_plain[1].data()};
        uint8_t* rows_fast[2] = {out_fast[0].data(), out_fast[1].data()};

        ASSERT_TRUE(refine_select_kernel_path(KernelPath::kPlain));
        const int32_t r0 = plain.Process(in, rows_plain, kStride, call.phase, call.count,
                                         call.start, call.rows, call.line_no);
        ASSERT_TRUE(refine_select_kernel_path(path.path));
        const int32_t r1 = fast.Process(in, rows_fast, kStride, call.phase, call.count, call.start,
                                        call.rows, call.line_no);
        SCOPED_TRACE("call " + std::to_string(n) + ": phase " + std::to_string(call.phase) +
                     ", count " + std::to_string(call.count) + ", start " +
                     std::to_string(call.start) + ", rows " + std::to_string(call.rows));
        ASSERT_EQ(r0, 0);
        ASSERT_EQ(r1, 0);
        ASSERT_EQ(out_fast[0], out_plain[0]);
        ASSERT_EQ(out_fast[1], out_plain[1]);
        ASSERT_EQ(PeekNext(fast.work()), PeekNext(plain.work()));
      }
    }
  }
}

// Planes that overlap (a plane stride shorter than a line) receive their
// bytes in the same order on both paths, so the same plane wins every byte.
TEST(VectorKernels, OverlappingPlanesEndAlike) {
  const std::vector<NamedPath> paths = vector_paths();
  if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
  PathGuard guard;
  const InkTable lut(8, table_byte, 700, 800);
  const standin::Bytes matrix = shifted_matrix();
  for (const NamedPath& path : paths) {
    for (int bits = 1; bits <= 2; ++bits) {
      SCOPED_TRACE(std::string(path.name) + ", bits " + std::to_string(bits));
      const ConversionOptions options = RefineOptions(4, bits, 720, 720, 0, kLineWidth);
      RefineEngine plain(options, &lut.lut, nullptr, matrix, growing_curve(Curve::kNarrow));
      RefineEngine fast(options, &lut.lut, nullptr, matrix, growing_curve(Curve::kNarrow));
      ASSERT_TRUE(plain.ready() && fast.ready());
      std::mt19937 rng(99);
      std::vector<uint8_t> rgb(3 * kLineWidth);
      fill_pixels(rng, rgb);
      const uint8_t* in[4] = {rgb.data(), rgb.data(), rgb.data(), rgb.data()};
      std::vector<uint8_t> a(kStride * 7, 0x5A), b = a;
      uint8_t* rows_plain[2] = {a.data(), a.data()};
      uint8_t* rows_fast[2] = {b.data(), b.data()};
      // Three bytes between planes, while a call writes 28 (one bit) or 56;
      // the call ends in four partial bytes (29 dots after the last whole
      // word at one bit, 13 positions after the last whole group at two).
      const uint32_t count = 220;
      ASSERT_TRUE(refine_select_kernel_path(KernelPath::kPlain));
      ASSERT_EQ(plain.Process(in, rows_plain, 3, 1, count, 0, 1), 0);
      ASSERT_TRUE(refine_select_kernel_path(path.path));
      ASSERT_EQ(fast.Process(in, rows_fast, 3, 1, count, 0, 1), 0);
      EXPECT_EQ(b, a);
    }
  }
}

// KV418T_KERNELS: "plain" always gives the plain kernels, "sse2" the SSE2
// ones where they run; anything else, or nothing, the best the processor
// offers.
TEST(KernelPathChoice, FollowsTheEnvironmentValue) {
  const bool sse2 = refine_kernel_path_available(KernelPath::kSse2);
  const KernelPath best = sse2 ? KernelPath::kSse2 : KernelPath::kPlain;
  struct Choice {
    const char* value;
    KernelPath path;
  };
  const Choice kChoices[] = {
      {nullptr, best},
      {"plain", KernelPath::kPlain},
      {"sse2", sse2 ? KernelPath::kSse2 : best},
      {"avx2", best},
      {"", best},
      {"PLAIN", best},
  };
  for (const Choice& c : kChoices) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    EXPECT_EQ(refine_kernel_path_for(c.value), c.path);
  }
}

}  // namespace
}  // namespace kvtest
