// The text form of the ink-ID data (resource 990 after its four 'z' bytes):
// <ic_data> elements </ic_data>, with attribute elements <word=value>,
// comments <! ... > and the <mode> ... </mode> block that picks the rule by
// output resolution.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "color/ink_id_correction.h"

namespace {

// The parser never reads more than this many bytes of a text; the text ends
// at its NUL.
constexpr size_t kMaxTextBytes = 1u << 16;
constexpr size_t kMaxWord = 64;
constexpr int kMaxConditions = 7;
constexpr int kMaxDigits = 10;
constexpr uint8_t kNoPosition = 0xFF;

class Cursor {
 public:
  explicit Cursor(const uint8_t* text) : text_(text) {}
  // The current byte; 0 at the end of the text.
  uint8_t peek() const { return at(0); }
  void next() {
    if (peek() != 0) ++pos_;
  }
  void skip_space() {
    while (peek() != 0 && peek() <= 0x20) next();
  }
  // Skips white space and takes ch when it comes next.
  bool take(uint8_t ch) {
    skip_space();
    if (peek() != ch) return false;
    next();
    return true;
  }
  // A word: a character above 0x40, then characters above 0x41 or digits.
  bool word(char* out) {
    skip_space();
    size_t n = 0;
    if (peek() <= 0x40) return false;
    while (peek() > 0x41 || (peek() >= '0' && peek() <= '9') || n == 0) {
      if (n + 1 == kMaxWord) return false;
      out[n++] = static_cast<char>(peek());
      next();
    }
    out[n] = 0;
    return true;
  }
  // A number of 1 to 10 decimal digits that fits in 31 bits.
  bool number(int32_t* out) {
    skip_space();
    int64_t v = 0;
    int n = 0;
    while (peek() >= '0' && peek() <= '9') {
      if (++n > kMaxDigits) return false;
      v = v * 10 + (peek() - '0');
      next();
    }
    if (n == 0 || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  // Moves to the next ch (not past it); false at the end of the text.
  bool skip_to(uint8_t ch) {
    while (peek() != 0 && peek() != ch) next();
    return peek() == ch;
  }
  // True when the text continues with s (the comparison stops at the text's end).
  bool starts_with(const char* s) const {
    for (size_t i = 0; s[i]; ++i)
      if (at(i) != static_cast<uint8_t>(s[i])) return false;
    return true;
  }
  void advance(size_t n) {
    for (size_t i = 0; i < n; ++i) next();
  }

 private:
  // Byte i after the cursor, 0 past the end; the bytes before it are not NUL.
  uint8_t at(size_t i) const {
    if (pos_ + i >= kMaxTextBytes) return 0;
    for (size_t k = 0; k < i; ++k)
      if (text_[pos_ + k] == 0) return 0;
    return text_[pos_ + i];
  }
  const uint8_t* text_;
  size_t pos_ = 0;
};

bool begins_with(const char* word, const char* keyword) {
  return std::strncmp(word, keyword, std::strlen(keyword)) == 0;
}

// A closing or opening tag word: a non-empty beginning of name.
bool is_prefix_of(const char* word, const char* name) {
  const size_t n = std::strlen(word);
  return n > 0 && n <= std::strlen(name) && std::strncmp(word, name, n) == 0;
}

struct TextParser {
  IdCorrection* c;
  const ConversionOptions& options;
  Cursor in;

  // '<' '/' word '>' with the word a beginning of name.
  bool closing_tag(const char* name) {
    char w[kMaxWord];
    return in.take('<') && in.take('/') && in.word(w) && is_prefix_of(w, name) && in.take('>');
  }

  // The value "10_0 and up to two more characters before the '>'. Texts write
  // both <version="10_0"> and <version="10_0" >, so the two characters after
  // the checked five are taken only while they are not the closing '>'.
  bool version() {
    in.skip_space();
    if (!in.starts_with("\"10_0")) return in.take('>');
    in.advance(5);
    for (int i = 0; i < 2 && in.peek() != '>' && in.peek() != 0; ++i) in.next();
    return in.take('>');
  }

  // k:v-v-...-v, k from 0 to 3, at most 20 values.
  bool id_row_values() {
    int32_t k = 0;
    if (!in.number(&k) || k > 3 || !in.take(':')) return false;
    int32_t n = 0;
    do {
      int32_t v = 0;
      if (n == kMaxInkIds || !in.number(&v)) return false;
      c->text.values[k][n++] = static_cast<uint8_t>(v);
    } while (in.take('-'));
    c->text.count = n;
    return in.take('>');
  }

  // code:groups, a group one or two positions 0..19 ("a" or "a,b"), groups
  // separated by ':'. The code is read as a number followed by ':' (white
  // space may stand between them). Elements of other ink-set codes are skipped.
  bool color_cnv() {
    int32_t code = 0;
    if (!in.number(&code) || !in.take(':')) return false;
    if (code != options.ink_set) return in.skip_to('>') && in.take('>');
    if (c->mix_flag) return false;
    uint8_t groups[kMaxInkIds][2];
    std::memset(groups, kNoPosition, sizeof groups);
    int n = 0;
    do {
      int32_t a = 0, b = kNoPosition;
      if (n == kMaxInkIds || !in.number(&a) || a >= kMaxInkIds) return false;
      if (in.take(',') && (!in.number(&b) || b >= kMaxInkIds)) return false;
      groups[n][0] = static_cast<uint8_t>(a);
      groups[n][1] = static_cast<uint8_t>(b);
      ++n;
    } while (in.take(':'));
    if (!in.take('>')) return false;
    std::memcpy(c->mix_groups, groups, sizeof groups);
    c->mix_flag = 1;
    return true;
  }

  bool number_value(int32_t* field, int32_t limit = INT32_MAX) {
    int32_t v = 0;
    if (!in.number(&v) || v > limit) return false;
    *field = v;
    return in.take('>');
  }

  bool attribute(const char* word) {
    IdPresets& p = c->presets;
    if (begins_with(word, "version")) return version();
    if (begins_with(word, "ink_num")) return number_value(&c->reference.count, kMaxInkIds);
    if (begins_with(word, "id_row")) return number_value(&c->text.rows);
    if (begins_with(word, "id")) return id_row_values();
    if (begins_with(word, "color_cnv")) return color_cnv();
    if (begins_with(word, "default_id_step")) return number_value(&p.step);
    if (begins_with(word, "default_id_lowest_value")) return number_value(&p.lowest);
    if (begins_with(word, "default_rank_lower_limmt")) return number_value(&p.lower_limit);
    if (begins_with(word, "default_rank_upper_limmt")) return number_value(&p.upper_limit);
    if (begins_with(word, "default_nc_range")) return number_value(&p.nc_range);
    return false;
  }

  // Values shifted so that the row's mean becomes about 50.
  static void shift_to_mean(uint8_t* row, int32_t n) {
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += row[i];
    const int32_t a = (50 * n + n / 2 - sum) / n;
    for (int32_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + a);
  }

  // Values scaled about 50 by the row's mean distance d from 50.
  static void scale_about_mean(uint8_t* row, int32_t n) {
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += row[i];
    const int32_t d = (sum - 50 * n) / n;
    for (int32_t i = 0; i < n; ++i)
      row[i] = static_cast<uint8_t>(((d + 100) * (row[i] - d + 50) + 50) / 100 - 50);
  }

  // The rule of the chosen row: single or dual, then one or three lines of a
  // letter and a record number.
  bool rule() {
    char w[kMaxWord];
    if (!in.word(w)) return false;
    int32_t lines = 0;
    if (std::strcmp(w, "single") == 0) {
      c->mode = kIdSingle;
      lines = 1;
    } else if (std::strcmp(w, "dual") == 0) {
      c->mode = kIdDual;
      lines = 3;
    } else {
      return false;
    }
    const int32_t n = c->text.count < c->reported.count ? c->text.count : c->reported.count;
    c->ink.count = c->reference.count = n;
    c->ink.rows = c->reference.rows = lines;
    for (int32_t r = 0; r < lines; ++r) {
      in.skip_space();
      const uint8_t letter = in.peek();
      in.next();
      int32_t k = 0;
      if (!in.number(&k)) return false;
      // Record numbers count from 1.
      if (k < 1 || k > c->reported.rows || k > c->text.rows || k > kMaxIdRows) return false;
      if (letter != 'n' && letter != 'a' && letter != 'm') return false;
      std::memcpy(c->reference.values[r], c->text.values[k - 1], kMaxInkIds);
      std::memcpy(c->ink.values[r], c->reported.values[k - 1], kMaxInkIds);
      if (letter == 'n') continue;
      // The mean rules divide by the number of IDs.
      if (n == 0) return false;
      for (uint8_t* row : {c->reference.values[r], c->ink.values[r]}) {
        if (letter == 'a') {
          shift_to_mean(row, n);
        } else {
          scale_about_mean(row, n);
        }
      }
    }
    return in.skip_to('<');
  }

  // One value per condition: a number or '*'.
  bool row_matches(const int32_t* wanted, int conditions, bool* ok) {
    *ok = true;
    for (int i = 0; i < conditions; ++i) {
      if (in.take('*')) continue;
      int32_t v = 0;
      if (!in.number(&v)) return false;
      if (v != wanted[i]) *ok = false;
    }
    return true;
  }

  bool mode_block() {
    int32_t wanted[kMaxConditions];
    int conditions = 0;
    for (;;) {
      char w[kMaxWord];
      if (!in.word(w)) return false;
      if (std::strcmp(w, "mode") == 0) break;
      if (conditions == kMaxConditions) return false;
      if (std::strcmp(w, "h_res") == 0) {
        wanted[conditions++] = options.x_dpi;
      } else if (std::strcmp(w, "v_res") == 0) {
        wanted[conditions++] = options.y_dpi;
      } else {
        return false;
      }
    }
    if (!in.skip_to('&')) return false;
    in.next();
    for (;;) {
      in.skip_space();
      if (in.peek() == '<' || in.peek() == 0) return false;
      bool ok = false;
      if (row_matches(wanted, conditions, &ok) && ok) break;
      if (!in.skip_to('&')) return false;
      in.next();
    }
    return rule() && closing_tag("mode");
  }

  // One element after its '<'; *closed when it was the closing </ic_data>.
  bool element(bool* closed) {
    if (in.take('/')) {
      char w[kMaxWord];
      *closed = true;
      return in.word(w) && is_prefix_of(w, "ic_data") && in.take('>');
    }
    if (in.take('!')) return in.skip_to('>') && in.take('>');
    char w[kMaxWord];
    if (!in.word(w)) return false;
    if (in.take('=')) return attribute(w);
    if (std::strcmp(w, "mode") == 0 && in.take('>')) return mode_block();
    return false;
  }

  bool parse() {
    char w[kMaxWord];
    if (!in.take('<') || !in.word(w) || !is_prefix_of(w, "ic_data") || !in.take('>')) return false;
    for (;;) {
      if (!in.take('<')) return false;
      bool closed = false;
      if (!element(&closed)) return false;
      if (closed) return true;
    }
  }
};

}  // namespace

bool parse_ink_id_text(IdCorrection* c, const uint8_t* text, const ConversionOptions& options) {
  TextParser parser{c, options, Cursor(text)};
  return parser.parse();
}
