#pragma once
// Windows file times: 100-nanosecond units since 1601-01-01 UTC.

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

}  // namespace Win
