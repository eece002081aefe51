// Test fixtures of the Refine engine: hand-built 64-point colour tables, a
// resampler stand-in that copies such a table into the engine's ink table,
// conversion options, small dither matrices and curves, and an engine driven
// through its whole set-up.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "color/color_engine.h"
#include "halftone/refine/refine_api.h"
#include "halftone/refine/refine_work.h"
#include "render/page_records.h"
#include "standin/halftone_resources.h"

namespace kvtest {

// The 64 grid positions of the engine's ink tables.
inline constexpr uint8_t kLutGridPoints[64] = {
    0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,
    71,  75,  79,  83,  88,  92,  96,  100, 105, 109, 113, 117, 122, 126, 130, 134,
    139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185, 190, 194, 198, 202,
    207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};

// A colour table already on the 64-point grid; entry bytes from a function of
// the node (i, j, k) and the channel.
struct InkTable {
  using Fill = std::function<uint8_t(int i, int j, int k, int channel)>;
  ColorLut3D lut = {};
  std::vector<uint8_t> data;
  InkTable(int channels, const Fill& fill, int halftone_id = 700, int dot_curve_id = -1);
  // Every entry holds the same channel bytes.
  static InkTable Constant(const std::vector<uint8_t>& bytes, int halftone_id = 700,
                           int dot_curve_id = -1);
};

// Installs, for its lifetime, a resampler that copies the 64-point table into
// the ink table and sets the table's grid (the colour subsystem's resampler
// is tested on its own).
class CopyExpander {
 public:
  CopyExpander();
  ~CopyExpander();
  static inline int calls = 0;
};

ConversionOptions RefineOptions(int ink_set, int bits, int x_dpi = 720, int y_dpi = 720,
                                int x_step = 0, int line_width = 64);

// A copy-form 2 x 2 matrix: entries (left A, left B, right A, right B), no shifts.
standin::Bytes CopyMatrix2x2(int m0, int m1, int m2, int m3);
// A scaled 2 x 2 matrix of the ranks (row 0: 0, 1; row 1: 2, 3):
// entries 0, 2720, 1360, 4080.
standin::Bytes RankMatrix2x2();
// A 256-entry version-3 curve whose every entry holds the same amounts.
standin::Bytes ConstantCurve(int a1, int a2, int a3);

// An engine opened and set up with the given resources; the matrix, and the
// curve when the table names one, are handed in as the set-up asks for them.
class RefineEngine {
 public:
  RefineEngine(const ConversionOptions& options, const ColorLut3D* lut0, const ColorLut3D* lut1,
               const standin::Bytes& matrix, const standin::Bytes& curve = {});
  ~RefineEngine();
  RefineEngine(const RefineEngine&) = delete;
  RefineEngine& operator=(const RefineEngine&) = delete;

  bool ready() const { return result_ == 0 && next_id_ < 0; }
  int32_t result() const { return result_; }
  const std::vector<int32_t>& ids() const { return ids_; }
  RefineWorkStruct* work() const { return static_cast<RefineWorkStruct*>(handle_); }
  void* handle() const { return handle_; }
  // Hands the engine to the caller, who closes it.
  void* release() {
    void* h = handle_;
    handle_ = nullptr;
    return h;
  }
  // One line call with phase, count and start on one or two rows.
  int32_t Process(const uint8_t* const* rows_in, uint8_t* const* rows_out, uint32_t plane_stride,
                  int32_t phase, uint32_t count, uint32_t start, uint32_t rows,
                  uint32_t line_no = 0);

 private:
  CopyExpander expander_;
  void* handle_ = nullptr;
  int32_t next_id_ = 0;
  int32_t result_ = 0;
  std::vector<int32_t> ids_;
};

// A row of identical RGB pixels and its attribute row.
std::vector<uint8_t> RgbRow(int pixels, uint8_t r, uint8_t g, uint8_t b);

// Output rows A and B of a line call: `planes` ink planes of kPlaneStride
// bytes each, pre-filled so that untouched bytes show.
struct PlaneRows {
  static constexpr uint32_t kPlaneStride = 24;
  std::vector<uint8_t> a, b;
  uint8_t* rows[2];
  PlaneRows(int planes, uint8_t fill)
      : a(static_cast<size_t>(planes) * kPlaneStride, fill),
        b(static_cast<size_t>(planes) * kPlaneStride, fill),
        rows{a.data(), b.data()} {}
  // The first n bytes of plane k of row A or B.
  std::vector<uint8_t> A(int k, int n) const {
    return {a.begin() + k * kPlaneStride, a.begin() + k * kPlaneStride + n};
  }
  std::vector<uint8_t> B(int k, int n) const {
    return {b.begin() + k * kPlaneStride, b.begin() + k * kPlaneStride + n};
  }
};

// Output n of the generator seeded as every engine is (1 = the first).
inline uint32_t SeededOutput(int n) {
  MtState state;
  init_by_array(refine_key, 4, &state);
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = RAND(&state);
  return v;
}

// The next output of an engine's generator, without moving it on.
inline uint32_t PeekNext(const RefineWorkStruct* work) {
  MtState copy = work->context->mt;
  copy.next = copy.words + (work->context->mt.next - work->context->mt.words);
  return RAND(&copy);
}

// Definitions.

inline InkTable::InkTable(int channels, const Fill& fill, int halftone_id, int dot_curve_id) {
  lut.channel_count = channels;
  lut.density_low = 100;
  lut.density_full = 100;
  for (int a = 0; a < 3; ++a) {
    lut.grid_count[a] = 64;
    std::memcpy(lut.grid_nodes[a], kLutGridPoints, 64);
  }
  lut.grid_count[3] = 1;
  lut.halftone_id = halftone_id;
  lut.dot_curve_id = dot_curve_id;
  data.resize(static_cast<size_t>(64 * 64 * 64) * channels);
  size_t n = 0;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j)
      for (int k = 0; k < 64; ++k)
        for (int c = 0; c < channels; ++c) data[n++] = fill(i, j, k, c);
  lut.data = data.data();
}

inline InkTable InkTable::Constant(const std::vector<uint8_t>& bytes, int halftone_id,
                                   int dot_curve_id) {
  return InkTable(
      static_cast<int>(bytes.size()), [bytes](int, int, int, int c) { return bytes[c]; },
      halftone_id, dot_curve_id);
}

inline int32_t copy_expander(RefineWorkStruct* work, int32_t which) {
  ++CopyExpander::calls;
  ColorLut3D& lut = which == 0 ? work->lut0 : work->lut1;
  std::memcpy(work->context->luts[which], lut.data,
              static_cast<size_t>(64 * 64 * 64) * lut.channel_count);
  for (int a = 0; a < 3; ++a) {
    lut.grid_count[a] = 64;
    std::memcpy(lut.grid_nodes[a], kLutGridPoints, 64);
  }
  return 0;
}

inline CopyExpander::CopyExpander() { refine_set_lut_expander(copy_expander); }
inline CopyExpander::~CopyExpander() { refine_set_lut_expander(nullptr); }

inline ConversionOptions RefineOptions(int ink_set, int bits, int x_dpi, int y_dpi, int x_step,
                                       int line_width) {
  ConversionOptions o = {};
  o.halftone_method = bits == 1 ? 8 : 7;
  o.pixel_format = 1;
  o.ink_set = ink_set;
  o.x_dpi = x_dpi;
  o.y_dpi = y_dpi;
  o.bits_per_dot = bits;
  o.x_step = x_step;
  o.line_width = line_width;
  return o;
}

inline standin::Bytes CopyMatrix2x2(int m0, int m1, int m2, int m3) {
  standin::MatrixSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.copy_flag = 1;
  return standin::new_form_matrix(spec, {m0, m1, m2, m3, m0, m1});
}

inline standin::Bytes RankMatrix2x2() {
  standin::MatrixSpec spec;
  spec.width = 2;
  spec.height = 2;
  return standin::new_form_matrix(spec, {0, 1, 2, 3});
}

inline standin::Bytes ConstantCurve(int a1, int a2, int a3) {
  return standin::dot_size_curve(standin::CurveSpec{},
                                 std::vector<standin::DotAmounts>(256, {a1, a2, a3}));
}

inline RefineEngine::RefineEngine(const ConversionOptions& options, const ColorLut3D* lut0,
                                  const ColorLut3D* lut1, const standin::Bytes& matrix,
                                  const standin::Bytes& curve) {
  const ColorLut3D* luts[2] = {lut0, lut1};
  result_ = Refine_HalftoneOpen(&options, luts, nullptr, &next_id_, &handle_);
  if (result_ != 0) return;
  ids_.push_back(next_id_);
  const uint8_t start_resource[16] = {};
  for (int step = 0; step < 3 && next_id_ >= 0; ++step) {
    const void* data = step == 0 ? start_resource : step == 1 ? matrix.data() : curve.data();
    result_ = Refine_HalftoneSetResource(handle_, data, &next_id_);
    if (result_ != 0) return;
    ids_.push_back(next_id_);
  }
}

inline RefineEngine::~RefineEngine() {
  if (handle_ != nullptr) Refine_HalftoneClose(handle_);
}

inline int32_t RefineEngine::Process(const uint8_t* const* rows_in, uint8_t* const* rows_out,
                                     uint32_t plane_stride, int32_t phase, uint32_t count,
                                     uint32_t start, uint32_t rows, uint32_t line_no) {
  return Refine_HalftoneProcess(handle_, rows_in, rows_out, plane_stride, phase, count, start, rows,
                                line_no, 0, nullptr);
}

inline std::vector<uint8_t> RgbRow(int pixels, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> row;
  for (int i = 0; i < pixels; ++i) {
    row.push_back(r);
    row.push_back(g);
    row.push_back(b);
  }
  return row;
}

}  // namespace kvtest
