// Keyword option tables and their lookup.
#include "api/option_tables.h"

#include <cstring>

namespace {

// Word values above INT32_MAX, stored in the entries' signed field.
constexpr int32_t word(uint32_t bits) { return static_cast<int32_t>(bits); }

// Job setup looks up the colour keyword here and in color_kind_options and refuses the job if
// either gives -1, so both tables need the same keywords.
constexpr OptionEntry color_mode_options[] = {
    {1, "COLOR"},
    {0, "MONO"},
    {0, nullptr},
};

constexpr OptionEntry color_kind_options[] = {
    {4, "COLOR"},
    {0, "MONO"},
    {0, nullptr},
};

// DEFAULT and CMYKcmDY share the value 4, so later stages can't tell them apart.
constexpr OptionEntry ink_set_options[] = {
    {4, "DEFAULT"}, {1, "CMYK"}, {3, "CMYKcm"}, {4, "CMYKcmDY"}, {6, "CMYKcmLK"}, {0, nullptr},
};

// The values for ENVC3 and ENVC4 are compared by number in top_margin, so change them in both
// places.
constexpr OptionEntry paper_size_options[] = {
    {260, "A6"},    {11, "A5"},     {9, "A4"},      {13, "B5"},     {5, "LGL"},
    {1, "LT"},      {263, "PC"},    {264, "DPC"},   {272, "ENVC3"}, {273, "ENVC4"},
    {274, "ENVY1"}, {275, "ENVY2"}, {276, "ENVY3"}, {277, "ENVY4"}, {280, "4X6"},
    {281, "L"},     {282, "NC"},    {284, "2L"},    {283, "LL"},    {0, nullptr},
};

// The value is used directly as dots per inch in the margin arithmetic, for example 360 * 42 / 360
// = 42 pixels.
constexpr OptionEntry resolution_options[] = {
    {120, "120"},
    {360, "360"},
    {720, "720"},
    {0, nullptr},
};

constexpr OptionEntry media_type_options[] = {
    {1, "PLAIN"},    {2, "OHP"},   {259, "GFILM"}, {266, "IRON"}, {271, "KVMATT"}, {272, "KVPHOTO"},
    {285, "MBOARD"}, {318, "TWX"}, {317, "VQN"},   {319, "IJPC"}, {0, nullptr},
};

constexpr OptionEntry color_matching_options[] = {
    {5, "PHOTO"}, {2, "GRAPH"}, {11, "AUTO"}, {4, "NONE"}, {0, nullptr},
};

constexpr OptionEntry halftone_options[] = {
    {1, "ED"},
    {0, nullptr},
};

// Job setup adds this value to the weave value. 4 lies clear of weave's 0 to 2, so ON with SUPER
// gives 6 and both stay readable.
constexpr OptionEntry direction_options[] = {
    {0, "OFF"},
    {4, "ON"},
    {0, nullptr},
};

constexpr OptionEntry paper_source_options[] = {
    {7, "AUTO"}, {256, "ROLL"}, {257, "TROLL"}, {259, "T4AUTO"}, {0, nullptr},
};

// Bit 31 is required by the job configuration; bit 0 runs pages on (ROLL,
// TROLL), bit 10 marks TROLL, bits 4 and 16 T4AUTO.
constexpr OptionEntry paper_source_flags[] = {
    {word(0x80000000u), "AUTO"},
    {word(0x80000001u), "ROLL"},
    {word(0x80000401u), "TROLL"},
    {word(0x80010010u), "T4AUTO"},
    {0, nullptr},
};

// Every media keyword the printer knows; a keyword also needs a media code in
// media_type_options to be accepted.
constexpr OptionEntry media_keywords[] = {
    {0, "PLAIN"},   {0, "FINE"},    {0, "SFINE"}, {0, "OHP"},     {0, "GFILM"},
    {0, "GPAPER"},  {0, "BLFILM"},  {0, "IRON"},  {0, "KVMATT"},  {0, "SGLOS"},
    {0, "KVPHOTO"}, {0, "PSEMI"},   {0, "CDR"},   {0, "MBOARD"},  {0, "SFINE2"},
    {0, "BWIP"},    {0, "DBSMATT"}, {0, "RDKQ"},  {0, "ARCMATT"}, {0, "PSGLOS"},
    {0, "PHOTOW"},  {0, "TWX"},     {0, "VQN"},   {0, "IJPC"},    {0, nullptr},
};

constexpr OptionEntry quality_options[] = {
    {0, "DRAFT"},     {1, "STD360"},    {2, "FINE720"},    {3, "SFINE720"},
    {4, "PHOTO1440"}, {5, "PHOTO2880"}, {6, "SPHOTO2880"}, {0, nullptr},
};

// Print-mode selection treats 1 and 2 alike, but job setup then ORs in the row's own weave, so
// SUPER on a row with weave 1 ends as 3.
constexpr OptionEntry weave_options[] = {
    {0, "OFF"},
    {1, "ON"},
    {2, "SUPER"},
    {0, nullptr},
};

constexpr OptionEntry roll_mode_options[] = {
    {0, "NONE"},
    {1, "1"},
    {2, "2"},
    {0, nullptr},
};

// Job setup doesn't test this lookup for -1, which would set every bit of option word B. Each
// keyword of roll_mode_options must therefore be here too.
constexpr OptionEntry roll_mode_flags[] = {
    {0, "NONE"},
    {0x20, "1"},
    {0x20, "2"},
    {0, nullptr},
};

}  // namespace

// The order must follow the OptionTable enum, since the enum value is the index.
const OptionEntry* const option_tables[kOptionTableCount] = {
    color_mode_options, color_kind_options,   ink_set_options,        paper_size_options,
    resolution_options, media_type_options,   color_matching_options, halftone_options,
    direction_options,  paper_source_options, paper_source_flags,     media_keywords,
    quality_options,    weave_options,        roll_mode_options,      roll_mode_flags,
};

int lookup_option(int table, const char* keyword) {
  if (table < 0 || table >= kOptionTableCount || keyword == nullptr) return -1;
  // The end is found by the NULL keyword, not by value 0, which is a valid result such as MONO or
  // OFF.
  for (const OptionEntry* e = option_tables[table]; e->keyword != nullptr; ++e) {
    if (std::strcmp(e->keyword, keyword) == 0) return e->value;
  }
  // Callers must compare with -1 exactly, because the paper source flags are valid negative
  // values.
  return -1;
}
