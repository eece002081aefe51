// Times a full A4 page of random dot planes through the band writer and the
// weave engine into a sink that discards the bytes, against a plain memcpy of
// the same dot-plane bytes. Run by hand:
//   weave_bench [--hash] [--only N] [path of the stand-in resource library]
// --hash also prints a 64-bit FNV-1a hash of every page's stream (the hash
// is taken inside the timed calls, so leave it out when timing); --only N
// runs the N-th case (0..3) alone, for profiling.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "weave/band_raster_sink.h"
#include "weave/band_writer_params.h"
#include "weave/raster_geometry.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kA4Width = 8.27;    // inches
constexpr double kA4Length = 11.69;  // inches
constexpr int kPlanes = 6;
constexpr uint32_t kBandLines = 64;
constexpr int kPoolBands = 8;  // distinct random bands, reused down the page

struct Mode {
  const char* name;
  uint32_t x_dpi;
  uint32_t y_dpi;
  int bits;
};

const Mode kModes[] = {
    {"1440x720, 2 bits per dot", 1440, 720, 2},
    {"2880x1440, 1 bit per dot", 2880, 1440, 1},
};

uint64_t g_sent = 0;
bool g_hash_on = false;
uint64_t g_hash = 0;

int discard(unsigned char* bytes, unsigned length, int, void*) {
  g_sent += length;
  if (g_hash_on) {
    for (unsigned i = 0; i < length; ++i) {
      g_hash ^= bytes[i];
      g_hash *= 0x100000001b3ull;
    }
  }
  return 1;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One page; returns false when the engine refused it.
bool run_mode(const Mode& m, uint32_t zone_mode1) {
  const uint32_t width = static_cast<uint32_t>(kA4Width * m.x_dpi);
  const uint32_t lines = static_cast<uint32_t>(kA4Length * m.y_dpi);
  RasterGeometry geometry(kPlanes, m.bits, 0, width, {m.x_dpi, m.y_dpi}, {m.x_dpi, m.y_dpi},
                          kBandLines, 1);
  BandWriterParams params{};
  params.zone_mode1 = zone_mode1;
  params.page_length = static_cast<int32_t>(lines);
  params.printable_length = static_cast<int32_t>(lines);
  params.mode_variant = -1;
  params.callback = discard;
  params.geometry = &geometry;
  BandRasterSink sink(&params);

  // Random bands, about half the dots set, copied into the line buffer band
  // by band (outside the timed calls).
  const size_t band_bytes = geometry.GetBufferSize();
  std::vector<std::vector<uint8_t>> pool(kPoolBands, std::vector<uint8_t>(band_bytes));
  std::mt19937 rng(418);
  for (auto& band : pool)
    for (uint8_t& b : band) b = static_cast<uint8_t>(rng());
  const uint64_t plane_bytes = uint64_t{geometry.GetLineBytes()} * lines * kPlanes;

  g_sent = 0;
  g_hash = 0xcbf29ce484222325ull;
  Clock::duration weave{};
  Clock::time_point t0 = Clock::now();
  if (!sink.OpenPage()) return false;
  weave += Clock::now() - t0;
  for (uint32_t first = 0, k = 0; first < lines; first += kBandLines, ++k) {
    const uint32_t n = lines - first < kBandLines ? lines - first : kBandLines;
    std::memcpy(geometry.GetBuffer(), pool[k % kPoolBands].data(), band_bytes);
    t0 = Clock::now();
    const int ok = sink.WriteLines(n);
    weave += Clock::now() - t0;
    if (!ok) return false;
  }
  t0 = Clock::now();
  if (!sink.ClosePage()) return false;
  weave += Clock::now() - t0;

  // The same bytes through memcpy, band by band.
  std::vector<uint8_t> target(band_bytes);
  uint64_t copied = 0;
  t0 = Clock::now();
  for (uint32_t first = 0, k = 0; first < lines; first += kBandLines, ++k) {
    const uint32_t n = lines - first < kBandLines ? lines - first : kBandLines;
    const size_t bytes = size_t{geometry.GetLineBytes()} * n * kPlanes;
    std::memcpy(target.data(), pool[k % kPoolBands].data(), bytes);
    copied += target[bytes / 2];
  }
  const Clock::duration copy = Clock::now() - t0;

  const double w = seconds(weave);
  const double c = seconds(copy);
  std::printf("%-26s zone mode %u: %u x %u dots, %.1f MB of dot planes, %.1f MB sent\n", m.name,
              zone_mode1 ? 1u : 0u, width, lines, plane_bytes / 1e6, g_sent / 1e6);
  std::printf("  weave %.3f s per page, %.1f MB/s; memcpy %.4f s; ratio %.1f (%llu)\n", w,
              plane_bytes / 1e6 / w, c, c > 0 ? w / c : 0.0,
              static_cast<unsigned long long>(copied & 1));
  if (g_hash_on) std::printf("  stream hash %016llx\n", static_cast<unsigned long long>(g_hash));
  return true;
}

std::string default_library(const char* argv0) {
  std::string dir = argv0;
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/../standin/libkv418tR1.so";
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--hash") == 0) {
    g_hash_on = true;
    ++arg;
  }
  int only = -1;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--only") == 0) {
    only = std::atoi(argv[arg + 1]);
    arg += 2;
  }
  const std::string library = arg < argc ? argv[arg] : default_library(argv[0]);
  void* handle = dlopen(library.c_str(), RTLD_NOW);
  if (!handle) {
    std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
    return 1;
  }
  global_dl_rscload.get_rsc2 = reinterpret_cast<GetRsc2Fn>(dlsym(handle, "GetRsc2"));
  int status = 0;
  try {
    int index = 0;
    for (const Mode& m : kModes)
      for (uint32_t zone_mode1 : {1u, 0u})
        if ((only < 0 || only == index++) && !run_mode(m, zone_mode1)) {
          std::fprintf(stderr, "%s: the weave engine refused the page\n", m.name);
          status = 1;
        }
  } catch (const char* what) {
    std::fprintf(stderr, "%s\n", what);
    status = 1;
  }
  global_dl_rscload.get_rsc2 = nullptr;
  dlclose(handle);
  return status;
}
