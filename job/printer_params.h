// The printer parameters of a job as the job configuration resolved them;
// the job sequencer keeps its own copy. Parameters are named by their tag.
#pragma once

#include <cstdint>

// One {kind, value} pair of resource 21000's pair arrays; kind -1 = unused.
struct ParamPair {
  int16_t kind;
  int16_t value;
};

struct PrinterParams {
  static constexpr int kPairCount = 16;
  static constexpr int kSetupBlockSize = 100;

  int32_t plane_count;
  int32_t option_a[3];        // bits 0..2 of option A: weave on, weave super, direction
  int32_t option_b[21];       // bits 0..20 of option B
  int32_t option_b31;         // bit 31 of option B
  int32_t start_column_axis;  // bit 11 of flags1
  int32_t zone_mode;          // option A bit 0 and p11001 == 0

  // Resource 20000.
  int32_t p10000;  // printer configuration value of the profile index
  int32_t p10001;  // ModeClass of the band writer
  int32_t p10002;  // key code 10002
  int16_t p10003;  // remote "PH"
  int16_t p10004;  // remote "MT"
  // Resource 20050.
  int32_t p10100;  // key code 10100
  int32_t p10101;  // key code 10101
  // Resource 20500 (colour) or 20520 (monochrome).
  int16_t p11000;  // ESC "(e" value, key code 11000
  int16_t p11001;  // 0 lets weave select the zone mode
  int16_t flags1;  // 11002 x 256 + 11003: first sequencer flag word (F1)
  int16_t flags2;  // 11004 x 256 + 11005: second flag word (F2); bit 14 setup block
  int32_t flags3;  // (11007 << 16) + (11008 << 8) + 11009: third flag word (F3)
  int16_t p11010;  // top offset of the page format
  int16_t p11011;  // bottom offset of the page format
  int16_t p11012;  // top offset with the size override
  int16_t p11013;  // bottom offset with the size override
  int16_t p11014;  // renderer settings word 9
  int16_t p11015;  // renderer settings word 10
  int16_t p11016;  // renderer settings word 11
  int16_t p11017;  // ESC "(K" value, -1 = none
  int32_t p11018;  // 1: the head-offset string is used
  int16_t p11019;  // key code 11019
  int16_t p11020;  // key code 11020
  // Resource 21000, fixed tags.
  int16_t p12000;        // renderer settings word 12
  int16_t p12001;        // renderer settings word 13
  int16_t p12002_12003;  // 12002 x 256 + 12003: renderer settings word 14
  // Resources 25000, 25020, 25040.
  int32_t p20000;
  int32_t p20003;
  int32_t p20001;
  int32_t p20002;
  // Resource 27000: remote "AF".
  uint8_t p24000;
  int16_t p24001;
  int16_t p24002;
  uint8_t p24003;

  // Resource 21000, list entries.
  ParamPair pairs_sn[kPairCount];  // 12300..12304 and 12500/12501: remote "SN"
  ParamPair pairs_dr[kPairCount];  // 12200/12201: remote "DR"
  int16_t p12210_12211;            // 12210 x 256 + 12211: remote "FP"
  int32_t ex1a_count;              // 12220: count of 12221..12228 entries
  uint8_t ex1a_bytes[8];           // low bytes of 12221..12228
  int16_t p12102;                  // remote "IK" byte, -1 = none
  int32_t top_blank_lines;         // 12100 scaled to output lines
  int32_t p12101;                  // roll-paper feed at the page end
  int32_t p12103;                  // stored only

  // Setup block.
  int32_t setup_mode;    // 12600
  int16_t setup_length;  // 12601
  uint8_t setup_block[kSetupBlockSize];
  int32_t half_index;  // key code 0
};
