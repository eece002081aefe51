// A colour table and owner context for driving the ink-ID correction step by
// step with hand-made resources, and the correction curves the tests use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "color/color_context.h"
#include "color/ink_id_correction.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// 51 correction rows: rank r maps v to min(255, v + r).
inline Bytes rank_curves() {
  Bytes out;
  for (int r = 0; r < 51; ++r)
    for (int v = 0; v < 256; ++v) out.push_back(static_cast<uint8_t>(v + r > 255 ? 255 : v + r));
  return out;
}

// What one run of the correction asked for and returned.
struct IdRun {
  int32_t result = 0;
  std::vector<int32_t> asked;  // the id asked by open and by every step
};

// A 2 x 2 x 2 table of distinct entries, owned by a context of index version
// 500 (id base 2000, id offset 950) for a 720 x 720 dpi page of ink set 1.
struct IdFixture {
  Bytes table;
  Bytes original;
  Bytes records;
  ColorLut3D lut{};
  ColorConvContext ctx{};
  ColorConvParams params{};
  TagValueTable tags{};

  explicit IdFixture(int channels = 4) {
    for (int e = 0; e < 8; ++e)
      for (int c = 0; c < channels; ++c) table.push_back(static_cast<uint8_t>(30 * e + c));
    original = table;
    lut.channel_count = channels;
    for (int a = 0; a < 3; ++a) {
      lut.grid_count[a] = 2;
      lut.grid_nodes[a][1] = 255;
    }
    lut.grid_count[3] = 1;
    lut.data = table.data();
    ctx.lut = &lut;
    ctx.index_version = 500;
    ctx.id_base = 2000;
    ctx.id_offset = 950;
    ctx.options.halftone_method = 3;
    ctx.options.pixel_format = 1;
    ctx.options.ink_set = 1;
    ctx.options.x_dpi = 720;
    ctx.options.y_dpi = 720;
    ctx.options.bits_per_dot = 2;
    params.tags = &tags;
  }

  // The page's record list, passed as tag 512.
  void SetRecords(const Bytes& list) {
    records = list;
    table = original;
    tags.count = 1;
    tags.entries[0] = {kInkIdTag, reinterpret_cast<intptr_t>(records.data())};
  }

  // The original table with channel c mapped through rank ranks[c].
  Bytes Corrected(const std::vector<int>& ranks) const {
    Bytes out = original;
    const size_t c = static_cast<size_t>(lut.channel_count);
    for (size_t i = 0; i < out.size(); ++i) {
      const int v = out[i] + ranks[i % c];
      out[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    return out;
  }

  // Opens the correction and feeds it what it asks for until it asks -1 or
  // fails; a resource it asks for that is not given fails the test.
  IdRun Run(const std::map<int32_t, Bytes>& resources) {
    IdRun run;
    IdCorrection* c = nullptr;
    int32_t id = 0;
    run.result = id_correction_open(&ctx, &params, &ctx.options, &id, &c);
    run.asked.push_back(id);
    for (int steps = 0; run.result == 0 && id != -1 && steps < 10; ++steps) {
      auto it = resources.find(id);
      if (it == resources.end()) {
        ADD_FAILURE() << "resource " << id << " asked but not given";
        break;
      }
      run.result = id_correction_set_resource(c, it->second.data(), &id);
      run.asked.push_back(id);
    }
    if (c) {
      EXPECT_EQ(id_correction_finish(c, &lut), 0);
    }
    id_correction_close(c);
    return run;
  }
};

}  // namespace kvtest
