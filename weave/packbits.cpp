// PackBits encoder of pass rows, with a configurable minimum run length.
#include <cstring>

#include "weave/weave_engine.h"

namespace {

inline uint32_t repeat_run(const uint8_t* src, uint32_t length) {
  if (length == 0) return 0;
  const uint32_t limit = length < 128 ? length : 128;
  uint32_t n = 1;
  while (n < limit && src[n] == src[0]) ++n;
  return n;
}

// Length of a literal from src whose first `first` bytes are a run shorter
// than m: it ends where a run of at least m equal bytes begins, after 127
// bytes, or at the end. Runs shorter than m between them are taken in; this
// gives the blocks the run-by-run walk gives, since such a run can only
// begin where the one before it ended.
inline uint32_t literal_length(const uint8_t* src, uint32_t rest, uint32_t first, uint32_t m) {
  const uint32_t cap = rest < 127 ? rest : 127;
  if (m == 3) {
    for (uint32_t i = first; i < cap && i + 2 < rest; ++i)
      if (src[i] == src[i + 1] && src[i] == src[i + 2]) return i;
    return cap;
  }
  for (uint32_t i = first; i < cap && i + m <= rest; ++i) {
    uint32_t n = 1;
    while (n < m && src[i + n] == src[i]) ++n;
    if (n == m) return i;
  }
  return cap;
}

}  // namespace

uint32_t count_repeat_run(const uint8_t* src, uint32_t length) { return repeat_run(src, length); }

// Runs of at least M = |min_run| bytes become run blocks (at most 128 bytes),
// everything else literal blocks of 1 to 127 bytes. With write 0 only the size
// is computed. A positive minimum-run byte starts each literal at M bytes.
uint32_t packbits_encode(const uint8_t* src, uint8_t* dst, uint32_t length, int write,
                         int8_t min_run) {
  const uint32_t m = static_cast<uint32_t>(min_run < 0 ? -min_run : min_run);
  uint32_t total = 0;
  uint32_t pending = 0;
  uint32_t done = 0;
  while (done < length) {
    const uint32_t rest = length - done;
    if (rest < m) {
      if (write) {
        *dst++ = static_cast<uint8_t>(rest - 1);
        std::memcpy(dst, src, rest);
      }
      total += rest + 1;
      break;
    }
    if (pending == 0) pending = repeat_run(src, rest);
    if (pending >= m) {
      if (write) {
        *dst++ = static_cast<uint8_t>(1 - static_cast<int>(pending));
        *dst++ = src[0];
      }
      src += pending;
      done += pending;
      total += 2;
      pending = 0;
      continue;
    }
    uint32_t k = 0;
    if (min_run <= 0) {
      k = literal_length(src, rest, pending, m);
      pending = 0;
    } else {
      k = m;
    }
    while (min_run > 0 && done + k != length) {
      const uint32_t r = repeat_run(src + k, length - done - k);
      if (r >= m) {
        pending = r;
        break;
      }
      k += r;
      if (k > 127) {
        pending = k - 127;
        k = 127;
        break;
      }
    }
    if (write) {
      *dst++ = static_cast<uint8_t>(k - 1);
      std::memcpy(dst, src, k);
      dst += k;
    }
    src += k;
    done += k;
    total += k + 1;
  }
  return total;
}
