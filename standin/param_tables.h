// Encoders of the printer parameter resource formats (GetRsc type 3000):
// chain records, cell tables and row tables, all little-endian i16.
#pragma once

#include <cstddef>  // registry.h uses size_t
#include <vector>

#include "standin/registry.h"

namespace standin {

// Tag 0 makes the value the id of a row table; next -1 ends the chain.
inline Bytes chain_record(int tag, int value, int next = -1) {
  return ByteWriter().u16(tag).i16(value).i16(next).take();
}

// One axis of a cell table: the key code it is selected by and its values.
struct CellAxis {
  int key_code;
  std::vector<int> values;
};

// One- or two-dimensional lookup; cells with the first axis varying fastest.
inline Bytes cell_table(int default_value, const std::vector<CellAxis>& axes,
                        const std::vector<int>& cells) {
  ByteWriter w;
  w.i16(default_value).i16(static_cast<int>(axes.size()));
  for (const CellAxis& a : axes) {
    w.i16(a.key_code).i16(static_cast<int>(a.values.size()));
    for (int v : a.values) w.i16(v);
  }
  for (int c : cells) w.i16(c);
  return w.take();
}

// First matching row wins; a key cell of -1 matches any key.
inline Bytes row_table(const std::vector<int>& key_codes, const std::vector<int>& tags,
                       const std::vector<std::vector<int>>& rows) {
  ByteWriter w;
  w.i16(0).i16(0);
  w.i16(static_cast<int>(rows.size()))
      .i16(static_cast<int>(key_codes.size()))
      .i16(static_cast<int>(tags.size()));
  for (int k : key_codes) w.i16(k);
  for (int t : tags) w.i16(t);
  for (const std::vector<int>& row : rows)
    for (int v : row) w.i16(v);
  return w.take();
}

}  // namespace standin
