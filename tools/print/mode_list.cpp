// Print modes from the library's tables: each row is tried with every
// weave, direction and ink set keyword through the library's own row
// matching, and an ink set prints when the library knows a resource library
// for it.
#include "tools/print/mode_list.h"

#include <algorithm>
#include <cstring>

#include "api/option_tables.h"
#include "api/print_mode.h"
#include "api/resource_library.h"

namespace kvprint {

namespace {

// The keywords of a table whose value is value (media keywords only when the
// media keyword table holds them too).
std::vector<std::string> keywords_of_value(int table, int value) {
  std::vector<std::string> keywords;
  // The table ends at an entry with a null keyword. Several keywords may share a value, so the
  // result is a list in table order; printable_modes relies on that order when it takes the first
  // one.
  for (const OptionEntry* e = option_tables[table]; e->keyword != nullptr; ++e)
    if (e->value == value &&
        (table != kMediaTypeOptions || lookup_option(kMediaKeywords, e->keyword) >= 0))
      keywords.emplace_back(e->keyword);
  return keywords;
}

// The search compares text, not pointers, and a new keyword goes to the end, so a list keeps the
// order in which its keywords were first accepted.
void add_once(std::vector<std::string>& list, const char* keyword) {
  if (std::find(list.begin(), list.end(), keyword) == list.end()) list.emplace_back(keyword);
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

bool contains(const std::vector<std::string>& list, const char* keyword) {
  return std::find(list.begin(), list.end(), keyword) != list.end();
}

}  // namespace

// A negative lookup means the keyword is not in the table, so NULL covers both an unknown keyword
// and an ink set without a library.
const char* ink_set_library(const std::string& keyword) {
  const int value = lookup_option(kInkSetOptions, keyword.c_str());
  return value < 0 ? nullptr : resource_library_name(value);
}

std::vector<PrintableMode> printable_modes() {
  std::vector<PrintableMode> modes;
  // The smaller of the two counts bounds the walk, so neither limit is passed if they differ.
  const unsigned count = std::min<unsigned>(color_print_modes.count, kPrintModeRowCount);
  for (unsigned i = 0; i < count; ++i) {
    const PrintModeRow& row = color_print_modes.rows[i];
    const std::vector<std::string> media = keywords_of_value(kMediaTypeOptions, row.media);
    const std::vector<std::string> resolution =
        keywords_of_value(kResolutionOptions, row.resolution);
    const std::vector<std::string> quality = keywords_of_value(kQualityOptions, row.quality);
    // A row that lacks a keyword for any of the three cannot be asked for by name. The check also
    // guarantees that resolution[0] and quality[0] exist further down.
    if (media.empty() || resolution.empty() || quality.empty()) continue;
    PrintableMode mode;
    for (const OptionEntry* w = option_tables[kWeaveOptions]; w->keyword != nullptr; ++w) {
      for (const OptionEntry* d = option_tables[kDirectionOptions]; d->keyword != nullptr; ++d) {
        for (const OptionEntry* s = option_tables[kInkSetOptions]; s->keyword != nullptr; ++s) {
          // Built afresh for each combination, because the matching gets a pointer to it and may
          // replace the ink set; a reused request would carry that change into the next try.
          PrintModeRequest request = {};
          request.ink_set_code = 1;
          request.input_x_res = row.resolution;
          request.media = row.media;
          // Weave and direction share one option word, so their table values are combined bit by
          // bit.
          request.option_a = static_cast<uint32_t>(w->value) | static_cast<uint32_t>(d->value);
          request.ink_set = s->value;
          // The table passed is this single row, so a null result means that this row refuses the
          // combination, whatever other rows would accept.
          if (find_print_mode(&row, 1, row.quality, &request) == nullptr) continue;
          // The selection may change the ink set, and its library is loaded.
          if (resource_library_name(request.ink_set) == nullptr) continue;
          // The three lists grow separately: if only weave A with direction B and weave C with
          // direction D match, the mode lists A C and B D, which does not show that A prints with
          // D.
          add_once(mode.weaves, w->keyword);
          add_once(mode.directions, d->keyword);
          // Records the ink set asked for, even when the matching put another one in the request.
          add_once(mode.ink_sets, s->keyword);
        }
      }
    }
    // Weaves, directions and ink sets are filled together, so testing one list tells whether
    // anything matched.
    if (mode.ink_sets.empty()) continue;
    for (const OptionEntry* h = option_tables[kHalftoneOptions]; h->keyword != nullptr; ++h)
      if (check_halftone_allowed(h->value, &row) == 0) mode.halftones.emplace_back(h->keyword);
    if (mode.halftones.empty()) continue;
    mode.x_dpi = row.x_dpi;
    mode.y_dpi = row.y_dpi;
    mode.bits_per_dot = row.bits_per_dot;
    mode.woven = row.weave != 0;
    // A row with two media keywords gives two modes that differ only in the media name, while the
    // first resolution and quality keywords stand for any others of the same value.
    for (const std::string& m : media) {
      mode.media = m;
      mode.resolution = resolution[0];
      mode.quality = quality[0];
      modes.push_back(mode);
    }
  }
  return modes;
}

// The result holds the option's own pointers in the option's order, so it must not outlive those
// strings.
std::vector<const char*> printable_keywords(const KeywordOption& option) {
  std::vector<const char*> keywords;
  const std::vector<PrintableMode> modes = printable_modes();
  for (const char* k : option.keywords) {
    bool used = false;
    for (const PrintableMode& m : modes) {
      switch (option.table) {
        case kMediaTypeOptions:
          used = m.media == k;
          break;
        case kResolutionOptions:
          used = m.resolution == k;
          break;
        case kQualityOptions:
          used = m.quality == k;
          break;
        case kWeaveOptions:
          used = contains(m.weaves, k);
          break;
        case kDirectionOptions:
          used = contains(m.directions, k);
          break;
        case kInkSetOptions:
          used = contains(m.ink_sets, k);
          break;
        case kHalftoneOptions:
          used = contains(m.halftones, k);
          break;
        default:
          used = true;
          break;
      }
      // Stopping at the first match is also needed for the result: each case assigns used, so a
      // later mode would overwrite a true with false.
      if (used) break;
    }
    if (used) keywords.push_back(k);
  }
  return keywords;
}

void list_modes(FILE* out) {
  const std::vector<PrintableMode> modes = printable_modes();
  // Ink sets are shown once when every mode takes the same.
  bool every_mode = true;
  // The comparison covers order as well as content. With no modes the body never runs, so modes[0]
  // is not read.
  for (const PrintableMode& m : modes) every_mode = every_mode && m.ink_sets == modes[0].ink_sets;
  std::fprintf(out,
               "Print modes: --media, --resolution (input dpi) and --quality select one; it\n"
               "prints at its output resolution with 1 or 2 bits per dot, takes the --weave\n"
               "and --direction keywords shown (a woven mode weaves whatever --weave says),\n"
               "and prints in colour or with --color MONO.\n\n");
  std::fprintf(out, "  %-9s %-10s %-11s %-11s %-4s %-22s %-9s %s%s\n", "media", "resolution",
               "quality", "output", "bits", "weave", "direction", "halftone",
               every_mode ? "" : "  ink sets");
  for (const PrintableMode& m : modes) {
    const std::string output = std::to_string(m.x_dpi) + "x" + std::to_string(m.y_dpi);
    const std::string weave = (m.woven ? "woven: " : "not woven: ") + joined(m.weaves);
    // The column widths repeat those of the heading and must change with them. The joined strings
    // are temporaries that last until the call returns, which keeps their c_str() pointers valid.
    std::fprintf(out, "  %-9s %-10s %-11s %-11s %-4d %-22s %-9s %s%s%s\n", m.media.c_str(),
                 m.resolution.c_str(), m.quality.c_str(), output.c_str(), m.bits_per_dot,
                 weave.c_str(), joined(m.directions).c_str(), joined(m.halftones).c_str(),
                 every_mode ? "" : "  ", every_mode ? "" : joined(m.ink_sets).c_str());
  }
  // Ink sets by the library each loads, in the table's order.
  std::fprintf(out, "\nInk sets (--ink-set)%s:\n",
               every_mode ? ", each with every mode above" : "");
  std::vector<std::string> libraries, none;
  for (const OptionEntry* s = option_tables[kInkSetOptions]; s->keyword != nullptr; ++s) {
    const char* library = resource_library_name(s->value);
    if (library == nullptr)
      none.emplace_back(s->keyword);
    else if (!contains(libraries, library))
      libraries.emplace_back(library);
  }
  // One line per library: if ink sets A and C load X and B loads Y, the lines read "A C" for X,
  // then "B" for Y.
  for (const std::string& library : libraries) {
    std::vector<std::string> sets;
    for (const OptionEntry* s = option_tables[kInkSetOptions]; s->keyword != nullptr; ++s) {
      const char* l = resource_library_name(s->value);
      // The null test must come first, as a std::string cannot be compared with a null pointer.
      if (l != nullptr && library == l) sets.emplace_back(s->keyword);
    }
    std::fprintf(out, "  %-22s resource library %s\n", joined(sets).c_str(), library.c_str());
  }
  if (!none.empty())
    std::fprintf(out, "  (%s: no resource library, never print)\n", joined(none).c_str());
}

}  // namespace kvprint
