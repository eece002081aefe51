// The stand-in resource library's registry: every resource it serves, keyed
// by entry point and id, filled by the builders from the printer description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "standin/printer.h"

namespace standin {

// Which entry point serves a resource.
enum Entry : int { kGetRsc = 0, kGetRsc2 = 1, kGetLut = 2 };

using Bytes = std::vector<uint8_t>;

// Makes a resource's bytes when it is first asked for.
using Maker = std::function<Bytes()>;

class Registry {
 public:
  void Put(Entry entry, int id, Bytes data) {
    makers_.erase({entry, id});
    items_[{entry, id}] = std::move(data);
  }
  // Serves a resource that is costly to make (a large generated matrix):
  // made on first use, so that jobs which never ask for it do not wait.
  void PutLazy(Entry entry, int id, Maker make) {
    items_.erase({entry, id});
    makers_[{entry, id}] = std::move(make);
  }
  void Remove(Entry entry, int id) {
    items_.erase({entry, id});
    makers_.erase({entry, id});
  }
  void Clear() {
    items_.clear();
    makers_.clear();
  }
  bool Has(Entry entry, int id) const {
    return items_.count({entry, id}) != 0 || makers_.count({entry, id}) != 0;
  }
  const Bytes* Find(Entry entry, int id) {
    auto made = makers_.find({entry, id});
    if (made != makers_.end()) {
      Maker make = std::move(made->second);
      makers_.erase(made);
      items_[{entry, id}] = make();
    }
    auto it = items_.find({entry, id});
    return it == items_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::pair<int, int>, Bytes> items_;
  std::map<std::pair<int, int>, Maker> makers_;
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
