// Output spooler.
#include "output/spooler.h"

#include "platform/platform.h"

namespace {

void put_u16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

}  // namespace

// Members initialise in declaration order: header_size_ must stay ahead of capacity_, and buffer_
// ahead of header_ and payload_. Framed blocks reserve 2 bytes for the length word, leaving 32765
// for payload.
Spooler::Spooler(int framed, OutputWriteFn write, void* user)
    : write_(write),
      user_(user),
      framed_(framed ? 1 : 0),
      header_size_(framed ? 2 : 0),
      capacity_(kBlockSize - header_size_),
      block_size_(kBlockSize),
      buffer_(static_cast<unsigned char*>(mem_alloc(kBlockSize))),
      header_(buffer_),
      payload_(buffer_ ? buffer_ + header_size_ : nullptr) {
  if (!buffer_) throw "Memory Allocation Exception";
}

Spooler::~Spooler() { mem_free(buffer_); }

void Spooler::Write(const char* data, unsigned length) {
  if (failed_) throw "Spooler Exception";
  // Compared as "length fits in what is left" so that no sum can wrap.
  if (length <= capacity_ - fill_) {
    mem_copy(payload_ + fill_, data, length);
    fill_ += length;
    return;
  }
  const uint32_t head = capacity_ - fill_;
  mem_copy(payload_ + fill_, data, head);
  if (framed_) put_u16(header_, capacity_);
  // The block leaves the buffer before its send, so a failed send drops it.
  fill_ = 0;
  Send(reinterpret_cast<const char*>(buffer_), block_size_);
  data += head;
  length -= head;
  while (length > capacity_) {
    if (framed_) PutWord(0, static_cast<uint16_t>(capacity_));
    Send(data, capacity_);
    data += capacity_;
    length -= capacity_;
  }
  mem_copy(payload_, data, length);
  fill_ = length;
}

void Spooler::Flush() {
  if (failed_) throw "Spooler Exception";
  if (!buffer_ || fill_ == 0) return;
  if (framed_) put_u16(header_, fill_ + 0x8000);
  const uint32_t length = fill_ + header_size_;
  // Dropped before the send: a block whose send failed is never sent again.
  fill_ = 0;
  Send(reinterpret_cast<const char*>(buffer_), length);
}

void Spooler::PutMarker(uint16_t value) {
  Flush();
  if (!framed_) return;
  // Blocks from Write and Flush carry a nonzero length word, so the two leading zero bytes set a
  // marker apart.
  const char marker[4] = {0, 0, static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  Send(marker, sizeof marker);
}

void Spooler::PutWord(uint16_t flags, uint16_t length) {
  if (length == 0) return;
  unsigned char word[2];
  put_u16(word, static_cast<uint32_t>(flags + length) & 0xFFFF);
  Send(reinterpret_cast<const char*>(word), sizeof word);
}

void Spooler::Send(const char* data, unsigned length) {
  // Once a send has failed the output lacks bytes: nothing after them is sent.
  if (failed_ || !write_ || write_(user_, data, length) == 0) {
    failed_ = 1;
    throw "Spooler Exception";
  }
}

int spooler_sink(unsigned char* data, unsigned length, int flush, void* user) {
  auto* spooler = static_cast<Spooler*>(user);
  if (!spooler) return 0;
  // Write and Flush report failure by throwing; the callback's caller expects 0 instead.
  try {
    spooler->Write(reinterpret_cast<const char*>(data), length);
    if (flush == 1) spooler->Flush();
  } catch (...) {
    return 0;
  }
  return 1;
}
