// Hand-made colour resources for tests: tag tables, legacy profiles, an
// engine opened with plain page settings and its table built from a stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "color/color_engine.h"
#include "tests/support/standin_control.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// A tagged resource: byte 15 the format, the tag count at 20, entries at 24.
// Each tag's data is written after four unread bytes, so data[0] is T+4.
class TagResource {
 public:
  explicit TagResource(uint8_t format = 0) : format_(format) {}
  TagResource& Add(const std::string& name, const Bytes& data);
  Bytes Build() const;

 private:
  uint8_t format_;
  std::vector<std::pair<std::string, Bytes>> tags_;
};

// A "clut" tag body (from T+4) of a three-input table.
Bytes clut_tag(int channels, int lut_type, const std::vector<int>& nodes, const Bytes& ids,
               const Bytes& table);

// Fields of a legacy profile header.
struct LegacyProfile {
  uint8_t format = '2';
  int lut_type = 1;
  int density_low = 100;
  int density_full = 100;
  std::vector<int> nodes = {0, 255};  // the same nodes on the three axes
  std::vector<int> nodes4;            // format 128: the fourth axis
  int channels = 4;
  Bytes table;           // g^3 (* g4) * channels bytes
  Bytes ramp;            // g bytes
  Bytes grey_rows;       // g * channels bytes ('2', '3')
  Bytes memory_colours;  // 256 bytes ('3')
  Bytes extra;           // extra block, appended at the end
  Bytes Build() const;
};

Bytes le16(std::initializer_list<int> values);

// Page settings that open an engine for a colour page at 720 x 720 dpi.
struct PageSetup {
  ColorConvParams params = {};
  ConversionOptions options = {};
  PageSetup();
};

// An engine opened for a page and closed at the end of the test.
class OpenEngine {
 public:
  explicit OpenEngine(const PageSetup& page = PageSetup());
  ~OpenEngine();
  OpenEngine(const OpenEngine&) = delete;
  OpenEngine& operator=(const OpenEngine&) = delete;
  ColorConvContext* ctx() const { return ctx_; }
  ColorLut3D* lut() const { return color_conv_get_lut(ctx_); }
  int32_t open_result() const { return open_result_; }
  int32_t next_id() const { return next_id_; }

 private:
  ColorConvContext* ctx_ = nullptr;
  int32_t open_result_ = 0;
  int32_t next_id_ = 99;
};

// Feeds an opened engine every resource it asks for from the library's
// GetLut until it asks for no more; a fatal test failure when the open
// failed, a resource is missing or a step fails.
void BuildColourTable(const StandIn& lib, const OpenEngine& colour);

}  // namespace kvtest
