// Ink-ID correction: adapts a finished colour table (and its grey curve) to
// the inks actually installed, from the page's ink-ID records and the
// resource library's reference IDs and correction curves.
//
// The page's records (the value of tag 512) are InkIdRecord entries:
// 'C' 'W' ':' kind id... 0xFE, one to four of them, then 0xFF. All records
// have the same kind and the same number of IDs (at most 20, each below 0x80).
#pragma once

#include <cstdint>

#include "color/color_engine.h"
#include "platform/ilp32.h"
#include "render/page_records.h"

constexpr int32_t kInkIdTag = 512;
constexpr int kMaxInkIds = 20;
constexpr int kMaxIdRows = 4;
// Ink-ID resources of the resource library.
constexpr int32_t kInkMapId = 980;
constexpr int32_t kIdDataId = 990;
constexpr int32_t kSecondIndexOffset = 900;

// Up to four rows of up to 20 ID values; count is the number of values per row.
struct IdList {
  int32_t count;
  int32_t rows;
  uint8_t values[kMaxIdRows][kMaxInkIds];
};

// Parameters of the rank computation.
struct IdPresets {
  int32_t step;         // divisor of the ID difference
  int32_t nc_range;     // smallest difference that corrects anything (single mode)
  int32_t lowest;       // ID difference of rank 50 / step
  int32_t upper_limit;  // highest rank
  int32_t lower_limit;  // lowest rank
};

// Steps of the correction.
enum IdCorrectionState : int32_t {
  kIdFinished = 0,
  kIdWaitInkMap = 1,
  kIdWaitIdData = 2,
  kIdWaitSecondIndex = 3,
  kIdWaitDotCurve = 4,
  kIdWaitCurves = 10,
};

enum IdMode : int32_t { kIdSingle = 1, kIdDual = 2 };

struct ColorConvContext;

// One per colour engine while the correction runs; zeroed when allocated.
struct IdCorrection {
  void* own_handle;                    // memory handle of this record
  int32_t state;                       // IdCorrectionState
  ColorConvContext* owner;             // the colour engine that opened it
  ColorLut3D* table;                   // the owner's colour table
  int32_t kind;                        // kind byte of the page's records
  uint8_t ink_map[kMaxInkIds];         // table row of each ID position
  IdList reported;                     // the page's records, one row each
  IdList ink;                          // the IDs compared
  IdList text;                         // reference rows of a text resource
  IdList reference;                    // the reference compared against
  uint8_t level_ids[kMaxInkIds][256];  // dual mode: ID of each position per tone level
  int32_t mode;                        // IdMode
  int32_t mix_flag;                    // 1 when a mixing rule for the ink set was read
  uint8_t mix_groups[kMaxInkIds][2];   // per table row one or two ID positions, 0xFF none
  void* table_block_handle;            // memory handle of table_block
  uint8_t* table_block;                // one 256-byte correction row per table row
  IdPresets presets;
};

// Opens the correction for the owner's table: *next_id is 980 when the page
// carries usable ink-ID records, else -1. 0, 257 or 258.
int32_t id_correction_open(void* owner, const ColorConvParams* params,
                           const ConversionOptions* options, int32_t* next_id, IdCorrection** out);
// Takes the resource asked for last and stores the next id (-1 when done).
int32_t id_correction_set_resource(IdCorrection* c, const void* data, int32_t* next_id);
// Called when the correction asked -1; the table is already corrected.
int32_t id_correction_finish(IdCorrection* c, ColorLut3D* table);
// Releases the correction row block and the record.
int32_t id_correction_close(IdCorrection* c);
// The value of a tag in the params' tag table, 0 when there is none.
intptr_t params_tag_value(const ColorConvParams* params, int32_t tag);

// Reads a dot-size curve for the dual mode: levels receives count entries of
// three amounts (room for 512), weights the weight after the entries.
// 0, 1 (bad length or signature) or 2 (unsupported version or shape).
KV_EXPORT int32_t read_ic_curve(int32_t levels[][4], int32_t weights[3], int32_t* count,
                                int32_t* shift, const uint8_t* data);

// Pieces of the correction shared by its files.
// Parses a text ID-data resource (after its four 'z' bytes are checked) into
// the correction; false when the text does not parse.
bool parse_ink_id_text(IdCorrection* c, const uint8_t* text, const ConversionOptions& options);
// Computes the dual mode's level IDs from a dot-size curve: 0, 257, 258 or 768.
int32_t compute_level_ids(IdCorrection* c, const uint8_t* curve);
