#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Win/Counters.h"
#include "Win/FileTime.h"

namespace {

void UseZone(const char* inZone) {
  setenv("TZ", inZone, 1);
  tzset();
}

int64_t FileTimeOf(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s,
                   uint16_t ms = 0) {
  Win::SystemTime t{y, mo, 0, d, h, mi, s, ms};
  int64_t out = -1;
  EXPECT_TRUE(Win::SystemTimeToFileTime(t, &out));
  return out;
}

TEST(FileTime, CalendarFieldsRoundTrip) {
  struct Case {
    int64_t fileTime;
    Win::SystemTime fields;
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},  // a Monday
      {Win::kFileTimeEpochOffsetSeconds * 10000000, {1970, 1, 4, 1, 0, 0, 0, 0}},
      // 2000-02-29 23:59:59.999, a leap day (Tuesday)
      {(Win::kFileTimeEpochOffsetSeconds + 951868799) * 10000000 + 9990000,
       {2000, 2, 2, 29, 23, 59, 59, 999}},
      {(Win::kFileTimeEpochOffsetSeconds + 4102444800) * 10000000, {2100, 1, 5, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Win::SystemTime t{};
    ASSERT_TRUE(Win::FileTimeToSystemTime(c.fileTime, &t)) << c.fileTime;
    EXPECT_EQ(t.year, c.fields.year);
    EXPECT_EQ(t.month, c.fields.month);
    EXPECT_EQ(t.dayOfWeek, c.fields.dayOfWeek) << c.fields.year;
    EXPECT_EQ(t.day, c.fields.day);
    EXPECT_EQ(t.hour, c.fields.hour);
    EXPECT_EQ(t.minute, c.fields.minute);
    EXPECT_EQ(t.second, c.fields.second);
    EXPECT_EQ(t.milliseconds, c.fields.milliseconds);
    int64_t back = -1;
    ASSERT_TRUE(Win::SystemTimeToFileTime(t, &back));
    EXPECT_EQ(back, c.fileTime - c.fileTime % 10000);  // milliseconds kept, not 100 ns
  }

  Win::SystemTime t{};
  EXPECT_FALSE(Win::FileTimeToSystemTime(-1, &t));
  EXPECT_FALSE(Win::FileTimeToSystemTime(0, nullptr));
  int64_t out = 0;
  for (Win::SystemTime bad :
       {Win::SystemTime{2001, 2, 0, 29, 0, 0, 0, 0}, Win::SystemTime{2001, 13, 0, 1, 0, 0, 0, 0},
        Win::SystemTime{1600, 12, 0, 31, 0, 0, 0, 0}, Win::SystemTime{2001, 1, 0, 1, 24, 0, 0, 0}})
    EXPECT_FALSE(Win::SystemTimeToFileTime(bad, &out)) << bad.year << "-" << bad.month;
}

TEST(FileTime, LocalTimeFollowsTheZoneInForceNow) {
  int64_t utcNoon = FileTimeOf(2024, 1, 15, 12, 0, 0);
  int64_t local = 0;

  UseZone("UTC0");
  Win::TimeZoneInformation info{};
  EXPECT_EQ(Win::GetTimeZoneInformation(&info), Win::kTimeZoneIdUnknown);
  EXPECT_EQ(info.bias, 0);
  ASSERT_TRUE(Win::FileTimeToLocalFileTime(utcNoon, &local));
  EXPECT_EQ(local, utcNoon);

  UseZone("EST5");  // fixed, no daylight time
  EXPECT_EQ(Win::GetTimeZoneInformation(&info), Win::kTimeZoneIdUnknown);
  EXPECT_EQ(info.bias, 300);
  EXPECT_EQ(info.daylightBias, 0);
  ASSERT_TRUE(Win::FileTimeToLocalFileTime(utcNoon, &local));
  EXPECT_EQ(local, FileTimeOf(2024, 1, 15, 7, 0, 0));
  int64_t back = 0;
  ASSERT_TRUE(Win::LocalFileTimeToFileTime(local, &back));
  EXPECT_EQ(back, utcNoon);

  UseZone("<+0530>-5:30");  // half-hour zone east of UTC
  EXPECT_EQ(Win::GetTimeZoneInformation(&info), Win::kTimeZoneIdUnknown);
  EXPECT_EQ(info.bias, -330);
  ASSERT_TRUE(Win::FileTimeToLocalFileTime(utcNoon, &local));
  EXPECT_EQ(local, FileTimeOf(2024, 1, 15, 17, 30, 0));

  // A zone with daylight time: whichever part of the year it is now, bias and daylight
  // bias together give today's offset, and the conversion uses that offset for any date.
  UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
  uint32_t answer = Win::GetTimeZoneInformation(&info);
  ASSERT_TRUE(answer == Win::kTimeZoneIdStandard || answer == Win::kTimeZoneIdDaylight);
  EXPECT_EQ(info.bias, -60);
  EXPECT_EQ(info.daylightBias, -60);
  int32_t offsetMinutes =
      -(info.bias + (answer == Win::kTimeZoneIdDaylight ? info.daylightBias : 0));
  for (int64_t when : {utcNoon, FileTimeOf(2024, 7, 15, 12, 0, 0)}) {
    ASSERT_TRUE(Win::FileTimeToLocalFileTime(when, &local));
    EXPECT_EQ(local - when, int64_t(offsetMinutes) * 60 * 10000000);
  }

  // Permanent daylight time (all year): one offset, no daylight bias.
  UseZone("EST5EDT,0/0,J365/25");
  EXPECT_EQ(Win::GetTimeZoneInformation(&info), Win::kTimeZoneIdUnknown);
  EXPECT_EQ(info.bias, 240);

  EXPECT_FALSE(Win::FileTimeToLocalFileTime(-5, &local));
  EXPECT_EQ(Win::GetTimeZoneInformation(nullptr), Win::kTimeZoneIdInvalid);
}

TEST(Counters, TickAndPerformanceCountersNeverGoBack) {
  int64_t frequency = 0;
  ASSERT_TRUE(Win::QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency, 0);
  EXPECT_FALSE(Win::QueryPerformanceCounter(nullptr));
  int64_t previous = 0;
  ASSERT_TRUE(Win::QueryPerformanceCounter(&previous));
  uint64_t previousTicks = Win::GetTickCount64();
  for (int i = 0; i < 10000; ++i) {
    int64_t now = 0;
    ASSERT_TRUE(Win::QueryPerformanceCounter(&now));
    ASSERT_GE(now, previous);
    previous = now;
    uint64_t ticks = Win::GetTickCount64();
    ASSERT_GE(ticks, previousTicks);
    previousTicks = ticks;
  }
}

TEST(Counters, TheTickCountIsTheLongTickCountTruncatedAndWraps) {
  // A source that moves only when told, so that two reads see the same time.
  auto manual = std::make_shared<Win::ManualTimeSource>();
  auto previous = Win::SetTimeSource(manual);
  struct Restore {
    std::shared_ptr<Win::TimeSource> mSource;
    ~Restore() { Win::SetTimeSource(mSource); }
  } restore{previous};

  constexpr int64_t kMillisecond = 1000000;
  constexpr int64_t kWrap = (int64_t(1) << 32) * kMillisecond;  // about 49.7 days
  for (int64_t step :
       {int64_t(0), 999999 + kMillisecond, kWrap - 1000 * kMillisecond, 2000 * kMillisecond}) {
    manual->Advance(step);
    SCOPED_TRACE(manual->Now());
    uint64_t ticks64 = Win::GetTickCount64();
    EXPECT_EQ(ticks64, uint64_t(manual->Now() / kMillisecond));
    EXPECT_EQ(Win::GetTickCount(), uint32_t(ticks64));
    int64_t counter = 0;
    ASSERT_TRUE(Win::QueryPerformanceCounter(&counter));
    EXPECT_EQ(counter, manual->Now());
  }
  EXPECT_GT(Win::GetTickCount64(), uint64_t(UINT32_MAX));
  EXPECT_LT(Win::GetTickCount(), 3000u);  // past the wrap
}

TEST(Counters, AManualTimeSourceMakesSleepsAndTimingsInstant) {
  auto manual = std::make_shared<Win::ManualTimeSource>();
  auto previous = Win::SetTimeSource(manual);
  uint32_t ticks = Win::GetTickCount();
  int64_t counter = 0;
  ASSERT_TRUE(Win::QueryPerformanceCounter(&counter));

  Win::Sleep(50);  // returns at once: the source's time moves on instead
  Win::Sleep(0);
  EXPECT_EQ(manual->SleptMilliseconds(), 50u);
  EXPECT_EQ(Win::GetTickCount() - ticks, 50u);
  manual->Advance(250000);  // 0.25 ms
  int64_t later = 0;
  ASSERT_TRUE(Win::QueryPerformanceCounter(&later));
  EXPECT_EQ(later - counter, 50250000);

  Win::SetTimeSource(previous);
  EXPECT_NE(Win::GetTickCount64(), manual->Now() / 1000000);  // the real clock again
}

}  // namespace
