// Orientation: libexif reads the EXIF block; the pixels are moved in one
// pass, each turn or mirror being an integer map from output to source
// coordinates.
#include "tools/print/orientation.h"

#include <libexif/exif-data.h>

namespace kvprint {

int exif_orientation(const uint8_t* data, size_t size) {
  ExifData* exif = exif_data_new();
  if (exif == nullptr) return kUpright;
  // Read the block as it is: no entries added or dropped to follow the
  // standard.
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, data, static_cast<unsigned int>(size));
  int orientation = kUpright;
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
      entry->size >= 2)
    orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
  exif_data_unref(exif);
  return orientation >= kUpright && orientation <= kQuarterCounter ? orientation : kUpright;
}

namespace {

// Source coordinates of output pixel (x, y): sx = a x + b y + e,
// sy = c x + d y + f.
struct Map {
  long long a, b, c, d, e, f;
};

// The map of an orientation over a stored picture of w x h pixels.
Map map_of(int orientation, long long w, long long h) {
  switch (orientation) {
    case kMirrored:
      return {-1, 0, 0, 1, w - 1, 0};
    case kHalfTurn:
      return {-1, 0, 0, -1, w - 1, h - 1};
    case kFlipped:
      return {1, 0, 0, -1, 0, h - 1};
    case kTransposed:
      return {0, 1, 1, 0, 0, 0};
    case kQuarterClockwise:
      return {0, 1, -1, 0, 0, h - 1};
    case kTransverse:
      return {0, -1, -1, 0, w - 1, h - 1};
    case kQuarterCounter:
      return {0, -1, 1, 0, w - 1, 0};
    default:
      return {1, 0, 0, 1, 0, 0};
  }
}

bool swaps_sides(int orientation) { return orientation >= kTransposed; }

// first applied to the output of second's map: source = first(second(out)).
Map compose(const Map& first, const Map& second) {
  return {first.a * second.a + first.b * second.c,
          first.a * second.b + first.b * second.d,
          first.c * second.a + first.d * second.c,
          first.c * second.b + first.d * second.d,
          first.a * second.e + first.b * second.f + first.e,
          first.c * second.e + first.d * second.f + first.f};
}

}  // namespace

Image oriented(Image image, int orientation, bool turn_quarter) {
  const int upright_w = swaps_sides(orientation) ? image.height : image.width;
  const int upright_h = swaps_sides(orientation) ? image.width : image.height;
  Map map = map_of(orientation, image.width, image.height);
  Image out;
  out.channels = image.channels;
  out.width = upright_w;
  out.height = upright_h;
  if (turn_quarter) {
    // Counter-clockwise: the upright picture's top edge goes to the left.
    map = compose(map, map_of(kQuarterCounter, upright_w, upright_h));
    out.width = upright_h;
    out.height = upright_w;
  }
  if (map.a == 1 && map.b == 0 && map.c == 0 && map.d == 1) return image;
  out.pixels.resize(image.pixels.size());
  const long long ch = image.channels;
  const long long stride = static_cast<long long>(image.width) * ch;
  // Moving one output pixel to the right moves the source by (a, c).
  const long long step = map.a * ch + map.c * stride;
  uint8_t* dst = out.pixels.data();
  for (long long y = 0; y < out.height; ++y) {
    const uint8_t* src =
        image.pixels.data() + (map.d * y + map.f) * stride + (map.b * y + map.e) * ch;
    for (int x = 0; x < out.width; ++x, src += step)
      for (int c = 0; c < out.channels; ++c) *dst++ = src[c];
  }
  return out;
}

bool lies_across(int width, int height, int orientation, int page_width, int page_length) {
  const int upright_w = swaps_sides(orientation) ? height : width;
  const int upright_h = swaps_sides(orientation) ? width : height;
  return (upright_w > upright_h && page_width < page_length) ||
         (upright_w < upright_h && page_width > page_length);
}

}  // namespace kvprint
