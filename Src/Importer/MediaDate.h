#pragma once
// A calendar date in the local calendar, as a plug-in reports a file's recording date.

#include <cstdint>

namespace ML {

struct MediaDate {
  MediaDate() = default;
  MediaDate(int32_t inDay, int32_t inMonth, int32_t inYear)
      : mDay(inDay), mMonth(inMonth), mYear(inYear) {}

  int32_t mDay = 0;    // 1-31
  int32_t mMonth = 0;  // 1-12
  int32_t mYear = 0;

  friend bool operator==(const MediaDate&, const MediaDate&) = default;
};

}  // namespace ML
