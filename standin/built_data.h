// The built data of a stand-in library: every resource the generator made
// from the printer description, in one block that the library serves in
// place.
//
// Layout (native 32-bit words, little-endian on every x86 build): a header
// {magic, resource count, 0, 0}, one index record {entry point, id, offset,
// size} per resource in ascending (entry point, id) order, then the
// resources' bytes, each at its offset from the block's start on a 16-byte
// boundary (as a heap copy of it would be aligned).
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

constexpr uint32_t kBuiltDataMagic = 0x3144534B;  // "KSD1"
constexpr size_t kBuiltDataAlign = 16;

struct BuiltDataHeader {
  uint32_t magic;
  uint32_t count;
  uint32_t reserved[2];
};

struct BuiltIndexEntry {
  uint32_t entry;  // Entry of registry.h
  int32_t id;
  uint32_t offset;  // from the start of the block
  uint32_t size;
};

static_assert(sizeof(BuiltDataHeader) == 16, "header of 16 bytes");
static_assert(sizeof(BuiltIndexEntry) == 16, "index records of 16 bytes");

}  // namespace standin

// The block linked into a library (standin/built_data.cpp), and its end.
extern "C" {
extern const uint8_t kv_standin_data[] __attribute__((visibility("hidden")));
extern const uint8_t kv_standin_data_end[] __attribute__((visibility("hidden")));
}
