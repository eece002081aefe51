// The printer model of stream_decoder.h: a command walker, a PackBits row
// decoder and the placement of rows onto dot planes.
#include "preview/stream_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kvpreview {

namespace {

// Turns one page's command stream into dot planes, one per head channel. The main loop hands each
// escape sequence to a command method, and these keep the state that later raster blocks depend
// on: paper position, horizontal move, dot offset, colour and resolution. A raster block fixes its
// place from that state, then unpacks its rows one at a time into a shared row buffer and ORs each
// into the channel's plane. The stream position is passed by reference and advanced past what was
// consumed. The first failure sets the error text and returns false through every caller, so
// decoding stops there.
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kFf = 0x0C;
constexpr int kMaxChannels = 12;
constexpr int kMaxStride = 64;
// The phase classes of a row are collected as bits of a uint32_t, so a period above 32 would not
// fit.
constexpr int kMaxPhasePeriod = 32;
// Limit for the planes of all channels together, checked before they are allocated.
constexpr long long kMaxPageBytes = 1LL << 30;
// The ESC . header gives its vertical and horizontal units in 1/3600 inch.
constexpr int kEscDotUnitBase = 3600;

int U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The step through int16_t extends the sign: bytes FF FF give -1, not 65535.
int S16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(U16(p))); }
// The top byte is widened to unsigned before the shift, since a value of 0x80 or more would not
// fit a signed int.
uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string Hex(int byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte & 0xFF);
  return text;
}

// Floor division and non-negative remainder, for positions left of the page.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// The result lies in 0..b-1 for negative a too, given b > 0: Mod(-3, 8) is -3 - (-1 * 8) = 5.
long long Mod(long long a, long long b) { return a - FloorDiv(a, b) * b; }

}  // namespace

// Fewer than seven channels take the front of the table. More than seven still get seven codes, so
// CheckHead rejects such a head unless it brings its own colour list.
std::vector<int> StandardColorCodes(int channels, bool second_table) {
  std::vector<int> codes = {0, 2, 1, 4, 18, 17, second_table ? 16 : 36};
  if (channels >= 0 && channels < static_cast<int>(codes.size())) codes.resize(channels);
  return codes;
}

// Dots are packed from the high bits down. With 2 bits per dot, dot 5 starts at bit 10, which is
// byte 1 with a shift of 8 - 2 - 2 = 4. The indices are not checked here, so the caller must keep
// them inside the page.
int DecodedPage::Dot(int channel, int line, int dot, int bits_per_dot) const {
  const int bit = dot * bits_per_dot;
  const int shift = 8 - bits_per_dot - (bit & 7);
  return (Line(channel, line)[bit >> 3] >> shift) & ((1 << bits_per_dot) - 1);
}

// One raster block's geometry, as its header and the state before it give it.
struct StreamDecoder::Block {
  size_t offset = 0;  // of the header
  int channel = 0;
  bool compressed = false;
  int rows = 0;
  int row_bytes = 0;
  int stride = 1;       // dots between consecutive dots of a row
  long long x0 = 0;     // page column of the rows' first dot
  long long line0 = 0;  // page line of row 0
};

StreamDecoder::StreamDecoder(const HeadDescription& head) : head_(head) {}

// Returns false in every case, so that a caller can record the error and leave in one statement.
bool StreamDecoder::Fail(size_t offset, const std::string& what) {
  error_ = "offset " + std::to_string(offset) + ": " + what;
  return false;
}

// Checks the head before anything is allocated or divided by its values, and fills omitted
// settings in head_ itself, where the other methods then read them.
bool StreamDecoder::CheckHead() {
  HeadDescription& h = head_;
  auto bad = [this](const std::string& what) {
    error_ = "head description: " + what;
    return false;
  };
  if (h.channels < 1 || h.channels > kMaxChannels) return bad("channel count out of 1..12");
  if (h.bits_per_dot != 1 && h.bits_per_dot != 2) return bad("bits per dot not 1 or 2");
  if (h.nozzle_pitch < 1 || h.nozzles < 1) return bad("nozzle pitch or count below 1");
  // A resolution of at least the pitch keeps y_dpi / nozzle_pitch at 1 or more; RasterBlock
  // divides by that quotient.
  if (h.x_dpi < 1 || h.y_dpi < h.nozzle_pitch) return bad("resolution below the nozzle pitch");
  if (h.page_width < 1 || h.page_length < 1) return bad("empty page");
  // Computed in long long so that a large page is measured rather than wrapped. A page of 11904 x
  // 8418 dots at 2 bits takes 2976 bytes per line and 25,051,968 bytes per plane.
  const long long plane_bytes = static_cast<long long>(h.page_length) *
                                ((static_cast<long long>(h.page_width) * h.bits_per_dot + 7) / 8);
  if (plane_bytes * h.channels > kMaxPageBytes) return bad("page larger than 1 GB of dots");
  if (h.move_unit < 1 || h.dot_offset_unit < 1) return bad("horizontal unit below 1");
  if (h.vertical_offsets.empty()) h.vertical_offsets.assign(h.channels, 0);
  if (h.channel_colors.empty()) h.channel_colors = StandardColorCodes(h.channels);
  if (static_cast<int>(h.vertical_offsets.size()) != h.channels ||
      static_cast<int>(h.channel_colors.size()) != h.channels) {
    return bad("offsets or colours not one per channel");
  }
  // The default period is the number of dots in two bytes: 8 at 2 bits per dot, 16 at 1 bit.
  if (h.phase_period == 0) h.phase_period = 16 / h.bits_per_dot;
  if (h.phase_period < 1 || h.phase_period > kMaxPhasePeriod)
    return bad("phase period out of 1..32");
  return true;
}

// Resets the page and the command state first, so nothing carries over from an earlier stream.
// After a failure page_ keeps what was decoded up to that point.
bool StreamDecoder::Decode(const uint8_t* data, size_t size) {
  error_.clear();
  page_ = DecodedPage();
  head_position_ = move_x_ = dot_offset_ = 0;
  // -1 means that no colour has been selected yet; ESC . is refused while it stands.
  color_channel_ = -1;
  // A base of 0 means that no ESC ( D has been seen; ESC i is refused while it stands.
  resolution_base_ = resolution_v_ = resolution_stride_ = 0;
  after_form_feed_ = false;
  if (!CheckHead()) return false;

  page_.bytes_per_line = (head_.page_width * head_.bits_per_dot + 7) / 8;
  page_.phase_period = head_.phase_period;
  const size_t plane_bytes = static_cast<size_t>(head_.page_length) * page_.bytes_per_line;
  // Planes start at zero, meaning no dot, because rows are ORed into them.
  page_.planes.assign(head_.channels, std::vector<uint8_t>(plane_bytes, 0));
  // Per channel, one byte for each pair of page line and phase class, counting the rows that put
  // dots there.
  page_.class_hits.assign(
      head_.channels,
      std::vector<uint8_t>(static_cast<size_t>(head_.page_length) * head_.phase_period, 0));

  size_t pos = 0;
  // Progress every 1 MiB of the stream.
  constexpr size_t kProgressStep = size_t{1} << 20;
  size_t next_report = 0;
  while (pos < size) {
    if (progress_ && pos >= next_report) {
      progress_(pos, size);
      // Counted from the current position, as a raster block is consumed whole and can pass
      // several steps at once. Reports are therefore at least one step apart, apart from the
      // closing one.
      next_report = pos + kProgressStep;
    }
    const uint8_t byte = data[pos];
    if (byte == kCr) {
      ++page_.carriage_returns;
      // The carriage return clears the horizontal move but leaves the dot offset and the paper
      // position as they are.
      move_x_ = 0;
      ++pos;
    } else if (byte == kFf) {
      ++page_.form_feeds;
      // From here on a raster block is an error, while commands that place no dots are still
      // accepted.
      after_form_feed_ = true;
      ++pos;
    } else if (byte == kEsc) {
      if (!Command(data, size, pos)) return false;
    } else {
      return Fail(pos, "unknown byte " + Hex(byte) + " outside a command");
    }
  }
  if (progress_) progress_(size, size);
  return true;
}

// Converts a horizontal position of units of 1/unit inch into dots, which
// it must land on exactly.
bool StreamDecoder::MoveDots(size_t offset, long long units, long long unit, long long& dots) {
  // Some commands carry their unit in the stream, so a zero must be caught before the remainder
  // below divides by it.
  if (unit <= 0) return Fail(offset, "horizontal unit of 0");
  const long long scaled = units * head_.x_dpi;
  // At 720 dpi, 6/1440 inch gives 4320 / 1440 = 3 dots, while 5/1440 inch would be 2.5 dots and is
  // refused instead of rounded.
  if (scaled % unit != 0) {
    return Fail(offset, "position " + std::to_string(units) + "/" + std::to_string(unit) +
                            " inch is not on a dot at " + std::to_string(head_.x_dpi) + " dpi");
  }
  dots = scaled / unit;
  ++page_.moves;
  return true;
}

// Takes the first channel with the code, so the lowest one wins if the head lists a code twice. On
// failure the caller's channel is left unchanged.
bool StreamDecoder::ChannelOfColor(size_t offset, int code, int& channel) {
  for (int ch = 0; ch < head_.channels; ++ch) {
    if (head_.channel_colors[ch] == code) {
      channel = ch;
      return true;
    }
  }
  return Fail(offset, "colour code " + std::to_string(code) + " selects no channel of the head");
}

// Expects pos on an ESC byte and moves it past the command on success. An unknown command is an
// error, because its length, and so the start of the next one, cannot be told.
bool StreamDecoder::Command(const uint8_t* data, size_t size, size_t& pos) {
  const size_t at = pos;
  const size_t left = size - pos;
  if (left < 2) return Fail(at, "truncated command: ESC at the end of the stream");
  auto need = [&](size_t n, const char* name) {
    if (left >= n) return true;
    return Fail(at, std::string("truncated command: ") + name + " needs " + std::to_string(n) +
                        " bytes, " + std::to_string(left) + " left");
  };
  const uint8_t* p = data + pos;
  long long dots = 0;
  switch (p[1]) {
    case 'r':
      // The length test must stay first: the short circuit keeps p[2] from being read past the end
      // of the stream.
      if (!need(3, "ESC r") || !ChannelOfColor(at, p[2], color_channel_)) return false;
      ++page_.color_selects;
      pos += 3;
      return true;
    case '.':
    case 'i': {
      Block block;
      return RasterBlock(data, size, pos, block);
    }
    case '\\':
      // A signed distance added to the current move; ESC $ below takes an unsigned position that
      // replaces it.
      if (!need(4, "ESC \\") || !MoveDots(at, S16(p + 2), head_.move_unit, dots)) return false;
      move_x_ += dots;
      pos += 4;
      return true;
    case '$':
      if (!need(4, "ESC $") || !MoveDots(at, U16(p + 2), head_.move_unit, dots)) return false;
      move_x_ = dots;
      pos += 4;
      return true;
    case 0x06:
      ++page_.esc06;
      pos += 2;
      return true;
    case 'U':
      if (!need(3, "ESC U")) return false;
      ++page_.direction_commands;
      // The direction is only recorded and has no influence on where dots land.
      page_.last_direction = p[2];
      pos += 3;
      return true;
    case '(':
      return ParenCommand(data, size, pos);
    default:
      return Fail(at, "unknown command ESC " + Hex(p[1]));
  }
}

// These commands share one layout: ESC, an opening bracket, a name byte, a 16-bit little-endian
// count n, then n parameter bytes. The whole command is checked to be present before any parameter
// is read, and pos moves only after the command has been accepted.
bool StreamDecoder::ParenCommand(const uint8_t* data, size_t size, size_t& pos) {
  const size_t at = pos;
  const size_t left = size - pos;
  if (left < 5) return Fail(at, "truncated command: ESC ( without its parameter length");
  const uint8_t* p = data + pos;
  const int name = p[2];
  const size_t n = static_cast<size_t>(U16(p + 3));
  // left is at least 5 here, so the subtraction cannot wrap, as adding to n on the other side
  // would not need to assume.
  if (left - 5 < n) {
    return Fail(at, "truncated command: ESC ( " + Hex(name) + " declares " + std::to_string(n) +
                        " parameter bytes, " + std::to_string(left - 5) + " left");
  }
  const uint8_t* a = p + 5;
  auto length = [&](size_t expected) {
    if (n == expected) return true;
    return Fail(at, "ESC ( " + Hex(name) + " with " + std::to_string(n) +
                        " parameter bytes instead of " + std::to_string(expected));
  };
  long long dots = 0;
  switch (name) {
    case 'r':
      // The two bytes combine into one code, so 1 and 2 give 18, which can be looked up in the
      // same table as the one-byte codes of ESC r.
      if (!length(2) || !ChannelOfColor(at, a[0] * 16 + a[1], color_channel_)) return false;
      ++page_.color_selects;
      break;
    case 'i':
      page_.page_start.insert(page_.page_start.end(), a, a + n);
      break;
    case 'V':
      // Sets the paper position outright, in a 2-byte or 4-byte form, and does not count as a
      // feed.
      if (n == 2) {
        head_position_ = U16(a);
      } else if (length(4)) {
        head_position_ = U32(a);
      } else {
        return false;
      }
      break;
    case 'v': {
      long long feed = 0;
      if (n == 2) {
        feed = U16(a);
      } else if (length(4)) {
        // The 4-byte form is read as signed so that a backward feed shows up as negative and is
        // refused; the 2-byte form is unsigned.
        feed = static_cast<int32_t>(U32(a));
        if (feed < 0) return Fail(at, "negative feed " + std::to_string(feed));
      } else {
        return false;
      }
      ++page_.feeds;
      page_.lines_fed += feed;
      head_position_ += feed;
      break;
    }
    case '\\':
      // The first two bytes give the unit and the next two the signed distance, so this move does
      // not use the head's move unit.
      if (!length(4) || !MoveDots(at, S16(a + 2), U16(a), dots)) return false;
      move_x_ += dots;
      break;
    case 'd':
      if (!length(4) || !MoveDots(at, U16(a + 2), U16(a), dots)) return false;
      move_x_ = dots;
      break;
    case '$':
      if (!length(4) || !MoveDots(at, U32(a), head_.move_unit, dots)) return false;
      move_x_ = dots;
      break;
    case 'e':
      // With phase placement the engine puts each pass's column offset in
      // the first byte; it stays until the next ESC ( e (a CR keeps it).
      if (!length(2)) return false;
      if ((static_cast<long long>(a[0]) * head_.x_dpi) % head_.dot_offset_unit != 0) {
        return Fail(at, "dot offset " + std::to_string(a[0]) + " is not on a dot");
      }
      dot_offset_ = static_cast<long long>(a[0]) * head_.x_dpi / head_.dot_offset_unit;
      page_.last_dot_size = a[1];
      ++page_.dot_size_commands;
      break;
    case 'D': {
      if (!length(4)) return false;
      const int base = U16(a);
      int stride = 0;
      // Looks for the smallest stride whose unit, rounded down, equals the byte in the command.
      // With base 1440 at 720 dpi one dot is 2 units, so a byte of 4 gives stride 2.
      for (int d = 1; d <= kMaxStride && base > 0; ++d) {
        if (static_cast<long long>(d) * base / head_.x_dpi == a[3]) {
          stride = d;
          break;
        }
      }
      if (stride == 0) {
        return Fail(at, "ESC ( D horizontal unit " + std::to_string(a[3]) + "/" +
                            std::to_string(base) + " inch is no whole number of dots");
      }
      // Kept for all following ESC i blocks until another ESC ( D replaces it.
      resolution_base_ = base;
      resolution_v_ = a[2];
      resolution_stride_ = stride;
      ++page_.resolution_commands;
      break;
    }
    case 'K':
      if (!length(3)) return false;
      ++page_.mono_commands;
      break;
    default:
      return Fail(at, "unknown command ESC ( " + Hex(name));
  }
  pos += 5 + n;
  return true;
}

// Brings both header forms to one Block. ESC . carries its units and relies on the last colour
// select; ESC i carries its colour and relies on the last ESC ( D. The rows that follow the header
// are then read and placed in order.
bool StreamDecoder::RasterBlock(const uint8_t* data, size_t size, size_t& pos, Block& block) {
  const size_t at = pos;
  const size_t left = size - pos;
  const uint8_t* p = data + pos;
  const bool esc_i = p[1] == 'i';
  const size_t header = esc_i ? 9 : 8;
  if (left < header) {
    return Fail(at, std::string("truncated command: raster header ") + (esc_i ? "ESC i" : "ESC .") +
                        " needs " + std::to_string(header) + " bytes, " + std::to_string(left) +
                        " left");
  }
  if (after_form_feed_) return Fail(at, "raster block after the form feed");
  block.offset = at;
  int compression = 0;
  int unit_v = 0;
  int base = 0;
  if (esc_i) {
    if (!ChannelOfColor(at, p[2], block.channel)) return false;
    compression = p[3];
    if (p[4] != head_.bits_per_dot) {
      return Fail(at, "ESC i with " + std::to_string(p[4]) + " bits per dot, the head prints " +
                          std::to_string(head_.bits_per_dot));
    }
    block.row_bytes = U16(p + 5);
    block.rows = U16(p + 7);
    if (resolution_base_ == 0) return Fail(at, "ESC i before any ESC ( D");
    base = resolution_base_;
    unit_v = resolution_v_;
    block.stride = resolution_stride_;
  } else {
    if (color_channel_ < 0) return Fail(at, "ESC . before any colour select");
    block.channel = color_channel_;
    compression = p[2];
    unit_v = p[3];
    base = kEscDotUnitBase;
    block.stride = 0;
    for (int d = 1; d <= kMaxStride; ++d) {
      // The same search in 1/3600 inch: at 720 dpi a dot is 5 units, so 10 gives stride 2. At 1440
      // dpi a dot is 2.5 units, so 2 gives stride 1 through rounding down, and 5 gives stride 2.
      if (static_cast<long long>(d) * base / head_.x_dpi == p[4]) {
        block.stride = d;
        break;
      }
    }
    if (block.stride == 0) {
      return Fail(at, "ESC . horizontal unit " + std::to_string(p[4]) +
                          "/3600 inch is no whole number of dots");
    }
    block.rows = p[5];
    // The engine gives the row length in bit columns whatever the bits per
    // dot (width x 8 / divisor): a row holds n / 8 bytes.
    block.row_bytes = (U16(p + 6) + 7) / 8;
  }
  if (compression != 0 && compression != 1) {
    return Fail(at, "raster compression " + std::to_string(compression) + " is neither 0 nor 1");
  }
  block.compressed = compression == 1;
  // The vertical unit is the nozzle spacing: base / (y dpi / P), as a byte.
  const int expected_v = (base / (head_.y_dpi / head_.nozzle_pitch)) & 0xFF;
  if (unit_v != expected_v) {
    return Fail(at, "raster unit " + std::to_string(unit_v) + "/" + std::to_string(base) +
                        " inch does not match a nozzle pitch of " +
                        std::to_string(head_.nozzle_pitch) + " lines at " +
                        std::to_string(head_.y_dpi) + " dpi (expected " +
                        std::to_string(expected_v) + ")");
  }
  if (block.rows < 1 || block.rows > head_.nozzles) {
    return Fail(at, "raster block of " + std::to_string(block.rows) + " rows for a head of " +
                        std::to_string(head_.nozzles) + " nozzles");
  }
  if (block.row_bytes < 1) return Fail(at, "raster block of zero width");
  // Both origins may be negative; PlaceRow decides row by row and dot by dot what falls on the
  // page.
  block.x0 = move_x_ + dot_offset_ - head_.origin_x;
  block.line0 = head_position_ - head_.top_offset + head_.vertical_offsets[block.channel];
  ++page_.raster_blocks;
  pos += header;
  // Sized once per block. ReadRow fills the buffer completely or fails, so it needs no clearing
  // between rows.
  row_.assign(block.row_bytes, 0);
  for (int r = 0; r < block.rows; ++r) {
    // Kept because ReadRow advances pos, while a placement error should name the start of the row.
    const size_t row_at = pos;
    if (!ReadRow(data, size, pos, block) || !PlaceRow(row_at, block, r)) return false;
  }
  // The print position returns to the left margin after a raster block, as
  // after a CR: the engine gives every channel's move from the margin and
  // leaves out moves of 0.
  move_x_ = 0;
  return true;
}

// Fills row_ with exactly one row, copied as it stands or unpacked. A PackBits block may not run
// over into the next row.
bool StreamDecoder::ReadRow(const uint8_t* data, size_t size, size_t& pos, const Block& block) {
  const size_t row_bytes = block.row_bytes;
  ++page_.rows;
  if (!block.compressed) {
    if (size - pos < row_bytes) {
      return Fail(pos, "truncated raster block: a row of " + std::to_string(row_bytes) +
                           " bytes, " + std::to_string(size - pos) + " left");
    }
    std::memcpy(row_.data(), data + pos, row_bytes);
    pos += row_bytes;
    return true;
  }
  ++page_.compressed_rows;
  size_t got = 0;
  while (got < row_bytes) {
    const size_t at = pos;
    if (pos >= size) return Fail(at, "truncated raster block: PackBits row ends early");
    const int control = data[pos++];
    if (control == 0x80) return Fail(at, "PackBits control byte 0x80");
    // Control 0x02 means 3 literal bytes follow; 0xFE means the next byte is repeated 257 - 254 =
    // 3 times.
    const size_t count = control < 0x80 ? control + 1 : 257 - control;
    // Must come before the copies below, as it is what keeps them inside row_.
    if (got + count > row_bytes) {
      return Fail(at, "row longer than declared: PackBits block of " + std::to_string(count) +
                          " bytes after " + std::to_string(got) + " of " +
                          std::to_string(row_bytes));
    }
    if (control < 0x80) {
      if (size - pos < count) return Fail(at, "truncated raster block: PackBits literal");
      std::memcpy(row_.data() + got, data + pos, count);
      pos += count;
    } else {
      if (pos >= size) return Fail(at, "truncated raster block: PackBits run");
      std::memset(row_.data() + got, data[pos++], count);
    }
    got += count;
  }
  return true;
}

// Precomputes, for each value of a row byte, the plane bytes it turns into when its dots are
// spread stride columns apart, starting at bit sub_bit. With 2 bits, stride 2 and sub_bit 0, value
// 0x1B (dots 0, 1, 2, 3) becomes 04 8C, and its cover, all bits of each printed dot, is 0C CC. The
// classes are relative to the byte's first column.
void StreamDecoder::BuildSpread(int stride, int sub_bit) {
  const int bpd = head_.bits_per_dot;
  const int per_byte = 8 / bpd;
  const int dot_mask = (1 << bpd) - 1;
  const int period = head_.phase_period;
  // Remembered as the key of the tables, so that PlaceRow rebuilds them only when stride or bit
  // position changes.
  spread_stride_ = stride;
  spread_sub_ = sub_bit;
  // Plane bytes touched by one row byte: in the case of 2 bits, stride 2 and sub_bit 0, (0 + 7 * 2
  // + 7) / 8 = 2.
  spread_span_ = (sub_bit + (stride * (per_byte - 1) + 1) * bpd + 7) / 8;
  spread_dots_.assign(256 * static_cast<size_t>(spread_span_), 0);
  spread_cover_.assign(256 * static_cast<size_t>(spread_span_), 0);
  spread_classes_.assign(256, 0);
  for (int value = 1; value < 256; ++value) {
    for (int j = 0; j < per_byte; ++j) {
      const int dot = (value >> (8 - bpd * (j + 1))) & dot_mask;
      if (dot == 0) continue;
      const int bit = sub_bit + stride * j * bpd;
      const int shift = 8 - bpd - (bit & 7);
      const size_t at = static_cast<size_t>(value) * spread_span_ + (bit >> 3);
      spread_dots_[at] |= static_cast<uint8_t>(dot << shift);
      spread_cover_[at] |= static_cast<uint8_t>(dot_mask << shift);
      spread_classes_[value] |= uint32_t{1} << ((stride * j) % period);
    }
  }
}

// ORs the unpacked row into its channel's plane and records overprints and phase classes. Blank
// data may lie off the page, but a printed dot there is an error.
bool StreamDecoder::PlaceRow(size_t offset, const Block& block, int row) {
  const int bpd = head_.bits_per_dot;
  const int per_byte = 8 / bpd;
  const int dot_mask = (1 << bpd) - 1;
  const long long line = block.line0 + static_cast<long long>(row) * head_.nozzle_pitch;
  const int row_bytes = block.row_bytes;
  const uint8_t* src = row_.data();
  if (line < 0 || line >= head_.page_length) {
    for (int i = 0; i < row_bytes; ++i) {
      if (src[i] != 0) {
        return Fail(offset, "data outside the page: channel " + std::to_string(block.channel) +
                                " row " + std::to_string(row) + " lands on line " +
                                std::to_string(line));
      }
    }
    return true;
  }
  uint8_t* plane = page_.planes[block.channel].data() + line * page_.bytes_per_line;
  const int period = head_.phase_period;
  const long long stride = block.stride;
  const long long group = stride * per_byte;  // columns from one row byte to the next
  uint32_t classes = 0;

  // Row bytes whose dots all lie inside the page go through the spread
  // tables; the others dot by dot, with the page bounds checked.
  long long inside_first = block.x0 >= 0 ? 0 : FloorDiv(-block.x0 + group - 1, group);
  // Furthest distance from x0 at which a row byte can start with its last dot still on the page.
  // For width 100, x0 -10, stride 2 and 4 dots per byte it is 103, so inside_end is 103 / 8 + 1 =
  // 13. Byte 12 ends at column 92; byte 13 would end at 100. inside_first is 2, as byte 1 starts
  // at column -2.
  const long long last_start = head_.page_width - 1 - block.x0 - stride * (per_byte - 1);
  long long inside_end = last_start < 0 ? 0 : last_start / group + 1;
  // The clamps make the three loops below cover every row byte exactly once, even when no byte
  // lies fully inside.
  if (inside_first > row_bytes) inside_first = row_bytes;
  if (inside_end > row_bytes) inside_end = row_bytes;
  if (inside_end < inside_first) inside_end = inside_first;

  auto place_dots = [&](long long i) {
    long long column = block.x0 + group * i;
    long long cls = Mod(column, period);
    const uint8_t value = src[i];
    for (int j = 0; j < per_byte; ++j, column += stride) {
      const int dot = (value >> (8 - bpd * (j + 1))) & dot_mask;
      if (dot == 0) continue;
      if (column < 0 || column >= head_.page_width) {
        return Fail(offset, "data outside the page: channel " + std::to_string(block.channel) +
                                " line " + std::to_string(line) + " dot at column " +
                                std::to_string(column));
      }
      const long long bit = column * bpd;
      const int shift = 8 - bpd - static_cast<int>(bit & 7);
      uint8_t& target = plane[bit >> 3];
      // The counter is raised only when the target already holds a dot, and its old value of 0
      // marks the first such case, whose place is kept.
      if (((target >> shift) & dot_mask) && page_.overprinted_dots++ == 0) {
        page_.first_overprint_channel = block.channel;
        page_.first_overprint_line = static_cast<int>(line);
        page_.first_overprint_dot = static_cast<int>(column);
      }
      target |= static_cast<uint8_t>(dot << shift);
      classes |= uint32_t{1} << Mod(cls + stride * j, period);
    }
    return true;
  };

  for (long long i = 0; i < inside_first; ++i) {
    if (src[i] != 0 && !place_dots(i)) return false;
  }
  if (inside_first < inside_end) {
    const long long first_bit = (block.x0 + group * inside_first) * bpd;
    // One row byte advances the plane by stride * 8 bits, which is whole bytes. The bit position
    // therefore stays the same along the row and one set of tables serves all of it.
    const int sub = static_cast<int>(first_bit & 7);
    if (spread_stride_ != block.stride || spread_sub_ != sub) BuildSpread(block.stride, sub);
    // Locals, so that the plane writes do not make the compiler reload them.
    const int span = spread_span_;
    const int step = static_cast<int>(group % period);
    const int narrow_stride = block.stride;
    const uint8_t* const dots_table = spread_dots_.data();
    const uint8_t* const cover_table = spread_cover_.data();
    const uint32_t* const class_table = spread_classes_.data();
    // Period 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t all = period == 32 ? ~uint32_t{0} : (uint32_t{1} << period) - 1;
    int rotate = static_cast<int>(Mod(block.x0 + group * inside_first, period));
    uint8_t* base = plane + (first_bit >> 3);
    const int end = static_cast<int>(inside_end);
    uint32_t found = 0;
    for (int i = static_cast<int>(inside_first); i < end; ++i, base += narrow_stride) {
      const int value = src[i];
      const int here = rotate;
      rotate += step;
      // Both rotate and step are below the period, so one subtraction replaces a remainder.
      if (rotate >= period) rotate -= period;
      if (value == 0) continue;
      const uint8_t* dots = dots_table + value * span;
      const uint8_t* cover = cover_table + value * span;
      int overlap = 0;
      // Tested before anything is written, so that the dot-by-dot path still finds the plane as it
      // was and counts correctly.
      for (int k = 0; k < span; ++k) overlap |= base[k] & cover[k];
      if (overlap != 0) {
        // The result can be ignored, since every dot of this byte lies inside the page. The call
        // adds its own classes.
        place_dots(i);  // counts the dots printed twice
        continue;
      }
      for (int k = 0; k < span; ++k) base[k] |= dots[k];
      const uint32_t m = class_table[value];
      // Rotates the relative classes to the byte's true phase: with period 8 and here 7, mask 0x05
      // (classes 0 and 2) becomes 0x82 (classes 7 and 1). A phase of 0 is kept out of the shifts,
      // as period - 0 may be 32.
      found |= here == 0 ? m : ((m << here) | (m >> (period - here))) & all;
    }
    classes |= found;
  }
  for (long long i = inside_end; i < row_bytes; ++i) {
    if (src[i] != 0 && !place_dots(i)) return false;
  }
  if (classes != 0) {
    int count = 0;
    // Each round clears the lowest set bit, so count ends as the number of different classes in
    // the row.
    for (uint32_t rest = classes; rest != 0; rest &= rest - 1) ++count;
    page_.widest_row_classes = std::max(page_.widest_row_classes, count);
    uint8_t* hits = page_.class_hits[block.channel].data() + line * period;
    for (int c = 0; c < period; ++c) {
      // A row counts once per class however many dots it has there, and the byte stops at 255
      // instead of wrapping to 0.
      if (((classes >> c) & 1) && hits[c] != 255) ++hits[c];
    }
  }
  return true;
}

}  // namespace kvpreview
