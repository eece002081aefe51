// Regression guard for the raster path: the streams of a set of pages, as a
// length and a 64-bit FNV-1a hash, recorded from the engine before its
// PackBits and column-phase code was rewritten for speed. Any change of a
// single output byte shows here; the decoder tests say whether a new stream
// would still be right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <vector>

#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using Plane = std::vector<uint8_t>;

enum class Fill { kRandom, kSparse, kRuns, kRagged };

// The length and hash belong to the exact values of the other fields, so changing the size, flag
// or fill of a row calls for a new recording.
struct Case {
  const char* name;
  ChannelLayout layout;
  int planes;
  uint16_t x_dpi;
  uint16_t y_dpi;
  int bits;
  uint32_t zone_flag;  // 0, 0x10 interleaved, 0x20
  int bytes_per_line;
  int lines;
  Fill fill;
  size_t length;
  uint64_t hash;
};

// Random bytes, sparse dots, runs of every length up to 300 bytes with
// literals between them, and data between ragged margins.
std::vector<Plane> MakePlanes(const Case& c) {
  // The standard fixes the output of mt19937, and plain % is used in place of distributions, whose
  // results differ between libraries. One generator serves all planes, so adding or dropping a
  // single draw changes all data after it and breaks the recorded hashes.
  std::mt19937 rng(418);
  const size_t bytes = static_cast<size_t>(c.bytes_per_line) * c.lines;
  std::vector<Plane> planes(c.planes, Plane(bytes, 0));
  for (Plane& p : planes) {
    switch (c.fill) {
      case Fill::kRandom:
        for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
        break;
      case Fill::kSparse:
        // Three draws ANDed leave about one bit in eight set.
        for (uint8_t& b : p) b = static_cast<uint8_t>(rng() & rng() & rng());
        break;
      case Fill::kRuns:
        // The header has no step: the inner loops advance the index. A run is at least 1 byte
        // long, so each turn makes progress. Runs ignore line ends and may go on into the next
        // line.
        for (size_t i = 0; i < bytes;) {
          // PackBits repeats at most 128 bytes per code, so a run of 300 within one row needs
          // several codes.
          const size_t run = rng() % 300 + 1;
          // About a quarter of the runs are forced to zero, which mixes blank stretches with inked
          // ones.
          const uint8_t v = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
          for (size_t k = 0; k < run && i < bytes; ++k, ++i) p[i] = v;
          // Zero to seven literals; with zero, two runs touch.
          const size_t literal = rng() % 8;
          for (size_t k = 0; k < literal && i < bytes; ++k, ++i) p[i] = static_cast<uint8_t>(rng());
        }
        break;
      case Fill::kRagged:
        for (int line = 0; line < c.lines; ++line) {
          // With 120 bytes per line and a start of 100, the end falls on 100 to 119; bytes outside
          // the span stay zero.
          const int from = static_cast<int>(rng() % c.bytes_per_line);
          const int to = from + static_cast<int>(rng() % (c.bytes_per_line - from));
          for (int b = from; b <= to; ++b)
            p[static_cast<size_t>(line) * c.bytes_per_line + b] = static_cast<uint8_t>(rng());
        }
        break;
    }
  }
  return planes;
}

// XOR comes before the multiplication, as FNV-1a requires; the other order gives different hashes.
// The product wraps modulo 2^64, which is defined for unsigned types.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Returns false if opening, a band or the closing call fails. The output is untouched when opening
// fails, but after a later failure it holds a partial stream, so the result must be checked first.
bool Stream(const Case& c, std::vector<uint8_t>* stream) {
  kvtest::RecordingSink rec;
  void* h = nullptr;
  const uint32_t flags = 0x40 | c.zone_flag | (c.bits == 2 ? 0x80 : 0);
  if (weave_open(&h, c.layout, c.x_dpi, c.y_dpi, 0, flags, 0,
                 static_cast<uint32_t>(c.bytes_per_line), c.lines, &rec.sink, nullptr) != 1)
    return false;
  // Bands point straight into these planes, so they are kept until the engine is closed.
  const std::vector<Plane> planes = MakePlanes(c);
  constexpr int kBand = 64;
  bool ok = true;
  // Stops at the first refused band. A page of 400 lines goes in as six bands of 64 and one of 16.
  for (int first = 0; ok && first < c.lines; first += kBand) {
    BandDescriptor band{};
    band.bytes_per_line = static_cast<uint32_t>(c.bytes_per_line);
    band.first_line = static_cast<uint32_t>(first);
    band.line_count = static_cast<uint32_t>(std::min(kBand, c.lines - first));
    for (int p = 0; p < c.planes; ++p)
      band.planes[p] =
          const_cast<uint8_t*>(planes[p].data()) + static_cast<size_t>(first) * c.bytes_per_line;
    BandInput input = {1, &band};
    ok = weave_put_band(h, &input, 0, 1, 0) != 0;
  }
  // Skipped after a refused band; otherwise the closing call must return exactly 1.
  ok = ok && weave_put_band(h, nullptr, 1, 1, 1) == 1;
  weave_close(h);
  *stream = rec.Bytes();
  return ok;
}

// clang-format off
const Case kCases[] = {
  {"720x360 zone mode 0 random",       kLayoutFour, 4,  720,  360, 2, 0x00, 181, 400, Fill::kRandom, 292618, 0xcf98f9e05368fb18ull},
  {"1440x720 zone mode 0 runs",        kLayoutSix,  6, 1440,  720, 2, 0x00, 300, 300, Fill::kRuns,   31997, 0xf0836e4fcb656686ull},
  {"2880x1440 zone mode 0 sparse",     kLayoutFour, 4, 2880, 1440, 1, 0x00, 257, 300, Fill::kSparse, 308329, 0xd4365e20881c1529ull},
  {"720x720 zone mode 2 ragged",       kLayoutFour, 4,  720,  720, 2, 0x20, 120, 300, Fill::kRagged, 42616, 0x347f5fc25f7bf8ecull},
  {"2880x2880 zone mode 2 runs",       kLayoutSix,  6, 2880, 2880, 1, 0x20, 200, 300, Fill::kRuns,   22216, 0x3169f15e6f68dfdfull},
  {"720x360 zone mode 1 random",       kLayoutFour, 4,  720,  360, 2, 0x10, 181, 400, Fill::kRandom, 367211, 0x6584f79ea851073bull},
  {"720x720 zone mode 1 runs",         kLayoutFour, 4,  720,  720, 2, 0x10, 300, 700, Fill::kRuns,   78980, 0xec761d95f9d178e2ull},
  {"1440x720 zone mode 1 random",      kLayoutFour, 4, 1440,  720, 2, 0x10, 241, 900, Fill::kRandom, 899332, 0xc0fdfa198e1c3ce0ull},
  {"1440x720 zone mode 1 sparse",      kLayoutFour, 4, 1440,  720, 2, 0x10, 240, 900, Fill::kSparse, 872390, 0x00554a516fe1834bull},
  {"1440x720 zone mode 1 ragged",      kLayoutFour, 4, 1440,  720, 2, 0x10, 150, 900, Fill::kRagged, 188854, 0x9abb65f6be44846dull},
  {"2880x1440 zone mode 1 random",     kLayoutFour, 4, 2880, 1440, 1, 0x10, 203, 1300, Fill::kRandom, 1140278, 0xba6cb4d4f1dda0faull},
  {"2880x1440 zone mode 1 runs",       kLayoutFour, 4, 2880, 1440, 1, 0x10, 400, 1300, Fill::kRuns,  303984, 0x54395d6fc2da058aull},
  {"2880x2880 zone mode 1 sparse",     kLayoutFour, 4, 2880, 2880, 1, 0x10, 199, 2400, Fill::kSparse, 1995131, 0xb1ab976887fd3665ull},
  {"2880x2880 zone mode 1 ragged",     kLayoutFour, 4, 2880, 2880, 1, 0x10, 160, 2400, Fill::kRagged, 656594, 0xf17011ae3fd48de3ull},
};
// clang-format on

TEST(WeaveStreamRegression, StreamsAreByteForByteUnchanged) {
  kvtest::WeaveResources res;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream;
    // A failed stream ends the whole test, while a mismatch below lets the remaining cases run, so
    // one run lists every row that changed.
    ASSERT_TRUE(Stream(c, &stream));
    const uint64_t hash = Fnv1a(stream);
    EXPECT_EQ(stream.size(), c.length);
    EXPECT_EQ(hash, c.hash);
    // Prints the new length and hash in table form; the dots stand for the fields that keep their
    // values.
    if (stream.size() != c.length || hash != c.hash)
      std::printf("  {\"%s\", ..., %zu, 0x%016" PRIx64 "},\n", c.name, stream.size(), hash);
  }
}

}  // namespace
