// The profile index (resource 0): a text that lists every colour profile with
// the page settings it applies to. Parsed into rows for one selection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "color/color_context.h"
#include "platform/ilp32.h"

constexpr int kMaxIndexRows = 300;

// One profile line of the index.
struct ProfileIndexRow {
  int32_t profile_id;        // resource id of the profile
  int32_t halftone_id;       // first halftone resource id; 0 in the text is -1
  int32_t method_index;      // position of the method name in the method list
  char method_name[12];      // at most 11 characters
  int32_t kind_index;        // position of the kind name in the kind list
  char kind_name[12];        // at most 11 characters
  int32_t config_index;      // configuration base + position in the configuration list
  char config_name[52];      // at most 49 characters
  int32_t number;            // matched against the second configuration value
  int32_t x_dpi;             // output x resolution
  int32_t y_dpi;             // output y resolution
  int32_t bits_per_dot;      // checked from version 300 on
  int32_t prelut1_id;        // -1 when absent
  int32_t prelut2_id;        // -1 when absent
  int32_t matrix_id;         // -1 when absent
  int32_t id_offset;         // ink-ID correction id offset
  int32_t dot_curve_colour;  // dot-size curve id for colour pixel formats
  int32_t dot_curve_mono;    // dot-size curve id for pixel format 0
  int32_t halftone2_colour;  // second halftone id, colour
  int32_t halftone2_mono;    // second halftone id, monochrome
};
KV_ILP32_SIZE(ProfileIndexRow, 144);

// Parses the index into rows (room for kMaxIndexRows) and returns the row
// count: 0 for a malformed index. Sets the context's index version, default
// kind and id bases. *memory_failed is set when a work block cannot be had.
int32_t color_parse_index(ProfileIndexRow* rows, const uint8_t* text, ColorConvContext* ctx,
                          bool* memory_failed);
// A token as a number: every character but '-' is a digit; a '-' anywhere negates.
int32_t parse_index_number(const char* token);

constexpr int kIndexTokenSize = 256;
constexpr int kIndexLineSize = 512;
// The longest index text read, terminator included: the resource comes
// without a length, so a text that reaches this bound is malformed.
constexpr size_t kMaxIndexBytes = size_t{1} << 16;

// A position in the index text. The readers never move it past the text's
// end (NUL or 0x1A) nor past kMaxIndexBytes; reaching that bound, or a token
// longer than the token buffer, sets malformed.
struct IndexCursor {
  const uint8_t* text;
  size_t pos;
  bool malformed;
};

// Reads one token into token (kIndexTokenSize bytes) and returns it. Blanks
// and tabs before it are skipped; it ends at a blank, tab, CR, LF, NUL, 0x1A
// or the continuation mark '@'. At a line end the token is empty and the
// cursor stays. After the mark the rest of the line is skipped, so the record
// goes on at the next line.
const char* color_read_index_token(IndexCursor* cursor, char* token);
// Copies the rest of the line into line (kIndexLineSize bytes; a longer
// line keeps its first 511 bytes) and moves to the next CR, LF, NUL or 0x1A,
// then past every CR and LF that follow.
void color_read_index_line(IndexCursor* cursor, char* line);
