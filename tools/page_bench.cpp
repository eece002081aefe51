// Times one full A4 colour photo page (a smooth gradient) through the keyword
// interface, at 1440 x 720 and at 2880 x 1440 dpi, into a stream that
// discards the bytes and keeps a hash of them (to compare outputs). Run by
// hand, with the resource library on the search path:
//   LD_LIBRARY_PATH=build/i386/standin build/i386/tools/page_bench [mode]
// mode: "1440" or "2880" for one of the two (default both).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/libprt.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 5952;  // A4 at 720 dpi
constexpr int32_t kLength = 8418;
constexpr int32_t kBandLines = 64;

struct Mode {
  const char* name;
  const char* quality;
};

const Mode kModes[] = {
    {"1440", "PHOTO1440"},
    {"2880", "PHOTO2880"},
};

// The discarding stream: counts the bytes and hashes them (FNV-1a).
struct Sink {
  uint64_t bytes = 0;
  uint64_t hash = 1469598103934665603ull;
};

ssize_t sink_write(void* cookie, const char* data, size_t size) {
  Sink* s = static_cast<Sink*>(cookie);
  for (size_t i = 0; i < size; ++i) {
    s->hash ^= static_cast<uint8_t>(data[i]);
    s->hash *= 1099511628211ull;
  }
  s->bytes += size;
  return static_cast<ssize_t>(size);
}

// A smooth gradient over the page: red across, green down, blue diagonal.
void fill_band(std::vector<uint8_t>& pixels, int32_t first, int32_t lines) {
  for (int32_t i = 0; i < lines; ++i) {
    uint8_t* px = pixels.data() + static_cast<size_t>(i) * 3 * kWidth;
    const int32_t y = first + i;
    for (int32_t x = 0; x < kWidth; ++x) {
      px[3 * x] = static_cast<uint8_t>(x * 255 / (kWidth - 1));
      px[3 * x + 1] = static_cast<uint8_t>(y * 255 / (kLength - 1));
      px[3 * x + 2] = static_cast<uint8_t>((x + y) * 255 / (kWidth + kLength - 2));
    }
  }
}

bool run(const Mode& m) {
  Sink sink;
  cookie_io_functions_t io = {};
  io.write = sink_write;
  FILE* stream = fopencookie(&sink, "w", io);
  if (stream == nullptr) return false;
  JobParams p = {};
  p.stream = stream;
  p.paper_size = "A4";
  p.color = "COLOR";
  p.resolution = "720";
  p.direction = "OFF";
  p.paper_source = "AUTO";
  p.media = "KVPHOTO";
  p.quality = m.quality;
  p.paper_width = kWidth;
  p.paper_length = kLength;
  p.page_width = kWidth;
  p.page_length = kLength;
  p.weave = "ON";
  p.ink_set = "CMYK";
  p.roll_mode = "NONE";

  std::vector<uint8_t> pixels(static_cast<size_t>(3) * kWidth * kBandLines);
  Clock::duration filling{};
  const Clock::time_point start = Clock::now();
  LibprtHandle* handle = nullptr;
  int r = libprt_init(&handle, &p);
  const PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
  if (r == kLibprtOk) r = libprt_page_init(handle, &page);
  for (int32_t first = 0; r == kLibprtOk && first < kLength; first += kBandLines) {
    const int32_t n = kLength - first < kBandLines ? kLength - first : kBandLines;
    const Clock::time_point f = Clock::now();
    fill_band(pixels, first, n);
    filling += Clock::now() - f;
    const BandParams band = {kWidth, 3 * kWidth, n, pixels.data()};
    r = libprt_out(handle, &band);
  }
  if (r == kLibprtOk) r = libprt_page_end(handle, 0);
  const int end = handle != nullptr ? libprt_end(handle) : r;
  const double seconds = std::chrono::duration<double>(Clock::now() - start - filling).count();
  std::fclose(stream);
  if (r != kLibprtOk || end != kLibprtOk) {
    std::fprintf(stderr, "%s: the job failed (%d, end %d)\n", m.quality, r, end);
    return false;
  }
  std::printf("%s (%s): %.3f s per page, %.1f MB sent, stream hash %016llx\n", m.name, m.quality,
              seconds, sink.bytes / 1e6, static_cast<unsigned long long>(sink.hash));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (const Mode& m : kModes) {
    if (argc > 1 && std::strcmp(argv[1], m.name) != 0) continue;
    if (!run(m)) status = 1;
  }
  return status;
}
