// Little-endian field readers for the halftone resources.
#pragma once

#include <cstdint>

inline uint32_t read_le16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

inline uint32_t read_le32(const uint8_t* p) { return read_le16(p) | (read_le16(p + 2) << 16); }

// A 16-bit field described as signed.
inline int32_t read_le16s(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(read_le16(p)));
}
