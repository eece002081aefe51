// Recording stand-in for the weave engine.
#include "tests/support/fake_weave_engine.h"

#include <cstring>

namespace kvtest {
namespace {

// Open receives no pointer to the fake, so the engine functions reach it through this one; a
// FakeWeaveEngine must be alive before they are called.
FakeWeaveEngine* g_current = nullptr;

int fake_open(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
              ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
              uint32_t bytes_per_line, int32_t page_length, EngineSink* sink,
              HeadOffsetOption* option) {
  FakeWeaveEngine* fake = g_current;
  WeaveOpenCall call{};
  call.layout = layout;
  call.x_dpi = x_dpi;
  call.y_dpi = y_dpi;
  call.mode_class = mode_class;
  call.option_flags = option_flags;
  call.start_column = start_column;
  call.bytes_per_line = bytes_per_line;
  call.page_length = page_length;
  call.sink_address = sink;
  if (sink != nullptr) call.sink = *sink;
  call.has_option = option != nullptr && option->data != nullptr;
  if (call.has_option) {
    call.option_kind = option->kind;
    // Kind 0 data is the first two fields of kind 1 data.
    const auto* data = static_cast<const HeadOffsetData1*>(option->data);
    call.printable_length = data->printable_length;
    call.mode_variant = data->mode_variant;
    // Kind 0 data ends before head_offsets, so that field may be read for kind 1 only.
    call.head_offsets = option->kind == 1 ? data->head_offsets : nullptr;
  }
  fake->opens.push_back(call);
  fake->events.push_back("open");
  // The attempt is already recorded, so refused opens show up in opens and events too. A second
  // open without a close between is refused.
  if (fake->fail_open || fake->open_now) {
    *handle = nullptr;
    return 0;
  }
  fake->open_now = true;
  *handle = fake;
  return 1;
}

int fake_put_band(void* handle, const BandInput* input, int end, int flush, int blank) {
  FakeWeaveEngine* fake = g_current;
  // Like the engine: a call without an engine or without a band is refused
  // before anything is recorded.
  if (handle != fake || !fake->open_now || input == nullptr) return 0;
  WeaveBandCall call{};
  call.end = end;
  call.flush = flush;
  call.blank = blank;
  call.kind = input->kind;
  if (input->kind == 1) {
    // This copies the plane pointers, not the lines behind them, so the loop below saves the bytes
    // during the call.
    std::memcpy(&call.band, input->band, sizeof(BandDescriptor));
    if (end == 0 && blank == 0) {
      const BandDescriptor& b = call.band;
      // A null plane still adds an empty entry, which keeps the index into data equal to the plane
      // number.
      for (unsigned char* plane : b.planes) {
        std::vector<uint8_t> bytes;
        if (plane != nullptr) {
          const size_t n = size_t{b.line_count} * b.bytes_per_line;
          bytes.assign(plane, plane + n);
        }
        call.data.push_back(std::move(bytes));
      }
    }
  }
  fake->bands.push_back(call);
  fake->events.push_back(end != 0 ? "end" : "band");
  if (input->kind != 1) return 0;
  if (end != 0 && fake->fail_end) return 0;
  // End calls are in bands too and count here: after two bands the end is call 3, so fail_band_at
  // 3 fails it.
  if (fake->fail_band_at != 0 && static_cast<int>(fake->bands.size()) == fake->fail_band_at) {
    return 0;
  }
  return 1;
}

int fake_close(void* handle) {
  FakeWeaveEngine* fake = g_current;
  fake->events.push_back("close");
  // A repeated close adds another event but leaves closes unchanged, and still returns 1.
  if (handle == fake && fake->open_now) {
    fake->open_now = false;
    ++fake->closes;
  }
  return 1;
}

}  // namespace

const WeaveEngineCalls FakeWeaveEngine::calls = {fake_open, fake_put_band, fake_close};

FakeWeaveEngine::FakeWeaveEngine() { g_current = this; }

FakeWeaveEngine::~FakeWeaveEngine() {
  // A newer fake may have taken over, and destroying the older one must not disconnect it.
  if (g_current == this) g_current = nullptr;
}

std::vector<const WeaveBandCall*> FakeWeaveEngine::StoredBands() const {
  std::vector<const WeaveBandCall*> out;
  for (const WeaveBandCall& b : bands) {
    // These pointers go into bands, so the next recorded band call may invalidate them.
    if (b.end == 0) out.push_back(&b);
  }
  return out;
}

}  // namespace kvtest
