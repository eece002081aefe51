// Ink-ID correction resources of the stand-in printer: the ink maps (980),
// the reference IDs (990) and one set of correction curves per profile id
// base, generated from the printer's cartridges.
//
// The printer reports one ID per cartridge, in the order of its cartridge
// slots (black first); the colour tables keep their own channel order.
#include "standin/ink_id.h"

#include <cmath>
#include <vector>

#include "standin/registry.h"

namespace standin {
namespace {

// A cartridge: the table channel its ink feeds and the ID of the ink that the
// profiles were measured with.
struct Cartridge {
  const char* ink;
  int channel;
  int reference_id;
};

// Four-ink tables: C M Y K. Seven-ink tables: C c M m Y K DY.
const std::vector<Cartridge> kFourInks = {
    {"black", 3, 44}, {"cyan", 0, 40}, {"magenta", 1, 41}, {"yellow", 2, 42}};
const std::vector<Cartridge> kSevenInks = {
    {"black", 5, 44},      {"cyan", 0, 40},          {"magenta", 2, 41},    {"yellow", 4, 42},
    {"light cyan", 1, 45}, {"light magenta", 3, 46}, {"dark yellow", 6, 43}};

const std::vector<Cartridge>& cartridges(const Printer& printer) {
  return printer.planes == 4 ? kFourInks : kSevenInks;
}

// Record kinds: 1 reports the cartridge slots, 2 the table's channel order.
constexpr int kSlotKind = 1;
constexpr int kChannelKind = 2;
constexpr int kEnd = 0xFE;
constexpr int kListEnd = 0xFF;

Bytes ink_maps(const Printer& printer) {
  ByteWriter w;
  w.u8(kSlotKind);
  for (const Cartridge& c : cartridges(printer)) w.u8(c.channel);
  w.u8(kEnd);
  w.u8(kChannelKind);
  for (int ch = 0; ch < printer.planes; ++ch) w.u8(ch);
  w.u8(kEnd).u8(kListEnd);
  return w.take();
}

// Binary ID data: preset type 0 (step 2, no correction below a difference of
// 3, ranks 0..20 with rank 10 for equal IDs), then one reference ID per slot.
constexpr int kPresetType = 0;
constexpr int kNeutralRank = 10;

Bytes id_data(const Printer& printer) {
  ByteWriter w;
  w.u8(kPresetType);
  for (const Cartridge& c : cartridges(printer)) w.u8(c.reference_id);
  return w.take();
}

// Correction curves, one 256-byte row per rank: rank 10 is the identity;
// every rank above it lightens the ink by a gamma step of 4 % (the cartridge
// reports a denser ink than the profile's), every rank below darkens it.
// 51 rows, the most that any preset type asks for.
constexpr int kRanks = 51;
constexpr double kGammaStep = 0.04;

Bytes correction_curves() {
  Bytes out;
  for (int rank = 0; rank < kRanks; ++rank) {
    const double gamma = 1.0 + kGammaStep * (rank - kNeutralRank);
    for (int v = 0; v < 256; ++v)
      out.push_back(static_cast<uint8_t>(std::lround(255 * std::pow(v / 255.0, gamma))));
  }
  return out;
}

// Id bases of the colour profiles: graphics, photo and monochrome.
constexpr int kProfileBases[] = {1000, 2000, 3000};

void build_ink_id(Registry& registry, const Printer& printer) {
  registry.Put(kGetLut, 980, ink_maps(printer));
  registry.Put(kGetLut, 990, id_data(printer));
  for (int base : kProfileBases)
    registry.Put(kGetLut, base + kInkIdCurvesOffset, correction_curves());
}

const BuilderRegistration kInkIdBuilder("ink_id", build_ink_id);

}  // namespace
}  // namespace standin
