// Hand-made resources and colour tables for the Original halftone engine's
// tests, and a small driver that opens the engine and feeds it resources.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "color/color_engine.h"
#include "render/page_records.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// An id list: the ids, then -1.
Bytes orig_id_list(const std::vector<int>& ids);
// A dither matrix resource of w x h entries (w, h 1..256), row by row.
Bytes orig_matrix(int w, int h, const std::vector<int>& values);
// A node resource: the count, then the positions.
Bytes orig_nodes(const std::vector<int>& positions);
// The 32 positions 0, 8, ..., 240, 248, 255.
std::vector<int> orig_nodes32();

// Small, medium and large amounts of one curve entry.
struct Triple {
  int small, medium, large;
};

// Header fields of a signed dot-size curve.
struct CurveHeader {
  uint32_t version = 0;
  int channels = 3;
  int entries = 256;
  int bits = 8;
  int shift = 0;
  int reserved = 0;
  int64_t length = -1;  // -1: 32 + the values + 10 bytes (the method-6 length rule)
};
// A curve with the signature; entry e holds value(e).
Bytes orig_curve(const CurveHeader& h, const std::function<Triple(int)>& value);

// A colour table record with its own data. The handle fields are set to a
// nonzero marker so the engine takes the table as filled.
struct LutFixture {
  ColorLut3D lut{};
  Bytes data;
  Bytes extra;
  // Points lut.data (and extra_block, when extra is not empty) at the buffers.
  void Bind();
};

// Monochrome table on the nodes {0, 255}: black 255 at (0, 0, 0), 0 at (1, 1, 1);
// black_table[v] = max(4, 255 - v) below 255 and 0 at 255, which gives no jitter.
LutFixture mono_lut(int halftone_id, int dot_curve_id);
// Four-channel table on the nodes {0, 255} with every entry equal to inks.
LutFixture rgb4_lut(int halftone_id, int dot_curve_id, const uint8_t inks[4]);

// Conversion options as the renderer builds them.
ConversionOptions orig_options(int ink_set, int bits_per_dot, int x_dpi, int y_dpi, int line_width,
                               int pixel_format);

// Opens the engine and feeds it resources; closes it at the end.
class OriginalEngine {
 public:
  OriginalEngine() = default;
  OriginalEngine(const OriginalEngine&) = delete;
  OriginalEngine& operator=(const OriginalEngine&) = delete;
  ~OriginalEngine();
  // Closes the engine, so the same object can be opened again.
  void Close();
  int32_t Open(const ConversionOptions& options, const ColorLut3D* lut0,
               const ColorLut3D* lut1 = nullptr);
  // One set-resource call with the bytes.
  int32_t Feed(const Bytes& data);
  int32_t FeedRaw(const void* data);
  // Feeds each resource in turn; stops at the first nonzero code.
  int32_t FeedAll(const std::vector<Bytes>& resources);
  void* handle() const { return handle_; }
  // Hands the engine to the caller, who closes it.
  void* release() {
    void* h = handle_;
    handle_ = nullptr;
    return h;
  }
  int32_t next_id() const { return next_id_; }
  // One process call on rows of one byte of source and destination each.
  int32_t Process(const uint8_t* src0, const uint8_t* src1, uint8_t* dst0, uint8_t* dst1,
                  uint32_t stride, int32_t phase, uint32_t count, uint32_t start, uint32_t rows,
                  uint32_t line_no, const uint8_t* attr0 = nullptr, const uint8_t* attr1 = nullptr);

 private:
  void* handle_ = nullptr;
  int32_t next_id_ = 0;
};

}  // namespace kvtest
