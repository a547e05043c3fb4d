/*
 * Checks that dates survive the trip between XMP_DateTime fields and text, that malformed input is
 * refused in both directions, that comparison works on instants, and that the current time carries
 * the local zone. Most tests walk a table of cases built with one short constructor helper and
 * compare the results field by field. The clock test cannot know the exact answer, so it brackets
 * the toolkit's reading between two readings of its own, converted to UTC.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>

#include "Metadata/TXMPUtils.h"
#include "Support/XMPTestSupport.h"

namespace {

using OstravinTest::XMPErrorNumber;

// Trailing fields default to zero, and a zero sign means UTC. Nanoseconds come last, so a UTC time
// with a fraction must spell out three zone zeros first.
XMP_DateTime Date(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0,
                  int32_t sign = 0, int32_t zh = 0, int32_t zm = 0, int32_t ns = 0) {
  return XMP_DateTime{y, mo, d, h, mi, s, sign, zh, zm, ns};
}

// Comparing field by field makes a failure name the field, and tells apart two dates that are the
// same instant in different zones.
void ExpectSame(const XMP_DateTime& a, const XMP_DateTime& b) {
  EXPECT_EQ(a.year, b.year);
  EXPECT_EQ(a.month, b.month);
  EXPECT_EQ(a.day, b.day);
  EXPECT_EQ(a.hour, b.hour);
  EXPECT_EQ(a.minute, b.minute);
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(a.tzSign, b.tzSign);
  EXPECT_EQ(a.tzHour, b.tzHour);
  EXPECT_EQ(a.tzMinute, b.tzMinute);
  EXPECT_EQ(a.nanoSecond, b.nanoSecond);
}

// tm counts years from 1900 and months from 0, hence the two additions. The zone fields stay zero,
// which marks the result as UTC, and so do the nanoseconds.
XMP_DateTime UtcFromTime(time_t inTime) {
  tm utc{};
  gmtime_r(&inTime, &utc);
  return Date(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

class XMPDates : public OstravinTest::XMPToolkitTest {};

// A zero month or day shortens the text, so 2024, 2, 0 becomes "2024-02". A fraction loses its
// trailing zeros: 500000000 nanoseconds are written as ".5".
TEST_F(XMPDates, TextBothWays) {
  struct Case {
    XMP_DateTime date;
    const char* text;
  } cases[] = {
      {Date(2024, 5, 1, 12, 30, 45), "2024-05-01T12:30:45Z"},
      {Date(2024, 5, 1, 12, 30, 45, 1, 5, 30), "2024-05-01T12:30:45+05:30"},
      {Date(2024, 2, 29, 0, 0, 0, -1, 8, 0, 500000000), "2024-02-29T00:00:00.5-08:00"},
      {Date(2024, 5, 1, 23, 59, 59, 0, 0, 0, 123456789), "2024-05-01T23:59:59.123456789Z"},
      {Date(2024, 0, 0), "2024"},
      {Date(2024, 2, 0), "2024-02"},
      {Date(-44, 3, 15), "-0044-03-15T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text;
    SXMPUtils::ConvertFromDate(c.date, &text);
    EXPECT_EQ(text, c.text);
    XMP_DateTime back;
    SXMPUtils::ConvertToDate(text, &back);
    ExpectSame(back, c.date);
  }
}

TEST_F(XMPDates, ReadsOtherWellFormedTexts) {
  struct Case {
    const char* text;
    XMP_DateTime date;
  } cases[] = {
      {"2024-05-01T12:30", Date(2024, 5, 1, 12, 30)},
      {"2024-05-01", Date(2024, 5, 1)},
      {"2024-05-01T12:30:45+00:00", Date(2024, 5, 1, 12, 30, 45)},
      {"2024-05-01T12:30:45.1234567891234-03:15",
       Date(2024, 5, 1, 12, 30, 45, -1, 3, 15, 123456789)},
  };
  // Missing seconds read as zero and "+00:00" gives the same fields as "Z". Digits after the ninth
  // are cut off, so .1234567891234 becomes 123456789 nanoseconds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XMP_DateTime date;
    SXMPUtils::ConvertToDate(c.text, &date);
    ExpectSame(date, c.date);
  }
}

TEST_F(XMPDates, RejectsBadTextAndBadFields) {
  for (const char* text :
       {"", "abcd", "2024-13", "2023-02-29", "2024-05-01T25:00", "2024-05-01T12",
        "2024-05-01 12:30", "2024-05-01T12:30:45+0530", "2024-05-01T12:30:45Zjunk",
        "2024-05-01T12:30:45.", "11111111111111111111111111111111111111111111111111111111111111111",
        "20245-01-01"}) {
    SCOPED_TRACE(text);
    XMP_DateTime date;
    EXPECT_EQ(XMPErrorNumber([&] { SXMPUtils::ConvertToDate(text, &date); }),
              XMPToolkit::kErrBadValue);
  }
  // Besides values out of range, this covers fields that contradict each other: zone hours without
  // a sign, a day without a month, and an hour without a day. They are bad parameters, whereas
  // unreadable text is a bad value.
  for (const XMP_DateTime& date :
       {Date(2024, 13, 1), Date(2023, 2, 29), Date(2024, 5, 1, 24), Date(2024, 5, 1, 0, 0, 60),
        Date(2024, 5, 1, 0, 0, 0, 2), Date(2024, 5, 1, 0, 0, 0, 0, 1), Date(2024, 0, 3),
        Date(2024, 5, 0, 12), Date(2024, 5, 1, 0, 0, 0, 0, 0, 0, 1000000000)}) {
    std::string text;
    EXPECT_EQ(XMPErrorNumber([&] { SXMPUtils::ConvertFromDate(date, &text); }),
              XMPToolkit::kErrBadParam);
    EXPECT_TRUE(text.empty());
  }
}

TEST_F(XMPDates, CompareNormalisesZones) {
  struct Case {
    XMP_DateTime left, right;
    int expected;
  } cases[] = {
      {Date(2024, 5, 1, 12, 0, 0, 1, 2, 0), Date(2024, 5, 1, 10, 0, 0), 0},
      {Date(2024, 1, 1, 0, 30, 0, 1, 1, 0), Date(2023, 12, 31, 23, 45, 0), -1},
      {Date(2023, 12, 31, 20, 0, 0, -1, 5, 0), Date(2024, 1, 1, 0, 59, 0), 1},
      {Date(2024, 5, 1, 10, 0, 0, 0, 0, 0, 2), Date(2024, 5, 1, 10, 0, 0, 0, 0, 0, 1), 1},
      {Date(2024, 3, 1), Date(2024, 2, 29, 23, 59, 59), 1},
      {Date(2024, 0, 0), Date(2024, 1, 1), 0},
  };
  // 00:30 on 1 January at +01:00 is 23:30 UTC the day before, so it sorts ahead of 23:45 despite
  // its later calendar date. A bare year compares as midnight on its first of January.
  for (const Case& c : cases) {
    EXPECT_EQ(SXMPUtils::CompareDateTime(c.left, c.right), c.expected);
    // Swapping the sides must flip the sign, and equal dates must stay 0.
    EXPECT_EQ(SXMPUtils::CompareDateTime(c.right, c.left), -c.expected);
  }
}

TEST_F(XMPDates, CurrentDateTimeIsLocalWithItsZone) {
  struct Zone {
    const char* tz;
    int32_t sign, hour, minute;
  } zones[] = {{"XST-5:30", 1, 5, 30}, {"YST8", -1, 8, 0}, {"UTC0", 0, 0, 0}};
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.tz);
    // POSIX zone strings count westwards, so "XST-5:30" lies east of UTC and must give sign 1. The
    // tzset call makes the C library take up the new value.
    setenv("TZ", zone.tz, 1);
    tzset();
    // The clock the toolkit reads: time() follows a coarser one, which may still show the
    // last second when the toolkit's clock has passed into the next.
    auto realtime = [] {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      return now.tv_sec;
    };
    time_t before = realtime();
    XMP_DateTime now;
    SXMPUtils::CurrentDateTime(&now);
    // The helper drops the fraction of a second, while the toolkit's reading may keep it. With
    // both readings at 10.7 s, the upper bound must be 11, not 10.
    time_t after = realtime() + 1;
    EXPECT_EQ(now.tzSign, zone.sign);
    EXPECT_EQ(now.tzHour, zone.hour);
    EXPECT_EQ(now.tzMinute, zone.minute);
    EXPECT_GE(SXMPUtils::CompareDateTime(now, UtcFromTime(before)), 0);
    EXPECT_LE(SXMPUtils::CompareDateTime(now, UtcFromTime(after)), 0);
  }
}

}  // namespace
