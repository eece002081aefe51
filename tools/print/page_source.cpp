// Page rasters from pictures: separable resampling with a tent filter as
// wide as the scale (so a reduction averages every source pixel), and the
// conversion between grey and RGB.
#include "tools/print/page_source.h"

#include <algorithm>
#include <cmath>

namespace kvprint {

namespace {

// Writes one pixel of a source with src_channels into out (channels wide).
inline void put_pixel(const float* v, int src_channels, int channels, uint8_t* out) {
  auto to_byte = [](float f) {
    const float r = std::round(f);
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
  };
  if (channels == src_channels) {
    for (int c = 0; c < channels; ++c) out[c] = to_byte(v[c]);
  } else if (channels == 3) {
    out[0] = out[1] = out[2] = to_byte(v[0]);
  } else {
    // The luminance weights the library's colour adjustment uses.
    out[0] = to_byte((30 * v[0] + 59 * v[1] + 11 * v[2]) / 100);
  }
}

// The source taps of every destination coordinate.
struct Taps {
  std::vector<int> first;     // per destination: first source index
  std::vector<int> count;     // per destination: number of taps
  std::vector<float> weight;  // per destination: max_taps weights
  int max_taps = 0;
};

Taps make_taps(int src, int dst) {
  Taps t;
  const double scale = static_cast<double>(src) / dst;
  const double support = std::max(1.0, scale);
  t.max_taps = static_cast<int>(std::ceil(2 * support)) + 1;
  t.first.resize(dst);
  t.count.resize(dst);
  t.weight.assign(static_cast<size_t>(dst) * t.max_taps, 0.0f);
  for (int d = 0; d < dst; ++d) {
    const double centre = (d + 0.5) * scale - 0.5;
    int lo = static_cast<int>(std::floor(centre - support)) + 1;
    int hi = static_cast<int>(std::ceil(centre + support)) - 1;
    lo = std::max(lo, 0);
    hi = std::min(hi, src - 1);
    if (hi - lo + 1 > t.max_taps) hi = lo + t.max_taps - 1;
    auto tent = [&](int s) { return std::max(0.0, 1.0 - std::fabs(s - centre) / support); };
    double sum = 0;
    for (int s = lo; s <= hi; ++s) sum += tent(s);
    t.first[d] = lo;
    t.count[d] = hi - lo + 1;
    float* w = &t.weight[static_cast<size_t>(d) * t.max_taps];
    if (sum <= 0) {
      // No source pixel under the filter (cannot happen for a centre inside
      // the source): take the nearest one.
      t.first[d] = std::min(std::max(static_cast<int>(std::lround(centre)), 0), src - 1);
      t.count[d] = 1;
      w[0] = 1.0f;
      continue;
    }
    for (int s = lo; s <= hi; ++s) w[s - lo] = static_cast<float>(tent(s) / sum);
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
  }

  void Row(int y, uint8_t* out) override {
    const int ch = channels();
    std::fill(out, out + static_cast<size_t>(width()) * ch, 0xFF);
    const int py = y - oy_;
    if (py < 0 || py >= ph_) return;
    const int sc = image_.channels;
    // Vertical pass over the whole source row, then horizontal taps.
    std::fill(column_.begin(), column_.end(), 0.0f);
    for (int k = 0; k < yt_.count[py]; ++k) {
      const float w = yt_.weight[static_cast<size_t>(py) * yt_.max_taps + k];
      const uint8_t* src = image_.Row(yt_.first[py] + k);
      for (size_t i = 0; i < column_.size(); ++i) column_[i] += w * src[i];
    }
    for (int x = 0; x < pw_; ++x) {
      float v[3] = {0, 0, 0};
      for (int k = 0; k < xt_.count[x]; ++k) {
        const float w = xt_.weight[static_cast<size_t>(x) * xt_.max_taps + k];
        const float* s = column_.data() + static_cast<size_t>(xt_.first[x] + k) * sc;
        for (int c = 0; c < sc; ++c) v[c] += w * s[c];
      }
      put_pixel(v, sc, ch, out + static_cast<size_t>(ox_ + x) * ch);
    }
  }

 private:
  const Image& image_;
  int pw_, ph_, ox_, oy_;
  Taps xt_, yt_;
  std::vector<float> column_;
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
    for (int x = 0; x < n; ++x) {
      float v[3];
      for (int c = 0; c < image_.channels; ++c) v[c] = src[x * image_.channels + c];
      put_pixel(v, image_.channels, ch, out + static_cast<size_t>(x) * ch);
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
