// The band writer params and the renderer settings of a job.
#include "job/part_settings.h"

#include "output/spooler.h"

namespace {

// Translates job settings and printer parameters into the records that configure the band writer,
// once per job, and the renderer, once per page. Both functions start from a zeroed record and
// store the given pointers without allocating, so the spooler and geometry must exist first. These
// constants index option_b, which holds one word per option bit.
constexpr int kBitSecondSize = 4;
constexpr int kBitSizeOverride = 16;
constexpr int kBitMirror = 7;
constexpr int kBitBottomUp = 8;
constexpr int kBitRgbStrong = 17;
constexpr int kBitGreyExpansion = 18;
constexpr int kBitRgbMild = 20;

// The 16-bit printer parameters that the renderer takes zero-extended.
uint32_t unsigned16(int16_t v) { return static_cast<uint16_t>(v); }

}  // namespace

BandWriterParams make_band_writer_params(const JobSettings& settings, const PrinterParams& params,
                                         Spooler* spooler, RasterGeometry* geometry,
                                         char* head_offsets) {
  const int32_t* b = params.option_b;
  // The override needs both the bit and a record; with the bit set but no record, the sizes come
  // from the settings.
  const SizeOverrideRecord* size = b[kBitSizeOverride] ? settings.size_override : nullptr;

  BandWriterParams w = {};
  w.zone_mode2 = static_cast<uint32_t>(params.zone_mode);
  w.zone_mode1 = static_cast<uint32_t>(params.option_a[0]);
  w.mode_variant_bit = static_cast<uint32_t>(params.option_a[1]);
  w.mirror = static_cast<uint32_t>(b[kBitMirror]);
  w.start_column_x = static_cast<uint32_t>(params.start_column_axis);
  w.use_page_end_variant = static_cast<uint32_t>(b[0]);
  w.page_width = size ? size->width1 : settings.page_width;
  w.page_length = size ? size->length1 : settings.page_length;
  // The band writer gets both size pairs whatever option B bit 4 says, unlike the renderer, which
  // gets one.
  w.printable_width = size ? size->width2 : settings.page_width2;
  w.printable_length = size ? size->length2 : settings.page_length2;
  w.mode_class = params.p10001;
  w.mode_variant = settings.mode_variant;
  w.spooler = spooler;
  w.callback = spooler_sink;
  w.sink_reserved = 0;
  w.geometry = geometry;
  w.top_blank_lines = static_cast<uint32_t>(params.top_blank_lines);
  // Follows the bit alone, so it can be set even when no override record was supplied.
  w.edge_zones = static_cast<uint32_t>(b[kBitSizeOverride]);
  // Only the lowest bit counts: flags3 of 3 gives 8192, flags3 of 2 gives 512.
  w.page_end_variant = (params.flags3 & 1) != 0 ? 8192 : 512;
  w.head_offsets = head_offsets;
  w.start_column_offset = size ? size->start_column : 0;
  w.initial_skip_lines = size ? size->initial_skip : 0;
  return w;
}

RendererSettings make_renderer_settings(const JobSettings& settings, const PrinterParams& params,
                                        const ExtSettings& ext, RasterGeometry* geometry,
                                        RasterSink* sink, const PageSettings* page) {
  const int32_t* b = params.option_b;
  // PrintJob::BuildParts picks the geometry's width by this same bit; keep the two choices in
  // step.
  const bool second = b[kBitSecondSize] != 0;

  RendererSettings r = {};
  r.pixel_format = settings.pixel_format;
  r.ink_set = settings.ink_set_code;
  r.page_width = second ? settings.page_width2 : settings.page_width;
  r.page_length = second ? settings.page_length2 : settings.page_length;
  r.config_value = params.p10000;
  r.zone_mode1 = params.option_a[0];
  r.mode_variant = params.option_a[1];
  r.mirror = b[kBitMirror];
  r.bottom_up = b[kBitBottomUp];
  r.config_value2 = params.p11014;
  r.engine_bits_per_dot = params.p11015;
  r.engine_ink_set = params.p11016;
  // Zero-extended, so a parameter of -1 arrives as 65535 instead of being sign-extended.
  r.engine_pixel_format = unsigned16(params.p12000);
  r.step_mode = unsigned16(params.p12001);
  r.step_flags = unsigned16(params.p12002_12003);
  r.geometry = geometry;
  r.page = page;
  r.sink = sink;
  const bool strong = b[kBitRgbStrong] != 0;
  const bool mild = b[kBitRgbMild] != 0;
  // Bit 17 alone gives 1, bit 20 alone gives 2; both together cancel out to 0, as with neither.
  r.rgb_correction = strong && !mild ? 1 : (mild && !strong ? 2 : 0);
  // PrintJob::BeginPage refuses the page when this is 1 and its colour matching is 10 or 11.
  r.grey_expansion = b[kBitGreyExpansion];
  int32_t option0 = 0;
  r.ext_present = ext.GetOpt0(&option0);
  r.ext_value = option0;
  return r;
}
