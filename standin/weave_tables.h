// Weave resources as i16 value lists: the weave builders write them, and the
// builders of a later stage read them back to extend them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/registry.h"

namespace standin {

// The i16 values of a GetRsc2 resource; empty when it is not served.
inline std::vector<int> read_i16(Registry& registry, int id) {
  std::vector<int> out;
  const Bytes* b = registry.Find(kGetRsc2, id);
  if (!b) return out;
  for (size_t i = 0; i + 1 < b->size(); i += 2)
    out.push_back(static_cast<int16_t>((*b)[i] | ((*b)[i + 1] << 8)));
  return out;
}

// Serves values as the GetRsc2 resource id, each as an i16.
inline void put_i16(Registry& registry, int id, const std::vector<int>& values) {
  ByteWriter w;
  for (int v : values) w.i16(v);
  registry.Put(kGetRsc2, id, w.take());
}

}  // namespace standin
