#pragma once
// Windows file times: 100-nanosecond units since 1601-01-01 UTC, and their conversions to
// calendar fields and local time.

#include <cstdint>
#include <ctime>

namespace Win {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffsetSeconds = 11644473600;

constexpr int64_t FileTimeFromTimespec(const timespec& inTime) {
  return (int64_t(inTime.tv_sec) + kFileTimeEpochOffsetSeconds) * 10000000 + inTime.tv_nsec / 100;
}

constexpr timespec TimespecFromFileTime(int64_t inFileTime) {
  timespec t{};
  int64_t units = inFileTime - kFileTimeEpochOffsetSeconds * 10000000;
  int64_t secs = units / 10000000;
  int64_t rest = units % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --secs;
  }
  t.tv_sec = time_t(secs);
  t.tv_nsec = long(rest * 100);
  return t;
}

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// Calendar fields of a file time. Month 1-12, day of week 0 (Sunday) to 6.
struct SystemTime {
  uint16_t year;
  uint16_t month;
  uint16_t dayOfWeek;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t milliseconds;
};

// UTC = local time + bias; all biases in minutes.
struct TimeZoneInformation {
  int32_t bias;
  char16_t standardName[32];
  int32_t standardBias;
  char16_t daylightName[32];
  int32_t daylightBias;
};

// What GetTimeZoneInformation answers: the zone has no daylight time, or it is in its
// standard or its daylight time now.
constexpr uint32_t kTimeZoneIdUnknown = 0;
constexpr uint32_t kTimeZoneIdStandard = 1;
constexpr uint32_t kTimeZoneIdDaylight = 2;
constexpr uint32_t kTimeZoneIdInvalid = 0xffffffff;

// Calendar fields of a file time in the time's own zone. False for a negative time (one
// with the top bit set) or a null output.
bool FileTimeToSystemTime(int64_t inFileTime, SystemTime* outTime);
// The reverse; false for fields out of range (a day beyond its month included).
bool SystemTimeToFileTime(const SystemTime& inTime, int64_t* outFileTime);

// UTC to local time and back, with the local zone's offset as it is now (the process's TZ),
// whatever the date: the offset that GetTimeZoneInformation reports, so that calendar fields
// and that zone together still name the same instant.
bool FileTimeToLocalFileTime(int64_t inFileTime, int64_t* outLocalFileTime);
bool LocalFileTimeToFileTime(int64_t inLocalFileTime, int64_t* outFileTime);

// The local zone now: biases, names, and which of the answers above applies.
uint32_t GetTimeZoneInformation(TimeZoneInformation* outInfo);

}  // namespace Win
