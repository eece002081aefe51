// Keyword option tables of the keyword job interface and their lookup.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

// One keyword and the number it stands for. A table ends with a NULL keyword.
struct OptionEntry {
  int32_t value;
  const char* keyword;
};
KV_ILP32_SIZE(OptionEntry, 8);

// Option numbers: the index of each table in option_tables.
enum OptionTable : int {
  kColorModeOptions = 0,      // source pixel format of the job
  kColorKindOptions = 1,      // ink-set code before the ink set replaces it
  kInkSetOptions = 2,         // ink set; chooses the resource library
  kPaperSizeOptions = 3,      // paper size code
  kResolutionOptions = 4,     // input resolution
  kMediaTypeOptions = 5,      // media code
  kColorMatchingOptions = 6,  // page colour-matching mode
  kHalftoneOptions = 7,       // page halftone method
  kDirectionOptions = 8,      // bit 2 of option word A
  kPaperSourceOptions = 9,    // paper source code
  kPaperSourceFlags = 10,     // bits of option word B
  kMediaKeywords = 11,        // validation of the media keyword
  kQualityOptions = 12,       // quality, matched against the print-mode table
  kWeaveOptions = 13,         // bits 0-1 of option word A
  kRollModeOptions = 14,      // roll mode of the RollModeRecord
  kRollModeFlags = 15,        // bit 5 of option word B
  kOptionTableCount = 16,
};

// The 16 tables, indexed by option number.
extern const OptionEntry* const option_tables[kOptionTableCount];

// The value of the first entry of the table whose keyword equals the given
// one exactly, or -1 when none does (also for an unknown table number or a
// NULL keyword).
int lookup_option(int table, const char* keyword);
