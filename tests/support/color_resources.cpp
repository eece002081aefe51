// Hand-made colour resources for tests.
#include "tests/support/color_resources.h"

#include <gtest/gtest.h>

namespace kvtest {

namespace {
// Low byte first, written over bytes that must already exist, while be16 appends its two bytes
// high byte first.
void put32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void be16(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}
}  // namespace

TagResource& TagResource::Add(const std::string& name, const Bytes& data) {
  tags_.push_back({name, data});
  return *this;
}

// The entry list is sized first and each offset is filled in as its data is appended. With two
// tags, the first holding 10 bytes, the offsets are 40 and 40 + 4 + 10 = 54.
Bytes TagResource::Build() const {
  Bytes out(24 + 8 * tags_.size(), 0);
  out[15] = format_;
  put32(out, 20, static_cast<uint32_t>(tags_.size()));
  for (size_t t = 0; t < tags_.size(); ++t) {
    // Only the first four characters of the name reach the entry.
    for (int i = 0; i < 4; ++i) out[24 + 8 * t + i] = static_cast<uint8_t>(tags_[t].first[i]);
    put32(out, 28 + 8 * t, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), tags_[t].second.begin(), tags_[t].second.end());
  }
  // Slack, so that a reader that looks a little past a tag stays inside.
  out.insert(out.end(), 64, 0);
  return out;
}

// The node list is written once per axis. With two nodes and four ids the table starts at byte 6 +
// 4 + 6 = 16.
Bytes clut_tag(int channels, int lut_type, const std::vector<int>& nodes, const Bytes& ids,
               const Bytes& table) {
  const uint8_t g = static_cast<uint8_t>(nodes.size());
  Bytes out = {3, static_cast<uint8_t>(channels), static_cast<uint8_t>(lut_type), g, g, g};
  out.insert(out.end(), ids.begin(), ids.end());
  for (int a = 0; a < 3; ++a)
    for (int v : nodes) out.push_back(static_cast<uint8_t>(v));
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

// Parts follow each other without padding, so every size moves what comes after. With the default
// fields the table starts at 64 + 8 + 3 + 1 + 6 = 82.
Bytes LegacyProfile::Build() const {
  Bytes out(64, 0);
  out[15] = format;
  out[24] = static_cast<uint8_t>(lut_type);
  out[48] = static_cast<uint8_t>(density_low >> 8);
  out[49] = static_cast<uint8_t>(density_low);
  out[50] = static_cast<uint8_t>(density_full >> 8);
  out[51] = static_cast<uint8_t>(density_full);
  for (int v : {1, -2, 3, -4}) be16(out, v);
  const uint8_t g = static_cast<uint8_t>(nodes.size());
  out.insert(out.end(), {g, g, g});
  if (format == 128) out.push_back(static_cast<uint8_t>(nodes4.size()));
  out.push_back(static_cast<uint8_t>(channels));
  for (int a = 0; a < 3; ++a)
    for (int v : nodes) out.push_back(static_cast<uint8_t>(v));
  // Written for every format, though the count byte above exists only for format 128, so nodes4
  // stays empty for the others.
  for (int v : nodes4) out.push_back(static_cast<uint8_t>(v));
  for (const Bytes* part : {&table, &ramp, &grey_rows, &memory_colours})
    out.insert(out.end(), part->begin(), part->end());
  // The offset is taken before the block is appended; without an extra block both header fields
  // stay zero.
  if (!extra.empty()) {
    put32(out, 16, static_cast<uint32_t>(out.size()));
    put32(out, 20, static_cast<uint32_t>(extra.size()));
    out.insert(out.end(), extra.begin(), extra.end());
  }
  out.insert(out.end(), 64, 0);
  return out;
}

// Keeps the low 16 bits of each value, so -1 becomes FF FF.
Bytes le16(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return out;
}

PageSetup::PageSetup() {
  options.halftone_method = 1;
  options.pixel_format = 1;
  options.ink_set = 1;
  options.x_dpi = 720;
  options.y_dpi = 720;
  options.bits_per_dot = 2;
  params.config_value = 1;
  params.matching_type = 5;
}

// The member initialisers have already run, so ctx_ is null and next_id_ is 99 unless the call
// writes them.
OpenEngine::OpenEngine(const PageSetup& page) {
  open_result_ = color_conv_open(&page.params, &page.options, nullptr, &next_id_, &ctx_);
}

OpenEngine::~OpenEngine() {
  if (ctx_) color_conv_close(ctx_);
}

// The fatal checks return from this function only; a caller that must stop has to test for the
// failure itself.
void BuildColourTable(const StandIn& lib, const OpenEngine& colour) {
  ASSERT_EQ(colour.open_result(), 0);
  int32_t id = colour.next_id();
  int32_t result = 0;
  // The engine replaces id with the next resource it wants, and -1 ends the loop. After 64 steps
  // without -1 the last check fails.
  for (int step = 0; result == 0 && id != -1 && step < 64; ++step) {
    const void* data = lib.GetLut(id);
    ASSERT_NE(data, nullptr) << "id " << id;
    result = color_conv_set_resource(colour.ctx(), static_cast<const uint8_t*>(data), &id, 0);
  }
  ASSERT_EQ(result, 0);
  ASSERT_EQ(id, -1);
}

}  // namespace kvtest
