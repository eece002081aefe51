// The stand-in printer's head as the printer model sees it in a job's
// stream: how far apart the nozzle rows stand, where each channel's column
// sits and how far the paper is fed before the first page line.
#pragma once

#include "preview/stream_decoder.h"

namespace kvpreview {

// The head of the stand-in printer: 90 nozzles per channel at 180 per inch;
// odd channels stand 10/360 inch lower than even ones; nozzle row 0 reaches
// page line 0 after 36/360 inch of feed.
constexpr int kStandInNozzles = 90;
constexpr int kStandInNozzleDpi = 180;
constexpr int kStandInChannelStagger = 10;  // 1/360 inch
constexpr int kStandInTopMargin = 36;       // 1/360 inch

// The printer's view of a page printed by the stand-in. An interleaved page
// (zone mode 1) shows the nozzle pitch y dpi / 180 and the channels'
// vertical offsets; the plain weave prints every nozzle row on consecutive
// lines from the top of the page, with all channels in line.
inline HeadDescription StandInHead(int channels, int bits_per_dot, int x_dpi, int y_dpi,
                                   bool interleaved) {
  HeadDescription head;
  head.channels = channels;
  head.bits_per_dot = bits_per_dot;
  head.nozzles = kStandInNozzles;
  head.x_dpi = x_dpi;
  head.y_dpi = y_dpi;
  head.move_unit = x_dpi;  // the stand-in moves in dots
  if (interleaved) {
    head.nozzle_pitch = y_dpi / kStandInNozzleDpi;
    head.top_offset = kStandInTopMargin * y_dpi / 360;
    for (int ch = 0; ch < channels; ++ch)
      head.vertical_offsets.push_back(ch % 2 ? kStandInChannelStagger * y_dpi / 360 : 0);
  }
  return head;
}

}  // namespace kvpreview
