/*
 * Converts between times and timecode labels by way of a frame number. CountingFor gives both
 * directions the same rules: whole frames per labelled second, and how many labels a minute skips.
 * GetString adds the skipped labels to the frame number before splitting it into fields, and Parse
 * joins the fields and subtracts them again, so a change to one side needs its mirror in the
 * other.
 */
#include "ZNK/Timecode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace ZNK {
namespace {

// How labels count: frames per labelled second, and frames dropped at each minute that
// is not a tenth one (0 for non-drop counting).
struct Counting {
  // Stays 0 for the zero rate, which both users test before they divide or compare by it.
  int64_t mPerSecond = 0;
  int64_t mDropped = 0;
};

Counting CountingFor(const FrameRate& inRate, int32_t inFormat) {
  Counting c;
  if (inRate.IsZero()) return c;
  // 29.97 becomes 30 here. The lower bound of 1 keeps a rate below half a frame per second from
  // rounding to 0.
  c.mPerSecond = std::max<int64_t>(1, std::llround(std::fabs(inRate.GetValue())));
  // Gives 2 for 30 frames per second and 4 for 60. A drop-frame format combined with a rate such
  // as 25 drops nothing, and its labels get ':' separators.
  if (Timecode::IsDropFrameFormat(inFormat) && c.mPerSecond % 30 == 0)
    c.mDropped = 2 * (c.mPerSecond / 30);
  return c;
}

// With at most nine digits the fields, and the total of seconds built from the hours, stay well
// inside 64 bits.
constexpr int kMaxFieldDigits = 9;

template <class Char>
Time Parse(std::basic_string_view<Char> inText, const FrameRate& inRate, int32_t inFormat) {
  const Counting c = CountingFor(inRate, inFormat);
  if (c.mPerSecond == 0) return kTime_Invalid;

  size_t pos = 0;
  bool negative = false;
  if (pos < inText.size() && inText[pos] == Char('-')) {
    negative = true;
    ++pos;
  }
  int64_t fields[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // Either separator is accepted at each place, even mixed; inFormat alone decides whether
      // labels are dropped.
      if (pos >= inText.size() || (inText[pos] != Char(':') && inText[pos] != Char(';')))
        return kTime_Invalid;
      ++pos;
    }
    int digits = 0;
    while (pos < inText.size() && inText[pos] >= Char('0') && inText[pos] <= Char('9')) {
      if (++digits > kMaxFieldDigits) return kTime_Invalid;
      fields[i] = fields[i] * 10 + int64_t(inText[pos] - Char('0'));
      ++pos;
    }
    if (digits == 0) return kTime_Invalid;
  }
  if (pos != inText.size()) return kTime_Invalid;

  const int64_t hours = fields[0], minutes = fields[1], seconds = fields[2], frames = fields[3];
  // Hours have no limit of 24; only the digit count and the final range check bound them.
  if (minutes >= 60 || seconds >= 60 || frames >= c.mPerSecond) return kTime_Invalid;
  // At 30 frames per second with 2 dropped, 00:01:00;00 and 00:01:00;01 do not exist, but
  // 00:10:00;00 does.
  if (c.mDropped > 0 && seconds == 0 && frames < c.mDropped && minutes % 10 != 0)
    return kTime_Invalid;

  const int64_t totalMinutes = hours * 60 + minutes;
  __int128 frame = __int128(totalMinutes * 60 + seconds) * c.mPerSecond + frames;
  // Takes off the labels skipped so far, sparing each tenth minute. With 30 and 2, 00:01:00;02 is
  // 1802 - 2 = frame 1800, and 00:10:00;00 is 18000 - 2 * 9 = frame 17982.
  frame -= c.mDropped * (totalMinutes - totalMinutes / 10);
  if (negative) frame = -frame;
  // A label past the range of time is as unreadable as a malformed one.
  const __int128 ticks = frame * inRate.GetTicksPerFrame();
  if (ticks <= std::numeric_limits<int64_t>::min() || ticks > std::numeric_limits<int64_t>::max())
    return kTime_Invalid;
  return Time::FromTicks(int64_t(ticks));
}

}  // namespace

Timecode::Timecode(const Time& inTime, const FrameRate& inRate, int32_t inFormat)
    : mTime(inTime), mRate(inRate), mFormat(inFormat) {}

bool Timecode::IsDropFrameFormat(int32_t inFormat) {
  return inFormat == kTimeFormat_2997DropFrame || inFormat == kTimeFormat_5994DropFrame;
}

Pilvart::UTF16String Timecode::GetString() const {
  const Counting c = CountingFor(mRate, mFormat);
  if (c.mPerSecond == 0 || mTime == kTime_Invalid) return {};

  // Wide enough for the magnitude of any frame number plus the skipped labels.
  __int128 frame = mTime.ToFrame64(mRate);
  // Frame numbers round down, so one tick before zero is frame -1 and reads -00:00:00:01 at 25
  // frames per second.
  const bool negative = frame < 0;
  if (negative) frame = -frame;

  if (c.mDropped > 0) {
    // Skip the dropped labels: D at every minute except each tenth.
    const int64_t perMinute = c.mPerSecond * 60 - c.mDropped;
    const int64_t perTenMinutes = c.mPerSecond * 600 - 9 * c.mDropped;
    const __int128 tens = frame / perTenMinutes, rest = frame % perTenMinutes;
    frame += 9 * c.mDropped * tens;
    // The first minute of each ten keeps all its labels, hence the shift by mDropped. With 30 and
    // 2 a later minute has 1798 frames: frame 1799 gives 1797 / 1798 = 0 and stays 00:00:59;29,
    // while frame 1800 gives 1, becomes 1802 and reads 00:01:00;02.
    if (rest > c.mDropped) frame += c.mDropped * ((rest - c.mDropped) / perMinute);
  }

  const long long frames = (long long)(frame % c.mPerSecond);
  const long long totalSeconds = (long long)(frame / c.mPerSecond);
  const char sep = c.mDropped > 0 ? ';' : ':';
  char buf[64];
  // Two digits are a minimum width, so 100 hours are written with three digits, which Parse reads
  // back.
  std::snprintf(buf, sizeof buf, "%s%02lld%c%02lld%c%02lld%c%02lld", negative ? "-" : "",
                totalSeconds / 3600, sep, totalSeconds / 60 % 60, sep, totalSeconds % 60, sep,
                frames);
  return Pilvart::AsciiToUTF16(buf);
}

Time Timecode::StringToTime(std::u16string_view inText, const FrameRate& inRate, int32_t inFormat,
                            int32_t /*inFlags*/) {
  return Parse(inText, inRate, inFormat);
}

Time Timecode::StringToTime(std::string_view inText, const FrameRate& inRate, int32_t inFormat,
                            int32_t /*inFlags*/) {
  return Parse(inText, inRate, inFormat);
}

}  // namespace ZNK
