// Dates: XMP date text (a profile of ISO 8601) both ways, comparison and the current time.

#include <time.h>

#include <cstdio>
#include <string_view>

#include "XMPToolkit/XMPToolkitInternal.h"

namespace XMPToolkit::Internal {
namespace {

bool IsLeapYear(int64_t inYear) {
  return (inYear % 4 == 0 && inYear % 100 != 0) || inYear % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table. ParseDate checks it first, and FormatDate
// calls this only for a full date.
int32_t DaysInMonth(int32_t inYear, int32_t inMonth) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return inMonth == 2 && IsLeapYear(inYear) ? 29 : kDays[inMonth - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date; any month is folded into 1..12 first.
int64_t DaysFromCivil(int64_t inYear, int64_t inMonth, int64_t inDay) {
  int64_t monthIndex = inMonth - 1;
  // Rounds down for months below 1: month 0 has index -1, which gives the year before and month
  // 12. Month 13 gives January of the next year.
  int64_t year = inYear + (monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12);
  int64_t month = monthIndex - (year - inYear) * 12 + 1;
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // The day is simply added, so one beyond its month runs on: 32 January counts as 1 February.
  // CompareDates relies on such folding, as it does not check its fields.
  return era * 146097 + dayOfEra - 719468 + (inDay - 1);
}

// Two kinds of failure: BadField for a record that cannot be written, BadText for text that cannot
// be read.
[[noreturn]] void BadField() { Raise(kErrBadParam, "Invalid date-time field"); }
[[noreturn]] void BadText() { Raise(kErrBadValue, "Invalid date string"); }

// A cursor that moves forward over the text. Number, Expect and Fraction raise on a mismatch, so
// ParseDate has no error state to test; Take just answers false and stays in place.
class DateReader {
 public:
  explicit DateReader(std::string_view inText) : mText(inText) {}
  bool AtEnd() const { return mPos == mText.size(); }
  bool Take(char inChar) {
    if (AtEnd() || mText[mPos] != inChar) return false;
    ++mPos;
    return true;
  }
  void Expect(char inChar) {
    if (!Take(inChar)) BadText();
  }
  // Stops after inMaxDigits and leaves the rest to the next step: with a maximum of 4, "20245-01"
  // reads 2024, and the 5 then fails Expect('-').
  int64_t Number(size_t inMinDigits, size_t inMaxDigits, int64_t inMin, int64_t inMax) {
    size_t start = mPos;
    int64_t value = 0;
    while (!AtEnd() && mPos - start < inMaxDigits && IsDigit(mText[mPos]))
      value = value * 10 + (mText[mPos++] - '0');
    if (mPos - start < inMinDigits || value < inMin || value > inMax) BadText();
    return value;
  }
  // Digits after the decimal point as nanoseconds; digits past the ninth are dropped.
  int32_t Fraction() {
    size_t start = mPos;
    int32_t value = 0;
    while (!AtEnd() && IsDigit(mText[mPos])) {
      // Nine digits at most, so the value stays within 999999999 and fits int32_t.
      if (mPos - start < 9) value = value * 10 + (mText[mPos] - '0');
      ++mPos;
    }
    size_t count = mPos - start;
    if (count == 0) BadText();
    // Scales short fractions up to nanoseconds: ".5" reads as 5 and becomes 500000000.
    for (size_t i = count; i < 9; ++i) value *= 10;
    return value;
  }

 private:
  static bool IsDigit(char inChar) { return inChar >= '0' && inChar <= '9'; }
  std::string_view mText;
  size_t mPos = 0;
};

}  // namespace

std::string FormatDate(const XMP_DateTime& inDate) {
  const XMP_DateTime& d = inDate;
  if (d.year < -9999 || d.year > 9999 || d.month < 0 || d.month > 12 || d.day < 0 || d.hour < 0 ||
      d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 59 ||
      d.nanoSecond < 0 || d.nanoSecond > 999999999 || d.tzSign < -1 || d.tzSign > 1 ||
      d.tzHour < 0 || d.tzHour > 23 || d.tzMinute < 0 || d.tzMinute > 59)
    BadField();
  // Sign 0 means UTC, so an offset beside it would be lost in the text.
  if (d.tzSign == 0 && (d.tzHour != 0 || d.tzMinute != 0)) BadField();
  bool fullDate = d.month != 0 && d.day != 0;
  // A day needs a month. fullDate is tested before DaysInMonth, which keeps month 0 away from its
  // table.
  if ((d.month == 0 && d.day != 0) || (fullDate && d.day > DaysInMonth(d.year, d.month)))
    BadField();
  // A time or zone can be written only after a full date, so with a month or day missing it is
  // refused instead of dropped.
  bool anyTime = d.hour || d.minute || d.second || d.nanoSecond || d.tzSign;
  if (!fullDate && anyTime) BadField();

  // The longest text, "-9999-12-31T23:59:59.999999999+23:59", has 36 characters, so the snprintf
  // calls below do not truncate and length stays exact.
  char text[64];
  // The minus sign is written apart because %04d counts it in the width: -44 must give "-0044",
  // not "-044".
  int length = std::snprintf(text, sizeof text, d.year < 0 ? "-%04d" : "%04d",
                             d.year < 0 ? -d.year : d.year);
  if (d.month == 0) return std::string(text, size_t(length));
  length += std::snprintf(text + length, sizeof text - size_t(length), "-%02d", d.month);
  if (d.day == 0) return std::string(text, size_t(length));
  // A full date gets its time even at midnight, so "2024-05-01" read by ParseDate is written back
  // as "2024-05-01T00:00:00Z".
  length += std::snprintf(text + length, sizeof text - size_t(length), "-%02dT%02d:%02d:%02d",
                          d.day, d.hour, d.minute, d.second);
  if (d.nanoSecond != 0) {
    char fraction[16];
    // Padded to nine digits, then stripped of trailing zeros: 1500 gives "000001500" and is
    // written as ".0000015".
    int digits = std::snprintf(fraction, sizeof fraction, "%09d", d.nanoSecond);
    while (digits > 1 && fraction[digits - 1] == '0') --digits;
    length += std::snprintf(text + length, sizeof text - size_t(length), ".%.*s", digits, fraction);
  }
  if (d.tzSign == 0)
    length += std::snprintf(text + length, sizeof text - size_t(length), "Z");
  else
    length += std::snprintf(text + length, sizeof text - size_t(length), "%c%02d:%02d",
                            d.tzSign < 0 ? '-' : '+', d.tzHour, d.tzMinute);
  return std::string(text, size_t(length));
}

// The text may end after the year, the month or the day. Once there is a T, hours and minutes are
// required, while seconds, fraction and zone are optional.
XMP_DateTime ParseDate(std::string_view inText) {
  if (inText.empty() || inText.size() > 64) BadText();
  DateReader in(inText);
  XMP_DateTime d;
  bool negative = in.Take('-');
  d.year = int32_t(in.Number(1, 4, 0, 9999)) * (negative ? -1 : 1);
  if (in.AtEnd()) return d;
  in.Expect('-');
  d.month = int32_t(in.Number(1, 2, 1, 12));
  if (in.AtEnd()) return d;
  in.Expect('-');
  // The limit comes from the year and month just read, so "2023-02-29" raises.
  d.day = int32_t(in.Number(1, 2, 1, DaysInMonth(d.year, d.month)));
  if (in.AtEnd()) return d;
  in.Expect('T');
  d.hour = int32_t(in.Number(1, 2, 0, 23));
  in.Expect(':');
  d.minute = int32_t(in.Number(1, 2, 0, 59));
  if (in.Take(':')) {
    d.second = int32_t(in.Number(1, 2, 0, 59));
    if (in.Take('.')) d.nanoSecond = in.Fraction();
  }
  if (in.Take('Z')) {
    // UTC: the zone fields stay 0.
  } else if (!in.AtEnd()) {
    if (in.Take('+'))
      d.tzSign = 1;
    else if (in.Take('-'))
      d.tzSign = -1;
    else
      BadText();
    d.tzHour = int32_t(in.Number(2, 2, 0, 23));
    in.Expect(':');
    d.tzMinute = int32_t(in.Number(2, 2, 0, 59));
    // "+00:00" and "-00:00" become the same record as "Z", and FormatDate writes them as "Z". Text
    // with no zone at all also ends up with sign 0.
    if (d.tzHour == 0 && d.tzMinute == 0) d.tzSign = 0;
  }
  if (!in.AtEnd()) BadText();
  return d;
}

int CompareDates(const XMP_DateTime& inLeft, const XMP_DateTime& inRight) {
  // Both to UTC seconds; a missing month or day counts as the first.
  auto seconds = [](const XMP_DateTime& d) {
    int64_t days = DaysFromCivil(d.year, d.month ? d.month : 1, d.day ? d.day : 1);
    // The zone is subtracted, east being positive: 12:00+02:00 and 10:00Z compare as equal.
    int64_t zone = int64_t(d.tzSign) * (int64_t(d.tzHour) * 3600 + int64_t(d.tzMinute) * 60);
    return days * 86400 + int64_t(d.hour) * 3600 + int64_t(d.minute) * 60 + d.second - zone;
  };
  int64_t left = seconds(inLeft), right = seconds(inRight);
  if (left != right) return left < right ? -1 : 1;
  if (inLeft.nanoSecond != inRight.nanoSecond)
    return inLeft.nanoSecond < inRight.nanoSecond ? -1 : 1;
  return 0;
}

XMP_DateTime CurrentLocalDate() {
  // Seconds and nanoseconds come from one clock reading, so they belong to the same instant.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tzset();  // pick up a changed TZ
  tm local{};
  if (!localtime_r(&now.tv_sec, &local)) Raise(kErrExternalFailure, "Local time unavailable");
  XMP_DateTime d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  // A leap second can show as 60, which FormatDate would refuse.
  d.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  d.nanoSecond = int32_t(now.tv_nsec);
  long offset = local.tm_gmtoff;
  // Sign and magnitude are kept apart: -12600 seconds becomes sign -1, 3 hours and 30 minutes.
  d.tzSign = offset > 0 ? 1 : (offset < 0 ? -1 : 0);
  long magnitude = offset < 0 ? -offset : offset;
  d.tzHour = int32_t(magnitude / 3600);
  d.tzMinute = int32_t(magnitude % 3600 / 60);
  return d;
}

}  // namespace XMPToolkit::Internal

namespace XMPToolkit {

using namespace Internal;

void Utils_ConvertFromDate(const XMP_DateTime* inDate, XMP_StringPtr* outText,
                           XMP_StringLen* outLength, ResultRecord* outResult) {
  Run("Utils_ConvertFromDate", nullptr, outResult, [&] {
    if (!inDate) Raise(kErrBadParam, "Null date-time record");
    const char* held = Hold(FormatDate(*inDate), outLength);
    if (outText) *outText = held;
  });
}

void Utils_ConvertToDate(XMP_StringPtr inText, XMP_DateTime* outDate, ResultRecord* outResult) {
  Run("Utils_ConvertToDate", nullptr, outResult, [&] {
    RequireText(inText);
    // ParseDate raises before the assignment, so bad text leaves the caller's record as it was.
    if (!outDate) Raise(kErrBadParam, "Null date-time output");
    *outDate = ParseDate(inText);
  });
}

void Utils_CurrentDateTime(XMP_DateTime* outDate, ResultRecord* outResult) {
  Run("Utils_CurrentDateTime", nullptr, outResult, [&] {
    if (!outDate) Raise(kErrBadParam, "Null date-time output");
    *outDate = CurrentLocalDate();
  });
}

void Utils_CompareDateTime(const XMP_DateTime* inLeft, const XMP_DateTime* inRight,
                           ResultRecord* outResult) {
  Run("Utils_CompareDateTime", nullptr, outResult, [&] {
    if (!inLeft || !inRight) Raise(kErrBadParam, "Null date-time record");
    // The result field is unsigned: -1 travels as 0xffffffff and has to be read back as a signed
    // value.
    outResult->mInt32Result = uint32_t(int32_t(CompareDates(*inLeft, *inRight)));
  });
}

}  // namespace XMPToolkit
