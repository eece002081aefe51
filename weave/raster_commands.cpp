// Raster command encoder: the bytes of every command kind, and the wrappers
// that choose the command form, convert units and split long moves and feeds.
#include <cstring>
#include <initializer_list>

#include "weave/weave_engine.h"

namespace {

// The longest command built here is the counted page start, with 5 header bytes and up to 147 of
// payload. Raster data never enters this buffer.
constexpr int kCommandBufferSize = 152;
// The largest step that one 16-bit feed or move command is given; longer distances are sent as
// several commands.
constexpr int32_t kPieceMax = 0x3FFF;
// Seven hex digits, so 2^27 - 1 and not the int32_t maximum. It is the piece size for 32-bit feeds
// and the upper limit for moves.
constexpr int32_t kMax32 = 0x7FFFFFF;

// Low byte first whatever the host's byte order: 0x1234 is written as 34 12.
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// Writes the header bytes h (count n) into b; returns n.
int head(uint8_t* b, std::initializer_list<uint8_t> h) {
  int n = 0;
  for (uint8_t x : h) b[n++] = x;
  return n;
}

// Stores error code 7 and fails.
int output_failed(WeaveEngine* e) {
  e->pos.error = kWeaveOutputFailed;
  return 0;
}

// Follows the zone of the current position, so the same width can give different header counts in
// different zones.
int horizontal_divisor(const WeaveEngine* e) { return current_layout(e)->divisor; }

}  // namespace

// Builds one command and hands it to engine_output, whose result it returns. A 0 leaves the error
// code alone; the wrappers turn it into an output error. The flag is passed on unchanged: raster
// headers send 1, and data rows send 1 except for the last.
int weave_encode(WeaveEngine* e, RasterCommandKind kind, int16_t flag,
                 const RasterCommandArgs* args) {
  uint8_t b[kCommandBufferSize];
  // The header form splits the commands into two families. Colour selection and ESC . are refused
  // when it is set, resolution and ESC i when it is not.
  const bool esc_i = e->dev.raster_header_form != 0;
  int n = 0;
  uint8_t* data = b;
  switch (kind) {
    case kCmdColor:
      if (esc_i) return 0;
      n = head(b, {0x1B, 0x72, args->a});
      break;
    case kCmdColorExt:
      if (esc_i) return 0;
      n = head(b, {0x1B, 0x28, 0x72, 0x02, 0x00, args->a, args->b});
      break;
    case kCmdData:
      // Raster data goes straight from the caller's buffer.
      if (args->n > 0xFFFF) return 0;
      // Only the pointer type requires the cast; nothing here writes through data after this.
      data = const_cast<uint8_t*>(args->data);
      n = static_cast<int>(args->n);
      break;
    case kCmdEscDot:
      if (esc_i) return 0;
      n = head(b, {0x1B, 0x2E, args->c, args->v, args->h, args->b});
      put16(b + n, args->n);
      n += 2;
      break;
    case kCmdPageStart1:
      n = head(b, {0x1B, 0x28, 0x69, 0x01, 0x00, args->a});
      break;
    case kCmdAbsFeed16:
    case kCmdFeed16:
      // The relative and absolute forms differ only in the letter, v or V, and both carry a
      // two-byte payload.
      n = head(b, {0x1B, 0x28, static_cast<uint8_t>(kind == kCmdFeed16 ? 0x76 : 0x56), 0x02, 0x00});
      put16(b + n, args->n);
      n += 2;
      break;
    case kCmdAbsMoveX:
    case kCmdMoveX:
      n = head(b, {0x1B, static_cast<uint8_t>(kind == kCmdMoveX ? 0x5C : 0x24)});
      put16(b + n, args->n);
      n += 2;
      break;
    case kCmdMoveXUnit:
    case kCmdAbsMoveXUnit:
      // The payload is two 16-bit values, low byte first: 0x05A0, which is 1440, and then the
      // distance n.
      n = head(b, {0x1B, 0x28, static_cast<uint8_t>(kind == kCmdMoveXUnit ? 0x5C : 0x64), 0x04,
                   0x00, 0xA0, 0x05});
      put16(b + n, args->n);
      n += 2;
      break;
    case kCmdFormFeed:
      n = head(b, {0x0C});
      break;
    case kCmdCarriageReturn:
      n = head(b, {0x0D});
      break;
    case kCmdEsc06:
      n = head(b, {0x1B, 0x06});
      break;
    case kCmdDotSize:
      n = head(b, {0x1B, 0x28, 0x65, 0x02, 0x00, args->a, args->b});
      break;
    case kCmdResolution:
      if (!esc_i) return 0;
      n = head(b, {0x1B, 0x28, 0x44, 0x04, 0x00});
      put16(b + n, args->n);
      n += 2;
      b[n++] = args->v;
      b[n++] = args->h;
      break;
    case kCmdEscI:
      if (!esc_i) return 0;
      // This command has no length field, so the order and size of these seven parameter bytes are
      // fixed.
      n = head(b, {0x1B, 0x69, args->c, args->a, args->b});
      put16(b + n, args->n);
      put16(b + n + 2, args->m);
      n += 4;
      break;
    case kCmdAbsFeed32:
    case kCmdFeed32:
    case kCmdMoveX32: {
      const uint8_t c = kind == kCmdAbsFeed32 ? 0x56 : kind == kCmdFeed32 ? 0x76 : 0x24;
      n = head(b, {0x1B, 0x28, c, 0x04, 0x00});
      put32(b + n, args->n);
      n += 4;
      break;
    }
    case kCmdMono:
      n = head(b, {0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, args->a, args->b});
      break;
    case kCmdDirection:
      n = head(b, {0x1B, 0x55, args->a});
      break;
    case kCmdPageStart2: {
      // The count is a resource value: it must fit the buffer after the header.
      const uint32_t count = args->n;
      // The limit leaves room for the 5 header bytes. A null pointer is accepted only with a count
      // of 0.
      if (count > kCommandBufferSize - 5u || (count != 0 && !args->data)) return 0;
      n = head(b, {0x1B, 0x28, 0x69});
      put16(b + n, count);
      n += 2;
      std::memcpy(b + n, args->data, count);
      n += static_cast<int>(count);
      break;
    }
    default:
      return 0;
  }
  return engine_output(e->context, kind, data, n, flag, args);
}

int weave_cmd_mono(WeaveEngine* e, int a, int b) {
  RasterCommandArgs args{};
  args.a = static_cast<uint8_t>(a);
  args.b = static_cast<uint8_t>(b);
  return weave_encode(e, kCmdMono, 0, &args) ? 1 : output_failed(e);
}

int weave_cmd_page_start1(WeaveEngine* e) {
  RasterCommandArgs args{};
  args.a = e->par.page_start_bytes[0];
  return weave_encode(e, kCmdPageStart1, 0, &args) ? 1 : output_failed(e);
}

// Sends the whole counted list, where weave_cmd_page_start1 sends only its first byte. The limit
// of 16 is tighter than the encoder's, and a count of 0 still sends the header.
int weave_cmd_page_start2(WeaveEngine* e) {
  RasterCommandArgs args{};
  const int count = e->par.page_start_count;
  if (count < 0 || count > 16) return output_failed(e);
  args.n = static_cast<uint32_t>(count);
  args.data = e->par.page_start_bytes;
  return weave_encode(e, kCmdPageStart2, 0, &args) ? 1 : output_failed(e);
}

int weave_cmd_resolution(WeaveEngine* e) {
  RasterCommandArgs args{};
  uint8_t unit = 0;
  uint16_t rows = 0;
  weave_pass_geometry(e, &unit, &rows);
  args.n = 14400;
  args.v = unit;
  // Uses the body layout whatever the current zone is. Multiplying before dividing keeps the
  // precision: divisor 4 at 720 dpi gives 57600 / 720 = 80, and the result has to fit one byte.
  args.h = static_cast<uint8_t>(e->layouts[kZoneBody].divisor * 14400 / e->par.x_dpi);
  return weave_encode(e, kCmdResolution, 0, &args) ? 1 : output_failed(e);
}

// Both forms send nothing for a feed of 0, refuse a negative one and keep the head position up to
// date.
int weave_cmd_feed(WeaveEngine* e, int32_t n) {
  return e->dev.feeds32 ? weave_cmd_feed32(e, n) : weave_cmd_feed16(e, n);
}

// One command up to 0x7FFFFFF lines; a longer feed (only pages of more than
// 2^27 lines need one) goes in pieces of that size, so the head still ends
// where the head position says.
int weave_cmd_feed32(WeaveEngine* e, int32_t n) {
  if (n < 0) return output_failed(e);
  for (int32_t rest = n; rest > 0; rest -= kMax32) {
    RasterCommandArgs args{};
    args.n = static_cast<uint32_t>(rest < kMax32 ? rest : kMax32);
    if (!weave_encode(e, kCmdFeed32, 0, &args)) return output_failed(e);
  }
  // The position moves by the whole feed, and only once every piece has been accepted.
  e->pos.head_position += n;
  return 1;
}

// Feeds in pieces of at most 0x3FFF lines. The whole feed is split (not its
// low 16 bits) so that the head position always matches what was sent.
int weave_cmd_feed16(WeaveEngine* e, int32_t n) {
  if (n < 0) return output_failed(e);
  int32_t rest = n;
  // A feed of 40000 lines goes out as 16383, 16383 and 7234.
  while (rest > 0) {
    RasterCommandArgs args{};
    args.n = static_cast<uint32_t>(rest < kPieceMax ? rest : kPieceMax);
    if (!weave_encode(e, kCmdFeed16, 0, &args)) return output_failed(e);
    rest -= kPieceMax;
  }
  e->pos.head_position += n;
  return 1;
}

// Outside zone mode 1 this sends nothing and still reports success, so callers need no test of
// their own.
int weave_cmd_esc06(WeaveEngine* e) {
  if (e->par.zone_mode != 1) return 1;
  RasterCommandArgs args{};
  return weave_encode(e, kCmdEsc06, 0, &args) ? 1 : output_failed(e);
}

int weave_cmd_cr(WeaveEngine* e) {
  if (!e->dev.cr_per_channel) return 1;
  RasterCommandArgs args{};
  return weave_encode(e, kCmdCarriageReturn, 0, &args) ? 1 : output_failed(e);
}

// The ESC i form ignores the unit and rows given here and asks weave_pass_geometry again. The ESC
// . form uses them but carries no channel, so the colour has to be selected by a separate command.
int weave_cmd_raster_header(WeaveEngine* e, int32_t width, uint8_t unit, uint16_t rows,
                            int32_t channel, int compress) {
  if (e->dev.raster_header_form) return weave_cmd_esc_i(e, width, channel, compress);
  return weave_cmd_esc_dot(e, width, unit, rows, compress);
}

int weave_cmd_esc_i(WeaveEngine* e, int32_t width, int32_t channel, int compress) {
  // The first index is the device's colour code table, the second the channel. The two tables
  // differ only for channel 6.
  static constexpr uint8_t kColors[2][7] = {{0, 2, 1, 4, 18, 17, 36}, {0, 2, 1, 4, 18, 17, 16}};
  const int32_t divisor = horizontal_divisor(e);
  if (divisor <= 0 || width < 0) return output_failed(e);
  // The count is in bytes of one column's share of the row: 400 bytes with divisor 4 give 100.
  const int32_t n = width / divisor;
  uint8_t unit = 0;
  uint16_t rows = 0;
  weave_pass_geometry(e, &unit, &rows);
  // A width smaller than the divisor gives 0 and is refused, so a pass trimmed to nothing must be
  // skipped before this call.
  if (n > 0xFFFF || n == 0 || rows == 0) return output_failed(e);
  const int32_t table = e->dev.color_code_table;
  if (table != 0 && table != 1) return output_failed(e);
  if (channel < 0 || channel > 6) return output_failed(e);
  RasterCommandArgs args{};
  args.c = kColors[table][channel];
  args.a = static_cast<uint8_t>(compress);
  args.b = static_cast<uint8_t>(e->par.bits_per_dot);
  args.n = static_cast<uint32_t>(n);
  args.m = rows;
  return weave_encode(e, kCmdEscI, 1, &args) ? 1 : output_failed(e);
}

int weave_cmd_esc_dot(WeaveEngine* e, int32_t width, uint8_t unit, uint16_t rows, int compress) {
  // The row count travels in a single byte. This refusal returns 0 without storing an error code,
  // unlike the checks that follow.
  if (rows > 255) return 0;
  const int32_t divisor = horizontal_divisor(e);
  if (divisor <= 0 || width < 0) return output_failed(e);
  // Counts bits, where ESC i counts bytes: 400 bytes with divisor 4 give 800. The product is taken
  // in 64 bits because width * 8 can exceed 32.
  const int64_t n = static_cast<int64_t>(width) * 8 / divisor;
  if (n > 0xFFFF) return output_failed(e);
  RasterCommandArgs args{};
  args.c = static_cast<uint8_t>(compress);
  args.v = unit;
  // The same spacing as in the resolution command but on a base of 3600: divisor 4 at 720 dpi
  // gives 20 here and 80 there.
  args.h = static_cast<uint8_t>(divisor * 3600 / e->par.x_dpi);
  args.b = static_cast<uint8_t>(rows);
  args.n = static_cast<uint32_t>(n);
  return weave_encode(e, kCmdEscDot, 1, &args) ? 1 : output_failed(e);
}

int weave_cmd_data(WeaveEngine* e, const PassRecord*, uint32_t length, const uint8_t* data,
                   int32_t row) {
  if (length > 0xFFFF) return output_failed(e);
  const HeadLayout* h = current_layout(e);
  // Counts the rows of all five groups, so that the flag below drops to 0 exactly on the last row
  // of the pass. Callers must number rows from 0 over the same groups.
  const int32_t rows = h->groups[0] + h->groups[1] + h->groups[2] + h->groups[3] + h->groups[4];
  RasterCommandArgs args{};
  args.data = data;
  args.n = length;
  return weave_encode(e, kCmdData, row < rows - 1 ? 1 : 0, &args) ? 1 : output_failed(e);
}

int weave_cmd_dot_size(WeaveEngine* e, int32_t v) {
  // At any x resolution other than 1440 the value is scaled from y units to 1440 dpi: 3 at 720 dpi
  // becomes 6. Only the low byte is sent.
  const int32_t a = e->par.x_dpi == 1440 ? v : v * (1440 / e->par.y_dpi);
  RasterCommandArgs args{};
  args.a = static_cast<uint8_t>(a & 0xFF);
  args.b = e->par.dot_size_code;
  return weave_encode(e, kCmdDotSize, 0, &args) ? 1 : output_failed(e);
}

int weave_cmd_move_x(WeaveEngine* e, int32_t x) {
  return e->dev.absolute_moves ? weave_cmd_move_x32(e, x) : weave_cmd_move_x16(e, x);
}

namespace {

// The start column in the units of the move commands.
int32_t move_start_column(const WeaveEngine* e) {
  int32_t s = e->par.start_column;
  // The start column is scaled only for 1440 dpi without x_unit: with y at 720 dpi, column 10
  // becomes 20.
  if (!e->dev.x_unit && e->par.x_dpi == 1440) s *= 1440 / e->par.y_dpi;
  return s;
}

}  // namespace

// Whether a move is needed is decided from the start column before it is
// scaled: a column that scales to 0 is still moved to.
int weave_cmd_move_x32(WeaveEngine* e, int32_t x) {
  if (e->par.start_column == 0 && x == 0) return 1;
  const int32_t s = move_start_column(e);
  const int64_t v = static_cast<int64_t>(x) + s;
  if (v > kMax32 || v < 0) return 0;
  RasterCommandArgs args{};
  args.n = static_cast<uint32_t>(v);
  return weave_encode(e, kCmdMoveX32, 0, &args) ? 1 : output_failed(e);
}

int weave_cmd_move_x16(WeaveEngine* e, int32_t x) {
  if (e->par.start_column == 0 && x == 0) return 1;
  const int32_t s = move_start_column(e);
  const bool fine = e->par.x_dpi == 1440;
  const int64_t v =
      fine ? static_cast<int64_t>(x) + 2 * static_cast<int64_t>(s) : static_cast<int64_t>(x) + s;
  if (v < 0 || v > kMax32) return output_failed(e);
  int64_t rest = v;
  do {
    RasterCommandArgs args{};
    args.n = static_cast<uint32_t>(rest < kPieceMax ? rest : kPieceMax);
    if (!weave_encode(e, fine ? kCmdMoveXUnit : kCmdMoveX, 0, &args)) return output_failed(e);
    rest -= kPieceMax;
  } while (rest > 0);
  return 1;
}

// Works only with the ESC . header form, since the encoder refuses both colour commands in the
// other one. The extended form takes six channels, the short form four codes.
int weave_cmd_color(WeaveEngine* e, int32_t channel) {
  static constexpr uint8_t kExt[6][2] = {{0, 0}, {0, 2}, {0, 1}, {0, 4}, {1, 2}, {1, 1}};
  static constexpr uint8_t kShort[4] = {0, 2, 1, 4};
  RasterCommandArgs args{};
  if (e->dev.color_select_form) {
    if (channel < 0 || channel >= 6) return output_failed(e);
    args.a = kExt[channel][0];
    args.b = kExt[channel][1];
    return weave_encode(e, kCmdColorExt, 0, &args) ? 1 : output_failed(e);
  }
  // The three-channel layout skips the first code: channel 0 uses entry 1 and sends 2, and channel
  // 3 falls outside the table and fails.
  const int32_t entry = e->par.layout == kLayoutThree ? channel + 1 : channel;
  if (entry < 0 || entry >= 4) return output_failed(e);
  args.a = kShort[entry];
  return weave_encode(e, kCmdColor, 0, &args) ? 1 : output_failed(e);
}

// Sends nothing and succeeds unless the device has the command and head offsets are present. The
// argument is an ASCII digit, 1 for even and 3 otherwise.
int weave_cmd_direction(WeaveEngine* e, int even) {
  if (!e->dev.direction_command || !e->sw.head_offsets_present) return 1;
  RasterCommandArgs args{};
  args.a = even ? 0x31 : 0x33;
  return weave_encode(e, kCmdDirection, 0, &args) ? 1 : output_failed(e);
}
