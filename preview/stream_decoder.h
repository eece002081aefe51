// A model of the printer: decodes the weave engine's byte stream
// (raster headers, PackBits rows, feeds, moves, colour selects) back into dot
// planes per channel, and counts how often each line, column class and dot
// was printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kvpreview {

// What the printer knows about its head and the page, given by the caller.
// Vertical positions are in raster lines, horizontal ones in dots of x_dpi.
struct HeadDescription {
  int channels = 1;      // ink channels (dot planes), 1..12
  int bits_per_dot = 1;  // 1 or 2
  int nozzle_pitch = 1;  // P: raster lines between adjacent nozzle rows
  int nozzles = 1;       // nozzle rows per channel: most rows one raster block may hold
  int x_dpi = 720;
  int y_dpi = 720;
  int page_width = 0;   // dots per line
  int page_length = 0;  // raster lines
  // Per channel: raster lines between nozzle row 0 of the head and the
  // channel's own row 0 (empty: all 0).
  std::vector<int> vertical_offsets;
  // Per channel: the colour code that selects it. ESC r n gives n, ESC ( r a b
  // gives a x 16 + b, the ESC i header gives its colour byte (empty: the
  // standard codes of StandardColorCodes).
  std::vector<int> channel_colors;
  // Lines fed (head position) at which nozzle row 0 stands on page line 0.
  int top_offset = 0;
  int move_unit = 720;         // units per inch of ESC \, ESC $ and ESC ( $
  int dot_offset_unit = 1440;  // units per inch of the offset byte of ESC ( e
  int origin_x = 0;            // dots: print position of page column 0
  // Dots are counted by column class = column mod phase_period (0: 16 /
  // bits_per_dot, the span of one 16-bit column mask). At most 32.
  int phase_period = 0;
};

// The colour codes of channels 0..6 in the printer's standard order
// (black, cyan, magenta, yellow, light cyan, light magenta, then the
// seventh ink: 36, or 16 with the second colour code table).
std::vector<int> StandardColorCodes(int channels, bool second_table = false);

// Everything decoded from one page's stream.
struct DecodedPage {
  int bytes_per_line = 0;  // of each plane line: ceil(page_width x bits_per_dot / 8)
  int phase_period = 0;
  // Per channel: page_length lines of bytes_per_line bytes, dots packed as the
  // engine's input planes (first dot in the high bits).
  std::vector<std::vector<uint8_t>> planes;
  // Per channel, line and column class: rows that put at least one dot of the
  // class on the line (saturates at 255).
  std::vector<std::vector<uint8_t>> class_hits;
  // The most column classes that one row printed on its line: the span of
  // one column phase (phase_period for a weave without column phases).
  int widest_row_classes = 0;
  // Dots that a row printed where an earlier row had already printed one.
  uint64_t overprinted_dots = 0;
  int first_overprint_channel = -1, first_overprint_line = -1, first_overprint_dot = -1;

  // Counts of what the stream held.
  int raster_blocks = 0;  // raster headers
  int rows = 0;           // data rows
  int compressed_rows = 0;
  int feeds = 0;            // ESC ( v commands
  long long lines_fed = 0;  // their sum
  int carriage_returns = 0;
  int form_feeds = 0;
  int esc06 = 0;
  int direction_commands = 0;
  int mono_commands = 0;
  int resolution_commands = 0;
  int color_selects = 0;
  int moves = 0;  // horizontal moves of every form
  int dot_size_commands = 0;
  int last_direction = -1;          // byte of the last ESC U
  int last_dot_size = -1;           // second byte of the last ESC ( e
  std::vector<uint8_t> page_start;  // parameter bytes of every ESC ( i, in order

  const uint8_t* Line(int channel, int line) const {
    return planes[channel].data() + static_cast<size_t>(line) * bytes_per_line;
  }
  // The dot code (0 = none) at a line and dot.
  int Dot(int channel, int line, int dot, int bits_per_dot) const;
  int ClassHits(int channel, int line, int cls) const {
    return class_hits[channel][static_cast<size_t>(line) * phase_period + cls];
  }
};

// Decodes one page. The stream holds the commands below, every number low
// byte first; anything else is refused.
//   ESC r n | ESC ( r 02 00 a b          colour select
//   ESC . c v h m nL nH | ESC i c p b nL nH mL mH, then m rows    raster block
//   ESC ( v 02 00 n16 | ESC ( v 04 00 n32 relative feed
//   ESC ( V 02 00 n16 | ESC ( V 04 00 n32 absolute vertical position
//   ESC \ n16 | ESC ( \ 04 00 unit16 n16 relative horizontal move
//   ESC $ n16 | ESC ( $ 04 00 n32 | ESC ( d 04 00 unit16 n16   absolute move
//   ESC ( e 02 00 a b (dot offset, dot size)   ESC ( D 04 00 r16 v h
//   ESC ( K 03 00 00 a b   ESC U n   ESC ( i n16 bytes   ESC 06   CR   FF
class StreamDecoder {
 public:
  explicit StreamDecoder(const HeadDescription& head);

  // Decodes a whole page's stream. false: the stream (or the description) is
  // malformed; error() says where and why, and the page holds what was
  // decoded before.
  bool Decode(const uint8_t* data, size_t size);
  bool Decode(const std::vector<uint8_t>& bytes) { return Decode(bytes.data(), bytes.size()); }

  const std::string& error() const { return error_; }
  const DecodedPage& page() const { return page_; }

  // Called during Decode with the bytes decoded so far and the stream's
  // size, every so many bytes and once at the end.
  void SetProgress(std::function<void(size_t done, size_t size)> progress) {
    progress_ = std::move(progress);
  }

 private:
  struct Block;

  bool CheckHead();
  bool Fail(size_t offset, const std::string& what);
  bool Command(const uint8_t* data, size_t size, size_t& pos);
  bool ParenCommand(const uint8_t* data, size_t size, size_t& pos);
  bool RasterBlock(const uint8_t* data, size_t size, size_t& pos, Block& block);
  bool ReadRow(const uint8_t* data, size_t size, size_t& pos, const Block& block);
  bool PlaceRow(size_t offset, const Block& block, int row);
  void BuildSpread(int stride, int sub_bit);
  bool ChannelOfColor(size_t offset, int code, int& channel);
  bool MoveDots(size_t offset, long long units, long long unit, long long& dots);

  HeadDescription head_;
  std::function<void(size_t, size_t)> progress_;
  DecodedPage page_;
  std::string error_;
  std::vector<uint8_t> row_;  // one decoded row
  // Where the dots of one row byte land in the plane, for every byte value:
  // spread_span_ plane bytes of dots and of their bit masks, and the column
  // classes the dots fall in. Built for one stride and bit phase at a time.
  int spread_stride_ = 0, spread_sub_ = -1, spread_span_ = 0;
  std::vector<uint8_t> spread_dots_, spread_cover_;
  std::vector<uint32_t> spread_classes_;

  // Printer state.
  long long head_position_ = 0;  // raster lines fed
  long long move_x_ = 0;         // print position in dots (left margin 0)
  long long dot_offset_ = 0;     // dots added by ESC ( e
  int color_channel_ = -1;       // channel of the last colour select
  int resolution_base_ = 0;      // r of ESC ( D, 0 before it
  int resolution_v_ = 0;
  int resolution_stride_ = 0;  // dots between row dots set by ESC ( D
  bool after_form_feed_ = false;
};

}  // namespace kvpreview
