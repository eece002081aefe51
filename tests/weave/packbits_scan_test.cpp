// PackBits block boundaries against a byte-by-byte reading of the block rule
// (minimum run 3): runs and near-runs placed at every offset, so the scans
// that compare several bytes at a time are tried at every alignment and at
// the ends of the row.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "weave/weave_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte-by-byte encoding: a run of 3 to 128 equal bytes is a run block; else a
// literal up to where such a run begins, 127 bytes, or the end.
Bytes Reference(const Bytes& in) {
  Bytes out;
  const size_t n = in.size();
  size_t p = 0;
  while (p < n) {
    size_t r = 1;
    while (p + r < n && r < 128 && in[p + r] == in[p]) ++r;
    if (r >= 3) {
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(r)));
      out.push_back(in[p]);
      p += r;
      continue;
    }
    size_t k = 1;
    while (k < 127 && p + k < n &&
           !(p + k + 2 < n && in[p + k] == in[p + k + 1] && in[p + k] == in[p + k + 2]))
      ++k;
    out.push_back(static_cast<uint8_t>(k - 1));
    out.insert(out.end(), in.begin() + static_cast<long>(p), in.begin() + static_cast<long>(p + k));
    p += k;
  }
  return out;
}

// Short runs (1 to 5 bytes, often of the byte before) at random places.
Bytes Row(std::mt19937& rng, size_t length) {
  Bytes row;
  while (row.size() < length) {
    const size_t run = rng() % 5 + 1;
    const uint8_t v = rng() % 3 == 0 && !row.empty() ? row.back() : static_cast<uint8_t>(rng() % 4);
    for (size_t k = 0; k < run && row.size() < length; ++k) row.push_back(v);
  }
  return row;
}

TEST(PackBitsScan, BlocksMatchTheByteByByteRule) {
  std::mt19937 rng(418);
  for (size_t length = 0; length < 300; ++length) {
    for (int round = 0; round < 8; ++round) {
      const Bytes in = Row(rng, length);
      const Bytes want = Reference(in);
      Bytes got(2 * length + 64);
      const uint32_t n =
          packbits_encode(in.data(), got.data(), static_cast<uint32_t>(length), 1, -3);
      got.resize(n);
      ASSERT_EQ(got, want) << "length " << length << " round " << round;
      ASSERT_EQ(packbits_encode(in.data(), nullptr, static_cast<uint32_t>(length), 0, -3), n);
    }
  }
}

TEST(PackBitsScan, RunsAtEveryOffsetOfALiteral) {
  // A literal of distinct bytes with one run of 2, 3 or 4 bytes at offset k.
  for (size_t run : {2u, 3u, 4u, 130u}) {
    for (size_t k = 0; k < 140; ++k) {
      Bytes in;
      for (size_t i = 0; i < 140; ++i) in.push_back(static_cast<uint8_t>(i * 7 + 1));
      in.insert(in.begin() + static_cast<long>(k), run, 0xA5);
      Bytes got(2 * in.size() + 64);
      got.resize(packbits_encode(in.data(), got.data(), static_cast<uint32_t>(in.size()), 1, -3));
      ASSERT_EQ(got, Reference(in)) << "run " << run << " at " << k;
    }
  }
}

}  // namespace
