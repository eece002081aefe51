// The printer's date and time for the remote-mode time command, read from a
// clock that tests can replace.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/ilp32.h"

// Local date and time as the time command takes it.
struct PrinterDateTime {
  uint16_t year;         // four digits
  uint16_t month;        // 1..12
  uint16_t day_of_week;  // 0..6, Sunday 0
  uint16_t day;          // day of month 1..31
  uint16_t hour;         // 0..23
  uint16_t minute;
  uint16_t second;
  uint16_t reserved;  // 0
};
KV_ILP32_SIZE(PrinterDateTime, 16);

// The current time in seconds since the epoch.
using PrinterClock = time_t (*)();

// Replaces the clock; NULL goes back to time().
void set_printer_clock(PrinterClock clock);

// The clock's time in local time; all zeros when it cannot be converted.
void get_printer_datetime(PrinterDateTime* out);
