// The Original engine's work record, its block table and the internal
// operations that its three methods share (resource readers, stages, lines).
#pragma once

#include <array>
#include <cstdint>

#include "color/color_engine.h"
#include "halftone/refine/memblock.h"
#include "render/page_records.h"

// Engine result codes.
enum OriginalResult : int32_t {
  kOrigOk = 0,
  kOrigAllocFailed = 257,
  kOrigLockFailed = 258,
  kOrigUnlockFailed = 259,
  kOrigFreeFailed = 260,
  kOrigUnsupported = 512,
  kOrigIllegalParam = 513,
  kOrigMissingData = 514,
  kOrigReservedNotNull = 515,
  kOrigLineRange = 518,
  kOrigBadResource = 768,
  kOrigBadCurve = 992,
  kOrigBadCurveCount = 993,
};

// The three methods, fixed at open.
enum OriginalMethod : int32_t {
  kMethodCascade = 6,     // ink-set 0, two bits: cascaded three-level diffusion
  kMethodFourPlane = 10,  // ink-set 5, two bits: four-plane ordered dither
  kMethodRandom = 12,     // ink-set 0, one bit: random-threshold diffusion
};

// Block table of the work record.
constexpr int kOrigBlockCount = 19;
enum OriginalBlock : int {
  kBlockLevels = 1,       // jitter table (6), 32-point table of lut0 (10), level table (12)
  kBlockLut1 = 2,         // 32-point table of lut1 (10, two tables only)
  kBlockErrorLine = 3,    // first error line; the others follow in 4, 5, 6
  kBlockMatrix = 7,       // dither matrix
  kBlockRamp = 8,         // 512 bytes behind the matrix (cell ramp of method 10)
  kBlockTables = 9,       // table buffer
  kBlockThresholds = 10,  // cascade thresholds (6), room (10)
  kBlockLevelSplit = 11,  // LevelSplit (10), second half of block 9 (12)
  kBlockDotSplit = 12,    // DotSplit (6, 10)
  kBlockExpand = 13,      // pixel expansion buffer (6, replication above 1)
};

// Error lines carry this many entries on each side of the line.
constexpr int32_t kErrorMargin = 40;
// Widest line (after widening) the engine takes.
constexpr int32_t kMaxLineWidth = 1 << 20;
// Largest x step: each source pixel then covers 256 dots.
constexpr int32_t kMaxXStep = 255;

// Small, medium and large dot amounts of one level; for method 6 their sum.
struct DotSplit {
  int16_t small;
  int16_t medium;
  int16_t large;
  int16_t sum;
};
KV_ILP32_SIZE(DotSplit, 8);

// The grid node at or below a channel value and that node's weight.
struct LevelSplit {
  uint8_t index;
  uint8_t fraction;  // 255 when the value is on the node
};
KV_ILP32_SIZE(LevelSplit, 2);

// One entry of method 12's level table.
struct RandomLevel {
  uint16_t amount;  // A, dot amount on the 0..65535 scale
  int16_t offset;   // A - B, B the threshold on the same scale
  int32_t spare;
};
KV_ILP32_SIZE(RandomLevel, 8);

struct OriginalWorkStruct {
  ConversionOptions options;         // copy; line width widened by 1, x step rewritten by method 6
  int16_t resource_ids[16];          // id list of the first resource, padded with -1
  int32_t lut_count;                 // 2 with a second colour table, else 1
  ColorLut3D lut0;                   // copy of the first colour table
  ColorLut3D lut1;                   // copy of the second (method 10: of lut0 when single)
  MemBlock blocks[kOrigBlockCount];  // the engine's buffers
  int32_t plane_count;               // 4 (method 10), 1 (method 12), 0 (method 6)
  int32_t last_line;                 // line number of the last process call
  int32_t last_end;                  // start + count of the last process call
  int32_t stage;                     // set-up stage, 0 at open
  void* own_handle;                  // memory handle of this record
  int32_t matrix_width;              // 1..256
  int32_t matrix_height;             // 1..256
  int32_t matrix_cells;              // width * height
  int32_t footprint_levels[4];       // method 6: lv1 > lv2 > lv3, 0
  int32_t curve_id;                  // dot-size curve id found at open, -1 none
  int32_t replication;               // method 6: dots per source pixel before diffusion
  int32_t method;                    // 6, 10 or 12
  int16_t dpi_table[256];            // method 12: threshold curve by resolution
  DotSplit curve_table[256];         // method 12: the dot-size curve folded to 256 levels
  int32_t ready;                     // 1 once set-up has completed with every table in place
};

// Widened line width of the engine.
inline int32_t line_width(const OriginalWorkStruct* w) { return w->options.line_width; }
// Locked pointer of a block, typed.
template <typename T>
inline T* block_ptr(OriginalWorkStruct* w, int block) {
  return static_cast<T*>(w->blocks[block].pointer);
}

// Arguments of one process call, as the contract passes them.
struct LineCall {
  const uint8_t* const* src;  // four source rows
  uint8_t* const* dst;        // two destination rows
  uint32_t plane_stride;
  int32_t phase;
  uint32_t count;
  uint32_t start;
  uint32_t rows;
  uint32_t line_no;
};

// Signed 16-bit and unsigned 32-bit little-endian reads.
inline int16_t rd_i16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
inline uint16_t rd_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd_u32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Wrapping addition on error-line entries (margin entries are never cleared).
inline void err_add(int32_t& entry, int32_t v) {
  entry = static_cast<int32_t>(static_cast<uint32_t>(entry) + static_cast<uint32_t>(v));
}

// Resource readers shared by the methods.
int32_t read_id_list(OriginalWorkStruct* w, const uint8_t* data);
// Id of resource_ids chosen by the output resolution; 768 when it is negative.
int32_t id_by_resolution(const OriginalWorkStruct* w, int32_t* id);
// Curve id of method 10's third stage.
int32_t four_plane_curve_id(const OriginalWorkStruct* w, int32_t* id);
// Curve id at open (methods 6 and 12 ask it).
int32_t open_curve_id(const ColorLut3D* lut, int32_t* id);
int32_t read_dither_matrix(OriginalWorkStruct* w, const uint8_t* data);
// count error lines of the widened width in blocks 3, 4, ...
int32_t alloc_error_lines(OriginalWorkStruct* w, int count);
// Block 9 of size bytes with the sub-blocks {block, offset, size}.
struct SubBlock {
  int block;
  uint32_t offset;
  uint32_t size;
};
int32_t alloc_table_buffer(OriginalWorkStruct* w, uint32_t size, const SubBlock* subs, int n);
// Method 6's curve reader into DotSplit.
int32_t read_cascade_curve(const uint8_t* data, DotSplit* out);
// The curve reader of methods 10 and 12; apply_shift only for method 10.
int32_t read_level_curve(const uint8_t* data, DotSplit* out, bool apply_shift);
// Version of a curve in the signed or raw form (-1 for anything else; 0x100 raw).
constexpr int32_t kRawCurve = 0x100;
int32_t curve_version(const uint8_t* data);
// LevelSplit of method 10 from the first axis of lut0.
void build_level_split(const OriginalWorkStruct* w, LevelSplit* out);
// Clears the error-line entries left stale by the previous call.
void clear_stale_errors(OriginalWorkStruct* w, int lines, uint32_t line_no, uint32_t start,
                        uint32_t count);
// Start of dot 0 in error line i.
inline int32_t* error_line(OriginalWorkStruct* w, int i) {
  return block_ptr<int32_t>(w, kBlockErrorLine + i) + kErrorMargin;
}

// Cascade thresholds of steps 1..4 (also method 12's base dpi table).
void computed_cascade_thresholds(int16_t* t);
// Stored threshold tables for 1440 and 2880 dpi.
void stored_cascade_thresholds(int dpi, int16_t* t);
// Threshold modulation by matrix value, looked up at (value AND 0xFE).
extern const std::array<int32_t, 256> noise_table;

// Method stages and line operations.
int32_t ed_set_resource(OriginalWorkStruct* w, const uint8_t* data, int32_t* next_id);
int32_t rgb4_set_resource(OriginalWorkStruct* w, const uint8_t* data, int32_t* next_id);
int32_t rnd_set_resource(OriginalWorkStruct* w, const uint8_t* data, int32_t* next_id);
int32_t ed_process_lines(OriginalWorkStruct* w, const LineCall& call);
// The cascade kernel for equal resolutions on one source row into one
// destination row: 518 when start + count exceeds the widened line width
// (nothing drawn), else 0. The plane stride, the row count (1) and the
// reserved arguments are not read.
int32_t ed_kernel(OriginalWorkStruct* w, const uint8_t* src, uint8_t* dst, uint32_t plane_stride,
                  int32_t phase, uint32_t count, uint32_t start, uint32_t rows, uint32_t line_no,
                  int32_t reserved, const void* reserved_ptr);
int32_t rgb4_process_lines(OriginalWorkStruct* w, const LineCall& call);
int32_t rnd_process_lines(OriginalWorkStruct* w, const LineCall& call);

// The process-wide random word: state := state * 1812433253; returns state >> 17.
int32_t ht_random();
// Test access to the random word.
uint32_t ht_random_state();
void ht_random_set_state(uint32_t state);

// Bytes per pixel of an engine pixel format.
int32_t pixel_bytes(int32_t format);
// Source pixels of a call: count / ((x step + 1) * replication); 0 when that divisor is 0.
uint32_t source_pixel_count(const OriginalWorkStruct* w, uint32_t count);
