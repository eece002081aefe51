// The plausible photo printer that the stand-in resource library describes.
// Every resource is generated from these few numbers.
#pragma once

namespace standin {

struct Printer {
  int ink_set_code;  // 1: CMYK (libkv418tR1.so); 4: CMYKcmDY (libkv418tR2.so)
  int planes;        // ink planes of the colour ink set
  int nozzles;       // nozzles per channel
  int nozzle_dpi;    // nozzle rows per inch: pitch P = y dpi / nozzle_dpi
};

// The printers of the two libraries.
constexpr Printer kCmykPrinter = {1, 4, 90, 180};      // libkv418tR1.so
constexpr Printer kSevenInkPrinter = {4, 7, 90, 180};  // libkv418tR2.so

}  // namespace standin
