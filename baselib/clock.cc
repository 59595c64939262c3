// The clock reading of the library: TODAY and the calls built on it.

#include <ctime>

#include "baselib/dates.h"
#include "baselib/dates_internal.h"

namespace zllib {
namespace {

// One record shared by the whole library. TODAY writes `reading` and `weekday` together, so the
// two belong to the same moment.
struct ClockState {
  DateTimeRec reading;
  uint16_t weekday = 0;
  uint16_t load_year = 0;
  ClockSource source = nullptr;
};

// A function-local static is built on first use, so the state is ready even when called during the
// static initialization of another source file.
ClockState& State() {
  static ClockState state;
  return state;
}

DateTimeRec SystemClock() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  DateTimeRec dt;
  // `tm_year` counts from 1900 and `tm_mon` from 0.
  dt.year = static_cast<uint16_t>(local.tm_year + 1900);
  dt.month = static_cast<uint16_t>(local.tm_mon + 1);
  dt.day = static_cast<uint16_t>(local.tm_mday);
  dt.hour = static_cast<uint16_t>(local.tm_hour);
  dt.minute = static_cast<uint16_t>(local.tm_min);
  // A leap second reads as the last second of the minute.
  dt.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  return dt;
}

}  // namespace

uint16_t LoadYear() { return State().load_year; }

// TODAY must run first to fill the reading, which it also replaces for later callers. Until this
// has run, LoadYear gives 0.
void CaptureLoadYear() {
  TODAY();
  State().load_year = State().reading.year;
}

}  // namespace zllib

DayNumber TODAY() {
  zllib::ClockState& state = zllib::State();
  state.reading = state.source ? state.source() : zllib::SystemClock();
  const DateTimeRec& r = state.reading;
  // A source returning an invalid date gives -1 here and weekday 0. Day 146097 (1 January 2000)
  // gives (146097 + 6) % 7 = 6.
  DayNumber today = DMYTODATE(r.day, r.month, r.year);
  // Day 0 (1 January 1600) was a Saturday.
  state.weekday = today < 0 ? 0 : static_cast<uint16_t>((today + 6) % 7);
  return today;
}

void GETACTDATETIME16(DateTimeRec& dt) {
  TODAY();
  dt = zllib::State().reading;
}

uint16_t GETACTWEEKDAY() { return zllib::State().weekday; }

// 18:12:16 is 65536, already too large for a 16-bit word.
int32_t SECOFDAY() {
  TODAY();
  const DateTimeRec& r = zllib::State().reading;
  return int32_t{r.hour} * 3600 + int32_t{r.minute} * 60 + r.second;
}

// Takes effect at the next TODAY; the stored reading and weekday stay until then.
void SetClockSource(ClockSource source) { zllib::State().source = source; }
