// The engine's date and time encoding: day numbers from 0001-01-01 and milliseconds since midnight.
//
// DATE is a day number in which 0001-01-01 is day 1; TIME the milliseconds
// since midnight (0 to 86 399 999); DATETIME the pair. Host date values are
// days since 1899-12-30 with the time of day as the fraction (a negative value
// keeps its time as a positive fraction: -1.25 is 1899-12-29 06:00).
#pragma once

#include <cstdint>
#include <limits>

namespace vev {

constexpr int32_t DateDelta = 693594;  // day number of 1899-12-30
constexpr int32_t MSecsPerDay = 86400000;
// The day number that stands for "no date": an empty text, false, and nothing
// added when a DATETIME becomes a real number.
constexpr int32_t NoDateMarker = std::numeric_limits<int32_t>::min();

// A DATETIME value: stored as Date then Time, 4 bytes each.
struct TVEVTimeStamp {
  int32_t Date = 0;
  int32_t Time = 0;
  friend bool operator==(const TVEVTimeStamp&, const TVEVTimeStamp&) = default;
};

// Host date value to day number (truncated) and milliseconds (the fraction
// times 86 400 000, rounded half to even). A time that rounds up to a whole day
// carries into the day. Throws EHostRuntimeError for a value whose day number
// does not fit 32 bits (or is not a number).
TVEVTimeStamp DateTimeToTimeStamp(double HostValue);
double TimeStampToDateTime(TVEVTimeStamp Stamp);

}  // namespace vev
