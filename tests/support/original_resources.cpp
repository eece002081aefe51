// Hand-made resources and colour tables for the Original halftone engine's tests.
#include "tests/support/original_resources.h"

#include <algorithm>
#include <cstring>

#include "halftone/original/original_engine.h"

namespace kvtest {
namespace {

// Low byte first. Masking turns -1 into FF FF, the end mark of an id list.
void put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, static_cast<int>(v & 0xFFFF));
  put16(b, static_cast<int>(v >> 16));
}

// Marker that stands for a memory handle of a table the test owns.
void* const kFixtureHandle = reinterpret_cast<void*>(0x1);

}  // namespace

// An empty list still gives the two bytes of the end mark.
Bytes orig_id_list(const std::vector<int>& ids) {
  Bytes b;
  for (int id : ids) put16(b, id);
  put16(b, -1);
  return b;
}

// A side of 256 does not fit in a byte and is stored as 255. The number of values is not checked
// against w x h; a 2 x 2 matrix takes 4 header bytes and 8 value bytes.
Bytes orig_matrix(int w, int h, const std::vector<int>& values) {
  Bytes b = {static_cast<uint8_t>(w == 256 ? 255 : w), static_cast<uint8_t>(h == 256 ? 255 : h), 0,
             0};
  for (int v : values) put16(b, v);
  return b;
}

// The count takes two bytes but each position one, so 32 positions give 34 bytes.
Bytes orig_nodes(const std::vector<int>& positions) {
  Bytes b;
  put16(b, static_cast<int>(positions.size()));
  for (int p : positions) b.push_back(static_cast<uint8_t>(p));
  return b;
}

std::vector<int> orig_nodes32() {
  std::vector<int> p;
  // The last multiple is 8 * 30 = 240, and 255 follows it directly, making 32 positions with a
  // final gap of 15.
  for (int i = 0; i < 31; ++i) p.push_back(8 * i);
  p.push_back(255);
  return p;
}

Bytes orig_curve(const CurveHeader& h, const std::function<Triple(int)>& value) {
  const int value_bytes = h.bits == 16 ? 2 : 1;
  const int64_t data = 3LL * value_bytes * h.entries;
  // A negative length asks for the computed one: 256 entries of 8 bits give 32 + 768 + 10 = 810.
  // Any other length is written as given, so a test can make the field disagree with the data.
  const int64_t length = h.length >= 0 ? h.length : 32 + data + 10;
  Bytes b;
  put32(b, static_cast<uint32_t>(length));
  for (uint8_t s : {0xFB, 0x69, 0xF7, 0xDC}) b.push_back(s);
  put32(b, h.version);
  put32(b, 0);
  put16(b, h.channels);
  put16(b, h.entries);
  // Version 2 stores bytes per value instead of bits, so 16 becomes 2.
  put16(b, h.version == 2 ? h.bits / 8 : h.bits);
  put16(b, h.shift);
  put16(b, h.reserved);
  // The fields above fill 26 bytes; zeros pad the header to 32, where the values start.
  b.resize(32, 0);
  for (int e = 0; e < h.entries; ++e) {
    const Triple t = value(e);
    for (int v : {t.small, t.medium, t.large}) {
      if (value_bytes == 2) {
        put16(b, v);
      } else {
        b.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  // Served as long as its own length field says, and never shorter than its values.
  b.resize(std::max<size_t>(b.size(), static_cast<size_t>(length)), 0);
  return b;
}

// Call this again after copying the fixture or resizing a buffer, since the pointers would still
// refer to the old storage. Returning a fixture by value keeps them valid, because moving a vector
// keeps its buffer.
void LutFixture::Bind() {
  lut.data = data.data();
  lut.data_handle = kFixtureHandle;
  lut.extra_block = extra.empty() ? nullptr : extra.data();
}

LutFixture mono_lut(int halftone_id, int dot_curve_id) {
  LutFixture f;
  ColorLut3D& l = f.lut;
  l.channel_count = 1;
  std::memset(l.channel_ids, 0xFF, sizeof(l.channel_ids));
  l.channel_ids[0] = 0;
  for (int a = 0; a < 3; ++a) {
    l.grid_count[a] = 2;
    l.grid_nodes[a][0] = 0;
    l.grid_nodes[a][1] = 255;
  }
  l.grid_count[3] = 1;
  // The floor of 4 takes effect from v = 252, where 255 - v would be 3; entry 255 is set apart
  // below.
  for (int v = 0; v < 255; ++v) l.black_table[v] = static_cast<uint8_t>(std::max(4, 255 - v));
  l.black_table[255] = 0;
  // Two nodes on each of three axes and one channel make 8 entries of one byte.
  f.data.assign(8, 0);
  f.data[0] = 255;  // (0, 0, 0) is full black; (1, 1, 1) no black
  l.halftone_id = halftone_id;
  l.dot_curve_id = dot_curve_id;
  f.Bind();
  return f;
}

LutFixture rgb4_lut(int halftone_id, int dot_curve_id, const uint8_t inks[4]) {
  LutFixture f;
  ColorLut3D& l = f.lut;
  l.channel_count = 4;
  std::memset(l.channel_ids, 0xFF, sizeof(l.channel_ids));
  for (int c = 0; c < 4; ++c) l.channel_ids[c] = static_cast<uint8_t>(c);
  for (int a = 0; a < 3; ++a) {
    l.grid_count[a] = 2;
    l.grid_nodes[a][0] = 0;
    l.grid_nodes[a][1] = 255;
  }
  l.grid_count[3] = 1;
  // All 8 grid corners get the same four bytes, 32 in all, so the table does not vary with the
  // source colour.
  for (int e = 0; e < 8; ++e) f.data.insert(f.data.end(), inks, inks + 4);
  l.halftone_id = halftone_id;
  l.dot_curve_id = dot_curve_id;
  f.Bind();
  return f;
}

ConversionOptions orig_options(int ink_set, int bits_per_dot, int x_dpi, int y_dpi, int line_width,
                               int pixel_format) {
  // Value initialisation leaves every option not set below at zero.
  ConversionOptions o{};
  o.halftone_method = 1;
  o.pixel_format = pixel_format;
  o.ink_set = ink_set;
  o.x_dpi = x_dpi;
  o.y_dpi = y_dpi;
  o.bits_per_dot = bits_per_dot;
  o.line_width = line_width;
  return o;
}

OriginalEngine::~OriginalEngine() { Close(); }

void OriginalEngine::Close() {
  if (handle_ != nullptr) Original_HalftoneClose(handle_);
  // Clearing the handle makes a second Close, or the destructor after Close, do nothing. Open does
  // not close an earlier engine, so Close must come before reopening.
  handle_ = nullptr;
}

int32_t OriginalEngine::Open(const ConversionOptions& options, const ColorLut3D* lut0,
                             const ColorLut3D* lut1) {
  const ColorLut3D* luts[2] = {lut0, lut1};
  return Original_HalftoneOpen(&options, luts, nullptr, &next_id_, &handle_);
}

int32_t OriginalEngine::Feed(const Bytes& data) {
  return Original_HalftoneSetResource(handle_, data.data(), &next_id_);
}

// Takes a bare pointer without a length, so a test can pass something other than a byte vector,
// such as null.
int32_t OriginalEngine::FeedRaw(const void* data) {
  return Original_HalftoneSetResource(handle_, data, &next_id_);
}

int32_t OriginalEngine::FeedAll(const std::vector<Bytes>& resources) {
  for (const Bytes& r : resources) {
    // On a stop, next_id_ stays as the failing call left it.
    const int32_t code = Feed(r);
    if (code != 0) return code;
  }
  return 0;
}

int32_t OriginalEngine::Process(const uint8_t* src0, const uint8_t* src1, uint8_t* dst0,
                                uint8_t* dst1, uint32_t stride, int32_t phase, uint32_t count,
                                uint32_t start, uint32_t rows, uint32_t line_no,
                                const uint8_t* attr0, const uint8_t* attr1) {
  // Attribute rows are the last parameters here but take slots 2 and 3 of the source array.
  const uint8_t* src[4] = {src0, src1, attr0, attr1};
  uint8_t* dst[2] = {dst0, dst1};
  return Original_HalftoneProcess(handle_, src, dst, stride, phase, count, start, rows, line_no, 0,
                                  nullptr);
}

}  // namespace kvtest
