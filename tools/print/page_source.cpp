// Page rasters from pictures: separable resampling with a tent filter as
// wide as the scale (so a reduction averages every source pixel), in fixed
// point, and the conversion between grey and RGB.
#include "tools/print/page_source.h"

#include <algorithm>
#include <cmath>

namespace kvprint {

namespace {

// Filter weights are fixed point with kWeightBits fraction bits and sum to
// exactly 1 per destination pixel. The vertical pass keeps
// kColumnBits fraction bits of each sample (in 16 bits), the horizontal
// pass adds kWeightBits more: a channel value v is v << kValueBits.
constexpr int kWeightBits = 14;
constexpr int kColumnBits = 8;
constexpr int kValueBits = kWeightBits + kColumnBits;
constexpr int32_t kOne = 1 << kWeightBits;

// The byte of a channel value, rounded half up.
inline uint8_t to_byte(uint32_t v) {
  return static_cast<uint8_t>(
      std::min<uint32_t>(255, (v + (1u << (kValueBits - 1))) >> kValueBits));
}

// The luminance of an RGB value with the weights the library's colour
// adjustment uses, rounded half up.
inline uint8_t luminance(uint64_t r, uint64_t g, uint64_t b) {
  const uint64_t one = uint64_t{100} << kValueBits;
  return static_cast<uint8_t>(std::min<uint64_t>(255, (30 * r + 59 * g + 11 * b + one / 2) / one));
}

// Writes one pixel of channel values from a source with src_channels into
// out (channels wide).
inline void put_pixel(const uint32_t* v, int src_channels, int channels, uint8_t* out) {
  if (channels == src_channels) {
    for (int c = 0; c < channels; ++c) out[c] = to_byte(v[c]);
  } else if (channels == 3) {
    out[0] = out[1] = out[2] = to_byte(v[0]);
  } else {
    out[0] = luminance(v[0], v[1], v[2]);
  }
}

// The source taps of every destination coordinate.
struct Taps {
  std::vector<int> first;       // per destination: first source index
  std::vector<int> count;       // per destination: number of taps
  std::vector<int32_t> weight;  // per destination: max_taps weights
  int max_taps = 0;
};

Taps make_taps(int src, int dst) {
  Taps t;
  const double scale = static_cast<double>(src) / dst;
  const double support = std::max(1.0, scale);
  t.max_taps = static_cast<int>(std::ceil(2 * support)) + 1;
  t.first.resize(dst);
  t.count.resize(dst);
  t.weight.assign(static_cast<size_t>(dst) * t.max_taps, 0);
  std::vector<double> w(static_cast<size_t>(t.max_taps));
  for (int d = 0; d < dst; ++d) {
    const double centre = (d + 0.5) * scale - 0.5;
    int lo = static_cast<int>(std::floor(centre - support)) + 1;
    int hi = static_cast<int>(std::ceil(centre + support)) - 1;
    lo = std::max(lo, 0);
    hi = std::min(hi, src - 1);
    if (hi - lo + 1 > t.max_taps) hi = lo + t.max_taps - 1;
    double sum = 0;
    for (int s = lo; s <= hi; ++s) {
      w[s - lo] = std::max(0.0, 1.0 - std::fabs(s - centre) / support);
      sum += w[s - lo];
    }
    int32_t* fixed = &t.weight[static_cast<size_t>(d) * t.max_taps];
    if (sum <= 0) {
      // No source pixel under the filter (cannot happen for a centre inside
      // the source): take the nearest one.
      t.first[d] = std::min(std::max(static_cast<int>(std::lround(centre)), 0), src - 1);
      t.count[d] = 1;
      fixed[0] = kOne;
      continue;
    }
    t.first[d] = lo;
    t.count[d] = hi - lo + 1;
    // Rounded weights; the largest takes what rounding left over, so that
    // they sum to exactly one and a flat picture stays flat.
    int32_t total = 0;
    int largest = 0;
    for (int k = 0; k < t.count[d]; ++k) {
      fixed[k] = static_cast<int32_t>(std::lround(w[k] / sum * kOne));
      total += fixed[k];
      if (fixed[k] > fixed[largest]) largest = k;
    }
    fixed[largest] += kOne - total;
  }
  return t;
}

class FittedPicture : public PageSource {
 public:
  FittedPicture(const Image& image, int width, int length, int channels)
      : PageSource(width, length, channels), image_(image) {
    const double scale = std::min(static_cast<double>(width) / image.width,
                                  static_cast<double>(length) / image.height);
    pw_ = std::max(1, std::min(width, static_cast<int>(std::lround(image.width * scale))));
    ph_ = std::max(1, std::min(length, static_cast<int>(std::lround(image.height * scale))));
    ox_ = (width - pw_) / 2;
    oy_ = (length - ph_) / 2;
    xt_ = make_taps(image.width, pw_);
    yt_ = make_taps(image.height, ph_);
    column_.resize(static_cast<size_t>(image.width) * image.channels);
    sums_.resize(column_.size());
  }

  void Row(int y, uint8_t* out) override {
    const int ch = channels();
    std::fill(out, out + static_cast<size_t>(width()) * ch, 0xFF);
    const int py = y - oy_;
    if (py < 0 || py >= ph_) return;
    const int sc = image_.channels;
    // Vertical pass over the whole source row, then horizontal taps.
    const size_t n = column_.size();
    const int32_t* wy = &yt_.weight[static_cast<size_t>(py) * yt_.max_taps];
    const uint8_t* first = image_.Row(yt_.first[py]);
    for (size_t i = 0; i < n; ++i) sums_[i] = wy[0] * first[i];
    for (int k = 1; k < yt_.count[py]; ++k) {
      const int32_t w = wy[k];
      const uint8_t* src = image_.Row(yt_.first[py] + k);
      for (size_t i = 0; i < n; ++i) sums_[i] += w * src[i];
    }
    constexpr int32_t kHalf = 1 << (kWeightBits - kColumnBits - 1);
    for (size_t i = 0; i < n; ++i)
      column_[i] = static_cast<uint16_t>((sums_[i] + kHalf) >> (kWeightBits - kColumnBits));
    uint8_t* dst = out + static_cast<size_t>(ox_) * ch;
    for (int x = 0; x < pw_; ++x, dst += ch) {
      uint32_t v[3] = {0, 0, 0};
      const int32_t* wx = &xt_.weight[static_cast<size_t>(x) * xt_.max_taps];
      const uint16_t* s = column_.data() + static_cast<size_t>(xt_.first[x]) * sc;
      for (int k = 0; k < xt_.count[x]; ++k, s += sc)
        for (int c = 0; c < sc; ++c) v[c] += static_cast<uint32_t>(wx[k]) * s[c];
      put_pixel(v, sc, ch, dst);
    }
  }

 private:
  const Image& image_;
  int pw_, ph_, ox_, oy_;
  Taps xt_, yt_;
  std::vector<int32_t> sums_;
  std::vector<uint16_t> column_;
};

class PictureAsIs : public PageSource {
 public:
  PictureAsIs(const Image& image, int width, int length, int channels)
      : PageSource(width, length, channels), image_(image) {}

  void Row(int y, uint8_t* out) override {
    const int ch = channels();
    std::fill(out, out + static_cast<size_t>(width()) * ch, 0xFF);
    if (y >= image_.height) return;
    const uint8_t* src = image_.Row(y);
    const int n = std::min(width(), image_.width);
    const int sc = image_.channels;
    for (int x = 0; x < n; ++x) {
      uint32_t v[3];
      for (int c = 0; c < sc; ++c) v[c] = static_cast<uint32_t>(src[x * sc + c]) << kValueBits;
      put_pixel(v, sc, ch, out + static_cast<size_t>(x) * ch);
    }
  }

 private:
  const Image& image_;
};

}  // namespace

void PageSource::Attributes(int, uint8_t* out) { std::fill(out, out + width_, 0); }

std::unique_ptr<PageSource> fitted_picture(const Image& image, int width, int length,
                                           int channels) {
  return std::make_unique<FittedPicture>(image, width, length, channels);
}

std::unique_ptr<PageSource> picture_as_is(const Image& image, int width, int length, int channels) {
  return std::make_unique<PictureAsIs>(image, width, length, channels);
}

}  // namespace kvprint
