// Sets the printer clock to a fixed time and the local time zone to UTC for
// the life of the object.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

#include "output/printer_datetime.h"

namespace kvtest {

class FixedClock {
 public:
  // 2005-03-07 09:05:01 UTC, a Monday.
  static constexpr time_t kMonday = 1110186301;

  explicit FixedClock(PrinterClock clock = [] { return kMonday; }) {
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) old_tz_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
    set_printer_clock(clock);
  }
  ~FixedClock() {
    set_printer_clock(nullptr);
    if (had_tz_)
      setenv("TZ", old_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  bool had_tz_ = false;
  std::string old_tz_;
};

}  // namespace kvtest
