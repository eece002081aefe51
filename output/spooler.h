// Output spooler: collects a job's bytes in one 32,767-byte block and hands
// full blocks to the host's write function, plain or framed.
#pragma once

#include <cstdint>

// The host's write function: user value, bytes, count; nonzero = success.
using OutputWriteFn = int (*)(void* user, const char* data, unsigned length);

class Spooler {
 public:
  static constexpr uint32_t kBlockSize = 32767;

  // Throws "Memory Allocation Exception" when the buffer cannot be had.
  Spooler(int framed, OutputWriteFn write, void* user);
  virtual ~Spooler();

  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  // Appends bytes; full blocks are sent, oversized pieces straight from data.
  // Throws "Spooler Exception" once a send has failed.
  void Write(const char* data, unsigned length);
  // Sends the buffered payload, if any (framed: as a partial block). The
  // payload is dropped even when its send fails. Throws "Spooler Exception"
  // once a send has failed, also with nothing buffered.
  void Flush();
  // Flushes, then (framed only) sends the 4-byte section marker.
  void PutMarker(uint16_t value);
  // Sends the 2-byte word flags + length, unless length is 0.
  void PutWord(uint16_t flags, uint16_t length);
  // One call of the write function; throws "Spooler Exception" on failure,
  // and from then on at every call without writing.
  void Send(const char* data, unsigned length);

  uint32_t fill() const { return fill_; }
  int framed() const { return framed_; }

 private:
  OutputWriteFn write_;
  void* user_;
  uint32_t fill_ = 0;
  int framed_;
  int failed_ = 0;  // a send failed; the output stays failed
  uint32_t header_size_;
  uint32_t capacity_;
  uint32_t block_size_;
  unsigned char* buffer_;
  unsigned char* header_;
  unsigned char* payload_;
};

// Engine output callback bound to a Spooler given as user value: writes the
// bytes and flushes when asked. Answers 1, or 0 when the host write failed.
int spooler_sink(unsigned char* data, unsigned length, int flush, void* user);
