// The mono command's flag on whole pages: a command that claims its pass
// cycle to be black only (flag 1) is never followed, within the cycle, by a
// pass that prints a colour dot; and the flag is not held at colour: a
// black-only page sends some cycles as mono, and prints every dot it was
// handed, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "preview/stream_decoder.h"
#include "tests/support/interleave_pages.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using namespace kvtest::interleave;

constexpr int kLines = 600;
constexpr int kBlack = 3;  // band plane of engine channel 0
constexpr int kCyan = 0;

// Each command the engine sent, with the number of the pass it belongs to.
struct PassCommands {
  kvtest::RecordingSink rec;
  WeaveEngine* engine = nullptr;
  std::vector<int32_t> pass_of_call;
};

int record_pass(unsigned char* data, unsigned length, int flush, void* user) {
  auto* c = static_cast<PassCommands*>(user);
  c->pass_of_call.push_back(c->engine ? c->engine->pos.pass_number : -1);
  return c->rec.sink.callback(data, length, flush, c->rec.sink.user);
}

bool AnyDot(const std::vector<uint8_t>& row, bool compressed) {
  if (!compressed) return std::any_of(row.begin(), row.end(), [](uint8_t b) { return b != 0; });
  for (size_t i = 0; i < row.size();) {
    const int control = static_cast<int8_t>(row[i]);
    if (control >= 0) {
      for (int k = 1; k <= control + 1 && i + k < row.size(); ++k)
        if (row[i + k] != 0) return true;
      i += static_cast<size_t>(control) + 2;
    } else {
      if (i + 1 < row.size() && row[i + 1] != 0) return true;
      i += 2;
    }
  }
  return false;
}

// Passes that sent a colour dot: rows after an ESC i header of a colour
// other than black (0) with a dot in them.
std::vector<int32_t> ColourPasses(const PassCommands& c) {
  std::vector<int32_t> passes;
  const auto& calls = c.rec.calls;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::vector<uint8_t>& b = calls[i].bytes;
    if (b.size() != 9 || b[0] != 0x1B || b[1] != 0x69) continue;
    const bool compressed = b[3] != 0;
    const int rows = b[7] | b[8] << 8;
    for (int r = 0; r < rows && i + 1 + r < calls.size(); ++r)
      if (b[2] != 0 && AnyDot(calls[i + 1 + r].bytes, compressed))
        passes.push_back(c.pass_of_call[i + 1 + r]);
  }
  return passes;
}

// Pass numbers of the mono commands with the given flag.
std::vector<int32_t> MonoCommands(const PassCommands& c, int flag) {
  std::vector<int32_t> passes;
  for (size_t i = 0; i < c.rec.calls.size(); ++i) {
    const std::vector<uint8_t>& b = c.rec.calls[i].bytes;
    if (b.size() == 8 && b[0] == 0x1B && b[1] == 0x28 && b[2] == 0x4B && b[6] == flag)
      passes.push_back(c.pass_of_call[i]);
  }
  return passes;
}

void BlackOnly(Page& page, std::mt19937& rng) {
  for (uint8_t& b : page.planes[kBlack]) b = static_cast<uint8_t>(rng() & rng());
}

// Black everywhere; cyan on a band of lines and on two lone lines.
void ColourBandAndLoneLines(Page& page, std::mt19937& rng) {
  BlackOnly(page, rng);
  for (int line = 0; line < page.lines; ++line)
    if ((line >= 200 && line < 230) || line == 333 || line == 501)
      page.planes[kCyan][line * kBytes + line % kBytes] = 0x40;
}

void ColourEverywhere(Page& page, std::mt19937& rng) {
  BlackOnly(page, rng);
  for (int line = 0; line < page.lines; ++line)
    page.planes[kCyan][line * kBytes + line % kBytes] = 0x40;
}

TEST(MonoFlag, NoColourPassIsClaimedMono) {
  const struct {
    const char* name;
    Output output;
    uint32_t flags;  // 0x10: zone mode 1 (interleaved), 0x400: edge zones
  } configs[] = {
      {"1440x720 interleaved", {1440, 720, 2}, 0xD0},
      {"720x720 interleaved, alternating feeds", {720, 720, 2}, 0xD0},
      {"720x360 interleaved", {720, 360, 2}, 0xD0},
      {"2880x1440 interleaved, four phases", {2880, 1440, 1}, 0x50},
      {"1440x720 interleaved, edge zones", {1440, 720, 2}, 0x4D0},
      {"1440x720 one weave", {1440, 720, 2}, 0xC0},
  };
  const struct {
    const char* name;
    Pattern fill;
    bool black_only;
  } pages[] = {
      {"black only", BlackOnly, true},
      {"a colour band and lone colour lines", ColourBandAndLoneLines, false},
      {"colour on every line", ColourEverywhere, false},
  };
  kvtest::WeaveResources res;
  for (const auto& c : configs) {
    for (const auto& p : pages) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << p.name);
      const Page page = MakePage(kLines, p.fill);
      PassCommands commands;
      EngineSink sink{0, &commands, record_pass};
      void* h = nullptr;
      ASSERT_EQ(weave_open(&h, kLayoutFour, c.output.x_dpi, c.output.y_dpi, 0, c.flags, 0, kBytes,
                           kLines, &sink, nullptr),
                1);
      auto* e = static_cast<WeaveEngine*>(h);
      commands.engine = e;
      const int32_t pitch = e->par.pitch;
      for (int first = 0; first < kLines; first += 50) {
        BandDescriptor band{};
        band.bytes_per_line = kBytes;
        band.first_line = static_cast<uint32_t>(first);
        band.line_count = 50;
        for (int plane = 0; plane < 4; ++plane)
          band.planes[plane] = const_cast<uint8_t*>(page.planes[plane].data()) + first * kBytes;
        BandInput in = {1, &band};
        ASSERT_EQ(weave_put_band(h, &in, 0, 1, 0), 1) << "line " << first;
      }
      ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1) << "error " << e->pos.error;
      const kvpreview::HeadDescription head = HeadOfEngine(h, c.output, pitch, 4, kLines);
      commands.engine = nullptr;
      weave_close(h);

      const std::vector<int32_t> colour = ColourPasses(commands);
      const std::vector<int32_t> mono = MonoCommands(commands, 1);
      ASSERT_FALSE(MonoCommands(commands, 0).empty() && mono.empty()) << "no mono command";
      int claimed_wrongly = 0;
      int32_t first_pass = -1, first_cycle = -1;
      for (int32_t n : mono)
        for (int32_t pass : colour)
          if (pass >= n && pass < n + pitch && claimed_wrongly++ == 0) {
            first_pass = pass;
            first_cycle = n;
          }
      EXPECT_EQ(claimed_wrongly, 0) << "first: pass " << first_pass
                                    << " prints colour in the mono cycle of pass " << first_cycle;
      if (p.black_only) {
        EXPECT_TRUE(colour.empty());
        EXPECT_FALSE(mono.empty());
        ExpectDecoded(head, commands.rec.Bytes(), page, false);
      } else {
        EXPECT_FALSE(colour.empty());
      }
    }
  }
}

}  // namespace
