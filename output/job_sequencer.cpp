// Job and page command sequences.
#include "output/job_sequencer.h"

#include <algorithm>

#include "output/printer_datetime.h"
#include "platform/platform.h"

namespace {

// The byte that the job start fills the input buffer with (F1 bit 15, F3 bit 1).
constexpr uint8_t kPurgeByte = 0x11;
// StartJob sends this in chunks of the buffer size, 64 of 256 bytes. A count that is not a
// multiple of 256 would be rounded up to the next full chunk.
constexpr int kPurgeCount = 16384;

// Zero padding around the remote-mode blocks.
constexpr int kZerosAfterSettings = 24;
// Follows the single ESC byte that closes the job start when F1 bit 7 is set.
constexpr int kZerosAfterStart = 27;
constexpr int kZerosAfterCopyEnd = 45;
constexpr int kZerosAfterCopies = 24;

// Top of the page of continuous paper, by input y resolution (D, and E
// without and with F1 bit 14).
struct ContinuousOffsets {
  int32_t dpi;
  int32_t d;
  int32_t e;
  int32_t e_bit14;
};
// The offsets are in input dots of their own row, so d is the same distance in each: 14/120 inch
// equals 84/720 inch.
constexpr ContinuousOffsets kContinuousOffsets[] = {
    {120, 14, 94, 14},  {180, 21, 141, 21},     {360, 42, 283, 42},
    {720, 84, 566, 84}, {1440, 168, 1133, 168},
};

// Only exact resolutions match. For any other, such as 240, the result is null and StartJob uses
// an offset of 0.
const ContinuousOffsets* continuous_offsets(int32_t input_y_dpi) {
  for (const ContinuousOffsets& o : kContinuousOffsets)
    if (o.dpi == input_y_dpi) return &o;
  return nullptr;
}

struct MediaCode {
  int32_t paper_size;
  uint8_t code;
  uint8_t group;
};
// A code alone does not identify an entry: code 3 is size 9 in group 0 and size 288 in group 1.
// GetMediaCode takes the first match.
constexpr MediaCode kMediaCodes[] = {
    {1, 8, 0},    {5, 10, 0},  {7, 28, 0},  {8, 1, 0},   {9, 3, 0},    {11, 5, 0},   {12, 2, 0},
    {13, 4, 0},   {20, 35, 0}, {27, 39, 0}, {28, 42, 0}, {31, 43, 0},  {258, 32, 0}, {260, 12, 0},
    {262, 45, 0}, {263, 6, 0}, {264, 7, 0}, {266, 9, 0}, {267, 47, 0}, {268, 48, 0}, {269, 51, 0},
    {270, 52, 0}, {288, 3, 1}, {292, 4, 1}, {293, 8, 1},
};

// Remote "PP" pair by paper source code.
void paper_path(int32_t source, uint8_t* a, uint8_t* b) {
  switch (source) {
    case 1:
      *a = 1, *b = 1;
      return;
    case 2:
      *a = 1, *b = 2;
      return;
    case 7:
      *a = 1, *b = 255;
      return;
    // These source codes share one pair; a new code that is not listed falls to the default pair
    // 2, 0.
    case 256:
    case 257:
    case 512:
    case 513:
    case 514:
    case 515:
    case 516:
    case 517:
    case 518:
    case 530:
    case 531:
      *a = 3, *b = 0;
      return;
    default:
      *a = 2, *b = 0;
      return;
  }
}

// Going through an unsigned type keeps the low bits of negative values as two's complement, so -1
// becomes 0xFF. Higher bits are dropped without an error.
uint8_t lo8(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }
uint16_t lo16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF); }
uint32_t lo32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu); }

// Stands in for a null ext_, so that the option queries need no null test of their own.
const ExtSettings kNoExtSettings{};

}  // namespace

// The settings and parameters are copied, but the records that the settings point to, such as the
// job name, raw data and roll mode, are not. They must stay valid for as long as the sequencer
// uses them, as must the spooler and ext. Only ext may be null.
JobSequencer::JobSequencer(const JobSettings* settings, const PrinterParams* params,
                           Spooler* spooler, ExtSettings* ext)
    : ext_(ext), spooler_(spooler) {
  // Throws a string literal, so a handler has to catch const char*.
  if (!settings || !params || !spooler) throw "Illegal Parameter Exception";
  settings_ = *settings;
  params_ = *params;
  // These three resolutions are divisors, here or in StartJob, so zero must be stopped before the
  // first division.
  if (settings_.input_x_dpi <= 0 || settings_.input_y_dpi <= 0 || settings_.output_y_dpi <= 0)
    throw "Illegal Parameter Exception";
  // Both factors are ten times the ratio to the output y resolution, cut to an integer: input 360
  // and output 1440 give 40. The 64-bit cast keeps the product from overflowing.
  ys_ = 10 * static_cast<int64_t>(settings_.output_y_dpi) / settings_.input_y_dpi;
  xs_ = 10 * static_cast<int64_t>(settings_.output_y_dpi) / settings_.input_x_dpi;
}

// Sends the first n bytes of the builder's buffer. The limit keeps the read inside that buffer,
// and a length of 0 causes no write.
void JobSequencer::WriteCommand(uint16_t n) {
  const unsigned length = std::min<unsigned>(n, CommandBuilder::kBufferSize);
  if (length) spooler_->Write(reinterpret_cast<const char*>(builder_.data()), length);
}

// Writes the whole job start in a fixed order: purge bytes, job header, reset, remote settings,
// then units, lengths and page format. The unit comes before the lengths because they are
// expressed in it. Returns 1 unless WriteJobSettings throws.
int JobSequencer::StartJob() {
  CommandBuilder& c = builder_;
  const bool wide = F1(11);  // 32-bit lengths and the extended unit
  if (!F1(7)) Marker(kMarkerJobStart);
  // Both flags are needed. The fill goes straight to the spooler and must come before the first
  // real command.
  if (F1(15) && F3(1)) {
    char chunk[CommandBuilder::kBufferSize];
    std::fill_n(chunk, sizeof chunk, static_cast<char>(kPurgeByte));
    for (int sent = 0; sent < kPurgeCount; sent += static_cast<int>(sizeof chunk))
      spooler_->Write(chunk, sizeof chunk);
  }
  if (F2(2)) Put(c.PutJobHeader());
  Put(c.PutEscAt());
  Put(c.PutEscAt());
  // The padding belongs to the settings block: without the block, none.
  if (!F1(10)) {
    WriteJobSettings();
    if (F1(7)) Put(c.PutZeros(kZerosAfterSettings));
  }
  Put(c.PutGraphicsMode());
  if (wide)
    Put(c.PutUnitEx(lo16(settings_.output_y_dpi), lo16(settings_.output_x_dpi)));
  else
    Put(c.PutUnit(lo8(3600 / settings_.output_y_dpi)));
  Put(c.PutEscU(A(2) ? 0 : 1));
  if (!F1(15)) Put(c.PutEscParenI(lo8(params_.zone_mode)));
  if (!F1(8) && !F1(15)) {
    const int32_t source = settings_.paper_source;
    // The argument is a character, not a number: source 2 sends the digit '2' (0x32). Every source
    // other than 2 and 8 sends '1'.
    Put(c.PutEscEM(source == 2 ? '2' : source == 8 ? 'F' : '1'));
  }
  if (!F1(15)) {
    const uint16_t v = static_cast<uint16_t>(params_.p11000);
    Put(wide ? c.PutEscParenE2(v) : c.PutEscParenE(v));
  }
  PutPaperLength();

  int64_t u = settings_.page_length;
  // With B(4) the second page length replaces the first. The size override wins only if B(16) is
  // set and the record is there; otherwise page_length2 is used.
  if (B(4)) {
    const SizeOverrideRecord* size = settings_.size_override;
    u = size && B(16) ? size->length2 : settings_.page_length2;
  }
  if (B(0)) {
    const ContinuousOffsets* o = continuous_offsets(settings_.input_y_dpi);
    if (F1(15)) {
      // Here the offset goes into the page format itself, while the branch below starts the format
      // at 0 and moves down afterwards.
      const int64_t d = o ? o->d : 0;
      PutPageFormat(ScaleY(d) - params_.p11010, ScaleY(u) + params_.p11011);
    } else {
      PutPageFormat(0, ScaleY(u));
      // The move is left out only if F1(14) is set and either F1(1) is clear or A(0) is set. With
      // F1(14) clear it is always made; at 720 dpi the offset is then 566 input dots, less p11010
      // after scaling.
      if (!(F1(14) && (!F1(1) || A(0)))) {
        const int64_t e = o ? (F1(14) ? o->e_bit14 : o->e) : 0;
        Put(c.PutRelVertical(lo16(ScaleY(e) - params_.p11010)));
        // The paper length is sent a second time, after the move.
        PutPaperLength();
      }
    }
  } else {
    // Top and bottom are both measured from the paper edge, so the margin is part of the bottom
    // too: margin 100 and length 1000 scale 100 for the top and 1100 for the bottom. The printer's
    // own offsets are applied after scaling.
    const int64_t t = settings_.top_margin;
    const int64_t top = B(16) ? params_.p11012 : params_.p11010;
    const int64_t bottom = B(16) ? params_.p11013 : params_.p11011;
    PutPageFormat(ScaleY(t) - top, ScaleY(u + t) + bottom);
  }
  if (F1(12))
    Put(c.PutPaperSize(lo32(ScaleX(settings_.paper_width)), lo32(ScaleY(settings_.paper_length))));
  if (F2(1)) Put(c.PutEscParenS(2));
  // At most one of the two commands is sent. A value of 0 counts as present; only a negative one
  // falls through to the colour command, and that needs ink set code 0.
  if (params_.p11017 >= 0)
    Put(c.PutEscParenK(static_cast<uint16_t>(params_.p11017)));
  else if (settings_.ink_set_code == 0)
    Put(c.PutColor(InkColorCode(3)));
  if (F1(7)) {
    // ESC and its zeros are two commands because each Put method fills the buffer from the start
    // again.
    Put(c.PutEsc());
    Put(c.PutZeros(kZerosAfterStart));
  }
  if (!F1(7)) Marker(kMarkerJobStartEnd);
  return 1;
}

// F1(11) must select the same width here, in PutPageFormat and for the unit command in StartJob,
// or lengths and units would not match.
void JobSequencer::PutPaperLength() {
  const int64_t length = ScaleY(settings_.paper_length);
  Put(F1(11) ? builder_.PutPageLength32(lo32(length)) : builder_.PutPageLength(lo16(length)));
}

// The top can be negative when the printer offset exceeds the margin. It is then sent as two's
// complement: -10 becomes 0xFFF6 in the 16-bit form.
void JobSequencer::PutPageFormat(int64_t top, int64_t bottom) {
  Put(F1(11) ? builder_.PutPageFormat32(lo32(top), lo32(bottom))
             : builder_.PutPageFormat(lo16(top), lo16(bottom)));
}

// Writes one remote block, from enter to exit. All that is sent in between, including the caller's
// raw data, is read in remote mode, so no plain escape command may be added inside.
void JobSequencer::WriteJobSettings() {
  CommandBuilder& c = builder_;
  const ExtSettings& ext = ext_ ? *ext_ : kNoExtSettings;
  Put(c.PutEnterRemote());
  const JobNameRecord* name = settings_.job_name;
  // A record of version 0 counts as no name. The second text goes out before the first.
  if (F1(15) && F3(2) && name && name->version != 0) {
    PutJobName(true);
    PutJobName(false);
  }
  if (!F1(15)) Put(c.PutRemotePM());
  if (F1(2)) {
    PrinterDateTime now;
    get_printer_datetime(&now);
    Put(c.PutRemoteTI(now.year, lo8(now.month), lo8(now.day), lo8(now.hour), lo8(now.minute),
                      lo8(now.second)));
  }
  if (F2(10) && B(12)) Put(c.PutRemoteDP(1));
  if (F2(15)) Put(c.PutRemoteDN(lo16(settings_.copies), 0));
  if (F2(6)) Put(c.PutRemotePN(1));
  if (F1(3)) Put(c.PutRemoteCB(0));
  if (F2(3)) Put(c.PutRemoteIR(B(0) ? 1 : 3));
  if (F1(0)) {
    // The setup block and the setting pairs exclude each other, and "AF" is sent only along with
    // the block.
    if (F2(14)) {
      // The block is bounded by its storage; anything longer is refused.
      const int16_t length = params_.setup_length;
      // The test must come before the cast to uint16_t, which would turn -1 into 65535.
      if (length < 0 || length > PrinterParams::kSetupBlockSize)
        throw "Illegal Parameter Exception";
      Put(c.PutRemoteSNData(lo8(params_.setup_mode), static_cast<uint16_t>(length),
                            params_.setup_block));
      if (F3(3))
        Put(c.PutRemoteAF(params_.p24000, static_cast<uint16_t>(params_.p24001),
                          static_cast<uint16_t>(params_.p24002), params_.p24003));
    } else {
      PutSettingPairs();
    }
  }
  if (F1(4)) Put(c.PutRemoteNS(settings_.media_code == 2 ? 1 : 0));
  if (F1(5) || F2(12)) {
    if (F1(5)) Put(c.PutRemoteEX05(B(0) ? 1 : 0));
    if (F1(14) || F2(12)) {
      uint8_t a = 0;
      uint8_t b = 0;
      // The word is made unsigned before it is split: 0xB0FF is stored as -20225 and still gives
      // 0xB0 and 0xFF. The value -1 means that the parameter is absent, and then B(10) or B(16)
      // selects the same two bytes; without them both stay 0.
      if (params_.p12210_12211 != -1) {
        const uint16_t word = static_cast<uint16_t>(params_.p12210_12211);
        a = static_cast<uint8_t>(word >> 8);
        b = static_cast<uint8_t>(word & 0xFF);
      } else if (B(10) || B(16)) {
        a = 0xB0;
        b = 0xFF;
      }
      Put(c.PutRemoteFP(a, b));
    }
  }
  if (params_.ex1a_count >= 1 && params_.ex1a_count <= 8)
    Put(c.PutRemoteEX1A(params_.ex1a_count, params_.ex1a_bytes));
  if (F2(8)) {
    for (const ParamPair& pair : params_.pairs_dr) {
      // The list ends at its first unused entry; entries behind a gap are not sent.
      if (pair.kind == -1) break;
      int32_t w = pair.value;
      int16_t option2 = 0;
      int16_t option6 = 0;
      // Option 2 counts in hundreds and applies to kind 0 or kind 64, depending on F1(15): value
      // 300 with option 2 gives 500. Option 6 is added unscaled to kind 1.
      if (((pair.kind == 0 && !F1(15)) || (pair.kind == 64 && F1(15))) && ext.GetOpt2(&option2))
        w += option2 * 100;
      if (pair.kind == 1 && ext.GetOpt6(&option6)) w += option6;
      Put(c.PutRemoteDR(lo8(pair.kind), lo16(w)));
    }
  }
  if (F1(15)) {
    // A parameter of -1 falls back to F2(9).
    Put(c.PutRemoteIK(params_.p12102 == -1 ? (F2(9) ? 1 : 0) : lo8(params_.p12102)));
    Put(c.PutRemoteEX14(B(6) ? 1 : 0));
    // B(5) wins when B(6) is set as well.
    Put(c.PutRemoteAC(B(5) ? 1 : B(6) ? 2 : 0));
    Put(c.PutRemoteAC(B(0) && B(11) ? 65 : 64));
    uint16_t option3 = 0;
    uint8_t ph;
    // Option 3 overrides the parameter. It is limited before narrowing, so 300 becomes 255 and not
    // 44.
    if (ext.GetOpt3(&option3))
      ph = static_cast<uint8_t>(std::min<uint16_t>(option3, 255));
    else
      ph = params_.p10003 == -1 ? 1 : lo8(params_.p10003);
    Put(c.PutRemotePH(ph));
  }
  if (F1(8)) {
    if (!B(3)) Put(c.PutRemotePC(0));
    Put(c.PutRemoteMT(params_.p10004 == -1 ? 0 : lo8(params_.p10004)));
  }
  if (F1(8) || F1(15)) {
    uint8_t a = 0;
    uint8_t b = 0;
    paper_path(settings_.paper_source, &a, &b);
    Put(c.PutRemotePP(a, b));
  }
  if (F1(8) || F1(9)) {
    uint8_t code = 0;
    uint8_t group = 0;
    GetMediaCode(settings_.paper_size, &code, &group);
    uint32_t w = lo16(settings_.paper_width);
    uint32_t l = lo16(settings_.paper_length);
    // Brings the paper size to 360 dpi units: 1000 dots become 2000 at 180 dpi and 500 at 720 dpi.
    // Other resolutions are passed on unchanged.
    if (settings_.input_x_dpi == 180) {
      w *= 2;
      l *= 2;
    } else if (settings_.input_x_dpi == 720) {
      w /= 2;
      l /= 2;
    }
    Put(c.PutRemoteMS(code, group, lo16(w), lo16(l)));
  }
  // Same condition as in PutCopies, so the "CS" sent here is matched by the "CE" at a page end.
  if (B(2) && settings_.copies > 1) Put(c.PutRemoteCS());
  if (!F1(15)) PutRollSettings();
  const RawDataRecord* raw = settings_.raw_data;
  // Goes to the spooler directly, so the 256-byte limit of the builder does not apply.
  if (raw && raw->data && raw->length > 0)
    spooler_->Write(reinterpret_cast<const char*>(raw->data), static_cast<unsigned>(raw->length));
  Put(c.PutExitRemote());
}

// The caller must have checked that the job name record exists.
void JobSequencer::PutJobName(bool second) {
  const JobNameRecord* name = settings_.job_name;
  const char* text = second ? name->second_text : name->first_text;
  int32_t length = second ? name->second_length : name->first_length;
  // A length of -2 suppresses the command entirely, while other negative lengths send an empty
  // name.
  if (length == -2) return;
  // A text longer than the command buffer holds is cut to what fits; a
  // negative length, like a missing text, leaves only the two zero bytes.
  const int32_t room =
      second ? CommandBuilder::kBufferSize - 6 - 2 : CommandBuilder::kBufferSize - 5 - 2;
  if (!text || length < 0) length = 0;
  length = std::min(length, room);
  // Two bytes are reserved before the text and not written here, so their zeros come from
  // mem_alloc.
  auto* data = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(length) + 2));
  // Without memory the name is left out and the rest of the settings still go out.
  if (!data) return;
  if (length > 0) mem_copy(data + 2, text, static_cast<size_t>(length));
  const uint16_t n = static_cast<uint16_t>(length + 2);
  const uint16_t command = second ? builder_.PutRemoteJS(data, n) : builder_.PutRemoteJU(data, n);
  // The builder has copied the bytes into its own buffer, so the block can be freed before the
  // command is sent.
  mem_free(data);
  Put(command);
}

void JobSequencer::PutSettingPairs() {
  CommandBuilder& c = builder_;
  const ExtSettings& ext = ext_ ? *ext_ : kNoExtSettings;
  for (const ParamPair& pair : params_.pairs_sn) {
    if (pair.kind == -1) break;
    // The mask makes the value 0..255 before any arithmetic: a stored -1 counts as 255.
    int32_t v = pair.value & 0xFF;
    uint16_t option4 = 0;
    int16_t option1 = 0;
    // Option 4 is a percentage and can only reduce the value: 80 at 50 gives 40, and anything
    // above 100 acts as 100.
    if (pair.kind == 5 && ext.GetOpt4(&option4)) v = v * std::min<int32_t>(option4, 100) / 100;
    // Option 1 shifts the value around 71 within 1..141: value 10 and option 5 give 86, while
    // option 100 gives 181, cut to 141.
    if (pair.kind == 0x82 && ext.GetOpt1(&option1))
      v = std::clamp<int32_t>(option1 + v + 71, 1, 141);
    Put(c.PutRemoteSN(lo8(pair.kind), lo8(v)));
  }
  if (F2(11)) Put(c.PutRemoteSN(6, settings_.output_x_dpi > 720 ? 1 : 0));
  // B(13) has an effect only together with B(12).
  if (F2(10)) Put(c.PutRemoteSN(7, B(12) ? (B(13) ? 2 : 1) : 0));
  if (F2(12)) Put(c.PutRemoteSN(9, B(16) ? 1 : 0));
}

void JobSequencer::PutRollSettings() {
  const RollModeRecord* roll = settings_.roll_mode;
  // Needs continuous paper, B(5) and a version 1 record; otherwise nothing is sent.
  if (!B(0) || !B(5) || !roll || roll->version != 1) return;
  uint8_t code;
  // The code names the unit of the offsets below, so a resolution without a code sends no command
  // at all.
  switch (settings_.output_y_dpi) {
    case 360:
      code = 0;
      break;
    case 720:
      code = 1;
      break;
    case 1440:
      code = 2;
      break;
    case 2880:
      code = 3;
      break;
    default:
      return;
  }
  const uint32_t s = lo32(ScaleY(roll->start_offset));
  const uint32_t l = lo32(ScaleY(roll->length));
  CommandBuilder& c = builder_;
  // The start offset goes out before the length in each mode; the modes differ in the second byte,
  // 1 then 0, 0 then 0, or 1 then 2. Other modes send nothing.
  switch (roll->mode) {
    case 1:
      Put(c.PutRemoteCO(0, 1, code, s));
      Put(c.PutRemoteCO(0, 0, code, l));
      break;
    case 2:
      Put(c.PutRemoteCO(0, 0, code, s));
      Put(c.PutRemoteCO(0, 0, code, l));
      break;
    case 3:
      Put(c.PutRemoteCO(0, 1, code, s));
      Put(c.PutRemoteCO(0, 2, code, l));
      break;
    default:
      break;
  }
}

// An unknown size gives 255 for both bytes. Either output pointer may be null.
void JobSequencer::GetMediaCode(int32_t paper_size, uint8_t* code, uint8_t* group) {
  uint8_t c = 255;
  uint8_t g = 255;
  for (const MediaCode& m : kMediaCodes) {
    if (m.paper_size == paper_size) {
      c = m.code;
      g = m.group;
      break;
    }
  }
  if (code) *code = c;
  if (group) *group = g;
}

// Takes one of three exclusive paths, each enclosed by the page end markers: two short ones for a
// nonzero end_mode_, which return early without copies, and the ordinary page end.
int JobSequencer::EndPage() {
  CommandBuilder& c = builder_;
  const bool roll_end = F1(5) && F1(14);
  if (end_mode_ != 0 && F1(15)) {
    Marker(kMarkerPageEnd);
    Put(c.PutEscAt());
    Put(c.PutEnterRemote());
    Put(c.PutRemoteAC(65));
    Put(c.PutExitRemote());
    Put(c.PutFF());
    Marker(kMarkerPageEndEnd);
    return 1;
  }
  if (end_mode_ != 0 && roll_end && B(0)) {
    Marker(kMarkerPageEnd);
    FeedPaper();
    Marker(kMarkerPageEndEnd);
    return 1;
  }
  Marker(kMarkerPageEnd);
  // Continuous paper without both F1(5) and F1(14) matches no branch, so no feed is sent for it.
  if (F1(15)) {
    Put(c.PutFF());
  } else if (!B(0)) {
    if (B(9)) Put(c.PutLF());
    Put(c.PutFF());
  } else if (roll_end) {
    if (B(11)) {
      FeedPaper();
    } else {
      Put(c.PutFF());
      if (B(9)) PutBlankPages();
      if (B(5) && B(19)) Put(c.PutEscEM('C'));
    }
  }
  if (!F1(15)) PutCopies();
  Marker(kMarkerPageEndEnd);
  return 1;
}

void JobSequencer::PutBlankPages() {
  // Pages of continuous paper that the raster did not reach. A zero page
  // length, or more lines printed than the pages hold, gives none.
  const int64_t q = ScaleY(settings_.page_length);
  if (q <= 0 || page_num_ <= 0) return;
  // Computed in 64 bits, as page count times page length may exceed 32.
  const int64_t held = static_cast<int64_t>(page_num_) * q;
  if (static_cast<int64_t>(last_raster_) >= held) return;
  // Counts whole pages only. With 3 pages of 1000 lines and the last raster at 900, (3000 - 900) /
  // 1000 gives 2.
  const int64_t n = (held - last_raster_) / q;
  for (int64_t i = 0; i < n; ++i) {
    // If no page was reached at all, one is skipped because EndPage has already sent a form feed:
    // 3 pages with the raster at 0 give 2 blank ones.
    if (i == 0 && n == page_num_) continue;
    Put(builder_.PutLF());
    Put(builder_.PutFF());
  }
}

// Ends the copied data in one remote block and gives the number of repeats in a second one. The
// page itself is the first copy, so 3 copies send 2.
void JobSequencer::PutCopies() {
  if (!B(2) || settings_.copies <= 1) return;
  CommandBuilder& c = builder_;
  Put(c.PutEscAt());
  Put(c.PutEnterRemote());
  Put(c.PutRemoteCE());
  Put(c.PutExitRemote());
  Put(c.PutZeros(kZerosAfterCopyEnd));
  Put(c.PutEnterRemote());
  Put(c.PutRemoteCG(lo16(settings_.copies - 1)));
  Put(c.PutExitRemote());
  Put(c.PutZeros(kZerosAfterCopies));
}

void JobSequencer::FeedPaper() {
  CommandBuilder& c = builder_;
  const int32_t a = params_.p12101;
  // A negative parameter feeds two lines at the spacing in force and leaves that spacing alone.
  if (a < 0) {
    Put(c.PutLF());
    Put(c.PutLF());
    return;
  }
  if (a <= 255) {
    Put(c.PutEscPlus(lo8(a)));
    Put(c.PutLF());
  } else {
    // The spacing is one byte, so a long feed is split: 600 becomes two line feeds of 255 and one
    // of 90. The remainder is skipped when it is 0, as for 510.
    Put(c.PutEscPlus(255));
    for (int32_t i = 0; i < a / 255; ++i) Put(c.PutLF());
    if (a % 255 != 0) {
      Put(c.PutEscPlus(lo8(a % 255)));
      Put(c.PutLF());
    }
  }
  // Leaves a spacing of 60 behind in place of the one used for the feed.
  Put(c.PutEscPlus(60));
}

int JobSequencer::EndJob() {
  CommandBuilder& c = builder_;
  Marker(kMarkerJobEnd);
  Put(c.PutEscAt());
  Put(c.PutEnterRemote());
  // Counterpart of the "IR" in the job settings: 1 is followed by 0, and 3 by 2.
  if (F2(3)) Put(c.PutRemoteIR(B(0) ? 0 : 2));
  // Under this condition the job start sent "DP" 1. It is taken back, and "LD" sent, only with
  // B(15) or a nonzero end_mode_; otherwise neither command goes out. Jobs without the condition
  // always send "LD".
  if (F2(10) && B(12)) {
    if (B(15) || end_mode_ != 0) {
      Put(c.PutRemoteDP(0));
      Put(c.PutRemoteLD());
    }
  } else {
    Put(c.PutRemoteLD());
  }
  if (F2(5)) Put(c.PutRemoteJE());
  Put(c.PutExitRemote());
  if (F2(13)) Put(c.PutZeros(3));
  Marker(kMarkerJobEndEnd);
  // Flushing comes last so that the closing marker is included.
  spooler_->Flush();
  return 1;
}
