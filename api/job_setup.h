// Turning the keyword job options into job settings: keyword lookups, the
// print-mode row, margins and roll-paper values.
#pragma once

#include <cstdint>

#include "api/libprt.h"
#include "api/print_mode.h"
#include "job/job_records.h"

// Left edge of the raster in input pixels, relative to the printable area
// (the printer's own left margin is 42/360 inch).
int32_t left_margin_offset(int32_t margin, int32_t paper_source, int32_t resolution);
// Top margin in input lines, at least the default of the paper size and source.
int32_t top_margin(int32_t margin, int32_t paper_size, int32_t paper_source, int32_t resolution);

// What libprt_init needs besides the job settings.
struct JobSetup {
  JobSettings settings;
  const PrintModeRow* row;  // the chosen print-mode row
  int32_t library_ink_set;  // ink set value that chooses the resource library
  bool mono;                // the colour keyword is exactly "MONO"
};

// Chooses the print-mode row of a job (select_print_mode for the library's
// own table).
using PrintModeSelector = const PrintModeRow* (*)(const char* quality_keyword,
                                                  PrintModeRequest* request);

// Fills the setup from the options: kLibprtOk, or kLibprtBadOption for an
// unknown keyword, when no print-mode row matches, or for sizes the job
// cannot print: a page length below one line or, in output lines, above the
// weave engine's page limit; a tractor auto-feed page shorter than its paper;
// a raster line of more than 2^20 output dots; a left margin whose start
// column is past the engine's limit; a paper length or (on sheets) a top
// margin that does not fit the 32-bit words of the job start's commands. The
// roll record is filled when the roll mode asks for one, and the settings
// then point to it.
int build_job_setup(const JobParams& params, RollModeRecord* roll, JobSetup* setup,
                    PrintModeSelector select = select_print_mode);

// The final swap of ink set and colour kind: a colour job's ink-set code
// becomes the ink set value, a monochrome job's ink set its colour kind.
void finish_ink_set(JobSetup* setup);
