// Job settings from the keyword options.
#include "api/job_setup.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "api/option_tables.h"
#include "weave/weave_limits.h"

namespace {

constexpr int32_t kSourceRoll = 256;
constexpr int32_t kSourceTractorRoll = 257;
constexpr int32_t kSourceTractor = 258;
constexpr int32_t kSourceTractorAuto = 259;
constexpr int32_t kSizeEnvC3 = 272;
constexpr int32_t kSizeEnvC4 = 273;
constexpr uint32_t kColorForceBit = 0x40000;
constexpr int16_t kNoModeVariant = -1;

// The printer's own margins, in 1/360 inch.
constexpr int32_t kPrinterMargin = 42;
// Roll mode 2 adds this much paper, in 1/360 inch.
constexpr int32_t kRollExtra = 255;
// Bits of the paper option word that change how the sizes reach the printer.
constexpr uint32_t kContinuousBit = 1u << 0;
constexpr uint32_t kSecondSizeBit = 1u << 4;
constexpr uint32_t kEdgeZonesBit = 1u << 16;
// The printer's own offsets that the job start adds to the page-format words
// are 16-bit printer parameters, read only once the job begins: the largest
// one is assumed.
constexpr int64_t kMaxPageFormatOffset = INT16_MAX;

bool fits_int32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// The widest raster line, in output dots: far beyond any paper, and small
// enough that the line buffers of every plane stay a few megabytes.
constexpr int64_t kMaxLineDots = int64_t{1} << 20;

// Input lines in output lines as the band writer hands them to the weave
// engine: by the whole ratio of output to input resolution.
int64_t engine_lines(int64_t lines, const JobSettings& s) {
  return lines * (s.output_y_dpi / s.input_y_dpi);
}

// Input lines in output lines as the job start writes them into its commands.
int64_t command_lines(int64_t lines, const JobSettings& s) {
  return lines * (10 * int64_t{s.output_y_dpi} / s.input_y_dpi) / 10;
}

// The start column, in output dots, that the band writer hands to the weave
// engine for the left offset. The printer parameters choose whether the
// offset is scaled by the x or by the y ratio; they are read only once the
// job begins, so the larger column is taken. Outside edge-zone mode the
// column is trimmed to a whole byte.
int64_t engine_start_column(const JobSettings& s, uint32_t option_b) {
  const int64_t left = s.left_offset;
  const int64_t by_x = s.input_x_dpi > s.output_x_dpi ? left / (s.input_x_dpi / s.output_x_dpi)
                                                      : left * (s.output_x_dpi / s.input_x_dpi);
  const int64_t by_y = engine_lines(left, s);
  const int64_t v = by_x > by_y ? by_x : by_y;
  return (option_b & kEdgeZonesBit) != 0 ? v : v - (v & 7);
}

// Sizes the job can print, all formed in 64 bits: a page width of at least
// one pixel whose raster line fits kMaxLineDots; page lengths of at least one
// line that the weave engine takes (the printable length, which is the
// second page length, not below the first page length, and both within its
// page limit, so a tractor auto-feed job needs a page as long as its paper);
// a start column within the engine's limit; and a paper length and top
// margin that fit the 32-bit words of the job start's commands (the page
// format counts the top margin only on sheets, not on continuous paper).
bool sizes_usable(const JobSettings& s, uint32_t option_b) {
  if (s.input_x_dpi <= 0 || s.input_y_dpi <= 0 || s.output_x_dpi <= 0 ||
      s.output_y_dpi < s.input_y_dpi) {
    return false;
  }
  const int64_t dots = int64_t{s.page_width} * s.output_x_dpi / s.input_x_dpi;
  if (s.page_length < 1 || s.page_length2 < 1 || s.page_width < 1 || dots > kMaxLineDots) {
    return false;
  }
  const int64_t page = engine_lines(s.page_length, s);
  const int64_t printable = engine_lines(s.page_length2, s);
  if (printable < page || printable > kMaxPageLines) return false;
  if (engine_start_column(s, option_b) > kMaxStartColumn) return false;
  const int64_t paper = command_lines(s.paper_length, s);
  if (paper < 0 || paper > INT32_MAX) return false;
  if ((option_b & kContinuousBit) == 0) {
    const int64_t u = (option_b & kSecondSizeBit) != 0 ? s.page_length2 : s.page_length;
    if (command_lines(u + s.top_margin, s) + kMaxPageFormatOffset > INT32_MAX) return false;
  }
  return true;
}

}  // namespace

int32_t left_margin_offset(int32_t margin, int32_t paper_source, int32_t resolution) {
  if (paper_source == kSourceTractorRoll || paper_source == kSourceTractor ||
      paper_source == kSourceTractorAuto || margin == 0) {
    return 0;
  }
  const int32_t printer = resolution * kPrinterMargin / 360;
  return margin >= printer ? margin - printer : 0;
}

int32_t top_margin(int32_t margin, int32_t paper_size, int32_t paper_source, int32_t resolution) {
  int32_t standard = kPrinterMargin;
  if (paper_size == kSizeEnvC4) standard = 297;
  if (paper_size == kSizeEnvC3) standard = 396;
  if (paper_source == kSourceRoll || paper_source == kSourceTractorRoll) standard = 0;
  // Tractor auto-feed paper always starts 42 lines down, whatever the resolution.
  if (paper_source == kSourceTractorAuto) return kPrinterMargin;
  const int32_t scaled = standard * resolution / 360;
  return margin != 0 && margin >= scaled ? margin : scaled;
}

int build_job_setup(const JobParams& params, RollModeRecord* roll, JobSetup* setup,
                    PrintModeSelector select) {
  const int32_t color_mode = lookup_option(kColorModeOptions, params.color);
  int32_t color_kind = lookup_option(kColorKindOptions, params.color);
  const int32_t ink_set = lookup_option(kInkSetOptions, params.ink_set);
  const int32_t resolution = lookup_option(kResolutionOptions, params.resolution);
  const int32_t media = lookup_option(kMediaTypeOptions, params.media);
  const int32_t paper_size = lookup_option(kPaperSizeOptions, params.paper_size);
  const int32_t direction = lookup_option(kDirectionOptions, params.direction);
  const int32_t weave = lookup_option(kWeaveOptions, params.weave);
  const int32_t paper_source = lookup_option(kPaperSourceOptions, params.paper_source);
  const int32_t source_flags = lookup_option(kPaperSourceFlags, params.paper_source);
  const int32_t media_check = lookup_option(kMediaKeywords, params.media);
  // The source flags set bit 31, so they are negative but never -1.
  for (int32_t v : {color_mode, color_kind, ink_set, resolution, media, paper_size, direction,
                    weave, paper_source, source_flags, media_check}) {
    if (v == -1) return kLibprtBadOption;
  }
  uint32_t option_a = static_cast<uint32_t>(direction) + static_cast<uint32_t>(weave);
  uint32_t option_b = static_cast<uint32_t>(source_flags) | static_cast<uint32_t>(media_check);

  PrintModeRequest request = {color_kind, resolution, media, option_a, ink_set};
  const PrintModeRow* row = select != nullptr ? select(params.quality, &request) : nullptr;
  if (row == nullptr) return kLibprtBadOption;
  option_a |= static_cast<uint32_t>(static_cast<uint16_t>(row->weave));
  if (row->color_force == 1) {
    option_b |= kColorForceBit;
    color_kind = lookup_option(kColorKindOptions, "COLOR");
  }

  JobSettings s = {};
  s.version = 5;
  s.pixel_format = color_mode;
  s.ink_set_code = color_kind;
  s.input_x_dpi = resolution;
  s.input_y_dpi = resolution;
  s.output_x_dpi = row->x_dpi;
  s.output_y_dpi = row->y_dpi;
  s.bits_per_dot = row->bits_per_dot;
  s.media_code = media;
  s.paper_size = paper_size;
  s.paper_source = paper_source;
  s.ink_set = request.ink_set;
  s.copies = 0;
  s.reserved = 0;
  s.mode_variant = kNoModeVariant;

  s.paper_width = params.paper_width;
  s.paper_length = params.paper_length;
  s.page_width = params.page_width;
  s.page_width2 = params.page_width;
  s.page_length = paper_source == kSourceTractorAuto ? params.paper_length : params.page_length;
  s.page_length2 = params.page_length;

  s.left_offset = left_margin_offset(params.left_margin, paper_source, resolution);
  s.top_margin = top_margin(params.top_margin, paper_size, paper_source, resolution);

  const int32_t roll_mode = lookup_option(kRollModeOptions, params.roll_mode);
  if (roll_mode == -1) return kLibprtBadOption;
  s.roll_mode = nullptr;
  if (roll_mode != 0) {
    *roll = {};
    roll->version = 1;
    roll->mode = static_cast<uint16_t>(roll_mode);
    roll->start_offset = 0;
    roll->length = params.paper_length;
    if (roll_mode == 2) {
      // Formed in 64 bits: a paper length near the top of the range does not
      // fit once the roll's extra paper is added, and is refused here.
      roll->start_offset = resolution * kPrinterMargin / 360;
      const int64_t roll_length = int64_t{params.paper_length} + roll->start_offset;
      const int64_t length = int64_t{params.paper_length} + resolution * kRollExtra / 360;
      if (!fits_int32(roll_length) || !fits_int32(length)) return kLibprtBadOption;
      roll->length = static_cast<int32_t>(roll_length);
      s.paper_length = static_cast<int32_t>(length);
      s.page_length = s.paper_length;
      s.page_length2 = s.paper_length;
    }
    s.roll_mode = roll;
    option_b |= static_cast<uint32_t>(lookup_option(kRollModeFlags, params.roll_mode));
  }

  if (!sizes_usable(s, option_b)) return kLibprtBadOption;

  s.option_a = option_a;
  s.option_b = option_b;
  setup->settings = s;
  setup->row = row;
  setup->library_ink_set = request.ink_set;
  setup->mono = params.color != nullptr && std::strcmp(params.color, "MONO") == 0;
  return kLibprtOk;
}

void finish_ink_set(JobSetup* setup) {
  JobSettings& s = setup->settings;
  if (setup->mono) {
    s.ink_set = s.ink_set_code;
  } else {
    s.ink_set_code = s.ink_set;
  }
}
