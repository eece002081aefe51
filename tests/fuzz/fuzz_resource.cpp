// Fuzz target: every resource the jobs read, served mutated. The input picks
// a resource library, a job and one of the resources that job reads, changes
// it (replaced by input bytes, or bytes overwritten in place), and runs the
// job: one page of two small bands.
//
// The stand-in serves the mutated resource padded to the length its own
// header implies: 64 KiB of blanks for every resource, more for a tag table
// or a legacy profile whose tables need it. A read past the padding is one
// that the reader could have refused.
#include <algorithm>
#include <set>
#include <utility>

#include "api/libprt.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr uint32_t kTextSpan = 1u << 16;
constexpr uint64_t kMaxTable = 1u << 24;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint8_t at(const std::vector<uint8_t>& b, size_t i) { return i < b.size() ? b[i] : 0; }

// The length a tag table implies: the table, then per entry the longest data
// its tag can have, a table tag with the table its header gives.
uint64_t tag_table_length(const std::vector<uint8_t>& b) {
  const uint32_t count = le32(b, 20);
  if (count > 64) return 0;
  uint64_t length = 24 + 8 * uint64_t{count};
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 24 + 8 * i;
    const uint32_t t = le32(b, e + 4);
    // The longest tag data there is (a grey curve), or a table with its header.
    length += 8445;
    if (at(b, e) == 'c' && at(b, e + 1) == 'l' && at(b, e + 2) == 'u' && at(b, e + 3) == 't') {
      const uint64_t g4 = at(b, t + 4) == 3 ? 1 : at(b, t + 10);
      const uint64_t table = uint64_t{at(b, t + 7)} * at(b, t + 8) * at(b, t + 9) *
                             std::max<uint64_t>(g4, 1) * at(b, t + 5);
      length += 300 + std::min(table, kMaxTable);
    }
  }
  return length;
}

// The length a legacy profile implies: header, nodes, table, ramp, grey rows,
// memory colours, and an extra block of at most 64 KiB within or after them.
uint64_t legacy_length(const std::vector<uint8_t>& b) {
  const bool four = at(b, 15) == 128;
  const uint64_t g1 = at(b, 72), g4 = four ? at(b, 75) : 1;
  const uint64_t c = four ? at(b, 76) : at(b, 75);
  const uint64_t table = std::min(g1 * at(b, 73) * at(b, 74) * g4 * c, kMaxTable);
  const uint64_t parts = 77 + 3 * 255 + 255 + table + g1 + g1 * c + 256;
  return parts + kTextSpan;
}

struct Resource {
  int entry, id;
  std::vector<uint8_t> original;
};

struct Library {
  kvfuzz::StandIn control;
  int ink_set;
  std::vector<Resource> read;  // what the jobs of this library read
};

struct Job {
  const char* color;
  const char* resolution;
  const char* media;
  const char* quality;
  const char* direction;
};

constexpr Job kJobs[] = {
    {"COLOR", "720", "KVPHOTO", "PHOTO1440", "OFF"},
    {"COLOR", "360", "PLAIN", "DRAFT", "ON"},
    {"MONO", "720", "KVPHOTO", "PHOTO1440", "OFF"},
    {"COLOR", "720", "VQN", "SPHOTO2880", "OFF"},
};

void run_job(const Job& k, int ink_set, const char* matching, int adjust) {
  JobParams p = {};
  p.stream = kvfuzz::null_stream();
  p.paper_size = "A4";
  p.color = k.color;
  p.resolution = k.resolution;
  p.direction = k.direction;
  p.paper_source = "AUTO";
  p.media = k.media;
  p.quality = k.quality;
  p.weave = "OFF";
  p.ink_set = ink_set == 1 ? "CMYK" : "DEFAULT";
  p.roll_mode = "NONE";
  p.paper_width = 160;
  p.paper_length = 120;
  p.page_width = 96;
  p.page_length = 24;
  LibprtHandle* job = nullptr;
  const int init = libprt_init(&job, &p);
  if (init != 0 && init != 4) return;
  const PageParams page = {matching, "ED", {adjust, -adjust, 0, adjust, 0, -adjust}};
  if (libprt_page_init(job, &page) == 0) {
    const bool mono = k.color[0] == 'M';
    const int32_t bpl = 96 * (mono ? 1 : 3);
    std::vector<uint8_t> pixels(static_cast<size_t>(bpl) * 12);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 / 5);
    for (int b = 0; b < 2; ++b) {
      BandParams band = {96, bpl, 12, pixels.data()};
      libprt_out(job, &band);
    }
    libprt_page_end(job, 0);
  }
  libprt_end(job);
}

Library* library(int which) {
  static Library* libs[2] = {};
  if (libs[which] == nullptr) {
    const int ink_set = which == 0 ? 1 : 4;
    Library* lib =
        new Library{kvfuzz::StandIn(which == 0 ? "libkv418tR1.so" : "libkv418tR2.so"), ink_set, {}};
    // Every resource that the jobs read, in the order first read.
    lib->control.log_clear();
    lib->control.log_start();
    for (const Job& k : kJobs)
      for (const char* matching : {"PHOTO", "GRAPH", "AUTO"}) run_job(k, ink_set, matching, 10);
    lib->control.log_stop();
    std::set<std::pair<int, int>> seen;
    for (unsigned i = 0; i < lib->control.log_size(); ++i) {
      int entry = 0, id = 0, type = 0;
      lib->control.log_at(i, &entry, &id, &type);
      const unsigned n = lib->control.size(entry, id);
      if (n == 0 || !seen.insert({entry, id}).second) continue;
      Resource r{entry, id, {}};
      lib->read.push_back(r);
    }
    // The served bytes, read back through a job-free copy: the stand-in
    // keeps them, so a mutation can be undone by putting them back.
    for (Resource& r : lib->read) {
      const unsigned n = lib->control.size(r.entry, r.id);
      r.original.resize(n);
      using Get = const void* (*)(int, int);
      using Get1 = const void* (*)(int, void*);
      using GetL = const void* (*)(int);
      const void* bytes = nullptr;
      if (r.entry == STANDIN_GETRSC)
        bytes = reinterpret_cast<Get>(dlsym(lib->control.handle, "GetRsc"))(r.id, 3000);
      else if (r.entry == STANDIN_GETRSC2)
        bytes = reinterpret_cast<Get1>(dlsym(lib->control.handle, "GetRsc2"))(r.id, nullptr);
      else
        bytes = reinterpret_cast<GetL>(dlsym(lib->control.handle, "GetLut"))(r.id);
      if (bytes) std::memcpy(r.original.data(), bytes, n);
    }
    libs[which] = lib;
  }
  return libs[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::Input in(data, size);
  Library* lib = library(in.below(2));
  if (lib->read.empty()) std::abort();
  const Resource& r = lib->read[in.below(static_cast<uint32_t>(lib->read.size()))];
  const Job& job = in.pick(kJobs);
  static const char* const kMatching[] = {"PHOTO", "GRAPH", "AUTO", "NONE"};
  const char* matching = in.pick(kMatching);
  const int adjust = static_cast<int8_t>(in.u8()) % 51;

  std::vector<uint8_t> served;
  if (in.u8() < 64) {
    served = in.bytes(in.left());
  } else {
    served = r.original;
    const uint32_t edits = 1 + in.below(16);
    for (uint32_t i = 0; i < edits && !in.empty() && !served.empty(); ++i) {
      const uint32_t pos = in.u8() < 192 ? in.below(256) : in.u32();
      served[pos % served.size()] = in.u8();
    }
  }
  uint64_t length = served.size() + kTextSpan;
  length = std::max(length, tag_table_length(served));
  length = std::max(length, legacy_length(served));
  served.resize(static_cast<size_t>(length), 0x20);
  lib->control.put(r.entry, r.id, served.data(), static_cast<unsigned>(served.size()));
  run_job(job, lib->ink_set, matching, adjust);
  lib->control.put(r.entry, r.id, r.original.data(), static_cast<unsigned>(r.original.size()));
  return 0;
}
