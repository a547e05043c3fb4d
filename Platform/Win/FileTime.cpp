/*
 * Turns 64-bit file times into calendar fields and back, and shifts them between UTC and the local
 * zone. The calendar functions go through day numbers counted from 1970, which kDaysTo1970 moves
 * to the 1601 epoch; the local ones read the zone with ReadZone and add its offset with AddUnits.
 * The zone is read afresh on each call, so a changed TZ takes effect at the next one. A function
 * that answers false leaves its output unwritten.
 */
#include "Win/FileTime.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Win {
namespace {

constexpr int64_t kUnitsPerDay = 86400 * kFileTimeUnitsPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysTo1970 = 134774;
// The largest int64_t time falls within year 30828, so this limit keeps to whole years, and every
// accepted year also fits the uint16_t field.
constexpr int64_t kMaxYear = 30827;

// Proleptic Gregorian calendar, days counted from 1970-01-01.
constexpr int64_t DaysFromCivil(int64_t inYear, int64_t inMonth, int64_t inDay) {
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before.
  inYear -= inMonth <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1, not 0.
  int64_t era = (inYear >= 0 ? inYear : inYear - 399) / 400;
  int64_t yearOfEra = inYear - era * 400;
  // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31 for
  // April, 61 for May.
  int64_t dayOfYear = (153 * (inMonth + (inMonth > 2 ? -3 : 9)) + 2) / 5 + inDay - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 1970-01-01 is year 1969 here: era 4, day of era 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

constexpr void CivilFromDays(int64_t inDays, int64_t& outYear, int64_t& outMonth, int64_t& outDay) {
  inDays += 719468;
  int64_t era = (inDays >= 0 ? inDays : inDays - 146096) / 146097;
  int64_t dayOfEra = inDays - era * 146097;
  // Takes out the leap days before dividing by 365. Day 1460 is the 29 February that closes the
  // fourth year: (1460 - 1) / 365 = 3, where a plain division would give 4.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Inverts the month formula of DaysFromCivil: day 30 gives 152 / 153 = 0 (March), day 31 gives
  // 157 / 153 = 1 (April).
  int64_t mp = (5 * dayOfYear + 2) / 153;
  outDay = dayOfYear - (153 * mp + 2) / 5 + 1;
  outMonth = mp < 10 ? mp + 3 : mp - 9;
  outYear = yearOfEra + era * 400 + (outMonth <= 2);
}

constexpr bool IsLeapYear(int64_t inYear) {
  return (inYear % 4 == 0 && inYear % 100 != 0) || inYear % 400 == 0;
}

constexpr int64_t DaysInMonth(int64_t inYear, int64_t inMonth) {
  constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return inMonth == 2 && IsLeapYear(inYear) ? 29 : kDays[inMonth - 1];
}

struct ZoneNow {
  long offsetSeconds;  // east of UTC, now
  bool daylightNow;
  bool hasStandard = false;  // a standard-time sample was found
  long standardOffsetSeconds = 0;
  bool hasDaylight = false;
  long daylightOffsetSeconds = 0;
  char standardName[16] = {};
  char daylightName[16] = {};
};

void CopyName(char (&outName)[16], const char* inName) {
  const char* name = inName ? inName : "";
  // The array is passed by reference, so sizeof is its full 16 bytes; longer names are cut to 15
  // characters and the terminator.
  size_t n = std::min(sizeof outName - 1, strnlen(name, sizeof outName - 1));
  std::copy(name, name + n, outName);
  outName[n] = 0;
}

// The zone now, and with inWholeYear over the coming year to learn its standard and
// daylight offsets.
ZoneNow ReadZone(bool inWholeYear) {
  // localtime_r need not look at TZ itself, so it is read here.
  tzset();
  ZoneNow zone{};
  time_t now = time(nullptr);
  // Thirteen samples, 30 days apart, span 360 days. Month 0 comes first, and the first sample of
  // each kind is kept, so the kind in force now gets its present offset.
  for (int month = 0; month <= (inWholeYear ? 12 : 0); ++month) {
    time_t at = now + time_t(month) * 30 * 86400;
    struct tm fields {};
    if (!localtime_r(&at, &fields)) continue;
    if (month == 0) {
      zone.offsetSeconds = fields.tm_gmtoff;
      zone.daylightNow = fields.tm_isdst > 0;
    }
    if (fields.tm_isdst > 0 && !zone.hasDaylight) {
      zone.hasDaylight = true;
      zone.daylightOffsetSeconds = fields.tm_gmtoff;
      CopyName(zone.daylightName, fields.tm_zone);
    } else if (fields.tm_isdst == 0 && !zone.hasStandard) {
      zone.hasStandard = true;
      zone.standardOffsetSeconds = fields.tm_gmtoff;
      CopyName(zone.standardName, fields.tm_zone);
    }
  }
  if (!zone.hasStandard) {
    // Daylight time all year: take its offset for both, with no daylight bias.
    zone.standardOffsetSeconds = zone.hasDaylight ? zone.daylightOffsetSeconds : zone.offsetSeconds;
    CopyName(zone.standardName, zone.daylightName);
  }
  return zone;
}

bool AddUnits(int64_t inTime, int64_t inUnits, int64_t* outTime) {
  if (!outTime || inTime < 0) return false;
  int64_t result = 0;
  // Refuses a sum that overflows or falls before 1601: time 0 moved to a zone west of UTC is
  // negative.
  if (__builtin_add_overflow(inTime, inUnits, &result) || result < 0) return false;
  *outTime = result;
  return true;
}

}  // namespace

bool FileTimeToSystemTime(int64_t inFileTime, SystemTime* outTime) {
  if (!outTime || inFileTime < 0) return false;
  int64_t days = inFileTime / kUnitsPerDay;
  int64_t rest = inFileTime % kUnitsPerDay;
  int64_t year = 0, month = 0, day = 0;
  CivilFromDays(days - kDaysTo1970, year, month, day);
  if (year > kMaxYear) return false;
  SystemTime t{};
  t.year = uint16_t(year);
  t.month = uint16_t(month);
  t.day = uint16_t(day);
  t.dayOfWeek = uint16_t((days + 1) % 7);  // 1601-01-01 was a Monday
  // 10000 units make a millisecond; the remainder is dropped, so a round trip through SystemTime
  // can lose up to 9999 units.
  int64_t milliseconds = rest / 10000;
  t.hour = uint16_t(milliseconds / 3600000);
  t.minute = uint16_t(milliseconds / 60000 % 60);
  t.second = uint16_t(milliseconds / 1000 % 60);
  t.milliseconds = uint16_t(milliseconds % 1000);
  *outTime = t;
  return true;
}

bool SystemTimeToFileTime(const SystemTime& inTime, int64_t* outFileTime) {
  if (!outFileTime) return false;
  // The month is checked before DaysInMonth uses it as an index. dayOfWeek is neither checked nor
  // used.
  if (inTime.year < 1601 || inTime.year > kMaxYear || inTime.month < 1 || inTime.month > 12 ||
      inTime.day < 1 || inTime.day > DaysInMonth(inTime.year, inTime.month) || inTime.hour > 23 ||
      inTime.minute > 59 || inTime.second > 59 || inTime.milliseconds > 999)
    return false;
  int64_t days = DaysFromCivil(inTime.year, inTime.month, inTime.day) + kDaysTo1970;
  int64_t milliseconds = ((int64_t(inTime.hour) * 60 + inTime.minute) * 60 + inTime.second) * 1000 +
                         inTime.milliseconds;
  *outFileTime = days * kUnitsPerDay + milliseconds * 10000;
  return true;
}

bool FileTimeToLocalFileTime(int64_t inFileTime, int64_t* outLocalFileTime) {
  return AddUnits(inFileTime, int64_t(ReadZone(false).offsetSeconds) * kFileTimeUnitsPerSecond,
                  outLocalFileTime);
}

bool LocalFileTimeToFileTime(int64_t inLocalFileTime, int64_t* outFileTime) {
  return AddUnits(inLocalFileTime,
                  -int64_t(ReadZone(false).offsetSeconds) * kFileTimeUnitsPerSecond, outFileTime);
}

uint32_t GetTimeZoneInformation(TimeZoneInformation* outInfo) {
  if (!outInfo) return kTimeZoneIdInvalid;
  ZoneNow zone = ReadZone(true);
  TimeZoneInformation info{};
  // The sign turns over: an offset of 3600 seconds east gives bias -60. With daylight time at
  // 7200, daylightBias is another -60.
  info.bias = int32_t(-zone.standardOffsetSeconds / 60);
  info.standardBias = 0;
  info.daylightBias = zone.hasDaylight
                          ? int32_t(-(zone.daylightOffsetSeconds - zone.standardOffsetSeconds) / 60)
                          : 0;
  // The names hold at most 15 characters and info starts zeroed, so the 32-unit arrays stay
  // terminated.
  for (size_t i = 0; zone.standardName[i]; ++i)
    info.standardName[i] = char16_t(zone.standardName[i]);
  for (size_t i = 0; zone.daylightName[i]; ++i)
    info.daylightName[i] = char16_t(zone.daylightName[i]);
  *outInfo = info;
  if (!zone.hasDaylight || !zone.hasStandard) return kTimeZoneIdUnknown;
  return zone.daylightNow ? kTimeZoneIdDaylight : kTimeZoneIdStandard;
}

}  // namespace Win
