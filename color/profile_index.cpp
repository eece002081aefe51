// Profile index: the text reader, the parser and the selection of the profile
// row that matches the page.
#include "color/profile_index.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int kTokenSize = kIndexTokenSize;
constexpr int kMethodNames = 13;
constexpr int kKindNames = 12;
constexpr int kConfigNames = 256;
constexpr int kShortName = 12;   // method and kind names: 11 characters
constexpr int kConfigName = 50;  // configuration names: 49 characters
constexpr int kMaxBases = 3;

bool ends_text(uint8_t c) { return c == 0 || c == 0x1A; }
bool ends_line(uint8_t c) { return c == '\r' || c == '\n' || ends_text(c); }

// Byte i after the cursor; the bound reads as the end of the text and marks
// the text as malformed.
uint8_t byte_at(IndexCursor* c, size_t i) {
  if (c->pos + i >= kMaxIndexBytes) {
    c->malformed = true;
    return 0;
  }
  return c->text[c->pos + i];
}

// The parser's view of the text: the cursor and the line buffer.
class IndexText {
 public:
  explicit IndexText(const uint8_t* text) : cursor_{text, 0, false} {}

  bool ended() { return ends_text(at(0)); }
  bool malformed() const { return cursor_.malformed; }
  size_t cursor() const { return cursor_.pos; }
  void set_cursor(size_t pos) { cursor_.pos = pos; }
  uint8_t at(size_t i) { return byte_at(&cursor_, i); }

  // Moves to the first "//" and past it; false when the text ends first.
  bool FindMark() {
    while (!ends_text(at(0)) && !(at(0) == '/' && at(1) == '/')) ++cursor_.pos;
    if (ends_text(at(0))) return false;
    cursor_.pos += 2;
    return true;
  }

  const char* Token(char* buf) { return color_read_index_token(&cursor_, buf); }
  void SkipLine() { color_read_index_line(&cursor_, line_); }
  void Fail() { cursor_.malformed = true; }

 private:
  IndexCursor cursor_;
  char line_[kIndexLineSize];
};

// Copies a name with its terminating zero; false when it does not fit.
bool copy_index_name(char* dst, const char* src, int capacity) {
  const size_t n = std::strlen(src);
  if (n >= static_cast<size_t>(capacity)) return false;
  std::memcpy(dst, src, n + 1);
  return true;
}

int index_names_differ(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : 1; }

// The last position whose name equals the given one, or fallback when none.
int last_position(const char* names, int stride, int count, const char* name, int fallback) {
  int found = fallback;
  for (int i = 0; i < count; ++i)
    if (index_names_differ(names + i * stride, name) == 0) found = i;
  return found;
}

// A list of names read from one line.
struct NameList {
  char* names;
  int stride;
  int capacity;
  int count;
};

// Reads every token of the line into the list; false on overflow.
bool read_name_list(IndexText& text, char* token, NameList& list) {
  for (text.Token(token); token[0] != 0; text.Token(token)) {
    if (list.count == list.capacity) return false;
    if (!copy_index_name(list.names + list.count * list.stride, token, list.stride)) return false;
    ++list.count;
  }
  return true;
}

// Reads the base line of versions above 400: a count m <= 3 and exactly m bases.
bool read_base_line(IndexText& text, char* token, ColorConvContext* ctx) {
  text.SkipLine();
  text.Token(token);
  if (token[0] == '/' && token[1] == '/') {
    text.SkipLine();
    text.Token(token);
  }
  const int32_t m = parse_index_number(token);
  if (m < 0 || m > kMaxBases) return false;
  int32_t bases[kMaxBases] = {0, 0, 0};
  for (int i = 0; i < m; ++i) {
    if (text.Token(token)[0] == 0) return false;
    bases[i] = parse_index_number(token);
  }
  if (text.Token(token)[0] != 0) return false;
  for (int i = 0; i < m; ++i) ctx->id_bases[i] = bases[i];
  return true;
}

// Reads one row's tokens after its first; false when the row's last token
// begins with '/', which ends the rows (the row itself is not kept, as it
// cannot hold a number there).
bool read_row(IndexText& text, char* token, int version, ProfileIndexRow& row) {
  auto number = [&]() { return parse_index_number(text.Token(token)); };
  auto name = [&](char* dst, int capacity) {
    if (!copy_index_name(dst, text.Token(token), capacity)) text.Fail();
  };
  row.profile_id = parse_index_number(token);
  if (version >= 500) {
    row.prelut1_id = number();
    row.prelut2_id = number();
    row.matrix_id = number();
    row.id_offset = number();
    row.dot_curve_colour = number();
    row.dot_curve_mono = number();
  } else {
    row.prelut1_id = row.prelut2_id = row.matrix_id = row.id_offset = -1;
    row.dot_curve_colour = row.dot_curve_mono = -1;
    row.halftone2_colour = row.halftone2_mono = 0;
  }
  row.halftone_id = number();
  if (row.halftone_id == 0) row.halftone_id = -1;
  name(row.method_name, kShortName);
  name(row.config_name, kConfigName);
  row.x_dpi = number();
  row.y_dpi = number();
  name(row.kind_name, kShortName);
  row.number = number();
  row.bits_per_dot = number();
  if (version >= 500) {
    for (int i = 0; i < 9; ++i) text.Token(token);
    row.halftone2_colour = number();
    row.halftone2_mono = number();
  }
  return token[0] != '/';
}

// A block of handle memory held for one parse or selection.
class HandleBlock {
 public:
  explicit HandleBlock(size_t size) : handle_(handle_alloc(size)) {
    if (handle_) data_ = handle_lock(handle_);
  }
  ~HandleBlock() {
    if (!handle_) return;
    if (data_) handle_unlock(handle_);
    handle_free(handle_);
  }
  HandleBlock(const HandleBlock&) = delete;
  HandleBlock& operator=(const HandleBlock&) = delete;
  void* data() const { return data_; }

 private:
  void* handle_;
  void* data_ = nullptr;
};

}  // namespace

const char* color_read_index_token(IndexCursor* cursor, char* token) {
  while (byte_at(cursor, 0) == ' ' || byte_at(cursor, 0) == '\t') ++cursor->pos;
  int n = 0;
  for (uint8_t c = byte_at(cursor, 0); !ends_line(c) && c != ' ' && c != '\t' && c != '@';
       c = byte_at(cursor, 0)) {
    if (n == kIndexTokenSize - 1)
      cursor->malformed = true;
    else
      token[n++] = static_cast<char>(c);
    ++cursor->pos;
  }
  token[n] = 0;
  // The continuation mark: the record goes on at the next line.
  if (byte_at(cursor, 0) == '@') {
    ++cursor->pos;
    char line[kIndexLineSize];
    color_read_index_line(cursor, line);
  }
  return token;
}

void color_read_index_line(IndexCursor* cursor, char* line) {
  int n = 0;
  for (uint8_t c = byte_at(cursor, 0); !ends_line(c); c = byte_at(cursor, 0)) {
    if (n < kIndexLineSize - 1) line[n++] = static_cast<char>(c);
    ++cursor->pos;
  }
  line[n] = 0;
  while (byte_at(cursor, 0) == '\r' || byte_at(cursor, 0) == '\n') ++cursor->pos;
}

int32_t parse_index_number(const char* token) {
  uint32_t value = 0;
  bool negative = false;
  for (const char* c = token; *c; ++c) {
    if (*c == '-')
      negative = true;
    else
      value = value * 10 + static_cast<uint32_t>(*c - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t stringcmpn(const void* a, const void* b, int32_t n) {
  return std::memcmp(a, b, static_cast<uint8_t>(n)) == 0 ? 0 : 1;
}

int32_t color_parse_index(ProfileIndexRow* rows, const uint8_t* text_bytes, ColorConvContext* ctx,
                          bool* memory_failed) {
  *memory_failed = false;
  HandleBlock config_block(kConfigNames * kConfigName);
  if (!config_block.data()) {
    *memory_failed = true;
    return 0;
  }
  char token[kTokenSize];
  IndexText text(text_bytes);

  // The version follows the first "//" when the next byte is above '2'.
  if (!text.FindMark()) return 0;
  int16_t version = 200;
  if (text.at(0) > '2') version = static_cast<int16_t>(parse_index_number(text.Token(token)));
  ctx->index_version = version;
  text.SkipLine();
  text.SkipLine();
  if (version >= 500) text.SkipLine();
  if (version < 500) {
    ctx->prelut1_id = ctx->prelut2_id = ctx->matrix_id = ctx->id_offset = -1;
    ctx->lut->dot_curve_id = -1;
    ctx->lut->halftone_id2 = 1;
  }

  // Rows, up to the first line whose first token begins with '/'.
  int count = 0;
  for (;;) {
    if (text.ended()) return 0;
    text.Token(token);
    if (token[0] == '/') break;
    if (count == kMaxIndexRows) return 0;
    ProfileIndexRow& row = rows[count];
    std::memset(&row, 0, sizeof row);
    const bool more = read_row(text, token, version, row);
    if (!more) break;
    if (version >= 500) {
      ctx->prelut1_id = row.prelut1_id;
      ctx->prelut2_id = row.prelut2_id;
      ctx->matrix_id = row.matrix_id;
      ctx->id_offset = row.id_offset;
    }
    ++count;
    text.SkipLine();
  }
  text.SkipLine();

  char methods[kMethodNames * kShortName];
  char kinds[kKindNames * kShortName];
  NameList method_list = {methods, kShortName, kMethodNames, 0};
  NameList config_list = {static_cast<char*>(config_block.data()), kConfigName, kConfigNames, 0};
  NameList kind_list = {kinds, kShortName, kKindNames, 0};

  if (!read_name_list(text, token, method_list)) return 0;
  text.SkipLine();
  // The configuration list may open with its base number.
  int32_t config_base = 0;
  const size_t list_start = text.cursor();
  text.Token(token);
  if (token[0] != 0 && token[0] != 'P')
    config_base = parse_index_number(token);
  else
    text.set_cursor(list_start);
  if (!read_name_list(text, token, config_list)) return 0;
  text.SkipLine();
  if (!read_name_list(text, token, kind_list)) return 0;
  text.SkipLine();

  text.Token(token);
  if (!(token[0] == 'C' && token[1] == 'A')) {
    if (version > 300)
      ctx->default_kind = static_cast<int16_t>(
          last_position(kinds, kShortName, kind_list.count, token, ctx->default_kind));
    else
      ctx->default_kind = 0;
  }
  if (version > 400 && !read_base_line(text, token, ctx)) return 0;
  if (text.malformed()) return 0;

  for (int i = 0; i < count; ++i) {
    ProfileIndexRow& row = rows[i];
    row.method_index = last_position(methods, kShortName, method_list.count, row.method_name, 0);
    row.kind_index = last_position(kinds, kShortName, kind_list.count, row.kind_name, 0);
    row.config_index = config_base + last_position(config_list.names, kConfigName,
                                                   config_list.count, row.config_name, 0);
  }
  return count;
}

int32_t color_select_profile(ColorConvContext* ctx, const uint8_t* text) {
  HandleBlock row_block(sizeof(ProfileIndexRow) * kMaxIndexRows);
  auto* rows = static_cast<ProfileIndexRow*>(row_block.data());
  if (!rows) return -1;
  bool memory_failed = false;
  const int32_t count = color_parse_index(rows, text, ctx, &memory_failed);
  if (memory_failed) return -1;

  const ConversionOptions& o = ctx->options;
  const ColorConvParams& pa = ctx->params;
  const bool colour = o.pixel_format != 0;
  if (!colour) ctx->index_kind = ctx->index_version > 300 ? ctx->default_kind : 0;

  int32_t result = 0;
  for (int i = 0; i < count; ++i) {
    const ProfileIndexRow& row = rows[i];
    if (row.method_index != o.halftone_method || row.kind_index != ctx->index_kind ||
        row.config_index != pa.config_value || row.number != pa.config_value2 ||
        row.x_dpi != o.x_dpi || row.y_dpi != o.y_dpi)
      continue;
    if (ctx->index_version >= 300 && row.bits_per_dot != o.bits_per_dot) continue;
    result = ctx->profile_id = row.profile_id;
    ctx->id_offset = row.id_offset;
    ctx->prelut1_id = row.prelut1_id;
    ctx->prelut2_id = row.prelut2_id;
    ctx->matrix_id = row.matrix_id;
    ctx->dot_curve_id = colour ? row.dot_curve_colour : row.dot_curve_mono;
    ctx->halftone_id2 = colour ? row.halftone2_colour : row.halftone2_mono;
    ctx->halftone_id = row.halftone_id;
  }
  return result;
}

int32_t color_prelut1_id(ColorConvContext* ctx) {
  const TagValueTable* tags = ctx->params.tags;
  const auto* flag = reinterpret_cast<const uint8_t*>(tags ? find_table_value(272, tags) : 0);
  int32_t id = 0;
  if (flag && *flag != 0) {
    const auto* kind = reinterpret_cast<const uint8_t*>(find_table_value(288, tags));
    const int base = !kind ? 0 : *kind == 2 ? 1 : *kind == 3 ? 2 : 0;
    id = static_cast<int32_t>(static_cast<uint32_t>(ctx->prelut1_id) +
                              static_cast<uint32_t>(ctx->id_bases[base]));
  }
  // An id of 0 asks for nothing, so no pre-LUT 1 is loaded either.
  if (id == 0) ctx->prelut1_id = -1;
  return id;
}
