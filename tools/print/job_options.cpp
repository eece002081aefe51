// Keyword options of the command and the paper sizes it knows.
#include "tools/print/job_options.h"

#include "api/option_tables.h"
#include "api/print_mode.h"

namespace kvprint {

namespace {

// Walks one library table until the entry whose keyword is null, so the table has to end with such
// an entry. The result keeps the table's order and holds the table's own string pointers, not
// copies.
std::vector<const char*> keywords_of(int table) {
  std::vector<const char*> keywords;
  for (const OptionEntry* e = option_tables[table]; e->keyword != nullptr; ++e)
    keywords.push_back(e->keyword);
  return keywords;
}

KeywordOption option(const char* name, const char* default_value, const char* help, int table) {
  return {name, default_value, help, table, keywords_of(table)};
}

}  // namespace

// Built on the first call and shared from then on. The order is also an index that others rely on:
// JobOptions::keywords stores its values at the same positions, and main() numbers its option
// codes by them.
const std::vector<KeywordOption>& keyword_options() {
  static const std::vector<KeywordOption> options = {
      option("paper", "A4", "paper size", kPaperSizeOptions),
      option("media", "KVPHOTO", "media type", kMediaTypeOptions),
      option("quality", "PHOTO1440", "print quality", kQualityOptions),
      option("resolution", "720", "input resolution in dpi", kResolutionOptions),
      option("color", "COLOR", "colour or monochrome", kColorModeOptions),
      option("ink-set", "CMYK", "ink set", kInkSetOptions),
      option("weave", "ON", "weave", kWeaveOptions),
      option("direction", "OFF", "print direction", kDirectionOptions),
      option("paper-source", "AUTO", "paper source", kPaperSourceOptions),
      option("roll-mode", "NONE", "roll mode", kRollModeOptions),
      option("color-matching", "PHOTO", "colour matching", kColorMatchingOptions),
      option("halftone", "ED", "halftone method", kHalftoneOptions),
  };
  return options;
}

int keyword_option_index(const std::string& name) {
  const std::vector<KeywordOption>& options = keyword_options();
  for (size_t i = 0; i < options.size(); ++i)
    if (name == options[i].name) return static_cast<int>(i);
  return -1;
}

// The second lookup counts for the media option alone; for the other options the first lookup
// decides.
bool is_known_keyword(const KeywordOption& option, const std::string& value) {
  if (lookup_option(option.table, value.c_str()) < 0) return false;
  return option.table != kMediaTypeOptions || lookup_option(kMediaKeywords, value.c_str()) >= 0;
}

// The position of a name is used as its number: main() stores the parsed value at that position in
// adjustments, and print() copies the array unchanged into the page parameters.
const char* const kAdjustmentNames[kAdjustments] = {"lightness", "contrast", "saturation",
                                                    "red",       "green",    "blue"};

namespace {

// For example, A4 is 210 x 297 mm, stored as 2100 x 2970, and 4X6 is 4 x 25.4 = 101.6 mm wide,
// stored as 1016.
struct PaperSize {
  const char* keyword;
  int width, length;  // tenths of a millimetre
};

// The usual sizes of the paper keywords (inch sizes converted exactly).
constexpr PaperSize kPaperSizes[] = {
    {"A6", 1050, 1480},    {"A5", 1480, 2100},    {"A4", 2100, 2970},    {"B5", 1820, 2570},
    {"LGL", 2159, 3556},   {"LT", 2159, 2794},    {"PC", 1000, 1480},    {"DPC", 2000, 1480},
    {"ENVC3", 3240, 4580}, {"ENVC4", 2290, 3240}, {"ENVY1", 1200, 1760}, {"ENVY2", 1140, 1620},
    {"ENVY3", 980, 1480},  {"ENVY4", 1050, 2350}, {"4X6", 1016, 1524},   {"L", 890, 1270},
    {"2L", 1270, 1780},
};

}  // namespace

// Leaves width and length untouched when the keyword is not found.
bool paper_size_mm10(const std::string& keyword, int& width, int& length) {
  for (const PaperSize& p : kPaperSizes) {
    if (keyword == p.keyword) {
      width = p.width;
      length = p.length;
      return true;
    }
  }
  return false;
}

JobOptions::JobOptions() {
  for (const KeywordOption& o : keyword_options()) keywords.emplace_back(o.default_value);
}

// The name must be one that keyword_options() lists, since the index is used without a test for
// -1.
const std::string& JobOptions::Keyword(const char* name) const {
  return keywords[static_cast<size_t>(keyword_option_index(name))];
}

// Fills mode only on success, so after false the caller still has the values it came with.
bool JobOptions::FindOutputMode(OutputMode& mode) const {
  const int weave = lookup_option(kWeaveOptions, Keyword("weave").c_str());
  const int direction = lookup_option(kDirectionOptions, Keyword("direction").c_str());
  PrintModeRequest request = {};
  request.ink_set_code = Keyword("color") == "MONO" ? 0 : 1;
  request.input_x_res = lookup_option(kResolutionOptions, Keyword("resolution").c_str());
  request.media = lookup_option(kMediaTypeOptions, Keyword("media").c_str());
  // Weave and direction share one word. A failed lookup would spoil it with its negative value,
  // which is why both are tested before the request is used.
  request.option_a = static_cast<uint32_t>(weave) | static_cast<uint32_t>(direction);
  request.ink_set = lookup_option(kInkSetOptions, Keyword("ink-set").c_str());
  if (weave < 0 || direction < 0 || request.input_x_res < 0 || request.media < 0) return false;
  const PrintModeRow* row = select_print_mode(Keyword("quality").c_str(), &request);
  if (row == nullptr) return false;
  mode.x_dpi = row->x_dpi;
  mode.y_dpi = row->y_dpi;
  mode.bits_per_dot = row->bits_per_dot;
  mode.weave = weave != 0 || row->weave != 0;
  // Taken from the request after select_print_mode() has had it by pointer, not looked up again
  // from the keyword.
  mode.ink_set = request.ink_set;
  return true;
}

}  // namespace kvprint
