// Print-mode table: the media, resolution and quality combinations the
// printer supports, the selection of a job's row and the halftone check.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

// One supported combination and the rules a job must satisfy to use it.
struct PrintModeRow {
  int16_t media;          // media code (media_type_options)
  int16_t resolution;     // input resolution (resolution_options)
  int16_t x_dpi;          // output x resolution
  int16_t y_dpi;          // output y resolution
  int16_t weave;          // nonzero: weave allowed; also ORed into option word A
  int16_t halftone_mask;  // bit 0 method 0, bit 1 method 1, bit 3 method 3
  int16_t bits_per_dot;   // 1 or 2
  int16_t direction;      // 0 direction OFF, 1 ON, 2 either, other: never matches
  int16_t quality;        // quality value (quality_options)
  int16_t color_force;    // 1: the job is printed in colour
  int16_t ink_set_rule;   // 0 or 3: ink set must be 3; 1: set to 3; 2: any; other: never
};
KV_ILP32_SIZE(PrintModeRow, 22);

constexpr uint16_t kPrintModeRowCount = 27;

// Row count followed by the rows.
struct PrintModeTable {
  uint16_t count;
  PrintModeRow rows[kPrintModeRowCount];
};
KV_ILP32_SIZE(PrintModeTable, 2 + 27 * 22);

// The copy used by jobs with a nonzero ink-set code, and the copy used by
// monochrome jobs. Their contents are identical.
extern const PrintModeTable color_print_modes;
extern const PrintModeTable mono_print_modes;

// The job settings that the selection reads, and the ink set it may change.
struct PrintModeRequest {
  int32_t ink_set_code;  // ink-set code of the job; 0 selects the monochrome copy
  int32_t input_x_res;   // input x resolution, dpi
  int32_t media;         // media code
  uint32_t option_a;     // option word A: bits 0-1 weave, bit 2 direction
  int32_t ink_set;       // ink set value of the job's keyword; ink-set rule 1 sets it to 3
};

// The first of count rows that matches the quality value and the request,
// or NULL. Ink-set rule 1 changes request->ink_set to 3 before returning.
const PrintModeRow* find_print_mode(const PrintModeRow* rows, unsigned count, int quality,
                                    PrintModeRequest* request);

// Looks the quality keyword up (an unknown keyword matches no row) and
// returns the first matching row of the table copy that the request's
// ink-set code chooses, or NULL.
const PrintModeRow* select_print_mode(const char* quality_keyword, PrintModeRequest* request);

// Nonzero when the row does not allow the halftone method (also for a NULL row).
int check_halftone_allowed(int halftone_method, const PrintModeRow* row);
