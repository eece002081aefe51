// The stand-in printer's resources as the builders make them from the printer
// description, keyed by entry point and id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "standin/printer.h"

namespace standin {

// Which entry point serves a resource.
enum Entry : int { kGetRsc = 0, kGetRsc2 = 1, kGetLut = 2 };

using Bytes = std::vector<uint8_t>;

// The resources of one printer as the builders make them, keyed by entry
// point and id; the generator writes them out as the library's built data.
class Registry {
 public:
  using Key = std::pair<int, int>;  // entry point, id

  void Put(Entry entry, int id, Bytes data) { items_[{entry, id}] = std::move(data); }
  const Bytes* Find(Entry entry, int id) const {
    auto it = items_.find({entry, id});
    return it == items_.end() ? nullptr : &it->second;
  }
  // Every resource, in ascending key order.
  const std::map<Key, Bytes>& Items() const { return items_; }

 private:
  std::map<Key, Bytes> items_;
};

// A builder adds one family of resources for the printer.
using Builder = void (*)(Registry& registry, const Printer& printer);

// Registers a builder; used through a namespace-scope object in each builder file.
// Builders run in ascending stage, so one that extends another's resources
// names a later stage than the builder it extends.
struct BuilderRegistration {
  BuilderRegistration(const char* name, Builder builder, int stage = 0);
};

// Little-endian writer for building resources field by field.
class ByteWriter {
 public:
  ByteWriter& u8(unsigned v) {
    out_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  ByteWriter& i16(int v) { return u16(static_cast<unsigned>(v) & 0xFFFF); }
  ByteWriter& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  ByteWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  ByteWriter& bytes(const Bytes& b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
  }
  size_t size() const { return out_.size(); }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

}  // namespace standin
