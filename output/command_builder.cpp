// Printer command builder.
#include "output/command_builder.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Encodes printer commands as bytes, one command at a time, into the single buffer that a
// CommandBuilder owns. Each Put method makes a temporary Out over that buffer, chains the bytes
// onto it and returns the count that Out converts to. Writing starts at offset 0 on every call, so
// the caller has to send data() with the returned length before it builds the next command.
// Numbers of more than one byte go low byte first, except the year in PutRemoteTI.
constexpr uint8_t kEsc = 0x1B;

// StartJob takes entry 3, which makes its colour command ESC "r" 0.
constexpr uint8_t kInkColorCode[] = {2, 1, 4, 0};
constexpr InkPair kInkColorPair[] = {{0, 2}, {0, 1}, {0, 4}, {0, 0}, {1, 2}, {1, 1}};

}  // namespace

// An index out of range gives 0, which is also the value of entry 3, so the result does not show
// whether the index was valid.
uint8_t InkColorCode(int index) { return index >= 0 && index < 4 ? kInkColorCode[index] : 0; }

// Only entries 4 and 5 have a nonzero first byte. Out of range gives {0, 0}, the same as entry 3.
InkPair InkColorPair(int index) {
  return index >= 0 && index < 6 ? kInkColorPair[index] : InkPair{0, 0};
}

// Appends to the buffer from offset 0; never past its end.
class CommandBuilder::Out {
 public:
  // The buffer is borrowed and not cleared: bytes past the returned length are left over from
  // earlier commands.
  explicit Out(uint8_t* buffer) : p_(buffer) {}
  // Returning the object lets calls be chained within one expression. The list holds uint8_t, so a
  // wider variable does not compile here until it is narrowed, which is what lo() is for.
  Out& b(std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) put(v);
    return *this;
  }
  // Low byte first: 1440 (0x05A0) is written as A0 05.
  Out& le16(uint32_t v) { return b({lo(v), lo(v >> 8)}); }
  // Low word first, so 0x12345678 is written as 78 56 34 12.
  Out& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
  // Null data writes n zero bytes, which zeros() relies on; a count of 0 or less writes nothing.
  Out& bytes(const uint8_t* data, int n) {
    for (int i = 0; i < n; ++i) put(data ? data[i] : 0);
    return *this;
  }
  Out& zeros(int n) { return bytes(nullptr, n); }
  // The count is at most 256, so it fits. Being implicit, the conversion lets a Put method return
  // the whole chain as its length.
  operator uint16_t() const { return static_cast<uint16_t>(n_); }

  static uint8_t lo(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

 private:
  // A byte that does not fit is dropped and not counted. Length fields are written before the
  // data, so methods with variable data must cut the count first or the field would promise more
  // than follows.
  void put(uint8_t v) {
    if (n_ < kBufferSize) p_[n_++] = v;
  }
  uint8_t* p_;
  int n_ = 0;
};

uint16_t CommandBuilder::PutEscAt() { return Out(buffer_).b({kEsc, 0x40}); }
uint16_t CommandBuilder::PutEscU(uint8_t n) { return Out(buffer_).b({kEsc, 'U', n}); }
uint16_t CommandBuilder::PutUnit(uint8_t n) {
  return Out(buffer_).b({kEsc, '(', 'U', 0x01, 0x00, n});
}

// The base unit is the largest of 1440 and both resolutions, and each resolution is sent as a
// divisor of it. For y 720 and x 2880 the base is 2880, pv is 4 and h is 1.
uint16_t CommandBuilder::PutUnitEx(uint16_t y_dpi, uint16_t x_dpi) {
  const uint32_t base = std::max<uint32_t>(1440, std::max(y_dpi, x_dpi));
  // A resolution of 0 has no unit; its quotient is sent as 0.
  const uint8_t pv = Out::lo(y_dpi ? base / y_dpi : 0);
  const uint8_t h = Out::lo(x_dpi ? base / x_dpi : 0);
  // The 5 counts pv twice, h and the two bytes of the base.
  return Out(buffer_).b({kEsc, '(', 'U', 0x05, 0x00, pv, pv, h}).le16(base);
}

uint16_t CommandBuilder::PutEscEM(uint8_t n) { return Out(buffer_).b({kEsc, 0x19, n}); }
uint16_t CommandBuilder::PutEscParenI(uint8_t n) {
  return Out(buffer_).b({kEsc, '(', 'i', 0x01, 0x00, n});
}
// Only the low byte of n is sent, so 0x0110 gives the same command as 0x10.
uint16_t CommandBuilder::PutEscParenE(uint16_t n) {
  return Out(buffer_).b({kEsc, '(', 'e', 0x02, 0x00, 0x00, Out::lo(n)});
}
// Encodes exactly as PutEscParenE does. StartJob uses this one with 32-bit lengths and the other
// with 16-bit lengths, so a change to the encoding concerns both.
uint16_t CommandBuilder::PutEscParenE2(uint16_t n) {
  return Out(buffer_).b({kEsc, '(', 'e', 0x02, 0x00, 0x00, Out::lo(n)});
}
uint16_t CommandBuilder::PutEscParenK(uint16_t n) {
  return Out(buffer_).b({kEsc, '(', 'K', 0x02, 0x00, 0x00, Out::lo(n)});
}
uint16_t CommandBuilder::PutPageLength(uint16_t n) {
  return Out(buffer_).b({kEsc, '(', 'C', 0x02, 0x00}).le16(n);
}
// Same letters as the 16-bit form; only the byte count, 4 instead of 2, tells the two apart.
uint16_t CommandBuilder::PutPageLength32(uint32_t n) {
  return Out(buffer_).b({kEsc, '(', 'C', 0x04, 0x00}).le32(n);
}
// The small "c" sets this apart from the page length command, which uses a capital "C".
uint16_t CommandBuilder::PutPageFormat(uint16_t top, uint16_t bottom) {
  return Out(buffer_).b({kEsc, '(', 'c', 0x04, 0x00}).le16(top).le16(bottom);
}
uint16_t CommandBuilder::PutPageFormat32(uint32_t top, uint32_t bottom) {
  return Out(buffer_).b({kEsc, '(', 'c', 0x08, 0x00}).le32(top).le32(bottom);
}
uint16_t CommandBuilder::PutPaperSize(uint32_t width, uint32_t length) {
  return Out(buffer_).b({kEsc, '(', 'S', 0x08, 0x00}).le32(width).le32(length);
}
uint16_t CommandBuilder::PutRelHorizontalUnit(uint16_t n) {
  return Out(buffer_).b({kEsc, '(', '\\', 0x04, 0x00, 0xA0, 0x05}).le16(n);
}
uint16_t CommandBuilder::PutCR() { return Out(buffer_).b({0x0D}); }
uint16_t CommandBuilder::PutFF() { return Out(buffer_).b({0x0C}); }
uint16_t CommandBuilder::PutLF() { return Out(buffer_).b({0x0A}); }
// No byte count stands before the number here, unlike the commands with a parenthesis.
uint16_t CommandBuilder::PutEscDollar(uint16_t n) { return Out(buffer_).b({kEsc, '$'}).le16(n); }
uint16_t CommandBuilder::PutEscBackslash(uint16_t n) {
  return Out(buffer_).b({kEsc, '\\'}).le16(n);
}
uint16_t CommandBuilder::PutAbsVertical(uint16_t n) {
  return Out(buffer_).b({kEsc, '(', 'V', 0x02, 0x00}).le16(n);
}
// A negative distance is passed as its low 16 bits: -1 arrives as 0xFFFF and is sent as FF FF.
uint16_t CommandBuilder::PutRelVertical(uint16_t n) {
  return Out(buffer_).b({kEsc, '(', 'v', 0x02, 0x00}).le16(n);
}
uint16_t CommandBuilder::PutEscParenR(uint16_t n) {
  return Out(buffer_).b({kEsc, '(', 'r', 0x02, 0x00}).le16(n);
}
uint16_t CommandBuilder::PutEsc06() { return Out(buffer_).b({kEsc, 0x06}); }
uint16_t CommandBuilder::PutGraphicsMode() {
  return Out(buffer_).b({kEsc, '(', 'G', 0x01, 0x00, 0x01});
}
uint16_t CommandBuilder::PutEscParenS(uint8_t n) {
  return Out(buffer_).b({kEsc, '(', 's', 0x01, 0x00, n});
}
uint16_t CommandBuilder::PutRasterHeader(uint8_t c, uint8_t v, uint8_t h, uint8_t m, uint16_t n) {
  return Out(buffer_).b({kEsc, '.', c, v, h, m}).le16(n);
}
uint16_t CommandBuilder::PutColor(uint8_t n) { return Out(buffer_).b({kEsc, 'r', n}); }
uint16_t CommandBuilder::PutEscPlus(uint8_t n) { return Out(buffer_).b({kEsc, '+', n}); }
uint16_t CommandBuilder::PutEsc() { return Out(buffer_).b({kEsc}); }
uint16_t CommandBuilder::PutZeros(int32_t n) {
  // One call gives at most 256 zeros; longer padding takes several calls. A count of 0 returns
  // length 0, for which WriteCommand writes nothing.
  return Out(buffer_).zeros(std::clamp<int32_t>(n, 0, kBufferSize));
}

uint16_t CommandBuilder::PutJobHeader() {
  // This header has no length field, so the spaces and both line feeds are part of the fixed 27
  // bytes.
  return Out(buffer_).b({0x00, 0x00, 0x00, kEsc, 0x01, 0x40, 'Q', 'R', 'B', ' ', '1', '2', '8', '4',
                         '.',  '4',  0x0A, 0x40, 'Q',  'R',  'B', ' ', ' ', ' ', ' ', ' ', 0x0A});
}
uint16_t CommandBuilder::PutEnterRemote() {
  // The count of 8 covers the zero byte and the seven characters of the name.
  return Out(buffer_).b({kEsc, '(', 'R', 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'});
}
// Closes the block that PutEnterRemote opened; the two-letter commands belong between them.
uint16_t CommandBuilder::PutExitRemote() { return Out(buffer_).b({kEsc, 0x00, 0x00, 0x00}); }

uint16_t CommandBuilder::PutRemoteLD() { return Out(buffer_).b({'L', 'D', 0x00, 0x00}); }
uint16_t CommandBuilder::PutRemoteSN0(uint8_t n) {
  return Out(buffer_).b({'S', 'N', 0x03, 0x00, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteSN1(uint8_t n) {
  return Out(buffer_).b({'S', 'N', 0x03, 0x00, 0x00, 0x01, n});
}
uint16_t CommandBuilder::PutRemoteSN(uint8_t a, uint8_t b) {
  return Out(buffer_).b({'S', 'N', 0x03, 0x00, 0x00, a, b});
}
uint16_t CommandBuilder::PutRemoteSNData(uint8_t mode, uint16_t length, const uint8_t* data) {
  // Six bytes go before the data, so at most 250 data bytes fit. The length field also counts the
  // zero byte and the mode: 10 data bytes give a field of 12 and a command of 16 bytes.
  const int n = std::min<int>(length, kBufferSize - 6);
  return Out(buffer_).b({'S', 'N'}).le16(n + 2).b({0x00, mode}).bytes(data, n);
}
uint16_t CommandBuilder::PutRemoteAF(uint8_t a, uint16_t b, uint16_t c, uint8_t d) {
  // The first and last arguments share one byte, their sum cut to 8 bits: 200 and 100 give 300,
  // sent as 44.
  return Out(buffer_).b({'A', 'F', 0x06, 0x00, 0x00, Out::lo(a + d)}).le16(b).le16(c);
}
uint16_t CommandBuilder::PutRemotePM() {
  return Out(buffer_).b({0x50, 0x4D, 0x02, 0x00, 0x00, 0x00});
}
uint16_t CommandBuilder::PutRemoteCB(uint8_t n) {
  return Out(buffer_).b({'C', 'B', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemotePI(uint8_t n) {
  return Out(buffer_).b({'P', 'I', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteNS(uint8_t n) {
  return Out(buffer_).b({'N', 'S', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteEX05(uint8_t n) {
  return Out(buffer_).b({'E', 'X', 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, n});
}
uint16_t CommandBuilder::PutRemoteFP(uint8_t a, uint8_t b) {
  return Out(buffer_).b({'F', 'P', 0x03, 0x00, 0x00, a, b});
}
uint16_t CommandBuilder::PutRemoteTO(uint8_t n) {
  return Out(buffer_).b({'T', 'O', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemotePC(uint8_t n) {
  return Out(buffer_).b({'P', 'C', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteMT(uint8_t n) {
  return Out(buffer_).b({'M', 'T', 0x03, 0x00, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteMS(uint8_t a, uint8_t b, uint16_t c, uint16_t d) {
  return Out(buffer_).b({'M', 'S', 0x08, 0x00, 0x00, 0x00, a, b}).le16(c).le16(d);
}
uint16_t CommandBuilder::PutRemotePP(uint8_t a, uint8_t b) {
  return Out(buffer_).b({'P', 'P', 0x03, 0x00, 0x00, a, b});
}
uint16_t CommandBuilder::PutRemoteCS() {
  return Out(buffer_).b({'C', 'S', 0x02, 0x00, 0x00, 0x00});
}
uint16_t CommandBuilder::PutRemoteCE() { return Out(buffer_).b({'C', 'E', 0x01, 0x00, 0x00}); }
uint16_t CommandBuilder::PutRemoteCG(uint16_t n) {
  return Out(buffer_).b({'C', 'G', 0x03, 0x00, 0x00}).le16(n);
}
uint16_t CommandBuilder::PutRemoteIR(uint8_t n) {
  return Out(buffer_).b({'I', 'R', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteJS(const uint8_t* data, uint16_t length) {
  // The cap leaves room for the closing zero byte: 5 + 250 + 1 fills the buffer exactly. The
  // length field counts both zero bytes, hence n + 2.
  const int n = std::min<int>(length, kBufferSize - 6);
  return Out(buffer_).b({'J', 'S'}).le16(n + 2).b({0x00}).bytes(data, n).b({0x00});
}
uint16_t CommandBuilder::PutRemoteJU(const uint8_t* data, uint16_t length) {
  // Without a closing zero byte, one more data byte fits than in PutRemoteJS, and the field is n +
  // 1.
  const int n = std::min<int>(length, kBufferSize - 5);
  return Out(buffer_).b({'J', 'U'}).le16(n + 1).b({0x00}).bytes(data, n);
}
uint16_t CommandBuilder::PutRemoteJE() { return Out(buffer_).b({'J', 'E', 0x01, 0x00, 0x00}); }
uint16_t CommandBuilder::PutRemotePN(uint8_t n) {
  return Out(buffer_).b({'P', 'N', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteDP(uint8_t n) {
  return Out(buffer_).b({'D', 'P', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteTI(uint16_t year, uint8_t month, uint8_t day, uint8_t hour,
                                     uint8_t minute, uint8_t second) {
  // The year is the one big-endian number of the vocabulary.
  return Out(buffer_).b({'T', 'I', 0x08, 0x00, 0x00, Out::lo(year >> 8), Out::lo(year), month, day,
                         hour, minute, second});
}
uint16_t CommandBuilder::PutRemoteDN(uint16_t a, uint16_t b) {
  return Out(buffer_).b({'D', 'N', 0x05, 0x00, 0x00}).le16(a).le16(b);
}
uint16_t CommandBuilder::PutRemoteCO(uint8_t a, uint8_t b, uint8_t c, uint32_t d) {
  return Out(buffer_).b({'C', 'O', 0x08, 0x00, 0x00, a, b, c}).le32(d);
}
uint16_t CommandBuilder::PutRemoteEX1A(int32_t n, const uint8_t* data) {
  // The length field is fixed at 13, five leading bytes and eight of data, so the data must be
  // padded: 3 bytes are followed by 5 zeros. Null data sends eight zeros.
  const int count = data ? std::clamp<int32_t>(n, 0, 8) : 0;
  return Out(buffer_)
      .b({'E', 'X', 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A})
      .bytes(data, count)
      .zeros(8 - count);
}
uint16_t CommandBuilder::PutRemoteIK(uint8_t n) {
  return Out(buffer_).b({'I', 'K', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteEX14(uint8_t n) {
  // Same layout as PutRemoteEX05, with 0x14 in place of 0x05 before the value.
  return Out(buffer_).b({'E', 'X', 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, n});
}
uint16_t CommandBuilder::PutRemoteAC(uint8_t n) {
  return Out(buffer_).b({'A', 'C', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemotePH(uint8_t n) {
  return Out(buffer_).b({'P', 'H', 0x02, 0x00, 0x00, n});
}
uint16_t CommandBuilder::PutRemoteDR(uint8_t a, uint16_t n) {
  return Out(buffer_).b({'D', 'R', 0x04, 0x00, 0x00, a}).le16(n);
}
