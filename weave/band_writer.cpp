// Band writer: the raster geometry's finished lines to the weave engine.
#include "weave/band_writer.h"

#include <cstddef>

// Feeds the geometry's finished lines to a weave engine that lives for one page. The constructor
// works out what stays the same from page to page: scaled lengths, option flags, start column and
// layout. OpenPage creates the engine, WriteLines and SkipLines refill one shared band record and
// send it through PutBand, and ClosePage sends an ending band and drops the engine. The running
// count lines_handed_ gives each written or skipped band its first line, and it moves on even when
// the engine refuses that band.
const WeaveEngineCalls weave_engine_calls = {weave_open, weave_put_band, weave_close};

namespace {

constexpr uint32_t kFlagModeVariant = 0x01;
constexpr uint32_t kFlagMirror = 0x04;
constexpr uint32_t kFlagZoneMode1 = 0x10;
constexpr uint32_t kFlagZoneMode2 = 0x20;
constexpr uint32_t kFlagCompression = 0x40;
constexpr uint32_t kFlagTwoBits = 0x80;
constexpr uint32_t kFlagEdgeZones = 0x400;

constexpr int32_t kBandKindFull = 1;

// Runs in the first member initializer, because the next one already calls through geometry_.
const BandWriterParams& checked(const BandWriterParams* params) {
  if (params == nullptr || params->geometry == nullptr) throw "Illegal Parameter Exception";
  return *params;
}

}  // namespace

BandWriter::BandWriter(const BandWriterParams* params, const WeaveEngineCalls& engine)
    : geometry_(checked(params).geometry),
      plane_count_(static_cast<uint32_t>(geometry_->PlaneCount())),
      sink_{params->sink_reserved, params->spooler, params->callback},
      mode_class_(params->mode_class),
      top_blank_lines_(params->top_blank_lines),
      start_column_offset_(params->start_column_offset),
      initial_skip_lines_(params->initial_skip_lines),
      weave_(engine) {
  page_length_ = static_cast<int32_t>(ScaleY(static_cast<uint32_t>(params->page_length)));
  head_offset_data_.printable_length =
      static_cast<int32_t>(ScaleY(static_cast<uint32_t>(params->printable_length)));
  // The low 16 bits are read as signed, so -1 becomes 0xFFFF and then -1 again.
  head_offset_data_.mode_variant = static_cast<int16_t>(params->mode_variant & 0xFFFF);
  head_offset_data_.head_offsets = params->head_offsets;
  head_offset_option_.kind = params->head_offsets != nullptr ? 1 : 0;
  head_offset_option_.data = &head_offset_data_;

  ResetBand();
  band_input_.kind = kBandKindFull;
  band_input_.band = &band_;

  start_column_ = StartColumn(params->start_column_x, geometry_->GetLeft(), start_column_offset_,
                              params->edge_zones);
  option_flags_ = OptionFlags(*params, geometry_->GetBitsPerDot());
  channel_layout_ = PlaneCode(geometry_->PlaneCount());
}

BandWriter::~BandWriter() {
  if (engine_ != nullptr) ClosePage();
}

uint32_t BandWriter::ScaleY(uint32_t value) const { return geometry_->ToOutputY(value); }

void BandWriter::ResetBand() {
  band_.left_pad = 0;
  band_.bytes_per_line = geometry_->GetLineBytes();
  band_.first_line = 0;
  band_.line_count = 1;
  ClearPlanes();
}

// Without edge zones the scaled edge is rounded down to a multiple of 8, so 1003 gives 1000. With
// them the column stays exact and the offset is added before scaling; a negative offset works
// through unsigned wraparound, as left 100 and offset -20 give 80.
uint32_t BandWriter::StartColumn(uint32_t scale_x, uint32_t left, int32_t offset,
                                 uint32_t edge_zones) const {
  if (edge_zones != 0) {
    const uint32_t v = left + static_cast<uint32_t>(offset);
    return scale_x != 0 ? geometry_->ToOutputX(v, 0) : geometry_->ToOutputY(v);
  }
  const uint32_t v = scale_x != 0 ? geometry_->ToOutputX(left, 0) : geometry_->ToOutputY(left);
  return v - (v & 7);
}

// Zone mode 2 wins over zone mode 1, and the variant bit counts only under one of them. Zone mode
// 1 alone with 2 bits per dot gives 0x40 + 0x10 + 0x80 = 0xD0.
uint32_t BandWriter::OptionFlags(const BandWriterParams& params, int bits_per_dot) {
  uint32_t flags = kFlagCompression;
  if (params.zone_mode2 == 1) {
    flags |= kFlagZoneMode2;
    if (params.mode_variant_bit == 1) flags |= kFlagModeVariant;
  } else if (params.zone_mode1 == 1) {
    flags |= kFlagZoneMode1;
    if (params.mode_variant_bit == 1) flags |= kFlagModeVariant;
  }
  if (params.mirror == 1) flags |= kFlagMirror;
  if (bits_per_dot > 1) flags |= kFlagTwoBits;
  if (params.use_page_end_variant == 1) flags |= params.page_end_variant;
  if (params.edge_zones == 1) flags |= kFlagEdgeZones;
  return flags;
}

ChannelLayout BandWriter::PlaneCode(int plane_count) {
  switch (plane_count) {
    case 1:
      return kLayoutOne;
    case 3:
      return kLayoutThree;
    case 4:
      return kLayoutFour;
    case 6:
      return kLayoutSix;
    case 7:
      return kLayoutSeven;
    default:
      throw "Illegal Parameter Exception";
  }
}

// The stride covers all lines the buffer holds per plane, not just those being sent: 100 bytes by
// 64 lines puts plane 2 at 12800. Starting plane0 at row i therefore moves every plane to its own
// row i.
void BandWriter::SetPlanes(unsigned char* plane0) {
  const size_t stride = size_t{band_.bytes_per_line} * geometry_->GetLineNum();
  ClearPlanes();
  if (plane0 == nullptr) return;
  band_.planes[0] = plane0;
  for (uint32_t k = 1; k < plane_count_; ++k) band_.planes[k] = band_.planes[k - 1] + stride;
}

void BandWriter::ClearPlanes() {
  for (unsigned char*& plane : band_.planes) plane = nullptr;
}

int BandWriter::PutBand(int end, int blank) {
  return weave_.put_band(engine_, &band_input_, end, 1, blank) != 0 ? 1 : 0;
}

int BandWriter::OpenPage() {
  // One engine per page: a second open would lose the first engine.
  if (engine_ != nullptr) return 0;
  // The engine extends a page by its printable length whenever a band runs
  // past it; a length of 0 (or one that overflowed) would extend forever.
  if (head_offset_data_.printable_length <= 0) return 0;

  lines_handed_ = 0;
  band_.first_line = 0;
  const ResolutionPair out = geometry_->GetOutputRes();
  // Opening into a local leaves engine_ null on failure, so the page still counts as closed.
  void* engine = nullptr;
  if (weave_.open(&engine, channel_layout_, static_cast<uint16_t>(out.x),
                  static_cast<uint16_t>(out.y), mode_class_, option_flags_, start_column_,
                  band_.bytes_per_line, page_length_, &sink_, &head_offset_option_) == 0) {
    return 0;
  }
  engine_ = engine;
  if (engine_ == nullptr) return 0;

  // The skipped lines arrive again as the engine's gap fill before the next
  // band if this blank band is refused, so its result is not checked.
  if ((option_flags_ & kFlagEdgeZones) != 0 && initial_skip_lines_ > 0) {
    // These lines advance lines_handed_, so they also count towards top_blank_lines_.
    SkipLines(ScaleY(static_cast<uint32_t>(initial_skip_lines_)));
  }
  return 1;
}

int BandWriter::WriteLines(uint32_t n) {
  if (engine_ == nullptr) return 0;
  // A band never reaches past the lines that the line buffer holds per plane.
  unsigned char* buffer = geometry_->GetBuffer();
  // Without a buffer, any n above 0 is refused before a line is counted.
  const uint32_t held = buffer != nullptr ? geometry_->GetLineNum() : 0;
  if (n > held) return 0;

  if (lines_handed_ >= top_blank_lines_) {
    SetPlanes(buffer);
    band_.first_line = lines_handed_;
    band_.line_count = n;
    lines_handed_ += n;
    if (PutBand(0, 0) == 0) return 0;
  } else {
    // The band straddles the blank top, so it goes line by line. With 0 lines handed, 3 blank
    // lines and n = 5, rows 0 to 2 go out blank and rows 3 and 4 with their data.
    for (uint32_t i = 0; i < n; ++i) {
      if (lines_handed_ < top_blank_lines_) {
        if (SkipLines(1) == 0) return 0;
        continue;
      }
      SetPlanes(buffer + size_t{i} * band_.bytes_per_line);
      band_.first_line = lines_handed_;
      band_.line_count = 1;
      lines_handed_ += 1;
      if (PutBand(0, 0) == 0) return 0;
    }
  }
  last_raster_pos_ = lines_handed_;
  return 1;
}

int BandWriter::SkipLines(uint32_t n) {
  if (engine_ == nullptr) return 0;
  // Pointers left by an earlier WriteLines must not travel with a blank band.
  ClearPlanes();
  band_.first_line = lines_handed_;
  band_.line_count = n;
  lines_handed_ += n;
  return PutBand(0, 1);
}

int BandWriter::ClosePage() {
  if (engine_ == nullptr) return 0;
  ClearPlanes();
  band_.first_line = static_cast<uint32_t>(page_length_);
  const int ended = PutBand(1, 1);
  weave_.close(engine_);
  // A null engine_ lets OpenPage start another page and keeps the destructor from closing this one
  // twice.
  engine_ = nullptr;
  return ended;
}
