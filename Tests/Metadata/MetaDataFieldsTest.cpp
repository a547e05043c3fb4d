/*
 * Tests how MetaDataFields puts clip facts into an XMP object and reads them back: when a stored
 * value gives way, which text a code stands for, and whether numbers and dates survive a foreign
 * locale or time zone. The update tests fill a facts or source struct, call an update function and
 * check its answer, which is true only when something was changed. They then read the property
 * itself from the fixture's mMeta. Repeating an update with the same facts must answer false.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <string>

#include "Importer/FileImporterMetaDataKeys.h"
#include "Metadata/MetaDataFields.h"
#include "Support/LocaleSupport.h"
#include "Support/XMPTestSupport.h"

namespace {

using ML::MetaDataFields;
using Keys = ML::FileImporterMetaDataKeys;
using namespace std::string_literals;

// Gives each test its own XMP object and two readers that turn a missing value into a visible
// text.
class MetaDataFieldsTest : public OstravinTest::XMPToolkitTest {
 protected:
  // Answers "<absent>" for a missing property, so that a test can tell it from one stored as an
  // empty string.
  std::string DM(const char* inName) const {
    std::string value;
    return mMeta.GetProperty(XMPSchema::DynamicMedia(), inName, &value, nullptr) ? value
                                                                                 : "<absent>";
  }
  // Reads one field of the frame size. The structure belongs to the dynamic media namespace, its
  // fields to the dimensions namespace, and both have to be named.
  std::string Size(const char* inField) const {
    std::string value;
    return mMeta.GetStructField(XMPSchema::DynamicMedia(), Keys::kVideoFrameSize,
                                XMPSchema::Dimensions(), inField, &value, nullptr)
               ? value
               : "<absent>";
  }
  // As a member of the derived class it is built after the base fixture and destroyed before it.
  SXMPMeta mMeta;
};

// Decimal comma and a thousands dot, as a de_DE locale has them.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character value 3, not the digit: groups of three, so a stream using this facet writes
  // 48000 as 48.000.
  std::string do_grouping() const override { return "\3"; }
};

// Runs one rule table through UpdateProperty. An empty new value and an equal one answer false and
// leave the store alone; a different one is written unless onlyWhenAbsent is set and a value is
// already there.
TEST_F(MetaDataFieldsTest, UpdateRule) {
  const char* dm = XMPSchema::DynamicMedia();
  struct Case {
    const char* what;
    const char* stored;  // null: absent
    std::string value;
    bool onlyWhenAbsent;
    bool changed;
    const char* after;
  } cases[] = {
      {"empty never erases", "Scene 1", "", false, false, "Scene 1"},
      {"equal is not rewritten", "Scene 1", "Scene 1", false, false, "Scene 1"},
      {"new value overwrites", "Scene 1", "Scene 2", false, true, "Scene 2"},
      {"absent is written", nullptr, "Scene 2", false, true, "Scene 2"},
      {"no overwrite keeps a stored value", "Scene 1", "Scene 2", true, false, "Scene 1"},
      {"no overwrite writes an absent one", nullptr, "Scene 2", true, true, "Scene 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so that no case starts with the value the one before it stored.
    SXMPMeta meta;
    if (c.stored) meta.SetProperty(dm, "scene", std::string(c.stored));
    EXPECT_EQ(MetaDataFields::UpdateProperty(meta, dm, "scene", c.value, c.onlyWhenAbsent),
              c.changed);
    std::string after;
    ASSERT_TRUE(meta.GetProperty(dm, "scene", &after, nullptr));
    EXPECT_EQ(after, c.after);
  }
}

// A code with no text gives null for field order and alpha mode, whereas sample type 9 gives
// "Other". Callers of the first two therefore have to expect null.
TEST_F(MetaDataFieldsTest, Vocabularies) {
  EXPECT_STREQ(MetaDataFields::GetFieldOrderName(1), "Upper");
  EXPECT_EQ(MetaDataFields::GetFieldOrderName(3), nullptr);
  EXPECT_STREQ(MetaDataFields::GetAlphaModeName(2), "none");
  EXPECT_STREQ(MetaDataFields::GetAlphaModeName(4), "pre-multiplied");
  EXPECT_EQ(MetaDataFields::GetAlphaModeName(6), nullptr);
  EXPECT_EQ(MetaDataFields::GetAlphaModeName(-1), nullptr);
  EXPECT_STREQ(MetaDataFields::GetAudioSampleTypeName(11), "16Int");
  EXPECT_STREQ(MetaDataFields::GetAudioSampleTypeName(14), "32Float");
  EXPECT_STREQ(MetaDataFields::GetAudioSampleTypeName(9), "Other");
  struct {
    const char* text;
    // The match is case-sensitive but allows more text after the word: "Upper Field" gives 1 and
    // "upper" gives 3. 3 is the answer for unrecognised text, and GetFieldOrderName has no name
    // for it.
    int32_t order;
  } recognised[] = {{"Lower", 2}, {"Upper Field", 1}, {"Progressive", 0}, {"upper", 3}, {"", 3}};
  for (const auto& c : recognised)
    EXPECT_EQ(MetaDataFields::FieldOrderFromText(c.text), c.order) << c.text;
}

TEST_F(MetaDataFieldsTest, NumbersIgnoreTheGlobalLocale) {
  // The new locale owns the facet and deletes it. The checks below use EXPECT, which does not
  // leave the test on failure, so the line that restores the saved locale is still reached.
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  EXPECT_EQ(MetaDataFields::DoubleToText(48000), "48000");
  EXPECT_EQ(MetaDataFields::DoubleToText(29.97), "29.97");
  EXPECT_EQ(MetaDataFields::DoubleToText(29.97, true, 3), "29.970");
  EXPECT_DOUBLE_EQ(MetaDataFields::TextToDouble("23.976"), 23.976);
  // Text that is not a number to its end gives 0, not the 23 in front of the comma. The unsigned
  // reader does the same, and turns "-1" into 0 instead of wrapping it to a huge value.
  EXPECT_EQ(MetaDataFields::TextToDouble("23,976"), 0);
  EXPECT_EQ(MetaDataFields::TextToUnsigned("48000"), 48000u);
  EXPECT_EQ(MetaDataFields::TextToUnsigned("48.000"), 0u);
  EXPECT_EQ(MetaDataFields::TextToUnsigned("-1"), 0u);
  EXPECT_EQ(MetaDataFields::TextToUnsigned(""), 0u);

  MetaDataFields::TechnicalFacts facts;
  facts.mAudio = MetaDataFields::AudioFacts{48000, 3, 1};
  EXPECT_TRUE(MetaDataFields::UpdateTechnicalProperties(mMeta, facts, true));
  EXPECT_EQ(DM(Keys::kAudioSampleRate), "48000");
  EXPECT_EQ(DM(Keys::kAudioSampleType), "16Int");
  EXPECT_EQ(DM(Keys::kAudioChannelType), "Stereo");
  std::locale::global(saved);
}

TEST_F(MetaDataFieldsTest, ADecimalCommaProcessLocaleStillWritesClassicNumbers) {
  // The locale's name is not enough: without a comma from localeconv() the test would pass and
  // prove nothing.
  if (!OstravinTest::ActivateLocale("de_DE.UTF-8") || *localeconv()->decimal_point != ',')
    GTEST_SKIP() << "no C locale with a decimal comma here";
  MetaDataFields::TechnicalFacts facts;
  facts.mAudio = MetaDataFields::AudioFacts{48000, 6, 0};
  EXPECT_TRUE(MetaDataFields::UpdateTechnicalProperties(mMeta, facts, true));
  EXPECT_EQ(DM(Keys::kAudioSampleRate), "48000");
  mMeta.SetProperty(XMPSchema::DynamicMedia(), Keys::kVideoFrameRate, "29.97"s);
  MetaDataFields::DescriptiveSource source;
  source.mFrameRate = 30000.0 / 1001.0;
  // 30000/1001 is about 29.97003, only 0.00003 from the stored 29.97, so nothing is written. Had
  // the stored text been read up to the point, as 29, the rate would have looked different and
  // been rewritten.
  EXPECT_FALSE(MetaDataFields::UpdateDescriptiveProperties(mMeta, source, nullptr));
  source.mFrameRate = 23.976;
  EXPECT_TRUE(MetaDataFields::UpdateDescriptiveProperties(mMeta, source, nullptr));
  EXPECT_EQ(DM(Keys::kVideoFrameRate), "23.976");
}

// The last argument allows overwriting, the opposite sense of onlyWhenAbsent in UpdateProperty.
// With false the stored "Upper" stays, yet the answer is true because the absent properties were
// filled in.
TEST_F(MetaDataFieldsTest, TechnicalOverwriteOnAndOff) {
  mMeta.SetProperty(XMPSchema::DynamicMedia(), Keys::kVideoFieldOrder, "Upper"s);
  MetaDataFields::TechnicalFacts facts;
  facts.mVideo = MetaDataFields::VideoFacts{1920, 1080, 1, 1, 0, 0};
  EXPECT_TRUE(MetaDataFields::UpdateTechnicalProperties(mMeta, facts, false));
  EXPECT_EQ(DM(Keys::kVideoFieldOrder), "Upper");
  EXPECT_EQ(Size("w"), "1920");
  EXPECT_EQ(Size("unit"), "pixel");
  EXPECT_EQ(DM(Keys::kPixelAspectRatio), "1/1");
  EXPECT_EQ(DM(Keys::kVideoAlphaMode), "none");

  EXPECT_TRUE(MetaDataFields::UpdateTechnicalProperties(mMeta, facts, true));
  EXPECT_EQ(DM(Keys::kVideoFieldOrder), "Progressive");
  // Nothing left to change: a second pass writes nothing.
  EXPECT_FALSE(MetaDataFields::UpdateTechnicalProperties(mMeta, facts, true));
}

// The stored width, height and aspect ratio equal the facts, so the size structure is not touched
// and gains no unit. The codes 3 and 7 have no text, and a code without text writes nothing even
// when overwriting is on.
TEST_F(MetaDataFieldsTest, UnchangedFrameSizeLeavesUnitAndNoTextCodesWriteNothing) {
  const char* dm = XMPSchema::DynamicMedia();
  const char* dim = XMPSchema::Dimensions();
  mMeta.SetStructField(dm, Keys::kVideoFrameSize, dim, "w", "720"s);
  mMeta.SetStructField(dm, Keys::kVideoFrameSize, dim, "h", "480"s);
  mMeta.SetProperty(dm, Keys::kPixelAspectRatio, "10/11"s);
  MetaDataFields::TechnicalFacts facts;
  facts.mVideo = MetaDataFields::VideoFacts{720, 480, 10, 11, 3, 7};
  EXPECT_FALSE(MetaDataFields::UpdateTechnicalProperties(mMeta, facts, true));
  EXPECT_EQ(Size("unit"), "<absent>");
  EXPECT_EQ(DM(Keys::kVideoFieldOrder), "<absent>");
  EXPECT_EQ(DM(Keys::kVideoAlphaMode), "<absent>");
}

// The source sets no scene, and the stored one stays. Compressor names come through a pointer of
// their own that may be null; of the two given here the empty one is skipped.
TEST_F(MetaDataFieldsTest, DescriptiveUpdate) {
  const char* dm = XMPSchema::DynamicMedia();
  mMeta.SetProperty(dm, Keys::kScene, "Scene 4"s);
  mMeta.SetProperty(dm, Keys::kVideoFrameRate, "29.97"s);
  MetaDataFields::DescriptiveSource source;
  source.mFrameRate = 30000.0 / 1001.0;  // within 0.0001 of the stored 29.97
  source.mShotName = "Take 2";
  EXPECT_TRUE(MetaDataFields::UpdateDescriptiveProperties(mMeta, source, nullptr));
  EXPECT_EQ(DM(Keys::kVideoFrameRate), "29.97");
  EXPECT_EQ(DM(Keys::kScene), "Scene 4");
  EXPECT_EQ(DM(Keys::kShotName), "Take 2");
  EXPECT_FALSE(MetaDataFields::UpdateDescriptiveProperties(mMeta, source, nullptr));

  MetaDataFields::CompressorSource compressors{"", "PCM"};
  EXPECT_TRUE(MetaDataFields::UpdateDescriptiveProperties(mMeta, source, &compressors));
  EXPECT_EQ(DM(Keys::kVideoCompressor), "<absent>");
  EXPECT_EQ(DM(Keys::kAudioCompressor), "PCM");
}

// A stored rate that is no number must neither count as equal to the new one nor block it.
TEST_F(MetaDataFieldsTest, MalformedFrameRateIsReplaced) {
  mMeta.SetProperty(XMPSchema::DynamicMedia(), Keys::kVideoFrameRate, "fast"s);
  MetaDataFields::DescriptiveSource source;
  source.mFrameRate = 25;
  EXPECT_TRUE(MetaDataFields::UpdateDescriptiveProperties(mMeta, source, nullptr));
  EXPECT_EQ(DM(Keys::kVideoFrameRate), "25");
}

TEST_F(MetaDataFieldsTest, ShotDateRoundTripsOutsideUTC) {
  // POSIX counts hours west of Greenwich as positive. On the July date used here daylight time
  // applies, so the offset is -02:30 and the local time of the shot is 09:45:30.
  setenv("TZ", "NST+3:30NDT,M3.2.0,M11.1.0", 1);  // -03:30, with daylight saving
  tzset();
  const int64_t shot = 1782908130;  // 2026-07-01 12:15:30 UTC
  MetaDataFields::DescriptiveSource source;
  source.mShotDate = shot;
  ASSERT_TRUE(MetaDataFields::UpdateDescriptiveProperties(mMeta, source, nullptr));
  std::string packet;
  mMeta.SerializeToBuffer(&packet);
  // Parses the serialised packet into a second object, so the date has to survive as text with its
  // zone and not just inside the first object.
  SXMPMeta read(packet.data(), static_cast<XMP_StringLen>(packet.size()));
  MetaDataFields::DescriptiveFields fields;
  MetaDataFields::ReadDescriptiveProperties(read, fields);
  ASSERT_TRUE(fields.mShotDate.has_value());
  EXPECT_EQ(*fields.mShotDate, shot);

  int64_t time = 0;
  // 14:15:30 at +02:00 is 12:15:30 UTC, the same instant as shot, although the process zone is
  // another.
  ASSERT_TRUE(MetaDataFields::XMPDateToCalendarTime("2026-07-01T14:15:30+02:00", time));
  EXPECT_EQ(time, shot);
  EXPECT_FALSE(MetaDataFields::XMPDateToCalendarTime("yesterday", time));
}

// The outputs are filled with "kept" beforehand. The scene is stored but empty and the client is
// absent, and a read must leave both outputs as they were.
TEST_F(MetaDataFieldsTest, ReadLeavesOutputsOfAbsentAndEmptyFields) {
  const char* dm = XMPSchema::DynamicMedia();
  mMeta.SetProperty(dm, Keys::kTapeName, "Tape 7"s);
  mMeta.SetProperty(dm, Keys::kScene, ""s);
  mMeta.SetLocalizedText(XMPSchema::DublinCore(), Keys::kTitle, "", "x-default", "Title"s);
  mMeta.SetProperty(dm, Keys::kGood, "True"s);
  MetaDataFields::DescriptiveFields fields;
  fields.mScene = "kept";
  fields.mClient = "kept";
  MetaDataFields::ReadDescriptiveProperties(mMeta, fields);
  EXPECT_EQ(fields.mTapeName, "Tape 7");
  EXPECT_EQ(fields.mTitle, "Title");
  EXPECT_EQ(fields.mScene, "kept");
  EXPECT_EQ(fields.mClient, "kept");
  EXPECT_FALSE(fields.mShotDate.has_value());
  EXPECT_TRUE(fields.mGood);

  // Unlike an empty text, a stored flag that is not recognised does change the output: the true
  // from the first read becomes false.
  mMeta.SetProperty(dm, Keys::kGood, "maybe"s);
  MetaDataFields::ReadDescriptiveProperties(mMeta, fields);
  EXPECT_FALSE(fields.mGood);
}

}  // namespace
