// Printer command builder: the job-level command vocabulary (escape
// sequences, the job-language header, the remote-mode frame and its
// two-letter commands). Each operation writes one command at the start of
// the 256-byte buffer and returns its length.
#pragma once

#include <cstdint>

// Colour byte of the colour-select command, by ink index 0..3.
uint8_t InkColorCode(int index);
// Byte pair by ink index 0..5 (first, second).
struct InkPair {
  uint8_t first;
  uint8_t second;
};
InkPair InkColorPair(int index);

class CommandBuilder {
 public:
  static constexpr int kBufferSize = 256;

  const uint8_t* data() const { return buffer_; }

  // Escape commands.
  uint16_t PutEscAt();
  uint16_t PutEscU(uint8_t n);
  uint16_t PutUnit(uint8_t n);
  uint16_t PutUnitEx(uint16_t y_dpi, uint16_t x_dpi);
  uint16_t PutEscEM(uint8_t n);
  uint16_t PutEscParenI(uint8_t n);
  uint16_t PutEscParenE(uint16_t n);
  uint16_t PutEscParenE2(uint16_t n);
  uint16_t PutEscParenK(uint16_t n);
  uint16_t PutPageLength(uint16_t n);
  uint16_t PutPageLength32(uint32_t n);
  uint16_t PutPageFormat(uint16_t top, uint16_t bottom);
  uint16_t PutPageFormat32(uint32_t top, uint32_t bottom);
  uint16_t PutPaperSize(uint32_t width, uint32_t length);
  uint16_t PutRelHorizontalUnit(uint16_t n);
  uint16_t PutCR();
  uint16_t PutFF();
  uint16_t PutLF();
  uint16_t PutEscDollar(uint16_t n);
  uint16_t PutEscBackslash(uint16_t n);
  uint16_t PutAbsVertical(uint16_t n);
  uint16_t PutRelVertical(uint16_t n);
  uint16_t PutEscParenR(uint16_t n);
  uint16_t PutEsc06();
  uint16_t PutGraphicsMode();
  uint16_t PutEscParenS(uint8_t n);
  uint16_t PutRasterHeader(uint8_t c, uint8_t v, uint8_t h, uint8_t m, uint16_t n);
  uint16_t PutColor(uint8_t n);
  uint16_t PutEscPlus(uint8_t n);
  uint16_t PutEsc();
  // n zero bytes, at most the buffer (a negative count writes none).
  uint16_t PutZeros(int32_t n);

  // Job-language header and remote-mode frame.
  uint16_t PutJobHeader();
  uint16_t PutEnterRemote();
  uint16_t PutExitRemote();

  // Remote-mode commands. Commands with data are cut to what the buffer holds.
  uint16_t PutRemoteLD();
  uint16_t PutRemoteSN0(uint8_t n);
  uint16_t PutRemoteSN1(uint8_t n);
  uint16_t PutRemoteSN(uint8_t a, uint8_t b);
  uint16_t PutRemoteSNData(uint8_t mode, uint16_t length, const uint8_t* data);
  uint16_t PutRemoteAF(uint8_t a, uint16_t b, uint16_t c, uint8_t d);
  uint16_t PutRemotePM();
  uint16_t PutRemoteCB(uint8_t n);
  uint16_t PutRemotePI(uint8_t n);
  uint16_t PutRemoteNS(uint8_t n);
  uint16_t PutRemoteEX05(uint8_t n);
  uint16_t PutRemoteFP(uint8_t a, uint8_t b);
  uint16_t PutRemoteTO(uint8_t n);
  uint16_t PutRemotePC(uint8_t n);
  uint16_t PutRemoteMT(uint8_t n);
  uint16_t PutRemoteMS(uint8_t a, uint8_t b, uint16_t c, uint16_t d);
  uint16_t PutRemotePP(uint8_t a, uint8_t b);
  uint16_t PutRemoteCS();
  uint16_t PutRemoteCE();
  uint16_t PutRemoteCG(uint16_t n);
  uint16_t PutRemoteIR(uint8_t n);
  uint16_t PutRemoteJS(const uint8_t* data, uint16_t length);
  uint16_t PutRemoteJU(const uint8_t* data, uint16_t length);
  uint16_t PutRemoteJE();
  uint16_t PutRemotePN(uint8_t n);
  uint16_t PutRemoteDP(uint8_t n);
  uint16_t PutRemoteTI(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                       uint8_t second);
  uint16_t PutRemoteDN(uint16_t a, uint16_t b);
  uint16_t PutRemoteCO(uint8_t a, uint8_t b, uint8_t c, uint32_t d);
  // Up to 8 data bytes (n is 1..8), padded with zeros to 8.
  uint16_t PutRemoteEX1A(int32_t n, const uint8_t* data);
  uint16_t PutRemoteIK(uint8_t n);
  uint16_t PutRemoteEX14(uint8_t n);
  uint16_t PutRemoteAC(uint8_t n);
  uint16_t PutRemotePH(uint8_t n);
  uint16_t PutRemoteDR(uint8_t a, uint16_t n);

 private:
  class Out;
  uint8_t buffer_[kBufferSize];
};
