// Dot values through every weave of the stand-in printer: the printer model
// decodes each stream back into planes that equal, value for value, the
// planes the weave engine was handed (a size-1 dot stays size 1), in the
// plain weaves, the interleaved weave at every output resolution and mode
// class, and with edge zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "preview/standin_head.h"
#include "preview/stream_decoder.h"
#include "tests/support/recording_writer.h"
#include "tests/support/standin_control.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

constexpr int kBytes = 24;  // bytes per plane line
constexpr int kChannels = 4;
// Engine channel ch prints band plane kPlaneOf[ch] (four-channel layout).
constexpr int kPlaneOf[kChannels] = {3, 0, 1, 2};

constexpr uint32_t kCompress = 0x40;
constexpr uint32_t kTwoBits = 0x80;
constexpr uint32_t kZoneMode1 = 0x10;
constexpr uint32_t kZoneMode2 = 0x20;
constexpr uint32_t kEdgeZones = 0x400;

struct WeaveCase {
  const char* name;
  uint16_t x_dpi;
  uint16_t y_dpi;
  int bits;
  ModeClass mode_class;
  uint32_t zone_flags;
  bool interleaved;
};

// Mode classes as the stand-in's printer parameters give them: 0 at 720 x
// 360, 1 at 720 x 720 and 1440 x 720 (two column phases selected in place),
// 2 at 2880 dpi (four phases packed into narrow rows).
const WeaveCase kWeaves[] = {
    {"720x360 zone mode 0", 720, 360, 2, 0, 0, false},
    {"720x360 zone mode 2", 720, 360, 2, 0, kZoneMode2, false},
    {"720x360 interleaved", 720, 360, 2, 0, kZoneMode1, true},
    {"720x720 zone mode 0", 720, 720, 2, 1, 0, false},
    {"720x720 zone mode 2", 720, 720, 2, 1, kZoneMode2, false},
    {"720x720 interleaved, phases in place", 720, 720, 2, 1, kZoneMode1, true},
    {"720x720 interleaved, phases packed", 720, 720, 2, 0, kZoneMode1, true},
    {"720x720 edge zones", 720, 720, 2, 1, kZoneMode1 | kEdgeZones, true},
    {"1440x720 zone mode 0", 1440, 720, 2, 1, 0, false},
    {"1440x720 interleaved, phases in place", 1440, 720, 2, 1, kZoneMode1, true},
    {"1440x720 interleaved, phases packed", 1440, 720, 2, 0, kZoneMode1, true},
    {"1440x720 edge zones", 1440, 720, 2, 1, kZoneMode1 | kEdgeZones, true},
    {"2880x1440 zone mode 2", 2880, 1440, 1, 2, kZoneMode2, false},
    {"2880x1440 interleaved", 2880, 1440, 1, 2, kZoneMode1, true},
    {"2880x2880 zone mode 0", 2880, 2880, 1, 2, 0, false},
    {"2880x2880 interleaved", 2880, 2880, 1, 2, kZoneMode1, true},
    {"2880x2880 edge zones", 2880, 2880, 1, 2, kZoneMode1 | kEdgeZones, true},
};

void PrintTo(const WeaveCase& c, std::ostream* os) { *os << c.name; }

using Plane = std::vector<uint8_t>;

// Uniform random dot codes: at two bits every code 0..3 in every column
// class of every channel.
std::vector<Plane> random_planes(int lines) {
  std::mt19937 rng(418);
  std::vector<Plane> planes(kChannels, Plane(static_cast<size_t>(kBytes) * lines));
  for (Plane& p : planes)
    for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
  return planes;
}

// How often each two-bit code occurs in a plane.
std::array<long, 4> code_counts(const uint8_t* data, size_t bytes) {
  std::array<long, 4> n = {0, 0, 0, 0};
  for (size_t i = 0; i < bytes; ++i)
    for (int d = 0; d < 4; ++d) ++n[(data[i] >> (6 - 2 * d)) & 3];
  return n;
}

class StandInWeaveDots : public ::testing::TestWithParam<WeaveCase> {
 protected:
  kvtest::WeaveResources res_;
};

TEST_P(StandInWeaveDots, DecodedPlanesKeepEveryDotValue) {
  const WeaveCase& c = GetParam();
  const int pitch = c.interleaved ? c.y_dpi / kvpreview::kStandInNozzleDpi : 1;
  // About three head heights, so every zone of the weave prints.
  const int lines = 3 * kvpreview::kStandInNozzles * pitch + 17;
  const std::vector<Plane> planes = random_planes(lines);
  if (c.bits == 2) {
    for (const Plane& p : planes) {
      const std::array<long, 4> n = code_counts(p.data(), p.size());
      for (int code = 1; code <= 3; ++code)
        ASSERT_GT(n[code], 0) << "the pattern holds dot size " << code;
    }
  }

  kvtest::RecordingSink rec;
  void* handle = nullptr;
  const uint32_t flags = kCompress | c.zone_flags | (c.bits == 2 ? kTwoBits : 0);
  ASSERT_EQ(weave_open(&handle, kLayoutFour, c.x_dpi, c.y_dpi, c.mode_class, flags, 0, kBytes,
                       lines, &rec.sink, nullptr),
            1);
  for (int first = 0; first < lines; first += 40) {
    BandDescriptor band{};
    band.bytes_per_line = kBytes;
    band.first_line = static_cast<uint32_t>(first);
    band.line_count = static_cast<uint32_t>(std::min(40, lines - first));
    for (int p = 0; p < kChannels; ++p)
      band.planes[p] = const_cast<uint8_t*>(planes[p].data()) + first * kBytes;
    BandInput input = {1, &band};
    ASSERT_EQ(weave_put_band(handle, &input, 0, 1, 0), 1) << "band at " << first;
  }
  ASSERT_EQ(weave_put_band(handle, nullptr, 1, 1, 1), 1);
  weave_close(handle);

  kvpreview::HeadDescription head =
      kvpreview::StandInHead(kChannels, c.bits, c.x_dpi, c.y_dpi, c.interleaved);
  head.page_width = kBytes * 8 / c.bits;
  head.page_length = lines;
  kvpreview::StreamDecoder decoder(head);
  ASSERT_TRUE(decoder.Decode(rec.Bytes())) << decoder.error();
  const kvpreview::DecodedPage& d = decoder.page();
  EXPECT_EQ(d.overprinted_dots, 0u) << "first at line " << d.first_overprint_line;
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int line = 0; line < lines; ++line) {
      const uint8_t* got = d.Line(ch, line);
      const uint8_t* want = planes[kPlaneOf[ch]].data() + line * kBytes;
      ASSERT_TRUE(std::equal(got, got + kBytes, want))
          << "channel " << ch << " line " << line << ": codes printed "
          << testing::PrintToString(code_counts(got, kBytes)) << ", handed in "
          << testing::PrintToString(code_counts(want, kBytes));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWeave, StandInWeaveDots, testing::ValuesIn(kWeaves),
                         [](const testing::TestParamInfo<WeaveCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
