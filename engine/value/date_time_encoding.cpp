// Conversion between host date values, day numbers and millisecond counts.
#include "engine/value/date_time_encoding.h"

#include <cmath>

#include "engine/value/runtime_error.h"

namespace vev {

TVEVTimeStamp DateTimeToTimeStamp(double HostValue) {
  const double Days = std::trunc(HostValue);
  const double DayNumber = Days + DateDelta;
  // The no-date marker itself is not a date a host value can reach.
  if (!(DayNumber > NoDateMarker && DayNumber <= std::numeric_limits<int32_t>::max()))
    throw EHostRuntimeError(InvalidFloatOperationText);
  TVEVTimeStamp Stamp{static_cast<int32_t>(DayNumber), 0};
  // nearbyint rounds half to even in the default rounding mode.
  const double MSecs = std::nearbyint(std::fabs(HostValue - Days) * MSecsPerDay);
  Stamp.Time = static_cast<int32_t>(MSecs);
  if (Stamp.Time >= MSecsPerDay) {
    Stamp.Time -= MSecsPerDay;
    if (Stamp.Date == std::numeric_limits<int32_t>::max()) throw EHostRuntimeError(InvalidFloatOperationText);
    Stamp.Date += HostValue < 0 ? -1 : 1;
  }
  return Stamp;
}

double TimeStampToDateTime(TVEVTimeStamp Stamp) {
  const double Days = static_cast<double>(Stamp.Date) - DateDelta;
  const double Fraction = static_cast<double>(Stamp.Time) / MSecsPerDay;
  // Before 1899-12-30 the time still counts forward from the day's midnight.
  return Days < 0 ? Days - Fraction : Days + Fraction;
}

}  // namespace vev
