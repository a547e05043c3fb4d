/*
 * Checks that frames turn into timecode labels and that labels turn back into the same times.
 * Drop-frame formats skip label numbers, not frames, so that the label keeps close to real time at
 * 29.97 and 59.94; their labels use semicolons, the others colons. Reading is strict: malformed,
 * out-of-range or skipped labels give the invalid time. An invalid time or a zero rate gives empty
 * text.
 */
#include <gtest/gtest.h>

#include "ZNK/Timecode.h"

namespace {

using ZNK::FrameRate;
using ZNK::Time;
using ZNK::Timecode;

// Builds the time from a frame number, so the label is taken exactly at the start of that frame.
std::u16string Text(int64_t inFrame, FrameRate inRate, int32_t inFormat) {
  return Timecode(Time(inFrame, inRate), inRate, inFormat).GetString();
}

TEST(Timecode, LabelsOfFrames) {
  // Ten minutes at 30 labels a second make 18000 labels. Drop-frame skips two in each of nine
  // minutes, 18 in all, so 00;10;00;00 is frame 17982, and an hour is six times that, 107892. At
  // 59.94 four labels are skipped, so frame 3600 reads 00;01;00;04.
  struct {
    int64_t mFrame;
    FrameRate mRate;
    int32_t mFormat;
    const char16_t* mText;
  } cases[] = {
      {0, ZNK::kFrameRate_VideoPAL, ZNK::kTimeFormat_25, u"00:00:00:00"},
      {25 * 3661 + 3, ZNK::kFrameRate_VideoPAL, ZNK::kTimeFormat_25, u"01:01:01:03"},
      {24 * 60 - 1, ZNK::kFrameRate_23976, ZNK::kTimeFormat_23976, u"00:00:59:23"},
      // Non-drop 29.97 counts 30 labels a second.
      {1800, ZNK::kFrameRate_VideoNTSC, ZNK::kTimeFormat_2997NonDropFrame, u"00:01:00:00"},
      // Drop-frame skips labels 00 and 01 at each minute but every tenth.
      {1799, ZNK::kFrameRate_VideoNTSC, ZNK::kTimeFormat_2997DropFrame, u"00;00;59;29"},
      {1800, ZNK::kFrameRate_VideoNTSC, ZNK::kTimeFormat_2997DropFrame, u"00;01;00;02"},
      {17982, ZNK::kFrameRate_VideoNTSC, ZNK::kTimeFormat_2997DropFrame, u"00;10;00;00"},
      {17984, ZNK::kFrameRate_VideoNTSC, ZNK::kTimeFormat_2997DropFrame, u"00;10;00;02"},
      {107892, ZNK::kFrameRate_VideoNTSC, ZNK::kTimeFormat_2997DropFrame, u"01;00;00;00"},
      {3600, ZNK::kFrameRate_VideoNTSC_HD, ZNK::kTimeFormat_5994DropFrame, u"00;01;00;04"},
      {-1, ZNK::kFrameRate_VideoPAL, ZNK::kTimeFormat_25, u"-00:00:00:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.mFrame, c.mRate, c.mFormat), c.mText) << c.mFrame;
    EXPECT_EQ(Timecode::StringToTime(std::u16string_view(c.mText), c.mRate, c.mFormat, 0),
              Time(c.mFrame, c.mRate))
        << c.mFrame;
  }
  // A time inside a frame is labelled with that frame.
  const Time inside = Time(7, ZNK::kFrameRate_VideoPAL) + Time::FromTicks(1000);
  EXPECT_EQ(Timecode(inside, ZNK::kFrameRate_VideoPAL, ZNK::kTimeFormat_25).GetString(),
            u"00:00:00:07");
}

TEST(Timecode, DropFrameRoundTripsEveryFrame) {
  for (auto [rate, format] :
       {std::pair{ZNK::kFrameRate_VideoNTSC, ZNK::kTimeFormat_2997DropFrame},
        std::pair{ZNK::kFrameRate_VideoNTSC_HD, ZNK::kTimeFormat_5994DropFrame}}) {
    std::u16string previous;
    // 80000 frames span over four ten-minute blocks of 17982 at 29.97 and over two of 35964 at
    // 59.94, so the loop crosses minutes that skip labels and tenth minutes that do not.
    for (int64_t f = 0; f < 80000; ++f) {
      const std::u16string text = Text(f, rate, format);
      ASSERT_EQ(Timecode::StringToTime(std::u16string_view(text), rate, format), Time(f, rate))
          << f;
      // Comparing text works as comparing time because the fields are zero-padded to a fixed
      // width. The empty starting string sorts before the first label.
      ASSERT_LT(previous, text) << f;  // labels only ever increase
      previous = text;
    }
  }
}

TEST(Timecode, UnreadableTextGivesInvalid) {
  const FrameRate pal = ZNK::kFrameRate_VideoPAL;
  // Each entry breaks one rule, such as the number of fields, the separator, stray characters or a
  // range. Frame 25 is out because frames run from 0 to 24 at this rate.
  for (const char* bad :
       {"", "abc", "00:00:00", "00:00:00:00:00", "00:60:00:00", "00:00:60:00", "00:00:00:25",
        "0a:00:00:00", "00:00:00:0 ", " 00:00:00:00", "00::00:00", "00-00-00-00",
        "1234567890:00:00:00", "--00:00:00:00", "999999999:00:00:00"})  // beyond the range of time
    EXPECT_EQ(Timecode::StringToTime(std::string_view(bad), pal, ZNK::kTimeFormat_25),
              ZNK::kTime_Invalid)
        << bad;
  // A label that drop-frame counting skips does not exist.
  EXPECT_EQ(Timecode::StringToTime(std::string_view("00;01;00;00"), ZNK::kFrameRate_VideoNTSC,
                                   ZNK::kTimeFormat_2997DropFrame),
            ZNK::kTime_Invalid);
  // ...but is a fine non-drop label.
  EXPECT_EQ(Timecode::StringToTime(std::string_view("00:01:00:00"), ZNK::kFrameRate_VideoNTSC,
                                   ZNK::kTimeFormat_2997NonDropFrame),
            Time(1800, ZNK::kFrameRate_VideoNTSC));
  // With a zero rate even a well-formed label has no time to stand for.
  EXPECT_EQ(Timecode::StringToTime(std::string_view("00:00:01:00"), ZNK::kFrameRate_Zero,
                                   ZNK::kTimeFormat_25),
            ZNK::kTime_Invalid);
  EXPECT_EQ(Timecode(ZNK::kTime_Invalid, pal, ZNK::kTimeFormat_25).GetString(), u"");
  EXPECT_EQ(Timecode(ZNK::kTime_Zero, ZNK::kFrameRate_Zero, ZNK::kTimeFormat_25).GetString(), u"");
}

}  // namespace
