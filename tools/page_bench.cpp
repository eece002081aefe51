// Times full A4 colour photo pages through the keyword interface, per print
// mode and ink set, against a plain memcpy of the page's dot planes in the
// same run, and the set-up of the job and of each page (the first page
// against the later ones). The page is photo-like: a smooth sky, a skin-tone disc with a
// sharp edge, saturated colour bars, a dark corner, fine texture and a grey
// ramp. The stream goes to a sink that keeps only a hash of it (to compare
// outputs between builds and paths); the time to fill the bands and to hash
// the stream is not counted.
//
// Run by hand, with the resource libraries on the search path:
//   LD_LIBRARY_PATH=build/i386/standin build/i386/tools/page_bench [mode] [inks] [pages] [picture]
// mode: "1440" (1440 x 720, two bits per dot) or "2880" (2880 x 1440, one
// bit), default both; inks: "4" (CMYK) or "7" (CMYKcmDY), default both;
// pages: pages per job (default 1); picture: a binary PPM (P6, 8 bits) to
// print instead of the drawn page, e.g. a photograph. The picture is turned
// upright when its orientation differs from the page's, scaled (bilinear) to
// cover the page and cut to it, centred. Each case runs in a child process of
// its own, so that the peak resident memory printed is that of one job; the
// picture's own bytes are left out of it.
// KV418T_KERNELS=plain (or sse2) in the environment selects the library's
// plain (or SSE2) screening kernels; by default it takes the best the
// processor offers.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "api/libprt.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time and the process's processor time, in seconds: on a loaded
// machine the processor time shows the work, the wall time what waited too.
struct Stamp {
  double wall = 0, cpu = 0;
  static Stamp now() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return {std::chrono::duration<double>(Clock::now().time_since_epoch()).count(),
            static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9};
  }
  Stamp operator-(const Stamp& o) const { return {wall - o.wall, cpu - o.cpu}; }
  Stamp& operator+=(const Stamp& o) {
    wall += o.wall;
    cpu += o.cpu;
    return *this;
  }
};

constexpr int32_t kPaperWidth = 5952;  // A4 at 720 dpi
constexpr int32_t kPaperLength = 8418;
constexpr int32_t kWidth = 5770;  // the raster the host sends
constexpr int32_t kLength = 8330;
constexpr int32_t kBandLines = 64;

struct Mode {
  const char* name;
  const char* quality;
  int x_factor;  // output dots per input pixel, across
  int y_factor;  // output lines per input line
  int bits;      // bits per dot
};

const Mode kModes[] = {
    {"1440", "PHOTO1440", 2, 1, 2},
    {"2880", "PHOTO2880", 4, 2, 1},
};

struct InkSet {
  const char* name;
  const char* keyword;
  int inks;
};

const InkSet kInkSets[] = {
    {"4", "CMYK", 4},
    {"7", "CMYKcmDY", 7},
};

// The discarding stream: counts the bytes and hashes them (FNV-1a), and
// keeps the time it spends, which the figures leave out.
struct Sink {
  uint64_t bytes = 0;
  uint64_t hash = 1469598103934665603ull;
  Stamp time;
};

ssize_t sink_write(void* cookie, const char* data, size_t size) {
  const Stamp t = Stamp::now();
  Sink* s = static_cast<Sink*>(cookie);
  uint64_t h = s->hash;
  for (size_t i = 0; i < size; ++i) {
    h ^= static_cast<uint8_t>(data[i]);
    h *= 1099511628211ull;
  }
  s->hash = h;
  s->bytes += size;
  s->time += Stamp::now() - t;
  return static_cast<ssize_t>(size);
}

uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A small deterministic hash of a position, for texture.
uint32_t noise(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// One pixel of the photo-like page.
void page_pixel(int32_t x, int32_t y, uint8_t* px) {
  const int32_t w = kWidth, h = kLength;
  int r, g, b;
  if (y < h * 2 / 5) {
    // Sky: a smooth blue gradient, lighter towards the horizon, with faint
    // clouds.
    const int t = y * 255 / (h * 2 / 5);
    const int cloud = static_cast<int>(noise(x / 64, y / 64) & 15) - 8;
    r = 60 + t * 150 / 255 + cloud;
    g = 110 + t * 120 / 255 + cloud;
    b = 200 + t * 50 / 255 + cloud;
  } else if (y < h * 3 / 5) {
    // Saturated colour bars with sharp edges, each a ramp along the bar.
    static const int kBars[8][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0},   {0, 255, 255},
                                    {0, 0, 255}, {255, 0, 255}, {255, 128, 0}, {128, 0, 255}};
    const int* c = kBars[x * 8 / w];
    const int t = (y - h * 2 / 5) * 255 / (h / 5);
    r = c[0] * (255 - t / 2) / 255;
    g = c[1] * (255 - t / 2) / 255;
    b = c[2] * (255 - t / 2) / 255;
  } else {
    // Grass: green texture; a dark corner at the bottom left, a grey ramp
    // at the bottom.
    const uint32_t n = noise(x, y);
    r = 40 + static_cast<int>(n & 31);
    g = 120 + static_cast<int>((n >> 5) & 63);
    b = 30 + static_cast<int>((n >> 11) & 15);
    if (x < w / 3 && y > h * 4 / 5) {
      const int d = (w / 3 - x) * 40 / (w / 3);
      r = r * (40 - d) / 100 + 5;
      g = g * (40 - d) / 100 + 5;
      b = b * (40 - d) / 100 + 8;
    }
    if (y > h * 19 / 20) r = g = b = x * 255 / (w - 1);
  }
  // A skin-tone disc with a sharp edge over the sky and the bars, white
  // highlights inside it.
  const int64_t dx = x - w * 2 / 3, dy = y - h * 2 / 5;
  const int64_t radius = w / 5;
  if (dx * dx + dy * dy < radius * radius) {
    const int shade = static_cast<int>((dx + dy) * 40 / radius);
    r = 225 - shade;
    g = 180 - shade;
    b = 150 - shade;
    if ((dx + radius / 3) * (dx + radius / 3) + (dy + radius / 3) * (dy + radius / 3) <
        radius * radius / 36) {
      r = g = b = 255;
    }
  }
  px[0] = clamp8(r);
  px[1] = clamp8(g);
  px[2] = clamp8(b);
}

// A picture read from a binary PPM, placed on the page: turned upright
// (a quarter turn) when its orientation differs from the page's, scaled to
// cover the page and centred. Page pixels are sampled bilinearly in 8-bit
// fixed point, through per-column and per-row tables.
struct Picture {
  int32_t width = 0, height = 0;        // upright
  std::vector<uint8_t> rgb;             // upright, row by row
  std::vector<int32_t> u0, u1, v0, v1;  // neighbouring picture columns and rows
  std::vector<int32_t> fu, fv;          // weights of u1 and v1, 0..256

  bool empty() const { return rgb.empty(); }

  // Turns the stored picture a quarter (its first column becomes the last row).
  void TurnUpright() {
    std::vector<uint8_t> turned(rgb.size());
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        std::memcpy(&turned[(static_cast<size_t>(width - 1 - x) * height + y) * 3],
                    &rgb[(static_cast<size_t>(y) * width + x) * 3], 3);
    rgb.swap(turned);
    std::swap(width, height);
  }

  // The sampling tables for a page of pw x ph pixels.
  void Place(int32_t pw, int32_t ph) {
    const double scale =
        std::max(static_cast<double>(pw) / width, static_cast<double>(ph) / height);
    const auto axis = [scale](int32_t n, int32_t size, std::vector<int32_t>& lo,
                              std::vector<int32_t>& hi, std::vector<int32_t>& f) {
      const double offset = (size - n / scale) / 2;
      for (int32_t i = 0; i < n; ++i) {
        const double c = std::min(std::max(offset + (i + 0.5) / scale - 0.5, 0.0), size - 1.0);
        const int32_t c0 = static_cast<int32_t>(c);
        lo.push_back(c0);
        hi.push_back(std::min(c0 + 1, size - 1));
        f.push_back(static_cast<int32_t>((c - c0) * 256 + 0.5));
      }
    };
    axis(pw, width, u0, u1, fu);
    axis(ph, height, v0, v1, fv);
  }

  // One page row of pw pixels.
  void SampleRow(int32_t y, int32_t pw, uint8_t* out) const {
    const uint8_t* top = rgb.data() + static_cast<size_t>(v0[y]) * width * 3;
    const uint8_t* bottom = rgb.data() + static_cast<size_t>(v1[y]) * width * 3;
    const int32_t wv = fv[y];
    for (int32_t x = 0; x < pw; ++x, out += 3) {
      const int32_t wu = fu[x];
      const uint8_t *a = top + 3 * u0[x], *b = top + 3 * u1[x];
      const uint8_t *c = bottom + 3 * u0[x], *d = bottom + 3 * u1[x];
      for (int i = 0; i < 3; ++i) {
        const int32_t t = a[i] * (256 - wu) + b[i] * wu, l = c[i] * (256 - wu) + d[i] * wu;
        out[i] = static_cast<uint8_t>((t * (256 - wv) + l * wv + 32768) >> 16);
      }
    }
  }
};

// Skips white space and comments of a PPM header.
void skip_space(FILE* f) {
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '#') {
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      std::ungetc(c, f);
      return;
    }
  }
}

bool read_ppm(const char* path, Picture& pic) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char magic[3] = {};
  int w = 0, h = 0, max = 0;
  bool ok = std::fread(magic, 1, 2, f) == 2 && std::strcmp(magic, "P6") == 0;
  if (ok) {
    skip_space(f);
    ok = std::fscanf(f, "%d", &w) == 1;
  }
  if (ok) {
    skip_space(f);
    ok = std::fscanf(f, "%d", &h) == 1;
  }
  if (ok) {
    skip_space(f);
    ok = std::fscanf(f, "%d", &max) == 1 && max == 255 && w > 0 && h > 0 && w <= 65536 &&
         h <= 65536 && std::fgetc(f) != EOF;
  }
  if (ok) {
    pic.width = w;
    pic.height = h;
    pic.rgb.resize(static_cast<size_t>(w) * h * 3);
    ok = std::fread(pic.rgb.data(), 1, pic.rgb.size(), f) == pic.rgb.size();
  }
  std::fclose(f);
  if (!ok) return false;
  if ((w > h) != (kWidth > kLength)) pic.TurnUpright();
  pic.Place(kWidth, kLength);
  return true;
}

Picture g_picture;

void fill_band(std::vector<uint8_t>& pixels, int32_t first, int32_t lines) {
  for (int32_t i = 0; i < lines; ++i) {
    uint8_t* row = pixels.data() + static_cast<size_t>(i) * 3 * kWidth;
    if (!g_picture.empty()) {
      g_picture.SampleRow(first + i, kWidth, row);
      continue;
    }
    for (int32_t x = 0; x < kWidth; ++x) page_pixel(x, first + i, row + 3 * x);
  }
}

// Peak resident memory of the process so far, in KiB.
long peak_rss_kib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return kib;
}

// The fastest of a few copies of `bytes` bytes between two buffers that
// have been touched before.
double memcpy_seconds(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    from[static_cast<size_t>(i) * 4096 % bytes] = static_cast<uint8_t>(i);
    const Clock::time_point t = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
  }
  // Keeps the copy from being optimised away.
  if (to[bytes / 2] == 0xAB) std::puts("");
  return best;
}

int run(const Mode& m, const InkSet& ink, int pages) {
  Sink sink;
  cookie_io_functions_t io = {};
  io.write = sink_write;
  FILE* stream = fopencookie(&sink, "w", io);
  if (stream == nullptr) return 1;
  JobParams p = {};
  p.stream = stream;
  p.paper_size = "A4";
  p.color = "COLOR";
  p.resolution = "720";
  p.direction = "OFF";
  p.paper_source = "AUTO";
  p.media = "KVPHOTO";
  p.quality = m.quality;
  p.paper_width = kPaperWidth;
  p.paper_length = kPaperLength;
  p.page_width = kWidth;
  p.page_length = kLength;
  p.weave = "ON";
  p.ink_set = ink.keyword;
  p.roll_mode = "NONE";

  std::vector<uint8_t> pixels(static_cast<size_t>(3) * kWidth * kBandLines);
  Stamp filling;
  const Stamp start = Stamp::now();
  LibprtHandle* handle = nullptr;
  int r = libprt_init(&handle, &p);
  const Stamp job_setup = Stamp::now() - start;
  // Processor time of each page's set-up (libprt_page_init, which opens the
  // page's engines) and of each whole page, without filling and hashing.
  std::vector<double> page_setup, page_total;
  const PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
  for (int n = 0; r == kLibprtOk && n < pages; ++n) {
    const Stamp page_start = Stamp::now();
    const double excluded = filling.cpu + sink.time.cpu;
    r = libprt_page_init(handle, &page);
    page_setup.push_back((Stamp::now() - page_start).cpu -
                         (sink.time.cpu + filling.cpu - excluded));
    for (int32_t first = 0; r == kLibprtOk && first < kLength; first += kBandLines) {
      const int32_t lines = std::min(kBandLines, kLength - first);
      const Stamp f = Stamp::now();
      fill_band(pixels, first, lines);
      filling += Stamp::now() - f;
      const BandParams band = {kWidth, 3 * kWidth, lines, pixels.data()};
      r = libprt_out(handle, &band);
    }
    if (r == kLibprtOk) r = libprt_page_end(handle, 0);
    page_total.push_back((Stamp::now() - page_start).cpu -
                         (sink.time.cpu + filling.cpu - excluded));
  }
  const int end = handle != nullptr ? libprt_end(handle) : r;
  std::fflush(stream);
  const Stamp spent = Stamp::now() - start;
  const double seconds = (spent.wall - filling.wall - sink.time.wall) / pages;
  const double cpu = (spent.cpu - filling.cpu - sink.time.cpu) / pages;
  std::fclose(stream);
  const long peak = peak_rss_kib() - static_cast<long>(g_picture.rgb.size() / 1024);
  if (r != kLibprtOk || end != kLibprtOk) {
    std::fprintf(stderr, "%s %s: the job failed (%d, end %d)\n", m.quality, ink.keyword, r, end);
    return 1;
  }
  const double dots = static_cast<double>(kWidth) * m.x_factor * kLength * m.y_factor;
  const size_t plane_bytes =
      static_cast<size_t>(dots) / 8 * static_cast<size_t>(m.bits) * static_cast<size_t>(ink.inks);
  const double copy = memcpy_seconds(plane_bytes);
  std::printf(
      "%-9s %d inks: %6.3f s/page (cpu %6.3f)  %5.2f ns/dot+ink  memcpy %6.1f MB in %6.4f s  "
      "ratio %6.1f (cpu %6.1f)  peak %6.1f MiB  stream %7.1f MB  hash %016llx\n",
      m.quality, ink.inks, seconds, cpu, seconds * 1e9 / (dots * ink.inks), plane_bytes / 1e6, copy,
      seconds / copy, cpu / copy, peak / 1024.0, sink.bytes / 1e6 / pages,
      static_cast<unsigned long long>(sink.hash));
  // The first page against the later ones (processor time).
  auto later = [pages](const std::vector<double>& v) {
    double sum = 0;
    for (size_t i = 1; i < v.size(); ++i) sum += v[i];
    return pages > 1 ? sum / (pages - 1) : 0.0;
  };
  std::printf("%-9s %d inks: job set-up %6.3f s; page set-up first %6.3f s", m.quality, ink.inks,
              job_setup.cpu, page_setup[0]);
  if (pages > 1) std::printf(", later %6.3f s", later(page_setup));
  std::printf("; page first %6.3f s", page_total[0]);
  if (pages > 1)
    std::printf(", later %6.3f s (ratio %5.1f)", later(page_total), later(page_total) / copy);
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "all";
  const char* inks = argc > 2 ? argv[2] : "all";
  const int pages = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  if (argc > 4 && !read_ppm(argv[4], g_picture)) {
    std::fprintf(stderr, "%s: not a binary PPM picture of 8 bits\n", argv[4]);
    return 1;
  }
  int status = 0;
  for (const Mode& m : kModes) {
    if (std::strcmp(mode, "all") != 0 && std::strcmp(mode, m.name) != 0) continue;
    for (const InkSet& ink : kInkSets) {
      if (std::strcmp(inks, "all") != 0 && std::strcmp(inks, ink.name) != 0) continue;
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) _exit(run(m, ink, pages));
      int child_status = 1;
      if (child < 0 || waitpid(child, &child_status, 0) != child || child_status != 0) status = 1;
    }
  }
  return status;
}
