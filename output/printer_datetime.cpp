// Date and time of the remote-mode time command.
#include "output/printer_datetime.h"

namespace {

time_t system_clock() { return time(nullptr); }

PrinterClock current_clock = system_clock;

}  // namespace

// The replacement stays in force for later calls until it is changed again; null puts system_clock
// back, so current_clock is never null.
void set_printer_clock(PrinterClock clock) { current_clock = clock ? clock : system_clock; }

void get_printer_datetime(PrinterDateTime* out) {
  if (!out) return;
  *out = PrinterDateTime{};
  const time_t now = current_clock();
  struct tm local;
  // The record was zeroed above, so a failed conversion leaves zeros, not the caller's old values.
  if (!localtime_r(&now, &local)) return;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  out->year = static_cast<uint16_t>(local.tm_year + 1900);
  out->month = static_cast<uint16_t>(local.tm_mon + 1);
  out->day_of_week = static_cast<uint16_t>(local.tm_wday);
  out->day = static_cast<uint16_t>(local.tm_mday);
  out->hour = static_cast<uint16_t>(local.tm_hour);
  out->minute = static_cast<uint16_t>(local.tm_min);
  out->second = static_cast<uint16_t>(local.tm_sec);
}
