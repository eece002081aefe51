// The command's job description: the keyword options with their defaults
// (a colour photo job), the known keywords of each, paper sizes and the
// colour adjustments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvprint {

// One keyword option of the job or the page.
struct KeywordOption {
  const char* name;           // long option, without the leading "--"
  const char* default_value;  // a colour photo job
  const char* help;
  int table;                          // the library's option table of its keywords
  std::vector<const char*> keywords;  // that table's keywords, in its order
};

// The keyword options in the order --help lists them.
const std::vector<KeywordOption>& keyword_options();

// The index of a keyword option by its long name, -1 when there is none.
int keyword_option_index(const std::string& name);

// true when the value is one of the option's keywords (a media keyword
// stands in both media tables).
bool is_known_keyword(const KeywordOption& option, const std::string& value);

// The six colour adjustments of a page, -50..+50 each, in the page record's
// order.
constexpr int kAdjustments = 6;
extern const char* const kAdjustmentNames[kAdjustments];

// The paper's size in millimetres (tenths), by paper keyword; false when
// the command knows no size for it.
bool paper_size_mm10(const std::string& keyword, int& width, int& length);

// What the print-mode row of the job's media, resolution, quality, weave,
// direction and ink set gives: output resolution, bits per dot and the ink
// set whose library is loaded; false when no row matches.
struct OutputMode {
  int x_dpi = 0, y_dpi = 0, bits_per_dot = 0;
  bool weave = false;  // weave on, by the keyword or by the print-mode row
  int ink_set = -1;    // the ink set value after the selection, which chooses the resource library
};

// The job as the command runs it.
struct JobOptions {
  std::vector<std::string> keywords;  // one per keyword_options() entry
  int adjustments[kAdjustments] = {0, 0, 0, 0, 0, 0};
  int32_t paper_width = 0;   // input pixels; 0: from the paper keyword
  int32_t paper_length = 0;  // input lines; 0: from the paper keyword
  int band_lines = 64;
  bool fit = true;  // scale the picture to the page (else take it as it is)

  JobOptions();
  const std::string& Keyword(const char* name) const;
  bool FindOutputMode(OutputMode& mode) const;
};

}  // namespace kvprint
