// Band renderers: clip each band of a page, walk its rows (or, rotated by 90
// degrees, its columns) two at a time through the pixel adapter and the
// halftone engine, and tell the line sink which output lines are finished.
#pragma once

#include <cstdint>

#include "render/halftone_renderer.h"

class BandRenderer : public HalftoneRenderer {
 public:
  // Opens the page's engines ("HT Exception" when one cannot be opened or
  // set up; whatever did open is closed again first).
  BandRenderer(const RendererSettings* settings, const RenderEngineCalls& engines);
  // Closes the engines.
  ~BandRenderer() override;

  int CanReuse(const RendererSettings* settings) override;
  // 1 when the band was rendered or skipped, 0 on failure. The source rows
  // are converted in place in the caller's band by the row renderer.
  int RenderBand(const BandRect* source, BandBitmap* bitmap, BandBitmap* attributes,
                 const BandRect* band, void* reserved) override;

  // SkipLines(n) once per vertical replication step; 0 at the first refusal.
  int SkipReplicatedLines(uint32_t n);
  // Sends the page's blank lines that are still owed (see the definition).
  int FlushBlankLines();

  // The clipped band of the last RenderBand call.
  uint32_t x0() const { return x0_; }
  uint32_t x1() const { return x1_; }
  uint32_t y0() const { return y0_; }
  uint32_t y1() const { return y1_; }
  HalftoneHandle* halftone() const { return halftone_; }

 protected:
  virtual void ClipBand(const BandRect* source, const BandRect* band) = 0;
  virtual int RenderLines(const BandRect* band) = 0;
  virtual uint32_t BandLength(const BandRect* band) const = 0;

  // First index and step of a walk over count rows or columns: 0 and +1, or
  // count - 1 and -1 bottom-up.
  void RowDirection(uint32_t count, int64_t* first, int64_t* step) const;
  // Address of the first row walked and the step from row to row: the
  // bitmap's data + first_pixel x pixel_size and its bytes per line, or,
  // bottom-up, the same pixel of the last of row_count rows and the negated
  // stride (with no rows, the first row's address). The walks address rows
  // by index instead, so that no pointer leaves the bitmap.
  void RowAddress(const BandBitmap* bitmap, uint32_t first_pixel, uint32_t pixel_size,
                  uint32_t row_count, uint8_t** pointer, int64_t* stride) const;
  // The limit of the output line in input pixels: the page width, held to the
  // geometry's line.
  uint32_t LineLimit() const;
  // Sends a converted line, or a pair of identical ones, y ratio times.
  int ReplicateLine(uint8_t* line, uint8_t* attribute, uint32_t n);

  // A line made ready for the engine: its converted pixels and its attribute
  // row (NULL without attributes).
  struct ReadyLine {
    uint8_t* pixels;
    uint8_t* attributes;
  };
  // Walks the band's lines in print order (see RowDirection). A line whose
  // index lies in [begin, end) is made ready by ready(index, slot), slot 0
  // or 1, and halftoned n pixels wide: replicated alone when the y ratio is
  // above 1, else two at a time (both made ready when either is in range)
  // with an odd last line alone. Lines out of range are skipped. 1 when the
  // whole band went through, 0 at the first failure.
  template <class Ready>
  int WalkLines(int64_t begin, int64_t end, uint32_t n, Ready ready);

  int32_t two_tables_ = 0;
  HalftoneHandle* halftone_ = nullptr;
  ColorConvContext* colour_[2] = {nullptr, nullptr};
  BandBitmap* bitmap_ = nullptr;
  uint32_t pixel_size_ = 0;
  uint32_t x0_ = 0;
  uint32_t x1_ = 0;
  uint32_t y0_ = 0;
  uint32_t y1_ = 0;
  uint32_t band_length_ = 0;
  uint32_t pending_blank_ = 0;
  BandBitmap* attributes_ = nullptr;
  uint32_t attribute_unit_ = 0;

 private:
  // Columns of the bitmap that rendering the clipped band reads.
  virtual uint32_t ColumnsRead() const = 0;
};

// Rows of the band become output lines.
class RowBandRenderer : public BandRenderer {
 public:
  // Throws "Memory Allocation Exception" when its white row cannot be had.
  explicit RowBandRenderer(const RendererSettings* settings,
                           const RenderEngineCalls& engines = render_engine_calls);
  ~RowBandRenderer() override;

 protected:
  void ClipBand(const BandRect* source, const BandRect* band) override;
  int RenderLines(const BandRect* band) override;
  uint32_t BandLength(const BandRect* band) const override;

 private:
  uint32_t ColumnsRead() const override { return x1_; }
  // The white partner of a pair whose other row lies outside the source
  // rows: n converted white pixels (and zero attributes) of the renderer's
  // own, so no row the caller did not hand in is read or written.
  ReadyLine WhiteLine(uint32_t n);
  void FreeWhiteRow();

  uint8_t* white_row_ = nullptr;         // (width + 1) pixels
  uint8_t* white_attributes_ = nullptr;  // (width + 1) bytes, with two tables only
};

// Columns of the band become output lines, read from the bottom row up, so
// the band's bottom row is at the left of each line.
class RotatedBandRenderer : public BandRenderer {
 public:
  // Throws "Memory Allocation Exception" when its column buffers cannot be had.
  explicit RotatedBandRenderer(const RendererSettings* settings,
                               const RenderEngineCalls& engines = render_engine_calls);
  ~RotatedBandRenderer() override;

  // Copies column c of rows [y0, y1) into buffer from pixel pad on, bottom
  // row first, then one pixel of 255 bytes.
  void GatherColumn(const BandBitmap* bitmap, uint32_t pixel_size, uint32_t column, uint8_t* buffer,
                    uint32_t pad) const;

 protected:
  void ClipBand(const BandRect* source, const BandRect* band) override;
  int RenderLines(const BandRect* band) override;
  uint32_t BandLength(const BandRect* band) const override;

 private:
  uint32_t ColumnsRead() const override;
  void FreeBuffers();

  uint8_t* columns_[2] = {nullptr, nullptr};
  uint8_t* attribute_columns_[2] = {nullptr, nullptr};
};

template <class Ready>
int BandRenderer::WalkLines(int64_t begin, int64_t end, uint32_t n, Ready ready) {
  const uint32_t length = band_length_;
  int64_t index = 0;
  int64_t step = 0;
  RowDirection(length, &index, &step);
  auto in_range = [begin, end](int64_t i) { return i >= begin && i < end; };

  if (y_ratio_ > 1) {
    for (uint32_t k = 0; k < length; ++k, index += step) {
      if (in_range(index)) {
        const ReadyLine line = ready(index, 0);
        if (ReplicateLine(line.pixels, line.attributes, n) == 0) return 0;
      } else if (SkipLines(y_ratio_) == 0) {
        return 0;
      }
    }
    return 1;
  }

  for (uint32_t k = 0; k < length / 2; ++k, index += 2 * step) {
    const int64_t next = index + step;
    if (in_range(index) || in_range(next)) {
      const ReadyLine first = ready(index, 0);
      const ReadyLine second = ready(next, 1);
      if (ProcessLines(halftone_, 2, first.pixels, second.pixels, first.attributes,
                       second.attributes, n) == 0)
        return 0;
      if (WriteLines(2) == 0) return 0;
    } else if (SkipLines(2) == 0) {
      return 0;
    }
  }
  if (length % 2 != 0) {
    if (in_range(index)) {
      const ReadyLine line = ready(index, 0);
      if (ProcessLines(halftone_, 1, line.pixels, nullptr, line.attributes, nullptr, n) == 0)
        return 0;
      if (WriteLines(1) == 0) return 0;
    } else if (SkipLines(1) == 0) {
      return 0;
    }
  }
  return 1;
}

// The library's page renderer factory: a row renderer when the page's
// rotation field is 0, else a rotated one.
PageRenderer* create_band_renderer(const RendererSettings* settings);
