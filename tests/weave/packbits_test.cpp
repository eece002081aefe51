// PackBits encoder of pass rows: the documented examples byte for byte, and
// round trips of a table of patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "weave/weave_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The buffer has 2 bytes per input byte plus 64, enough even for a minimum run of 1, where each
// byte may become a two-byte run block. The 0xEE filling makes a byte that was counted but never
// written stand out in a comparison.
Bytes Encode(const Bytes& in, int8_t min_run) {
  Bytes out(2 * in.size() + 64, 0xEE);
  const uint32_t n =
      packbits_encode(in.data(), out.data(), static_cast<uint32_t>(in.size()), 1, min_run);
  out.resize(n);
  return out;
}

// Decodes PackBits, checking block limits: literals of 1..127 bytes, runs of
// at least `min_run` bytes (and at most 128).
bool Decode(const Bytes& in, uint32_t min_run, Bytes* out, std::string* why) {
  // The header has no step: each block moves i past its control byte and data, so i stands on a
  // control byte at the top of every round.
  for (size_t i = 0; i < in.size();) {
    // Read as signed, the control byte gives both kind and size: 0x02 is a literal of 3 bytes,
    // 0xFD is -3 and so a run of 1 + 3 = 4.
    const int8_t c = static_cast<int8_t>(in[i++]);
    if (c >= 0) {
      const size_t n = static_cast<size_t>(c) + 1;
      if (n > 127) return *why = "literal of 128", false;
      // Must come before the copy, since an iterator beyond the end of the input would be
      // undefined behaviour.
      if (i + n > in.size()) return *why = "literal runs past the end", false;
      out->insert(out->end(), in.begin() + i, in.begin() + i + n);
      i += n;
    } else {
      const size_t n = 1 - c;
      if (n < min_run) return *why = "run below the minimum", false;
      if (i >= in.size()) return *why = "run without its byte", false;
      out->insert(out->end(), n, in[i++]);
    }
  }
  return true;
}

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }

// Neighbours differ by 7 modulo 256, so the result holds no run of even two bytes, and the encoder
// can only cut it at the literal limit.
Bytes Distinct(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 1; i < n; ++i)
    if (b[i] == b[i - 1]) b[i] ^= 0x40;
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Example {
  const char* name;
  Bytes input;
  // The magnitude is the shortest run that gets a run block. The sign decides how a literal
  // starts: a positive value takes that many bytes unseen, a negative one just the first short
  // run.
  int8_t min_run;
  Bytes expected;
};

TEST(PackBits, ExamplesByteForByte) {
  Bytes literal200 = Distinct(200);
  Bytes split200 = {0x7E};
  split200.insert(split200.end(), literal200.begin(), literal200.begin() + 127);
  // A literal holds at most 127 bytes (0x7E + 1), so 200 bytes leave 73 for the second block,
  // whose control byte is 73 - 1 = 0x48.
  split200.push_back(0x48);
  split200.insert(split200.end(), literal200.begin() + 127, literal200.end());
  Bytes literal128 = Distinct(128);
  Bytes split128 = {0x7E};
  split128.insert(split128.end(), literal128.begin(), literal128.begin() + 127);
  split128.insert(split128.end(), {0x00, literal128[127]});
  // The rows of zeros step over the 128-byte run limit: 129 leaves one byte and 130 leaves two,
  // both too short for a run and sent as literals, while 131 leaves three and gets a second run
  // block, 0xFE.
  const Example examples[] = {
      {"run of four then a literal", {0, 0, 0, 0, 5}, -3, {0xFD, 0x00, 0x00, 0x05}},
      {"three distinct bytes", {1, 2, 3}, -3, {0x02, 0x01, 0x02, 0x03}},
      {"run of two is a literal", {7, 7}, -3, {0x01, 0x07, 0x07}},
      {"200 zeros", Repeat(200, 0), -3, {0x81, 0x00, 0xB9, 0x00}},
      {"200 distinct bytes", literal200, -3, split200},
      {"128 distinct bytes", literal128, -3, split128},
      {"run then pair", {1, 1, 1, 2, 3, 3}, -3, {0xFE, 0x01, 0x02, 0x02, 0x03, 0x03}},
      {"literal then run", {1, 2, 5, 5, 5, 5}, -3, {0x01, 0x01, 0x02, 0xFD, 0x05}},
      {"129 zeros", Repeat(129, 0), -3, {0x81, 0x00, 0x00, 0x00}},
      {"130 zeros", Repeat(130, 0), -3, {0x81, 0x00, 0x01, 0x00, 0x00}},
      {"131 zeros", Repeat(131, 0), -3, {0x81, 0x00, 0xFE, 0x00}},
      {"positive byte starts literals at M",
       {1, 5, 5, 5, 5},
       3,
       {0x04, 0x01, 0x05, 0x05, 0x05, 0x05}},
      {"negative byte", {1, 5, 5, 5, 5}, -3, {0x00, 0x01, 0xFD, 0x05}},
      {"empty", {}, -3, {}},
      {"one byte", {9}, -3, {0x00, 0x09}},
  };
  for (const Example& ex : examples) {
    SCOPED_TRACE(ex.name);
    EXPECT_EQ(Encode(ex.input, ex.min_run), ex.expected);
    // With a null output and the write flag 0 the encoder just counts. The count has to equal the
    // written size, or a buffer sized from it would not fit.
    EXPECT_EQ(packbits_encode(ex.input.data(), nullptr, static_cast<uint32_t>(ex.input.size()), 0,
                              ex.min_run),
              ex.expected.size());
  }
}

TEST(PackBits, RoundTripsPatterns) {
  std::mt19937 rng(418);
  Bytes noisy(3000);
  // About three bytes in four copy their predecessor, which mixes runs of many lengths with single
  // bytes.
  for (size_t i = 0; i < noisy.size(); ++i)
    noisy[i] = (rng() % 4 == 0) ? static_cast<uint8_t>(rng()) : (i ? noisy[i - 1] : 0);
  Bytes alternating(300);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? 0xAA : 0x55;
  const struct {
    const char* name;
    Bytes input;
  } patterns[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"run of 2", Repeat(2, 3)},
      {"run of 3", Repeat(3, 3)},
      {"run of 128", Repeat(128, 0xFF)},
      {"run of 129", Repeat(129, 0xFF)},
      {"literal of 127", Distinct(127)},
      {"literal of 128", Distinct(128)},
      {"literal of 129", Distinct(129)},
      {"alternating", alternating},
      {"runs of 2 between literals",
       Concat({Distinct(60), Repeat(2, 9), Distinct(70), Repeat(2, 1)})},
      {"mixed runs and noise", noisy},
  };
  for (int8_t min_run : {int8_t{-3}, int8_t{-2}, int8_t{3}, int8_t{-1}}) {
    for (const auto& p : patterns) {
      SCOPED_TRACE(std::string(p.name) + " min run " + std::to_string(min_run));
      const Bytes enc = Encode(p.input, min_run);
      Bytes dec;
      std::string why;
      // The decoder has no use for the sign: -3 and 3 both demand runs of at least 3.
      const uint32_t m = static_cast<uint32_t>(min_run < 0 ? -min_run : min_run);
      ASSERT_TRUE(Decode(enc, m < 2 ? 1 : m, &dec, &why)) << why;
      EXPECT_EQ(dec, p.input);
      EXPECT_EQ(packbits_encode(p.input.data(), nullptr, static_cast<uint32_t>(p.input.size()), 0,
                                min_run),
                enc.size());
      // With runs of at least 3 the pass row buffer (L + L/8 + 64) holds the
      // worst case; shorter minimum runs can double a row.
      const size_t bound =
          m >= 3 ? p.input.size() + p.input.size() / 8 + 64 : 2 * p.input.size() + 64;
      EXPECT_LE(enc.size(), bound);
    }
  }
}

// The run-by-run walk of the encoder's definition, step by step, as an oracle
// for the encoder's faster literal scan.
Bytes ReferenceEncode(const Bytes& in, int8_t min_run) {
  const uint32_t m = static_cast<uint32_t>(min_run < 0 ? -min_run : min_run);
  // Measures the run that starts at a position, capped at 128 and at the end of the input; it
  // gives 0 when no byte is left.
  auto run_at = [&](size_t at) {
    const size_t limit = std::min<size_t>(in.size() - at, 128);
    size_t n = limit ? 1 : 0;
    while (n < limit && in[at + n] == in[at]) ++n;
    return static_cast<uint32_t>(n);
  };
  Bytes out;
  size_t done = 0;
  // Length of the run that starts at `done` when it is already known, or 0 when it must be
  // measured.
  uint32_t pending = 0;
  while (done < in.size()) {
    const uint32_t rest = static_cast<uint32_t>(in.size() - done);
    // No run of m bytes fits any more, so the rest becomes one literal. It has at least 1 byte and
    // fewer than m, hence it also respects the 127-byte limit.
    if (rest < m) {
      out.push_back(static_cast<uint8_t>(rest - 1));
      out.insert(out.end(), in.begin() + done, in.end());
      break;
    }
    if (pending == 0) pending = run_at(done);
    if (pending >= m) {
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(pending)));
      out.push_back(in[done]);
      done += pending;
      pending = 0;
      continue;
    }
    // At least m bytes remain here, so a positive minimum can take m at once. For {1, 5, 5, 5, 5}
    // and 3 that swallows two of the fives, and the two left are too short for a run.
    uint32_t k = min_run > 0 ? m : pending;
    while (done + k != in.size()) {
      const uint32_t r = run_at(done + k);
      // The long run ends the literal, and its length is kept for the next round.
      if (r >= m) {
        pending = r;
        break;
      }
      k += r;
      // The last short run may cross the limit. With k = 126 and r = 2 the sum is 128: the literal
      // is cut at 127 and the 1 byte left over starts the next block as a run of known length.
      if (k > 127) {
        pending = k - 127;
        k = 127;
        break;
      }
    }
    out.push_back(static_cast<uint8_t>(k - 1));
    out.insert(out.end(), in.begin() + done, in.begin() + done + k);
    done += k;
  }
  return out;
}

TEST(PackBits, SameBlocksAsTheRunByRunWalk) {
  std::mt19937 rng(2026);
  for (int trial = 0; trial < 3000; ++trial) {
    const size_t n = rng() % 700;
    // An alphabet of 1 gives rows of equal bytes, which reach the 128-byte run limit.
    const uint32_t alphabet = 1 + rng() % 4;
    Bytes in(n);
    for (size_t i = 0; i < n; ++i) {
      // Short runs of a small alphabet put every run length near the minimum.
      in[i] = (rng() % 3 == 0 && i) ? in[i - 1] : static_cast<uint8_t>(rng() % alphabet);
    }
    // At -127 runs of up to 126 bytes belong in literals, so cuts inside a run become common.
    for (int8_t min_run : {int8_t{-3}, int8_t{-2}, int8_t{-4}, int8_t{-127}, int8_t{3}}) {
      ASSERT_EQ(Encode(in, min_run), ReferenceEncode(in, min_run))
          << "trial " << trial << " min run " << int{min_run};
    }
  }
}

TEST(PackBits, CountRepeatRun) {
  const Bytes zeros = Repeat(200, 0);
  EXPECT_EQ(count_repeat_run(zeros.data(), 0), 0u);
  EXPECT_EQ(count_repeat_run(zeros.data(), 1), 1u);
  // The cap of 128 is the longest run the encoder puts in one block.
  EXPECT_EQ(count_repeat_run(zeros.data(), 200), 128u);
  const Bytes mixed = {4, 4, 4, 5};
  EXPECT_EQ(count_repeat_run(mixed.data(), 4), 3u);
}

}  // namespace
