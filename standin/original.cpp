// Resources of the Original halftone engine for the stand-in printer: the id
// lists of monochrome pages and of the four-plane ink-set code 5, blue-noise
// dither matrices by resolution, the 32-point node list and the dot-size
// curves, generated from the ink model's three dot sizes.
//
// Ids: 310 the monochrome id list (entries 311..315), 320 the four-plane id
// list (entries 321..325); 811 the three-size curve of two-bit monochrome
// pages, 812 the large-dot curve of one-bit pages, 821 the four-plane curve.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/blue_noise.h"
#include "standin/ink_model.h"
#include "standin/registry.h"

namespace standin {
namespace {

constexpr int kMonoList = 310;
constexpr int kFourPlaneList = 320;
constexpr int kMonoCascadeCurve = 811;
constexpr int kMonoRandomCurve = 812;
constexpr int kFourPlaneCurve = 821;
constexpr uint8_t kSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};

// Entries 1..4 of an id list are chosen by resolution: 1 for equal
// resolutions, 2 for x = 2y (or x > y), 3 for x >= 4y or 1440 x 720, 4 for
// 2x = y. Each gets a matrix sized for the dot pitch it prints at.
struct ListEntry {
  int offset;      // id = list id + offset
  int matrix_log;  // matrix of 2^log x 2^log cells; 0 for entry 0
};
constexpr ListEntry kListEntries[] = {{1, 0}, {2, 6}, {3, 5}, {4, 6}, {5, 6}};

// Matrix resource: width and height bytes (255 = 256), two unread bytes,
// then the ranks 0 .. cells - 1 of a blue-noise tile row by row as unsigned
// 16-bit values (the four-plane method screens against the ranks).
Bytes matrix_resource(int log) {
  const int n = 1 << log;
  ByteWriter w;
  w.u8(n == 256 ? 255 : n).u8(n == 256 ? 255 : n).u16(0);
  for (int32_t v : blue_noise_ranks(n)) w.u16(static_cast<unsigned>(v));
  return w.take();
}

// Id list: the five entries, then -1.
Bytes id_list(int list) {
  ByteWriter w;
  for (const ListEntry& e : kListEntries) w.i16(list + e.offset);
  w.i16(-1);
  return w.take();
}

// 32 node positions of the four-plane colour grid: every 8th level, then 255.
Bytes node_resource() {
  ByteWriter w;
  w.u16(32);
  for (int i = 0; i < 31; ++i) w.u8(8 * i);
  w.u8(255);
  return w.take();
}

// Header of a signed curve: length, signature, version, channels 3, 256
// entries, bits, shift, reserved 0; values from byte 32.
ByteWriter curve_header(uint32_t length, uint32_t version, int bits, int shift) {
  ByteWriter w;
  w.u32(length);
  for (uint8_t b : kSignature) w.u8(b);
  w.u32(version).u32(0).u16(3).u16(256).u16(bits).u16(shift).u16(0);
  while (w.size() < 32) w.u8(0);
  return w;
}

// Three-size curve in bytes; its length field counts ten bytes beyond the
// values, and the resource is as long as the field says.
Bytes cascade_curve() {
  const uint32_t length = 32 + 3 * 256 + 10;
  ByteWriter w = curve_header(length, 0, 8, 0);
  for (int a = 0; a < 256; ++a) {
    const ink_model::DotSplit d = ink_model::cascade_split(a);
    w.u8(d.small).u8(d.medium).u8(d.large);
  }
  while (w.size() < length) w.u8(0);
  return w.take();
}

// The same curve in bytes for the four-plane method (version 0).
Bytes four_plane_curve() {
  ByteWriter w = curve_header(32 + 3 * 256, 0, 8, 0);
  for (int a = 0; a < 256; ++a) {
    const ink_model::DotSplit d = ink_model::cascade_split(a);
    w.u8(d.small).u8(d.medium).u8(d.large);
  }
  return w.take();
}

// One-bit pages place one dot size: the large amount on the 12-bit scale
// (16-bit values carrying 8 + 4 bits), version 3.
Bytes random_curve() {
  ByteWriter w = curve_header(32 + 6 * 256, 3, 16, 4);
  for (int a = 0; a < 256; ++a) w.i16(0).i16(0).i16(16 * a);
  return w.take();
}

void build_original(Registry& registry, const Printer&) {
  for (int list : {kMonoList, kFourPlaneList}) {
    registry.Put(kGetLut, list, id_list(list));
    for (const ListEntry& e : kListEntries) {
      if (e.matrix_log > 0) registry.Put(kGetLut, list + e.offset, matrix_resource(e.matrix_log));
    }
  }
  // Entry 0: the node list of the four-plane grid; monochrome pages ask it
  // too but do not read it.
  registry.Put(kGetLut, kMonoList + 1, node_resource());
  registry.Put(kGetLut, kFourPlaneList + 1, node_resource());
  registry.Put(kGetLut, kMonoCascadeCurve, cascade_curve());
  registry.Put(kGetLut, kMonoRandomCurve, random_curve());
  registry.Put(kGetLut, kFourPlaneCurve, four_plane_curve());
}

const BuilderRegistration kOriginalBuilder("original", build_original);

}  // namespace
}  // namespace standin
