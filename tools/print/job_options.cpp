// Keyword options of the command and the paper sizes it knows.
#include "tools/print/job_options.h"

#include <cstring>

namespace kvprint {

const std::vector<KeywordOption>& keyword_options() {
  static const std::vector<KeywordOption> options = {
      {"paper",
       "A4",
       "paper size",
       {"A6", "A5", "A4", "B5", "LGL", "LT", "PC", "DPC", "ENVC3", "ENVC4", "ENVY1", "ENVY2",
        "ENVY3", "ENVY4", "4X6", "L", "NC", "2L", "LL"}},
      {"media",
       "KVPHOTO",
       "media type",
       {"PLAIN", "OHP", "GFILM", "IRON", "KVMATT", "KVPHOTO", "MBOARD", "TWX", "VQN", "IJPC"}},
      {"quality",
       "PHOTO1440",
       "print quality",
       {"DRAFT", "STD360", "FINE720", "SFINE720", "PHOTO1440", "PHOTO2880", "SPHOTO2880"}},
      {"resolution", "720", "input resolution in dpi", {"120", "360", "720"}},
      {"color", "COLOR", "colour or monochrome", {"COLOR", "MONO"}},
      {"ink-set", "DEFAULT", "ink set", {"DEFAULT", "CMYK", "CMYKcm", "CMYKcmDY", "CMYKcmLK"}},
      {"weave", "ON", "weave", {"OFF", "ON", "SUPER"}},
      {"direction", "OFF", "print direction (ON: one direction)", {"OFF", "ON"}},
      {"paper-source", "AUTO", "paper source", {"AUTO", "ROLL", "TROLL", "T4AUTO"}},
      {"roll-mode", "NONE", "roll mode", {"NONE", "1", "2"}},
      {"color-matching", "PHOTO", "colour matching", {"PHOTO", "GRAPH", "AUTO", "NONE"}},
      {"halftone", "ED", "halftone method", {"ED"}},
  };
  return options;
}

int keyword_option_index(const std::string& name) {
  const std::vector<KeywordOption>& options = keyword_options();
  for (size_t i = 0; i < options.size(); ++i)
    if (name == options[i].name) return static_cast<int>(i);
  return -1;
}

bool is_known_keyword(const KeywordOption& option, const std::string& value) {
  for (const char* k : option.keywords)
    if (value == k) return true;
  return false;
}

const char* const kAdjustmentNames[kAdjustments] = {"lightness", "contrast", "saturation",
                                                    "red",       "green",    "blue"};

namespace {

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

const std::string& JobOptions::Keyword(const char* name) const {
  return keywords[static_cast<size_t>(keyword_option_index(name))];
}

}  // namespace kvprint
