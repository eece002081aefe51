// The print modes the printer offers, read from the library's own option
// and print-mode tables: the combinations that print, the keywords that can
// take part in one (for --help) and --list-modes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/print/job_options.h"

namespace kvprint {

// One print-mode row as keywords, and what it prints with.
struct PrintableMode {
  std::string media, resolution, quality;  // the keywords that select the row
  int x_dpi = 0, y_dpi = 0, bits_per_dot = 0;
  bool woven = false;  // the row weaves whatever the weave keyword
  std::vector<std::string> weaves, directions, ink_sets, halftones;  // keywords it takes
};

// The rows of the colour print-mode table that some job can print with: one
// weave, direction and ink set keyword match the row and the ink set has a
// resource library.
std::vector<PrintableMode> printable_modes();

// The keywords of an option that some printable job uses; every keyword of
// the options that no print mode restricts.
std::vector<const char*> printable_keywords(const KeywordOption& option);

// The resource library's file name for an ink set keyword, or NULL when the
// ink set has none.
const char* ink_set_library(const std::string& keyword);

// Writes the table of printable modes (--list-modes).
void list_modes(FILE* out);

}  // namespace kvprint
