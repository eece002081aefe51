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
  bool pairs = false;  // every destination has two taps (max_taps 2)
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
  // Enlarging gives one or two taps everywhere: make them all two (a zero
  // weight beside a single tap, inside the source), so that the inner loop
  // has a fixed length.
  t.pairs = src >= 2 && *std::max_element(t.count.begin(), t.count.end()) <= 2;
  if (t.pairs) {
    std::vector<int32_t> weights(static_cast<size_t>(dst) * 2, 0);
    for (int d = 0; d < dst; ++d) {
      const int32_t* w = &t.weight[static_cast<size_t>(d) * t.max_taps];
      int32_t* pair = &weights[static_cast<size_t>(d) * 2];
      pair[0] = w[0];
      pair[1] = t.count[d] == 2 ? w[1] : 0;
      if (t.count[d] == 1 && t.first[d] == src - 1) {
        --t.first[d];
        pair[0] = 0;
        pair[1] = w[0];
      }
      t.count[d] = 2;
    }
    t.weight = std::move(weights);
    t.max_taps = 2;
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
    Vertical(py);
    uint8_t* dst = out + static_cast<size_t>(ox_) * ch;
    if (image_.channels == 3 && ch == 3)
      Horizontal<3>(dst, [](const uint32_t* v, uint8_t* o) {
        o[0] = to_byte(v[0]);
        o[1] = to_byte(v[1]);
        o[2] = to_byte(v[2]);
      });
    else if (image_.channels == 3)
      Horizontal<3>(dst, [](const uint32_t* v, uint8_t* o) { o[0] = luminance(v[0], v[1], v[2]); });
    else if (ch == 1)
      Horizontal<1>(dst, [](const uint32_t* v, uint8_t* o) { o[0] = to_byte(v[0]); });
    else
      Horizontal<1>(dst, [](const uint32_t* v, uint8_t* o) { o[0] = o[1] = o[2] = to_byte(v[0]); });
  }

 private:
  // The vertical pass over the whole source row: column_ holds the samples
  // of output row py, with kColumnBits fraction bits.
  void Vertical(int py) {
    const size_t n = column_.size();
    const int taps = yt_.count[py];
    const int32_t* w = &yt_.weight[static_cast<size_t>(py) * yt_.max_taps];
    const uint8_t* a = image_.Row(yt_.first[py]);
    constexpr int kShift = kWeightBits - kColumnBits;
    constexpr int32_t kHalf = 1 << (kShift - 1);
    uint16_t* out = column_.data();
    // One or two taps are the common cases (enlarging, and reductions
    // under two).
    if (taps == 1) {
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(a[i] << kColumnBits);
      return;
    }
    if (taps == 2) {
      const uint8_t* b = image_.Row(yt_.first[py] + 1);
      const int32_t w0 = w[0], w1 = w[1];
      for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>((w0 * a[i] + w1 * b[i] + kHalf) >> kShift);
      return;
    }
    int32_t* sums = sums_.data();
    for (size_t i = 0; i < n; ++i) sums[i] = w[0] * a[i] + kHalf;
    for (int k = 1; k < taps; ++k) {
      const int32_t wk = w[k];
      const uint8_t* src = image_.Row(yt_.first[py] + k);
      for (size_t i = 0; i < n; ++i) sums[i] += wk * src[i];
    }
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(sums[i] >> kShift);
  }

  // The horizontal taps over column_ for a source of SC channels; put
  // writes one destination pixel from its channel values.
  template <int SC, typename Put>
  void Horizontal(uint8_t* dst, Put put) {
    const int ch = channels();
    const int max_taps = xt_.max_taps;
    const int32_t* w = xt_.weight.data();
    if (xt_.pairs) {
      for (int x = 0; x < pw_; ++x, dst += ch, w += 2) {
        const uint16_t* s = column_.data() + static_cast<size_t>(xt_.first[x]) * SC;
        const uint32_t w0 = static_cast<uint32_t>(w[0]), w1 = static_cast<uint32_t>(w[1]);
        uint32_t v[SC];
        for (int c = 0; c < SC; ++c) v[c] = w0 * s[c] + w1 * s[SC + c];
        put(v, dst);
      }
      return;
    }
    for (int x = 0; x < pw_; ++x, dst += ch, w += max_taps) {
      const uint16_t* s = column_.data() + static_cast<size_t>(xt_.first[x]) * SC;
      const int taps = xt_.count[x];
      uint32_t v[SC] = {};
      for (int k = 0; k < taps; ++k, s += SC) {
        const uint32_t wk = static_cast<uint32_t>(w[k]);
        for (int c = 0; c < SC; ++c) v[c] += wk * s[c];
      }
      put(v, dst);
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
