#pragma once
// Timecode text "HH:MM:SS:FF" of a time at a frame rate; drop-frame formats count the
// 29.97 and 59.94 rates in drop-frame labels and write ';' separators.

#include <cstdint>
#include <string_view>

#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Time.h"

namespace ZNK {

// Timecode display formats.
enum : int32_t {
  kTimeFormat_24 = 100,
  kTimeFormat_25 = 101,
  kTimeFormat_2997DropFrame = 102,
  kTimeFormat_2997NonDropFrame = 103,
  kTimeFormat_30 = 104,
  kTimeFormat_50 = 105,
  kTimeFormat_5994DropFrame = 106,
  kTimeFormat_5994NonDropFrame = 107,
  kTimeFormat_60 = 108,
  kTimeFormat_23976 = 110,
};

class Timecode {
 public:
  // The frame counted is the one inTime falls in at inRate; labels count whole seconds of
  // the rate rounded to whole frames (30 for 29.97). The format only decides drop-frame.
  Timecode(const Time& inTime, const FrameRate& inRate, int32_t inFormat);

  // Empty for kTime_Invalid or the zero rate; a negative time is written with a leading '-'.
  Pilvart::UTF16String GetString() const;

  // Reads "HH:MM:SS:FF" (':' or ';' between the fields, an optional leading '-'). Text it
  // cannot read, fields out of range, a label that drop-frame counting skips, or the zero
  // rate give kTime_Invalid. No flags are defined; callers pass 0.
  static Time StringToTime(std::u16string_view inText, const FrameRate& inRate, int32_t inFormat,
                           int32_t inFlags = 0);
  static Time StringToTime(std::string_view inText, const FrameRate& inRate, int32_t inFormat,
                           int32_t inFlags = 0);

  static bool IsDropFrameFormat(int32_t inFormat);

 private:
  Time mTime;
  FrameRate mRate;
  int32_t mFormat;
};

}  // namespace ZNK
