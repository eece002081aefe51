// Printer parameter resources (GetRsc type 3000) of the stand-in printer:
// the decision tables that give every job parameter from the job's media,
// resolution, dot depth and ink set.
//
// Chain records live at the ids the job configuration asks for (20000 ..
// 27000) and at follower ids next to them; every table they refer to has an
// id from 30000 up, so no chain id is ever taken for a table.
#include <cstddef>
#include <vector>

#include "standin/param_tables.h"
#include "standin/registry.h"

namespace standin {
namespace {

// Key codes of the selection key.
constexpr int kKeyMedia = 1;
constexpr int kKeyXDpi = 3;
constexpr int kKeyYDpi = 4;
constexpr int kKeyBitsPerDot = 6;
constexpr int kKeyInkSetCode = 10;
constexpr int kKeyHalf = 0;

// A medium the printer feeds.
struct Media {
  int code;
  int profile;    // printer configuration value of the colour profiles
  int thickness;  // paper thickness class (also a key of later tables)
  int mt;         // remote media type byte
  int gap;        // platen gap setting
  int dry_time;   // drying time between passes, in 0.1 s
  int top_blank;  // blank lines at the top of borderless pages, at 360 dpi
};
constexpr Media kMedia[] = {
    // code profile thickness mt gap dry top
    {1, 1, 0, 0, 0, 0, 0},       // PLAIN
    {2, 2, 1, 3, 1, 20, 0},      // OHP
    {266, 3, 1, 4, 1, 10, 0},    // IRON
    {271, 4, 2, 8, 1, 5, 12},    // KVMATT
    {272, 5, 2, 10, 1, 10, 12},  // KVPHOTO
    {285, 6, 3, 12, 2, 5, 0},    // MBOARD
    {317, 7, 2, 11, 1, 10, 12},  // VQN
    {318, 8, 2, 9, 1, 5, 12},    // TWX
    {319, 9, 2, 7, 1, 10, 12},   // IJPC
};

// Output resolutions of the print modes, with the class of weave modes that
// the band engine uses for them.
struct Resolution {
  int x_dpi;
  int y_dpi;
  int mode_class;  // 0 plain passes, 1 two-bit weave, 2 one-bit fine weave
};
constexpr Resolution kResolutions[] = {
    {720, 360, 0}, {720, 720, 1}, {1440, 720, 1}, {2880, 1440, 2}, {2880, 2880, 2},
};
constexpr int kXDpis[] = {720, 1440, 2880};
constexpr int kYDpis[] = {360, 720, 1440, 2880};

// The head's dot sizes, by bits per dot (ESC "(e").
constexpr int kDotSizeVariable = 0x10;  // two bits: three dot sizes
constexpr int kDotSizeFine = 0x11;      // one bit: the smallest dot

// First sequencer flag word (F1): setup settings (bit 0), roll-paper
// settings (5), media size (9), wide commands (11), roll paper with its own
// feed (14). The date and time (bit 2) stay off, so that a job's bytes do not
// depend on the clock.
constexpr int kFlags1 = 0x4A21;
// Second flag word (F2): job-language header (2), ink-repair mode (3), job
// end command (5), drying settings (8), resolution setting (11).
constexpr int kFlags2 = 0x092C;
// Third flag word (F3): the auto-feed settings of resource 27000 (bit 3).
constexpr int kFlags3 = 0x000008;

// The setup block: 16 bytes, mode 1 (one block with a checksum).
constexpr int kSetupMode = 1;
constexpr int kSetupLength = 16;

// Roll paper feed at the page end, in feed units.
constexpr int kRollFeed = 600;

std::vector<int> column(int (*get)(const Media&)) {
  std::vector<int> out;
  for (const Media& m : kMedia) out.push_back(get(m));
  return out;
}

std::vector<int> media_codes() {
  return column([](const Media& m) { return m.code; });
}

void put(Registry& r, int id, Bytes bytes) { r.Put(kGetRsc, id, std::move(bytes)); }

// 20000: profile value by media (cell), mode class by resolution (two-axis
// cell), then the remote settings by media (row table).
void build_base(Registry& r) {
  put(r, 20000, chain_record(10000, 30000, 20001));
  put(r, 30000, cell_table(-1, {{kKeyMedia, media_codes()}}, column([](const Media& m) {
        return m.profile;
      })));
  put(r, 20001, chain_record(10001, 30001, 20002));
  std::vector<int> x(std::begin(kXDpis), std::end(kXDpis));
  std::vector<int> y(std::begin(kYDpis), std::end(kYDpis));
  std::vector<int> cells(x.size() * y.size(), -1);
  for (const Resolution& res : kResolutions) {
    size_t ix = 0, iy = 0;
    while (x[ix] != res.x_dpi) ++ix;
    while (y[iy] != res.y_dpi) ++iy;
    cells[x.size() * iy + ix] = res.mode_class;
  }
  put(r, 30001, cell_table(-1, {{kKeyXDpi, x}, {kKeyYDpi, y}}, cells));
  put(r, 20002, chain_record(0, 30002));
  std::vector<std::vector<int>> rows;
  for (const Media& m : kMedia) rows.push_back({m.code, 0, 1, m.mt});
  put(r, 30002, row_table({kKeyMedia}, {10002, 10003, 10004}, rows));
}

// 20050: paper thickness class by media.
void build_class(Registry& r) {
  put(r, 20050, chain_record(0, 30050));
  std::vector<std::vector<int>> rows;
  for (const Media& m : kMedia) rows.push_back({m.code, m.thickness, 0});
  put(r, 30050, row_table({kKeyMedia}, {10100, 10101}, rows));
}

// Parameter 11001: with 0, weave ON selects zone mode 2, which prints through
// the plain weave rows; nonzero lets weave ON reach the interleaved weave
// (zone mode 1) of the mode tables. The four-ink library interleaves; the
// seven-ink library keeps the zone-mode-2 path.
int weave_on_interleaves(const Printer& printer) { return printer.ink_set_code == 1 ? 1 : 0; }

// 20500 (colour) and 20520 (monochrome): the head parameters by dot depth,
// with the page offsets by output y resolution (cells referred to by rows).
void build_head(Registry& r, int id, int table, int colour_mode, const Printer& printer) {
  // colour_mode: ESC "(K" value, -1 for none (monochrome jobs select black).
  put(r, id, chain_record(0, table));
  std::vector<int> y(std::begin(kYDpis), std::end(kYDpis));
  std::vector<int> top, bottom;
  for (int dpi : y) {
    top.push_back(dpi / 120);    // 1/120 inch
    bottom.push_back(dpi / 72);  // 1/72 inch
  }
  put(r, table + 1, cell_table(0, {{kKeyYDpi, y}}, top));
  put(r, table + 2, cell_table(0, {{kKeyYDpi, y}}, bottom));
  const std::vector<int> tags = {11000, 11001, 11002, 11003, 11004, 11005, 11006,
                                 11007, 11008, 11009, 11010, 11011, 11012, 11013,
                                 11014, 11015, 11016, 11017, 11018, 11019, 11020};
  std::vector<std::vector<int>> rows;
  for (int bits : {2, 1}) {
    rows.push_back({bits,
                    bits == 2 ? kDotSizeVariable : kDotSizeFine,
                    weave_on_interleaves(printer),
                    kFlags1 >> 8,
                    kFlags1 & 0xFF,
                    kFlags2 >> 8,
                    kFlags2 & 0xFF,
                    0,
                    kFlags3 >> 16,
                    (kFlags3 >> 8) & 0xFF,
                    kFlags3 & 0xFF,
                    table + 1,
                    table + 2,
                    0,
                    0,
                    0,
                    -1,
                    -1,
                    colour_mode,
                    0,
                    0,
                    0});
  }
  put(r, table, row_table({kKeyBitsPerDot}, tags, rows));
}

// 21000: engine pixel format by ink set, then the media settings.
void build_layout(Registry& r) {
  put(r, 21000, chain_record(12000, 31000, 21001));
  put(r, 31000, cell_table(1, {{kKeyInkSetCode, {0}}}, {0}));
  put(r, 21001, chain_record(0, 31001));
  const std::vector<int> tags = {
      12001, 12002, 12003,                // step mode off, no step flags
      12100, 12101, 12102, 12103,         // top blank lines, roll feed, ink kind
      12300, 12301, 12302, 12500, 12501,  // SN: media, gap, dry time, ink density
      12200, 12201, 12200, 12201,         // DR: pass drying, page drying
      12210, 12211,                       // FP: feed position
      12220, 12221, 12222,                // EX 1A: two bytes
      12600, 12601};                      // setup block
  std::vector<std::vector<int>> rows;
  for (const Media& m : kMedia) {
    std::vector<int> row = {m.code};
    const std::vector<std::vector<int>> groups = {
        {0, 0, 0},
        {m.top_blank, kRollFeed, 1, 0},
        {m.mt, m.gap, m.dry_time, 5, 100},
        {0, m.dry_time, 1, m.dry_time * 10},
        {0, 24},
        {2, 1, m.thickness},
        {kSetupMode, kSetupLength},
    };
    for (const std::vector<int>& g : groups) row.insert(row.end(), g.begin(), g.end());
    rows.push_back(row);
  }
  put(r, 31001, row_table({kKeyMedia}, tags, rows));
}

// 25000, 25020, 25040: setup identifiers; 26000: the setup block, by half;
// 27000: the auto-feed settings.
void build_setup(Registry& r) {
  put(r, 25000, chain_record(0, 32500));
  put(r, 32500, row_table({}, {20000, 20003}, {{1, 0}}));
  put(r, 25020, chain_record(20001, 2));
  put(r, 25040, chain_record(20002, 0));
  put(r, 26000, chain_record(0, 32600));
  // Bytes 0..5 and 7 of each half, and the media thickness word at 10..11.
  const std::vector<int> tags = {22000, 22001, 22002, 22003, 22004, 22005, 22007, 21005};
  std::vector<std::vector<int>> rows;
  for (int half : {0, 1}) rows.push_back({half, 0x1B, 0x53, 1, 2, half, 4, 7, 0x0102});
  put(r, 32600, row_table({kKeyHalf}, tags, rows));
  put(r, 27000, chain_record(0, 32700));
  put(r, 32700, row_table({}, {24000, 24001, 24002, 24003}, {{1, 360, 720, 2}}));
}

void build(Registry& registry, const Printer& printer) {
  build_base(registry);
  build_class(registry);
  build_head(registry, 20500, 30500, 2, printer);
  build_head(registry, 20520, 30520, -1, printer);
  build_layout(registry);
  build_setup(registry);
}

const BuilderRegistration registration("printer parameters", build);

}  // namespace
}  // namespace standin
