// Colour conversion through Little CMS: the source profile is the embedded
// one, or one built from PNG's gamma and chromaticities; the destination is
// sRGB (for grey pictures a grey profile on the sRGB tone curve).
#include "tools/print/picture_colour.h"

#include <lcms2.h>

#include <memory>

namespace kvprint {

namespace {

// Colours are made sRGB by building a source profile, checking it against the channel count and
// running the samples through a Little CMS transform to a grey or RGB destination. When there is
// no usable source profile or no transform, the samples keep their values, except that CMYK is
// turned into RGB by arithmetic. The small deleter types tie each Little CMS handle to a
// unique_ptr, so every early return frees what was opened.
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

struct CurveFree {
  void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

// The sRGB tone curve: IEC 61966-2-1's piecewise curve, parametric type 4.
Curve srgb_curve() {
  // Order is fixed by Little CMS: exponent, scale, offset, linear slope, threshold. Inputs of
  // 0.04045 and above take the power branch, those below it the straight line.
  const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, p));
}

// Little CMS copies the curve into the profile, so the local curve can be freed on return. Null
// when either step fails.
Profile srgb_grey() {
  const Curve curve = srgb_curve();
  return Profile(curve ? cmsCreateGrayProfile(cmsD50_xyY(), curve.get()) : nullptr);
}

// The profile that a PNG file's gAMA (and cHRM, else the sRGB primaries)
// describe.
Profile chunk_profile(const SourceColour& colour, bool grey) {
  // The file gamma is an encoding exponent, so the curve back to light is its inverse: 0.45455
  // gives about 2.2. The caller ensures gamma is above 0.
  const Curve curve(cmsBuildGamma(nullptr, 1.0 / colour.gamma));
  if (!curve) return nullptr;
  if (grey) return Profile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()));
  // D65 white and the sRGB primaries, kept unless the file gives its own.
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  if (colour.has_chromaticities) {
    white = {colour.white[0], colour.white[1], 1.0};
    primaries = {{colour.red[0], colour.red[1], 1.0},
                 {colour.green[0], colour.green[1], 1.0},
                 {colour.blue[0], colour.blue[1], 1.0}};
  }
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

// Every count other than 1 and 3 is treated as CMYK, so callers must pass 1, 3 or 4.
cmsColorSpaceSignature space_of(int channels) {
  return channels == 1 ? cmsSigGrayData : channels == 3 ? cmsSigRgbData : cmsSigCmykData;
}

const char* space_name(int channels) {
  return channels == 1 ? "grey" : channels == 3 ? "RGB" : "CMYK";
}

// CMYK by its ink amounts alone: each ink takes away its share of the
// light, black of all three.
Image cmyk_by_inks(const RawPicture& raw) {
  Image image;
  image.width = raw.width;
  image.height = raw.height;
  image.channels = 3;
  // Widened before multiplying, so a large picture does not overflow int.
  const size_t pixels = static_cast<size_t>(raw.width) * raw.height;
  image.pixels.resize(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = raw.pixels.data() + 4 * i;
    // With cyan 100 and black 55, red is 155 * 200 / 255 = 121, rounded down. Full black gives 0
    // whatever the other inks are.
    for (int c = 0; c < 3; ++c)
      image.pixels[3 * i + c] = static_cast<uint8_t>((255 - p[c]) * (255 - p[3]) / 255);
  }
  return image;
}

// Takes the picture by value so that grey and RGB buffers are moved, not copied.
Image as_is(RawPicture raw) {
  if (raw.channels == 4) return cmyk_by_inks(raw);
  Image image;
  image.width = raw.width;
  image.height = raw.height;
  image.channels = raw.channels;
  image.pixels = std::move(raw.pixels);
  return image;
}

}  // namespace

Image to_srgb(RawPicture raw, const SourceColour& colour, std::string& warning) {
  Profile source;
  // An embedded profile wins over the PNG chunks, which are looked at only when there is none.
  if (!colour.icc.empty()) {
    source.reset(
        cmsOpenProfileFromMem(colour.icc.data(), static_cast<cmsUInt32Number>(colour.icc.size())));
    if (!source) {
      warning = "its colour profile cannot be read: colours taken as they are";
      return as_is(std::move(raw));
    }
    // The transform's input format follows from the channel count, so a profile for another colour
    // space cannot be used with these samples.
    if (cmsGetColorSpace(source.get()) != space_of(raw.channels)) {
      warning = std::string("its colour profile is not for ") + space_name(raw.channels) +
                " pixels: colours taken as they are";
      return as_is(std::move(raw));
    }
  } else if (!colour.srgb && colour.gamma > 0 && raw.channels != 4) {
    source = chunk_profile(colour, raw.channels == 1);
  }
  if (!source) return as_is(std::move(raw));

  const bool grey = raw.channels == 1;
  // release() hands the grey profile over as a raw handle, the type the other branch returns;
  // destination then owns either one.
  const Profile destination(grey ? srgb_grey().release() : cmsCreate_sRGBProfile());
  const cmsUInt32Number in_format = grey                ? TYPE_GRAY_8
                                    : raw.channels == 3 ? TYPE_RGB_8
                                                        : TYPE_CMYK_8;
  const cmsUInt32Number out_format = grey ? TYPE_GRAY_8 : TYPE_RGB_8;
  const Transform transform(
      destination ? cmsCreateTransform(source.get(), in_format, destination.get(), out_format,
                                       INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION)
                  : nullptr);
  // raw has not been moved from yet, so its samples are still there to fall back on.
  if (!transform) {
    warning = "its colour profile cannot convert to sRGB: colours taken as they are";
    return as_is(std::move(raw));
  }
  Image image;
  image.width = raw.width;
  image.height = raw.height;
  image.channels = grey ? 1 : 3;
  const size_t row_in = static_cast<size_t>(raw.width) * raw.channels;
  const size_t row_out = static_cast<size_t>(raw.width) * image.channels;
  // Holds for grey and RGB; only CMYK, with 4 bytes in and 3 out per pixel, needs a second buffer.
  if (raw.channels == image.channels) {
    // Same sample layout: converted in place.
    image.pixels = std::move(raw.pixels);
    // The pixel count passed to Little CMS is 32 bits wide; going row by row keeps it to one
    // width.
    for (int y = 0; y < image.height; ++y) {
      uint8_t* row = image.pixels.data() + y * row_out;
      cmsDoTransform(transform.get(), row, row, static_cast<cmsUInt32Number>(raw.width));
    }
    return image;
  }
  image.pixels.resize(row_out * image.height);
  for (int y = 0; y < image.height; ++y)
    cmsDoTransform(transform.get(), raw.pixels.data() + y * row_in,
                   image.pixels.data() + y * row_out, static_cast<cmsUInt32Number>(raw.width));
  return image;
}

}  // namespace kvprint
