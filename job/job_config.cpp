// Job configuration.
#include "job/job_config.h"

#include <cstring>

namespace {

// Turns job settings into printer parameters by loading resources in a fixed order. Each load
// builds a selection key, resolves it to a list of tagged values and stores those in params_,
// which later keys read again, so the order of loads matters. The value -1 marks a parameter that
// is absent. Failures leave the constructor as thrown string literals, so a handler has to catch
// const char*.
constexpr const char* kIllegalParameter = "Illegal Parameter Exception";
constexpr const char* kLoadResource = "Load Resource Exception";

// The resources of the series.
constexpr uint16_t kBase = 20000;
constexpr uint16_t kClass = 20050;
constexpr uint16_t kColourHead = 20500;
constexpr uint16_t kMonoHead = 20520;
constexpr uint16_t kLayout = 21000;
constexpr uint16_t kSetup0 = 25000;
constexpr uint16_t kSetup1 = 25020;
constexpr uint16_t kSetup2 = 25040;
constexpr uint16_t kSetupBlock = 26000;
constexpr uint16_t kAutoFeed = 27000;

constexpr int kFlags2SetupBlock = 1 << 14;

// Combined words are built in unsigned arithmetic; an absent (-1) half
// contributes all-ones bits, as plain two's-complement sums would.
uint32_t widen(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

// Halves 0x12 and 0x34 give 0x1234. An absent low half subtracts one instead: high 0x12 gives
// 0x11FF, and high 0 gives 0xFFFF, which reads as -1.
int16_t combine16(int16_t high, int16_t low) {
  return static_cast<int16_t>(static_cast<uint16_t>((widen(high) << 8) + widen(low)));
}

// Halves 1, 2 and 3 give 0x010203. The sum stays unsigned until the final cast, so an absent part
// wraps without signed overflow.
int32_t combine24(int16_t high, int16_t mid, int16_t low) {
  return static_cast<int32_t>((widen(high) << 16) + (widen(mid) << 8) + widen(low));
}

// A required combined word is missing when both of its halves are: built
// as above it would read 0xFEFF and pass for a value.
bool both_halves_absent(ParamList* list, int16_t high, int16_t low) {
  return list->Find(high) == -1 && list->Find(low) == -1;
}

// Byte 6 of the setup block: the two option B bits 12 and 13.
uint8_t setup_byte6(uint32_t b12, uint32_t b13) { return b12 ? (b13 ? 2 : 1) : 0; }

}  // namespace

// Code 5 gets 0 like an unknown code, and the constructor refuses the job on that result.
int32_t JobConfig::PlaneCount(int32_t ink_set_code) {
  switch (ink_set_code) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 3;
    case 3:
      return 6;
    case 4:
    case 6:
      return 7;
    default:
      return 0;
  }
}

JobConfig::JobConfig(const JobSettings* settings) {
  if (!settings) throw kIllegalParameter;
  // This copies the pointers in the settings, not what they point to. FillParamKey still reads the
  // job name record through its pointer, so that record must outlive later calls.
  settings_ = *settings;
  ext_.Init(settings_.ext);
  // Zeroing comes before the plane count and option bits are stored; SetInitialValues later leaves
  // those fields alone.
  std::memset(&params_, 0, sizeof params_);
  params_.plane_count = PlaneCount(settings_.ink_set_code);
  if (params_.plane_count == 0) throw kIllegalParameter;
  // The option bits must be unpacked before the first Load, because FillParamKey takes them from
  // params_ and not from the settings.
  for (int bit = 0; bit < 3; ++bit) params_.option_a[bit] = (settings_.option_a >> bit) & 1u;
  for (int bit = 0; bit < 21; ++bit) params_.option_b[bit] = OptionB(bit);
  params_.option_b31 = OptionB(31);
  if (!params_.option_b31) throw kIllegalParameter;
  // Every later stage divides by the resolutions.
  if (settings_.input_x_dpi <= 0 || settings_.input_y_dpi <= 0 || settings_.output_x_dpi <= 0 ||
      settings_.output_y_dpi <= 0)
    throw kIllegalParameter;
  SetInitialValues();

  // The first two resources supply p10002, p10100 and p10101, which go into the keys of the layout
  // and setup resources.
  Load(kBase);
  Load(kClass);
  Load(settings_.ink_set_code != 0 ? kColourHead : kMonoHead);
  // Going through uint16_t keeps a set top bit from shifting in as a sign. Only bit 11 counts, so
  // 0x0800 gives 1.
  params_.start_column_axis = (static_cast<uint16_t>(params_.flags1) >> 11) & 1;
  params_.zone_mode = params_.option_a[0] && params_.p11001 == 0 ? 1 : 0;
  // The layout list brings setup_mode and setup_length, so it has to be applied before the switch
  // below and before any setup block.
  Load(kLayout);

  if ((params_.flags2 & kFlags2SetupBlock) == 0) return;
  switch (params_.setup_mode) {
    case 0:
      Load(kSetup0);
      Load(kSetup1);
      Load(kSetup2);
      // Each half of the block is a separate load: half_index goes into the key and also picks
      // where the bytes land. The loads above still used its initial value.
      params_.half_index = 0;
      Load(kSetupBlock);
      params_.half_index = 1;
      Load(kSetupBlock);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
      // These modes fill the whole block in one load and keep the half_index set by
      // SetInitialValues as part of the key.
      Load(kSetup0);
      Load(kSetup1);
      Load(kSetup2);
      Load(kSetupBlock);
      if (params_.flags3 & (1 << 3)) Load(kAutoFeed);
      break;
    // Mode 5 ends here, and so does -1, which remains when the layout list has no 12600 entry.
    // Neither is an error.
    default:
      // No setup block: the setup-block settings go (bit 0 of the first flag
      // word) and the second flag word no longer announces a block.
      params_.flags1 = static_cast<int16_t>(params_.flags1 & ~1);
      params_.flags2 = static_cast<int16_t>(params_.flags2 & ~kFlags2SetupBlock);
      break;
  }
}

// Must run before the first Load, since keys include parameters whose own resource has not been
// loaded yet. For most fields -1 means absent, the same value that Find is tested for; the rest
// start at zero.
void JobConfig::SetInitialValues() {
  PrinterParams& p = params_;
  p.p10000 = p.p10001 = p.p10002 = -1;
  p.p10003 = p.p10004 = -1;
  p.p10100 = p.p10101 = -1;
  p.p11000 = p.p11001 = p.flags1 = p.flags2 = -1;
  p.flags3 = -1;
  p.p11010 = p.p11011 = p.p11012 = p.p11013 = -1;
  p.p11014 = p.p11015 = p.p11016 = p.p11017 = -1;
  p.p11018 = 0;
  p.p11019 = p.p11020 = -1;
  p.p12000 = p.p12001 = p.p12002_12003 = -1;
  p.p20000 = p.p20001 = p.p20002 = p.p20003 = -1;
  p.p24000 = p.p24003 = 0;
  p.p24001 = p.p24002 = 0;
  for (ParamPair& pair : p.pairs_sn) pair = {-1, -1};
  for (ParamPair& pair : p.pairs_dr) pair = {-1, -1};
  p.p12210_12211 = -1;
  p.ex1a_count = 0;
  std::memset(p.ex1a_bytes, 0, sizeof p.ex1a_bytes);
  p.p12102 = -1;
  p.top_blank_lines = 0;
  p.p12101 = p.p12103 = -1;
  p.setup_mode = -1;
  p.setup_length = -1;
  // Bytes that no setup entry writes stay 0xFF and are counted in the checksum as such.
  std::memset(p.setup_block, 0xFF, sizeof p.setup_block);
  p.half_index = settings_.ink_set_code != 0 ? 1 : 0;
}

void JobConfig::Load(uint16_t id) {
  if (!LoadParams(id)) throw kLoadResource;
}

// Unlike Load, this reports failure by returning 0. Values stored before a failed check stay in
// params_, so a failed call can leave them partly updated.
int32_t JobConfig::LoadParams(uint16_t id) {
  ParamKey key;
  if (!FillParamKey(&key, id)) return 0;
  ParamResolver resolver;
  // The narrowing is harmless because FillParamKey has already refused ids outside the series,
  // whose highest is 27000.
  ParamList* list = resolver.Resolve(static_cast<int16_t>(id), &key);
  if (!list) return 0;
  const int32_t ok = ApplyParams(list, id);
  // The list is released whether or not applying it succeeded, so ApplyParams must copy values and
  // keep no pointer into it.
  resolver.ReleaseList(list);
  return ok;
}

int32_t JobConfig::FillParamKey(ParamKey* key, uint16_t id) const {
  if (!key) return 0;
  const JobSettings& s = settings_;
  const PrinterParams& p = params_;
  key->Init();
  key->Set(10, s.ink_set_code);
  key->Set(1, s.media_code);
  key->Set(2, s.paper_size);
  key->Set(3, s.output_x_dpi);
  key->Set(4, s.output_y_dpi);
  key->Set(5, s.paper_source);
  key->Set(7, p.option_a[0]);
  key->Set(8, p.option_a[1]);
  key->Set(9, p.option_a[2]);
  key->Set(6, s.bits_per_dot);
  key->Set(11, s.ink_set);
  key->Set(12, s.extra_key);
  key->Set(13, p.option_b[10] || p.option_b[16] ? 1 : 0);
  int32_t option5 = 0;
  // The output is ignored when the option is missing, so slot 14 gets -1 and a real option value
  // of 0 stays distinct.
  key->Set(14, ext_.GetOpt5(&option5) ? option5 : -1);
  const JobNameRecord* name = s.job_name;
  if (name && name->version != 0 && name->key_bytes && name->key_count >= 1 &&
      name->key_count <= 7) {
    // A count of 3 fills slots 15 to 17, and the limit of 7 ends at slot 21. A larger count drops
    // the name altogether instead of cutting it short.
    for (int i = 0; i < name->key_count; ++i)
      key->Set(static_cast<int16_t>(15 + i), name->key_bytes[i]);
  }
  // Bit 16 matters only together with bit 4: both give 2, bit 4 alone gives 1, and bit 16 alone
  // gives 0.
  key->Set(47, p.option_b[4] ? (p.option_b[16] ? 2 : 1) : 0);

  switch (id) {
    case kBase:
    case kClass:
    case kColourHead:
    case kMonoHead:
    case kSetup0:
      return 1;
    case kLayout:
      // The unsigned cast turns an absent p11000 into 65535 in the key, not -1. That can happen,
      // as ApplyBaseParams accepts its absence when flags1 is negative.
      key->Set(11000, static_cast<int32_t>(static_cast<uint16_t>(p.p11000)));
      key->Set(11018, s.head_offset ? p.p11018 : 0);
      key->Set(11019, p.p11019);
      key->Set(10100, p.p10100);
      return 1;
    case kSetup1:
    case kSetup2:
    case kSetupBlock:
    case kAutoFeed:
      // While the constructor loads kSetup1, p20001 and p20002 are still -1 in this key; kSetup2
      // is then selected with the p20001 just found.
      key->Set(10100, p.p10100);
      key->Set(0, p.half_index);
      key->Set(10002, p.p10002);
      key->Set(20000, p.p20000);
      key->Set(20001, p.p20001);
      key->Set(20002, p.p20002);
      key->Set(20003, p.p20003);
      key->Set(10101, p.p10101);
      key->Set(11020, p.p11020);
      return 1;
    default:
      return 0;
  }
}

// Values are stored first and checked afterwards. Only the parameters named in a return or failure
// test are required; others may remain -1.
int32_t JobConfig::ApplyParams(ParamList* list, uint16_t id) {
  if (!list) return 0;
  PrinterParams& p = params_;
  switch (id) {
    case kBase:
      p.p10000 = list->Find(10000);
      p.p10001 = list->Find(10001);
      p.p10002 = list->Find(10002);
      p.p10003 = list->Find(10003);
      p.p10004 = list->Find(10004);
      return p.p10000 != -1 && p.p10001 != -1;
    case kClass:
      p.p10100 = list->Find(10100);
      p.p10101 = list->Find(10101);
      return p.p10100 != -1;
    case kColourHead:
    case kMonoHead:
      return ApplyBaseParams(list);
    case kLayout:
      p.p12000 = list->Find(12000);
      p.p12001 = list->Find(12001);
      p.p12002_12003 = combine16(list->Find(12002), list->Find(12003));
      // The -1 test catches a zero high half with an absent low half, but not two absent halves,
      // which need the separate check below.
      if (p.p12000 == -1 || p.p12001 == -1 || p.p12002_12003 == -1) return 0;
      if (both_halves_absent(list, 12002, 12003)) return 0;
      return ApplyListWalk(list);
    case kSetup0:
      p.p20000 = list->Find(20000);
      p.p20003 = list->Find(20003);
      return p.p20000 != -1 && p.p20003 != -1;
    case kSetup1:
      p.p20001 = list->Find(20001);
      return p.p20001 != -1;
    case kSetup2:
      p.p20002 = list->Find(20002);
      return p.p20002 != -1;
    case kSetupBlock:
      return ApplySetupBlock(list);
    case kAutoFeed:
      // None of these is required. An absent byte value becomes 255 through the cast, while the
      // two values without a cast keep -1.
      p.p24000 = static_cast<uint8_t>(list->Find(24000));
      p.p24001 = list->Find(24001);
      p.p24002 = list->Find(24002);
      p.p24003 = static_cast<uint8_t>(list->Find(24003));
      return 1;
    default:
      return 0;
  }
}

bool JobConfig::ApplyBaseParams(ParamList* list) {
  PrinterParams& p = params_;
  p.p11000 = list->Find(11000);
  p.p11001 = list->Find(11001);
  p.flags1 = combine16(list->Find(11002), list->Find(11003));
  p.flags2 = combine16(list->Find(11004), list->Find(11005));
  p.flags3 = combine24(list->Find(11007), list->Find(11008), list->Find(11009));
  p.p11010 = list->Find(11010);
  p.p11011 = list->Find(11011);
  p.p11012 = list->Find(11012);
  p.p11013 = list->Find(11013);
  p.p11014 = list->Find(11014);
  p.p11015 = list->Find(11015);
  p.p11016 = list->Find(11016);
  p.p11017 = list->Find(11017);
  // Needs flags2 from above: a missing or negative value becomes 1 when bit 0 is set, otherwise
  // -1.
  if (p.p11017 < 0) p.p11017 = (p.flags2 & 1) ? 1 : -1;
  p.p11018 = list->Find(11018) == 1 ? 1 : 0;
  p.p11019 = list->Find(11019);
  p.p11020 = list->Find(11020);
  if (both_halves_absent(list, 11002, 11003)) return false;
  // A flags1 with its top bit set, such as 0x8000, is negative and makes p11000 optional.
  if (p.flags1 >= 0 && p.p11000 == -1) return false;
  return p.p11001 != -1 && p.flags1 != -1 && p.p11010 != -1 && p.p11011 != -1;
}

// Goes through the entries in list order, because pair tags may repeat and some tags own the
// entries after them. A repeated single value overwrites the earlier one, unknown tags are
// skipped, and an empty list succeeds.
bool JobConfig::ApplyListWalk(ParamList* list) {
  PrinterParams& p = params_;
  int sn = 0;
  int dr = 0;
  const int16_t count = list->count();
  // Tags that need a partner take the next entry with them.
  auto partner = [&](int16_t i, int16_t tag) { return i + 1 < count && list->TagAt(i + 1) == tag; };
  for (int16_t i = 0; i < count; ++i) {
    const int16_t tag = list->TagAt(i);
    const int16_t v = list->ValueAt(i);
    switch (tag) {
      case 12100:
        // At 600 dpi a value of 36 gives 36 * 600 / 360 = 60 lines. The 64-bit product avoids
        // overflow before the division, which drops any fraction.
        p.top_blank_lines =
            p.option_b[16] && v >= 0
                ? static_cast<int32_t>(static_cast<int64_t>(v) * settings_.output_y_dpi / 360)
                : 0;
        break;
      case 12101:
        p.p12101 = v;
        break;
      case 12102:
        if (v < 0) return false;
        p.p12102 = static_cast<int16_t>(v & 0xFF);
        break;
      case 12103:
        p.p12103 = v;
        break;
      case 12200:
        if (!partner(i, 12201) || dr >= PrinterParams::kPairCount) return false;
        // Reading the partner advances i, so the loop does not meet that entry again as a tag of
        // its own.
        p.pairs_dr[dr++] = {v, list->ValueAt(++i)};
        break;
      case 12210:
        if (!partner(i, 12211)) return false;
        p.p12210_12211 = combine16(v, list->ValueAt(++i));
        break;
      case 12220: {
        // The next v entries belong to the count; they must all be there.
        if (v < 0 || v > count - 1 - i) return false;
        p.ex1a_count = v;
        // The end is fixed before i moves. With i at 4 and v at 3, entries 5 to 7 are consumed,
        // even those whose tags are outside 12221 to 12228.
        const int16_t last = static_cast<int16_t>(i + v);
        while (i < last) {
          ++i;
          const int16_t t = list->TagAt(i);
          if (t >= 12221 && t <= 12228)
            p.ex1a_bytes[t - 12221] = static_cast<uint8_t>(list->ValueAt(i) & 0xFF);
        }
        break;
      }
      case 12300:
      case 12301:
      case 12302:
      case 12303:
      case 12304: {
        static constexpr int16_t kKinds[] = {0, 1, 2, 128, 129};
        if (sn >= PrinterParams::kPairCount) return false;
        // Tag 12303 stores kind 128 with its value. These tags share the sn index with 12500, so
        // together they may fill at most kPairCount pairs, in list order.
        p.pairs_sn[sn++] = {kKinds[tag - 12300], v};
        break;
      }
      case 12500:
        if (!partner(i, 12501) || sn >= PrinterParams::kPairCount) return false;
        p.pairs_sn[sn++] = {v, list->ValueAt(++i)};
        break;
      case 12600:
        p.setup_mode = v;
        break;
      case 12601:
        p.setup_length = v;
        break;
      default:
        break;
    }
  }
  return true;
}

bool JobConfig::ApplySetupBlock(ParamList* list) {
  PrinterParams& p = params_;
  const int length = p.setup_length;
  // The block must hold its option bytes 6 and 8 and its checksum, and fit
  // the storage (and with it the printer's command).
  if (length < 9 || length > PrinterParams::kSetupBlockSize) return false;
  uint8_t* block = p.setup_block;
  const uint8_t byte6 = setup_byte6(OptionB(12), OptionB(13));
  if (p.setup_mode == 0) {
    // With length 64 the halves start at 0 and 32. The parser adds one to its base, hence start -
    // 1.
    const int half = length / 2;
    const int start = p.half_index * half;
    if (!ParseSetupBlock(list, block, start - 1)) return false;
    // The option bytes are written after parsing so that they replace whatever the list put at
    // those positions.
    block[start + 6] = byte6;
    block[start + 8] = static_cast<uint8_t>(OptionB(4));
    return true;
  }
  // ApplyParams is public, so a block can arrive under a mode for which the constructor would not
  // load one; it is refused before anything is written.
  switch (p.setup_mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
      break;
    default:
      return false;
  }
  if (!ParseSetupBlock(list, block, -1)) return false;
  block[6] = byte6;
  block[8] = static_cast<uint8_t>(OptionB(16) ? 3 : OptionB(4));
  uint32_t sum = 0;
  // The sum leaves out its own two bytes and must follow the option bytes, or it would not cover
  // them. A sum of 0x0123 is stored as 0x23, then 0x01.
  for (int i = 0; i < length - 2; ++i) sum += block[i];
  block[length - 2] = static_cast<uint8_t>(sum & 0xFF);
  block[length - 1] = static_cast<uint8_t>((sum >> 8) & 0xFF);
  return true;
}

// The tag range decides position and width: 21003 is a word at 6, 22005 a byte at 5, and 23002 a
// word at the odd position 3. Later entries overwrite earlier ones where they overlap. On failure,
// bytes already placed remain.
int32_t JobConfig::ParseSetupBlock(ParamList* list, uint8_t* block, int32_t base) {
  if (!list || !block) return 0;
  for (int16_t i = 0; i < list->count(); ++i) {
    const int tag = list->TagAt(i);
    const int16_t v = list->ValueAt(i);
    // A value of -1 counts as absent and fails the block, so the word 0xFFFF cannot be given by an
    // entry.
    if (v == -1) return 0;
    int q;
    int width;
    if (tag >= 21000 && tag <= 21049) {
      q = 2 * (tag - 21000);
      width = 2;
    } else if (tag >= 22000 && tag <= 22099) {
      q = tag - 22000;
      width = 1;
    } else if (tag >= 23001 && tag <= 23025) {
      q = 2 * (tag - 23000) - 1;
      width = 2;
    } else {
      return 0;
    }
    // Positions past the block's storage are broken data, never written.
    const int pos = base + 1 + q;
    if (pos < 0 || pos + width > PrinterParams::kSetupBlockSize) return 0;
    const uint16_t u = static_cast<uint16_t>(v);
    // Words are stored low byte first. A one-byte entry keeps only its low 8 bits, so 0x0105 is
    // written as 5.
    block[pos] = static_cast<uint8_t>(u & 0xFF);
    if (width == 2) block[pos + 1] = static_cast<uint8_t>(u >> 8);
  }
  return 1;
}
