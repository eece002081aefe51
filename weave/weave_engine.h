// Internal records and functions of the weave engine: configuration, line
// slots, scheduler state, pass emission and the command encoder. Every weave
// source file includes this one header; tests build engine records directly.
#pragma once

#include <cstdint>

#include "platform/engine_output.h"
#include "weave/weave_api.h"
#include "weave/weave_limits.h"

constexpr int kWeaveMaxChannels = 12;  // room in every per-channel array
constexpr int kWeaveMaxPitch = 32;     // ring indices, one per residue of P
constexpr int kWeaveZoneCount = 6;
constexpr int kMaxRotatedFeeds = 256;  // longer feed tables are never rotated
constexpr int32_t kPassCountUnlimited = 0xFFFFFF;
constexpr int32_t kPassCountComputed = -100;
constexpr int kWeaveMaxPositions = 254;

// The six page zones.
enum ZoneIndex : int32_t {
  kZoneTopEdge = 0,
  kZoneTopTransition = 1,
  kZoneBody = 2,
  kZoneBottomTransition = 3,
  kZoneBottom = 4,
  kZoneTail = 5,
};

// Error codes kept in PassPosition::error.
enum WeaveError : int32_t {
  kWeaveOk = 0,
  kWeaveNoSlot = 1,        // no free slot and passes may not be printed
  kWeaveIncomplete = 3,    // a pass needs a line that is not stored
  kWeaveNoMemory = 4,      // slot table, spill buffer or swap file
  kWeaveOutputFailed = 7,  // a command was not encoded or sent
  kWeavePlanning = 8,      // feed rule, column phase or zone planning
  kWeavePageComplete = 9,  // the page is done (not a failure at its end)
  kWeaveAssignment = 10,   // nozzle assignment, spill feed, top transition
  kWeaveSwapFailed = 11,   // swap file not written or read
  kWeaveLineTooLong = 12,  // a line does not fit in its channel line
};

// Slot flag bits.
constexpr uint8_t kSlotFree = 0x01;
constexpr uint8_t kSlotInMemory = 0x02;
constexpr uint8_t kSlotOwnsBlock = 0x04;

// Nozzle entry flag bits.
constexpr uint8_t kNozzleInactive = 0x01;
constexpr uint8_t kNozzleCompletes = 0x02;

struct WeaveSwitches {
  int32_t mirror;                // lines are stored mirrored
  int16_t margin_bits;           // start-line rules of the top and bottom zones
  int32_t compression;           // PackBits minimum-run byte is negative
  int8_t min_run;                // PackBits minimum-run byte
  int32_t beyond_page;           // printable length exceeds the page / bottom row read
  int32_t page_ending;           // set by weave_end_page
  int32_t left_trim_allowed;     // 0 when channels are placed by a dot offset
  int32_t form_feed_at_end;      // encode a form feed at the page end
  int32_t last_zone;             // 5 with edge zones, 4 with a bottom weave, else 3
  int32_t refuse_input;          // weave_put_band refuses every band
  int16_t mono_command;          // second byte of the mono command, -1: none
  int32_t any_mode_class;        // mode rows match whatever their class column
  int32_t reset_at_end;          // reset the page state at the page end
  int32_t head_offsets_present;  // a head-offset string was given
  int32_t blank_skip;            // blank lines are skipped between passes
};

struct DeviceSwitches {
  int32_t color_select_form;   // ESC ( r instead of ESC r
  int32_t phase_placement;     // channels placed by a dot offset, not a move
  int32_t cr_per_channel;      // carriage return after each channel
  int32_t raster_header_form;  // nonzero: ESC i, zero: ESC .
  int32_t absolute_moves;      // ESC ( $ instead of relative moves
  int32_t feeds32;             // 32-bit feed command
  int32_t x_unit;              // horizontal units are dots of the x resolution
  int16_t esc06_timing;        // 0 never, 1 after each pass, 2 before a feedless pass
  int32_t dot_size_at_start;   // dot-size command at the page start
  int16_t page_start_variant;  // 0 none, 1 one byte, 2 the byte list
  int32_t first_pass_width;    // bytes of channel 0 forced into the first pass
  int32_t direction_command;   // ESC U per pass
  int32_t color_code_table;    // ESC i colour table 0 or 1
};

// Feed or mask values of one sub-table of resource 101 or 102.
struct ResourceTable {
  int32_t id;     // -1: no table
  int32_t count;  // values
  int16_t* data;  // engine memory
};

struct PageZone {
  int32_t zone_index;
  int32_t start_line;  // position of the zone's first pass
  int32_t pass_count;  // 0 skipped, kPassCountUnlimited, kPassCountComputed
  int32_t feed_code;   // -11..-1
  ResourceTable feed_table;
  ResourceTable mask_table;
  int32_t parameter;    // zone parameter from the resources
  int32_t layout_zone;  // zone whose start line and feeds place this zone's passes
  int32_t positions[256];
  int32_t position_count;
  int32_t end_line;    // pass position at which the zone ends
  int32_t line_limit;  // lines from this one on are not printed in the zone
};

struct HeadLayout {
  int32_t groups[5];  // nozzle group counts g0..g4
  int32_t pitch;      // copy of the nozzle pitch
  int32_t divisor;    // columns one pass row serves
  int32_t phase_count;
  int32_t phase_override;  // -1: derived from g0 and g1
  int32_t weave_mode;
  int32_t divisor_override;   // -1: none
  uint8_t* phase_tables[16];  // [phase 0..3][slot 0..3], 256 bytes each
  uint8_t* even_tables[16];
  uint8_t* odd_tables[16];
  // Shape of the main tables of phase j, found when they are built: 1 + s
  // when its slots keep the bits 0x11 << s (four slots) or 0x33 << s (two
  // slots) of each byte, in order, slot 0 in the high bits; 0 for any other
  // tables. Selection may then gather the bits without the tables.
  int8_t gather[4];
  int8_t gather_slots;  // slots per phase the shapes were found for
  // The even tables are the main tables ANDed with these bits and the odd
  // tables with the others; 0 when no even and odd tables were built so.
  uint8_t even_bits;
};

// The rows of a pass of the layout: every nozzle group but g3.
inline int32_t pass_rows(const HeadLayout& h) {
  return h.groups[0] + h.groups[1] + h.groups[2] + h.groups[4];
}

struct PassPosition {
  int32_t pass_number;     // -1 after a reset
  int32_t zone;            // ZoneIndex of the current pass
  int32_t pass_index;      // index of the pass within its zone
  int32_t head_position;   // raster lines fed so far
  int32_t last_line;       // highest raster line stored
  int32_t error;           // WeaveError
  int32_t phase;           // start line of the current pass modulo P
  int32_t page_started;    // page-start commands sent
  int32_t pass_pending;    // a pass was printed and the next is not planned yet
  int32_t data_sent;       // a raster block was sent since the last ESC 06
  int32_t pass_start;      // planned start line of the current pass
  int32_t next_data_line;  // first line with data still to come (blank skipping)
};

struct LineSlot;

struct NozzleEntry {
  int32_t nozzle;  // row number from 0
  int32_t line;    // raster line under this row
  uint8_t flags;   // kNozzleInactive, kNozzleCompletes
  uint16_t mask;   // column phases this row prints
  LineSlot* slot;
};

struct PassRecord {
  int32_t start_line;  // raster line under nozzle row 0
  int32_t nozzle_count;
  int32_t left_trim;  // bytes trimmed at the start of the current channel
  int32_t right_trim;
  NozzleEntry* entries;
  uint16_t column_mask;  // 0xFFFF: all columns
  int32_t width;         // bytes sent per row of the current channel
  uint8_t compress;
};

struct LineSlot {
  int32_t line;
  int32_t reserved;
  uint16_t printed_mask;  // 0: all to print, 0xFFFF: nothing left
  uint8_t flags;          // kSlotFree, kSlotInMemory, kSlotOwnsBlock
  union {
    uint8_t* data;    // channels x L + padding bytes (in memory)
    intptr_t offset;  // byte offset in the swap file
  };
  int32_t leading[kWeaveMaxChannels];
  int32_t trailing[kWeaveMaxChannels];
  int32_t empty[kWeaveMaxChannels];
  int32_t done[kWeaveMaxChannels];
};

struct WeaveParams {
  int32_t layout;  // ChannelLayout
  int32_t mode_class;
  uint16_t x_dpi;
  uint16_t y_dpi;
  int32_t zone_mode;  // 0, 1 or 2
  int16_t variant_bit;
  uint8_t dot_size_code;
  int16_t top_offset1;  // first top offset in raster lines
  int16_t top_offset2;
  int32_t start_column;    // coarse start column after the left-position split
  int32_t bytes_per_line;  // L of one channel line
  int32_t page_length;
  int32_t printable_length;
  int32_t channel_count;
  int32_t bits_per_dot;
  int32_t pitch;  // nozzle pitch P in raster lines
  int32_t added_bytes;
  int32_t tail_bytes;  // zeros after the data of a mirrored line
  int32_t bottom_rest;
  int16_t page_start_count;
  uint8_t page_start_bytes[16];
  int32_t slot_padding;
  int32_t residual_bits;  // residual bit offset of the left-position split
  int16_t mode_selector_mode;
  int32_t extension_step;
  int32_t edge_zones;
  int32_t head_offset_kind;
  int32_t top_line;
  int32_t first_printable_line;
  int16_t mode_table_selector;
  int16_t offset_row;
  int32_t vertical_offsets[kWeaveMaxChannels];
  int32_t channel_order[kWeaveMaxChannels];  // largest vertical offset first
  int16_t mode_variant;
  int32_t trim_granularity;
  int32_t head_offsets[kWeaveMaxChannels];  // bits
  int16_t offset_resolution;
  int32_t max_head_offset;  // bits
  int32_t first_line_parity;
  int32_t first_pass_top;  // first-pass top override
  int32_t margin_override;
};

struct WeaveEngine {
  WeaveSwitches sw;
  DeviceSwitches dev;
  uint16_t even_mask;
  uint16_t odd_mask;
  PageZone zones[kWeaveZoneCount];
  HeadLayout layouts[kWeaveZoneCount];
  PassPosition pos;
  WeaveParams par;
  PassRecord* pass;
  int32_t slot_count;
  LineSlot* slots;
  // Slot that took line l, at l modulo slot_window (slots per ring x P); the
  // slot holds l only while its line says so. It lies after the slot table,
  // in the same block; NULL for slot tables made by hand.
  LineSlot** slot_index;
  int32_t slot_window;
  void* swap;
  uint8_t* spill;
  int32_t rings[kWeaveMaxPitch];
  EngineSink* context;
  PageZone saved_zones[kWeaveZoneCount];
  int32_t saved_page_length;
  int32_t saved_printable_length;
  // The bottom transition's feed values as loaded: the tail rules rotate that
  // table in place, and the zones are saved by value only.
  int16_t saved_bottom_feeds[kMaxRotatedFeeds];
  uint8_t* line_buffer;
  uint8_t* row_buffer;
  uint8_t* blank_buffer;
  // Sizes kept for bounds and memory reports.
  int32_t slot_bytes;        // S = channels x L + padding
  int32_t slot_block_count;  // slots sharing the first-pool block
  int32_t opened_page_length;
  // Rows of the current channel that the compressed-size estimate packed,
  // kept so that emission does not pack them again.
  uint8_t* packed_rows;     // packed_row_count rows of packed_row_bytes
  int32_t* packed_lengths;  // per row: packed length, -1 when not packed
  int32_t packed_row_bytes;
  int32_t packed_row_count;
  int32_t packed_channel;  // channel the rows belong to, -1: none
  // Split storage (2 or 4; 0: lines are stored as they are): every channel
  // line with data is kept as split_slots planes (see SplitLine), so that a
  // pass reads only the plane of its column phase. The slots of a ring then
  // share their block by channel and plane: the plane of one channel of the
  // ring's lines follows one another, slot by slot, so the rows of a pass lie
  // in one run. A slot's data points to its bytes of channel 0, plane 0;
  // channel ch starts split_channel_bytes x ch after it, and plane k of a
  // channel split_plane_bytes x k after that.
  int32_t split_slots;
  int32_t split_channel_bytes;  // slots per ring x L
  int32_t split_plane_bytes;    // slots per ring x L / split_slots
  uint8_t* plain_row;           // L + 64 bytes: a stored line in its plain form
  // 1: long runs of blank lines are passed over by whole periods of the
  // weave (set at open; 0 fills them line by line, as engines made by hand do).
  int32_t gap_skip;
  int64_t gap_lines_skipped;  // blank lines passed over so far
  // 1 from a page end until the end has reset the page state: the ended
  // page takes no more bands (without the reset it is never printed again;
  // a new engine is opened for the next page).
  int32_t page_ended;
  // Highest line that a row of the passes planned so far on the page can
  // print (INT32_MIN before the first): a pass may be moved down to the next
  // data line only from above every such line (see pass_begin).
  int32_t pass_reach;
  // Zones (bit z) in which blank-line skipping keeps every line printed once.
  int32_t blank_skip_zones;
  // 1 when pass_begin has just moved the pass down to the next data line.
  int32_t skip_moved;
};

// ---- engine memory (flags: 1 second pool, 2 then the first, 4 zero-filled)
void* engine_alloc(int32_t size, int32_t flags);
void engine_free(void* block);

// ---- configuration (weave_config.cpp)
int weave_create(WeaveEngine** out, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                 ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
                 uint32_t bytes_per_line, int32_t page_length, EngineSink* context,
                 const HeadOffsetOption* option);
void weave_destroy(WeaveEngine* e);
// Splits a left position v with divisor d into start column and residual bits.
int weave_split_left(const WeaveEngine* e, int32_t v, int32_t d, int32_t* start_column,
                     int32_t* residual_bits);
// Phase count and divisor of a layout from its groups and overrides.
void layout_derive(HeadLayout* h, int32_t mode_class);
// The single validity check of the configuration.
int weave_config_valid(const WeaveEngine* e);

// ---- set-up, buffers and page reset (weave_setup.cpp)
int alloc_pass_record(WeaveEngine* e);
int32_t max_nozzle_rows(const WeaveEngine* e);
// Slots of the pool: P rings, each for the rows and the channels' offsets.
int32_t weave_slot_count(const WeaveEngine* e);
int32_t max_zone_row_bytes(const WeaveEngine* e);
int zone_setup_body(WeaveEngine* e, int zone, int layout_zone);
int resource_table_load(int32_t id, const int16_t* resource, ResourceTable* out);
int zone_table_load(WeaveEngine* e, int kind, PageZone* zone);
void zone_widen_masks(WeaveEngine* e, int zone);
int build_all_phase_tables(WeaveEngine* e, int bits_per_dot);
int build_phase_tables(const int16_t* resource, HeadLayout* h, int bits_per_dot);
int weave_alloc_line_buffers(WeaveEngine* e, int32_t bytes_per_line);
void weave_save_zones(WeaveEngine* e, int save);
int weave_reset_page(WeaveEngine* e);
int pass_state_reset(WeaveEngine* e);
int weave_setup_zones(WeaveEngine* e);

// ---- zone mode 1 set-up and transitions (zone_setup_interleave.cpp,
// zone_transitions.cpp, mask_alignment.cpp)
int zone_setup_top(WeaveEngine* e, int zone, int layout_zone, int first_zone);
int zone_setup_plain(WeaveEngine* e, int zone, int layout_zone);
int zone_setup_bottom_transition(WeaveEngine* e, int zone, int layout_zone);
int zone_setup_bottom(WeaveEngine* e, int zone, int layout_zone);
int zone_setup_transition(WeaveEngine* e, int zone_mode);
int bottom_transition(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index,
                      int32_t a, int32_t b, int32_t rest);
int bottom_transition_tail(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index,
                           int32_t a, int32_t b, int32_t rest);
int bottom_entry(WeaveEngine* e, int32_t* position, int32_t a);
int transition_search_top(WeaveEngine* e, int32_t d, int32_t* body_start);
int transition_search_bottom(WeaveEngine* e, int32_t a, int32_t b, int32_t* zone3_start);
// 1 when the candidate head positions give every listed line its hits.
int coverage_test(const int32_t* lines, const int32_t* candidates, int32_t p, const HeadLayout* h);
int align_zone_masks(WeaveEngine* e, int32_t from_zone, int32_t to_zone, int32_t first_pass);
void rotate_feed_table(ResourceTable* table, int32_t n);

// ---- scheduler (scheduler.cpp, nozzle_assignment.cpp, column_masks.cpp)
int zone_feed(WeaveEngine* e, int32_t pass_index, int32_t zone, int32_t* feed);
int zone_feed_sum(WeaveEngine* e, int32_t from, int32_t to, int32_t zone, int32_t* sum);
int zone_positions(WeaveEngine* e, PageZone* z, int32_t zone, int32_t first_pass);
int zone_set_bounds(WeaveEngine* e, int32_t pitch);
int zone_state_step(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index);
int body_to_bottom(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index, int32_t a,
                   int32_t b);
int body_continues(const WeaveEngine* e, int32_t start, int32_t feed, int32_t pass_index);
// A pass record of n nozzle entries (entry i: row i, no slot); NULL when n is
// not positive or memory runs out. Freeing takes NULL and returns 1.
PassRecord* pass_record_new(WeaveEngine* e, int32_t n);
int pass_record_free(WeaveEngine* e, PassRecord* pass);
int pass_advance(WeaveEngine* e);
PassRecord* pass_begin(WeaveEngine* e, PassRecord* pass);
// Finds the zones in which blank-line skipping keeps every line printed once
// (called at open, once the zones are set up).
void blank_skip_setup(WeaveEngine* e);
// Whether the current zone skips blank lines.
bool blank_skip_zone(const WeaveEngine* e);
// Whether moving the planned pass (start line planned) down to the next data
// line keeps every line of the page printed once.
bool blank_skip_keeps_lines(const WeaveEngine* e, int32_t planned);
// Raises the pass reach by the rows of the current pass that can print.
void pass_reach_update(WeaveEngine* e, const PassRecord* pass);
void set_nozzle_lines(WeaveEngine* e, int32_t start_line);
int plan_pass_nozzles(WeaveEngine* e, int32_t zone, int32_t pass_index);
// The assignment plan_pass_nozzles runs on its copy of the pass position;
// active rows are left pointing at their slots, which the caller clears.
int assign_nozzles(WeaveEngine* e, const PassPosition* pos, PassRecord* pass);
int rows_left_out(WeaveEngine* e, int32_t* out);
// rows_left_out and pass_column_masks for a given zone, pass index and record.
int rows_left_out_for(WeaveEngine* e, int32_t zone, int32_t pass_index, int32_t start_line,
                      int32_t* out);
int pass_column_masks_for(WeaveEngine* e, int32_t zone, int32_t pass_index, const PassRecord* pass,
                          uint16_t masks[3]);
// Assignments that nothing in the library calls (kept for callers of the
// scheduler): every row to its full line, every row to one mask and to
// nothing, and the assignment group by group.
int reset_pass_nozzles(WeaveEngine* e, PassRecord* pass);
int set_pass_nozzle_masks(WeaveEngine* e, PassRecord* pass, uint16_t mask);
int assign_nozzles_by_groups(WeaveEngine* e, int32_t zone, int32_t pass_index, PassRecord* pass);
int pass_column_masks(WeaveEngine* e, uint16_t masks[3]);
int pass_mask_from_table(const WeaveEngine* e, int32_t pass_index, const ResourceTable* table,
                         int32_t phases, uint16_t* mask);
int nozzle_line_mask(const WeaveEngine* e, const NozzleEntry* entry, int32_t zone,
                     int32_t pass_index, uint16_t* mask, int mode);
int phase_mask_lookup(uint16_t mask, uint16_t* out, int full, int32_t phases, int mode);
int line_beyond_limit(const WeaveEngine* e, int32_t line, const PageZone* zone);

// lcm(a, b) for positive values; 0 for a value not positive or when it
// exceeds the cap (the periods of the weave's rules).
inline int64_t lcm_capped(int64_t a, int64_t b, int64_t cap) {
  if (a <= 0 || b <= 0) return 0;
  int64_t x = a, y = b;
  while (y != 0) {
    const int64_t t = x % y;
    x = y;
    y = t;
  }
  const int64_t l = a / x * b;
  return l > cap ? 0 : l;
}

// ---- line slots and band intake (line_slots.cpp, band_intake.cpp)
// a modulo m in 0..m-1 for m > 0 (inline: it sits on the per-row path).
inline int32_t floor_mod(int32_t a, int32_t m) {
  const int32_t r = a % m;
  return r < 0 ? r + m : r;
}
int weave_slot_pool_setup(WeaveEngine* e, int32_t slot_count, int32_t slot_bytes);
LineSlot* slot_acquire(WeaveEngine* e, int32_t line);
// Undoes the last slot_acquire of line's ring (its slot was given back free).
void slot_release_last(WeaveEngine* e, int32_t line);
LineSlot* slot_lookup(const WeaveEngine* e, int32_t line);
int slot_complete(const WeaveEngine* e, const LineSlot* s);
void slot_refresh_free(const WeaveEngine* e, LineSlot* s);
void slot_init(WeaveEngine* e, LineSlot* s, int32_t line);
// Stores one channel line at bit offset c; 0 with code 12 when it does not fit.
int store_channel_line(WeaveEngine* e, uint8_t* dst, const uint8_t* src, uint32_t pad,
                       uint32_t count, int32_t c, int32_t* leading, int32_t* trailing,
                       int32_t* empty);
int weave_put_band_internal(WeaveEngine* e, const BandDescriptor* band, int flush, int blank);
// Stores one blank line, printing passes first when a slot is needed.
int weave_store_blank_line(WeaveEngine* e, int32_t line, int flush);
// Stores count blank lines from first on (blank_gap.cpp).
int weave_fill_blank_lines(WeaveEngine* e, int32_t first, int32_t count, int flush);
int weave_end_page(WeaveEngine* e, int flush);
// Plans and prints the next pass: 1 when it was printed (or had nothing to
// print), 2 when it was moved to the next data line and waits for lines not
// yet received, 0 when there is none (the error code says why).
int weave_next_pass(WeaveEngine* e);
extern const int kPlaneRemapColor[7];

// ---- per-pass helpers (pass_trim.cpp)
// Entry and slot of nozzle n for channel ch; false beyond the nozzle count.
bool nozzle_access(const WeaveEngine* e, const PassRecord* p, int32_t n, int32_t ch,
                   const NozzleEntry** entry, LineSlot** slot);
// Address of a row in a slot; the row's bytes as they are only without split
// storage (row_source rebuilds them with it).
const uint8_t* row_address(const WeaveEngine* e, const LineSlot* s, int32_t ch,
                           const PassRecord* p);
const uint8_t* row_source(const WeaveEngine* e, const PassRecord* p, int32_t n, int32_t ch);
// row_source for a row whose entry and slot nozzle_access has just found
// (exists: what it returned), without looking the slot up again.
const uint8_t* row_source_found(const WeaveEngine* e, const PassRecord* p, int32_t n, int32_t ch,
                                bool exists, const NozzleEntry* entry, const LineSlot* slot);
int32_t bytes_to_units(const WeaveEngine* e, int32_t bytes);
int32_t units_to_bytes(const WeaveEngine* e, int32_t units);
int32_t zone_unit_step(const WeaveEngine* e);
// Trims channel ch over the pass; gives the raw size and x offset. 0 on failure.
int pass_trim(WeaveEngine* e, PassRecord* p, int32_t ch, int32_t* raw, int32_t* x_offset);
uint32_t pass_estimate(WeaveEngine* e, PassRecord* p, int32_t ch);
int pass_trim_and_decide(WeaveEngine* e, PassRecord* p, int32_t ch, int32_t* x_offset);
const HeadLayout* current_layout(const WeaveEngine* e);

// ---- pass emission (pass_emission.cpp)
int weave_print_pass(WeaveEngine* e, PassRecord* p);
void weave_mark_printed(WeaveEngine* e, PassRecord* p);
void weave_pass_geometry(const WeaveEngine* e, uint8_t* unit, uint16_t* rows);
int weave_spill_needed(WeaveEngine* e, int32_t line, int* needed);
int column_phase_offset(int32_t phases, int32_t divisor, uint16_t mask);

// ---- PackBits and column phases (packbits.cpp, column_phase.cpp)
uint32_t packbits_encode(const uint8_t* src, uint8_t* dst, uint32_t length, int write,
                         int8_t min_run);
uint32_t count_repeat_run(const uint8_t* src, uint32_t length);
int select_column_phase(const uint8_t* src, uint8_t* dst, uint16_t mask, uint32_t* length,
                        const HeadLayout* h, int bits_per_dot);
int select_phase_1_2(const uint8_t* src, uint8_t* dst, uint8_t* const* tables, uint32_t* length,
                     const HeadLayout* h);
int select_phase_4(const uint8_t* src, uint8_t* dst, uint8_t* const* tables, uint32_t* length,
                   const HeadLayout* h);
int select_phase_8(const uint8_t* src, uint8_t* dst, uint8_t* const* tables, uint32_t* length,
                   bool odd_bytes);
// Bits that tables of shape s with q slots (2 or 4) keep of src[0..q x whole),
// packed as those tables pack them: whole output bytes.
void gather_column_bits(const uint8_t* src, uint8_t* dst, uint32_t whole, uint32_t q, int s);
// Plane of split storage with q slots that selecting through h for mask reads
// (the row's bits of that plane, each output byte ANDed with *keep); false when
// the selection is not such a read or would fail.
bool column_phase_plane(const HeadLayout* h, uint16_t mask, int bits_per_dot, int32_t q,
                        int32_t* plane, uint8_t* keep);

// ---- split storage of line slots (phase_split.cpp)
// A channel line of L bytes in split form with q (2 or 4) slots: q planes of
// w = L / q bytes, stride bytes apart, plane k holding the bits that
// column-phase tables of shape k x 4 / q keep of the first q x w bytes, packed
// as those tables pack them; then, stride x q bytes from the start, the
// L - q x w bytes after them as they are.
struct SplitLine {
  const uint8_t* data;
  uint32_t stride;  // from plane to plane
  uint32_t length;  // L
  uint32_t slots;   // q
};
// Chooses split storage for the engine once its slot pool is set up.
void phase_split_setup(WeaveEngine* e);
// The split form of channel line src of the given length at dst, with planes
// stride bytes apart.
void phase_split_store(const uint8_t* src, uint8_t* dst, uint32_t stride, uint32_t length,
                       uint32_t slots);
// Plain bytes [from, from + count) of a split line.
void phase_split_join(const SplitLine& line, uint32_t from, uint32_t count, uint8_t* out);
// select_column_phase of the row of a split line that starts left bytes in
// and is width bytes wide: the packed row is at *out (in the line, or in dst)
// with *length bytes. False, with nothing done, when the selection does not
// read a plane of this split form.
bool phase_split_select(const SplitLine& line, uint32_t left, uint32_t width, uint16_t mask,
                        const HeadLayout* h, int bits_per_dot, uint8_t* dst, const uint8_t** out,
                        uint32_t* length);
// A selection found to read a plane (column_phase_plane), for reading rows.
struct SplitRead {
  int32_t plane;
  uint8_t keep;
  uint16_t mask;
  const HeadLayout* layout;
  int bits_per_dot;
};
// phase_split_select with the plane already found; false only when the
// selection of the last groups fails.
bool phase_split_read(const SplitLine& line, uint32_t left, uint32_t width, const SplitRead& read,
                      uint8_t* dst, const uint8_t** out, uint32_t* length);
// Channel ch of a slot of an engine with split storage.
inline SplitLine slot_split_line(const WeaveEngine* e, const LineSlot* s, int32_t ch) {
  return {s->data + static_cast<size_t>(ch) * static_cast<uint32_t>(e->split_channel_bytes),
          static_cast<uint32_t>(e->split_plane_bytes), static_cast<uint32_t>(e->par.bytes_per_line),
          static_cast<uint32_t>(e->split_slots)};
}

// ---- command encoder (raster_commands.cpp)
struct RasterCommandArgs {
  const uint8_t* data;  // kind 3 data, kind 23 bytes
  uint32_t n;           // the 16- or 32-bit number of the command
  uint16_t m;           // kind 17 row count
  uint8_t a, b, c, v, h;
};
int weave_encode(WeaveEngine* e, RasterCommandKind kind, int16_t flag,
                 const RasterCommandArgs* args);
int weave_cmd_mono(WeaveEngine* e, int a, int b);
int weave_cmd_page_start1(WeaveEngine* e);
int weave_cmd_page_start2(WeaveEngine* e);
int weave_cmd_resolution(WeaveEngine* e);
int weave_cmd_feed(WeaveEngine* e, int32_t n);
int weave_cmd_feed32(WeaveEngine* e, int32_t n);
int weave_cmd_feed16(WeaveEngine* e, int32_t n);
int weave_cmd_esc06(WeaveEngine* e);
int weave_cmd_cr(WeaveEngine* e);
int weave_cmd_raster_header(WeaveEngine* e, int32_t width, uint8_t unit, uint16_t rows,
                            int32_t channel, int compress);
int weave_cmd_esc_i(WeaveEngine* e, int32_t width, int32_t channel, int compress);
int weave_cmd_esc_dot(WeaveEngine* e, int32_t width, uint8_t unit, uint16_t rows, int compress);
int weave_cmd_data(WeaveEngine* e, const PassRecord* p, uint32_t length, const uint8_t* data,
                   int32_t row);
int weave_cmd_dot_size(WeaveEngine* e, int32_t v);
int weave_cmd_move_x(WeaveEngine* e, int32_t x);
int weave_cmd_move_x32(WeaveEngine* e, int32_t x);
int weave_cmd_move_x16(WeaveEngine* e, int32_t x);
int weave_cmd_color(WeaveEngine* e, int32_t channel);
int weave_cmd_direction(WeaveEngine* e, int even);
