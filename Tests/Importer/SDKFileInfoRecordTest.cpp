// The file-info record on the host's side: the seed, the checks of a filled record, the
// bounded texts, and the audio stream's reading of a record.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Importer/AudioImporterStream.h"
#include "Importer/ResultCodes.h"
#include "Importer/SDKFileInfoRecord.h"
#include "MF/MediaTypes.h"
#include "PluginSupport/SDKConversions.h"
#include "SDK/ImporterMediaTypes.h"

namespace {

// Fields of the packed record are compared by value (unary +): a reference to one may be
// misaligned.
using ML::SDKFileInfoRecord;

SDKFileInfoRecord Seeded(bool inSeedRatio = false) {
  SDKFileInfoRecord record;
  std::memset(&record, 0xAB, sizeof record);
  ML::SeedFileInfoRecord(record, ZNK::kFrameRate_VideoNTSC, ZNK::kFrameRate_Audio48000,
                         ZNK::ParamRect<ZNK::CRect>(10, 20, 730, 500), MF::PixelAspectRatio(10, 11),
                         inSeedRatio);
  return record;
}

TEST(SDKFileInfoRecord, SeedZeroesTheRecordAndWritesTheHostFields) {
  SDKFileInfoRecord record = Seeded();
  EXPECT_EQ(30000, +record.videoTimeScale);
  EXPECT_EQ(1001, +record.videoSampleSize);
  EXPECT_FLOAT_EQ(48000.0f, +record.audioSampleRate);
  EXPECT_EQ(720, +record.imageWidth);
  EXPECT_EQ(480, +record.imageHeight);
  EXPECT_EQ(0x52415720, +record.subType);
  EXPECT_EQ(3, +record.fieldType);
  EXPECT_EQ(5, +record.alphaType);
  EXPECT_EQ(0u, +record.pixelAspectNumerator);
  EXPECT_EQ(0u, +record.pixelAspectDenominator);

  // Everything else is zero.
  SDKFileInfoRecord expected;
  std::memset(&expected, 0, sizeof expected);
  expected.videoTimeScale = 30000;
  expected.videoSampleSize = 1001;
  expected.audioSampleRate = 48000.0f;
  expected.imageWidth = 720;
  expected.imageHeight = 480;
  expected.subType = 0x52415720;
  expected.fieldType = 3;
  expected.alphaType = 5;
  EXPECT_EQ(0, std::memcmp(&expected, &record, sizeof record));

  SDKFileInfoRecord fileless = Seeded(true);
  EXPECT_EQ(10u, +fileless.pixelAspectNumerator);
  EXPECT_EQ(11u, +fileless.pixelAspectDenominator);

  SDKFileInfoRecord noVideoRate;
  ML::SeedFileInfoRecord(noVideoRate, ZNK::kFrameRate_Zero, ZNK::kFrameRate_Audio44100, {},
                         MF::kPixelAspectRatio_Square, false);
  EXPECT_EQ(0, +noVideoRate.videoTimeScale);
  EXPECT_EQ(0, +noVideoRate.videoSampleSize);
  EXPECT_FLOAT_EQ(44100.0f, +noVideoRate.audioSampleRate);
}

struct ValidationCase {
  const char* mName;
  bool mHasVideo;
  int32_t mWidth;
  int32_t mHeight;
  uint8_t mStill;
  uint8_t mDurationMode;
  int32_t mDuration;
  ZNK::Result mSizeResult;
  ZNK::Result mValidation;
};

TEST(SDKFileInfoRecord, SizeLimitAndValidationTable) {
  const ZNK::Result ok = ML::kMLResult_Success;
  const ValidationCase cases[] = {
      {"movie", true, 1920, 1080, 0, 0, 3000, ok, 0},
      {"at the pixel limit", true, 4096, 4096, 0, 0, 1, ok, 0},
      {"one row past the limit", true, 4097, 4096, 0, 0, 1, ML::kMLResult_ImporterFrameTooLarge, 0},
      // Wraps to 0 in a 32-bit product; must still be too large.
      {"65536 square", true, 65536, 65536, 0, 0, 1, ML::kMLResult_ImporterFrameTooLarge, 0},
      {"65537 by 65535", true, 65537, 65535, 0, 0, 1, ML::kMLResult_ImporterFrameTooLarge, 0},
      {"zero width", true, 0, 480, 0, 0, 1, ok, ML::kMLResult_ImporterBadImageSize},
      {"zero height", true, 640, 0, 0, 0, 1, ok, ML::kMLResult_ImporterBadImageSize},
      {"negative width", true, -640, 480, 0, 0, 1, ok, ML::kMLResult_ImporterBadImageSize},
      {"both negative", true, -65536, -65536, 0, 0, 1, ok, ML::kMLResult_ImporterBadImageSize},
      {"no duration", true, 640, 480, 0, 0, 0, ok, ML::kMLResult_UnsupportedFileType},
      {"negative duration", true, 640, 480, 0, 0, -5, ok, ML::kMLResult_UnsupportedFileType},
      {"open-ended without length", true, 640, 480, 0, 1, 0, ok, ML::kMLResult_UnsupportedFileType},
      {"no-duration mode", true, 640, 480, 0, 2, 0, ok, 0},
      {"still", true, 640, 480, 1, 0, 0, ok, 0},
      {"audio only ignores the size", false, 0, -3, 0, 0, 0, ok, 0},
      {"audio only in an 8K frame", false, 7680, 4320, 0, 0, 0, ok, 0},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.mName);
    SDKFileInfoRecord record = Seeded();
    record.hasVideo = c.mHasVideo;
    record.imageWidth = c.mWidth;
    record.imageHeight = c.mHeight;
    record.isStill = c.mStill;
    record.durationMode = c.mDurationMode;
    record.videoDuration = c.mDuration;
    EXPECT_EQ(c.mSizeResult, ML::CheckFileInfoImageSize(record));
    EXPECT_EQ(c.mValidation, ML::ValidateFileInfoRecord(record));
  }
}

void Fill(SDKFileInfoRecord& ioRecord, size_t inOffset, size_t inUnits, char16_t inUnit) {
  auto* bytes = reinterpret_cast<unsigned char*>(&ioRecord) + inOffset;
  for (size_t i = 0; i < inUnits; ++i) std::memcpy(bytes + 2 * i, &inUnit, 2);
}

TEST(SDKFileInfoRecord, TextsAreReadWithinTheirFields) {
  SDKFileInfoRecord record = Seeded();
  // Neither text has a NUL: each field is full, and the bytes after it are not zero.
  Fill(record, offsetof(SDKFileInfoRecord, instanceString), 256, u'i');
  record.sessionID = 0x41414141;
  Fill(record, offsetof(SDKFileInfoRecord, streamGroupText), 2048, u'g');
  EXPECT_EQ(Pilvart::UTF16String(256, u'i'), ML::GetFileInfoInstanceString(record));
  EXPECT_EQ(Pilvart::UTF16String(2048, u'g'), ML::GetFileInfoStreamGroupText(record));

  ML::SetFileInfoInstanceString(record, u"clip");
  EXPECT_EQ(u"clip", ML::GetFileInfoInstanceString(record));
  ML::SetFileInfoInstanceString(record, Pilvart::UTF16String(300, u'x'));
  EXPECT_EQ(Pilvart::UTF16String(256, u'x'), ML::GetFileInfoInstanceString(record));
  EXPECT_EQ(0x41414141, +record.sessionID);  // nothing written past the field
}

TEST(SDKConversions, TimeBasesOfCommonRates) {
  struct {
    ZNK::FrameRate mRate;
    int32_t mScale;
    int32_t mSampleSize;
  } const cases[] = {
      {ZNK::kFrameRate_VideoNTSC, 30000, 1001},
      {ZNK::kFrameRate_VideoPAL, 25, 1},
      {ZNK::kFrameRate_23976, 24000, 1001},
      {ZNK::kFrameRate_Audio44100, 44100, 1},
      {ZNK::kFrameRate_Zero, 0, 0},
  };
  for (const auto& c : cases) {
    const ML::TDBTimeRecord timeBase = ML::ConvertFrameRateToTDB(c.mRate);
    EXPECT_EQ(c.mScale, timeBase.scale);
    EXPECT_EQ(c.mSampleSize, timeBase.sampleSize);
    EXPECT_EQ(c.mRate, ML::ConvertTDBToFrameRate(timeBase));
  }
  EXPECT_EQ(ZNK::kFrameRate_Zero, ML::ConvertTDBToFrameRate({0, 25, 0}));
  EXPECT_EQ(ZNK::kFrameRate_Zero, ML::ConvertTDBToFrameRate({0, -25, 1}));
}

TEST(SDKConversions, FieldAndAlphaTypesRoundTrip) {
  for (int32_t field = 0; field <= 3; ++field)
    EXPECT_EQ(field, ML::SDKToBEFieldType(ML::BEToSDKFieldType(field)));
  EXPECT_EQ(MF::kFieldType_Unknown, ML::SDKToBEFieldType(-7));
  EXPECT_EQ(MF::kFieldType_Unknown, ML::SDKToBEFieldType(99));
  for (int32_t sdk = 1; sdk <= 7; ++sdk) {
    bool straight = false;
    const BE::AlphaType alpha = ML::SDKToBEAlphaType(sdk, &straight);
    EXPECT_EQ(sdk, ML::BEToSDKAlphaType(alpha, straight)) << sdk;
  }
  EXPECT_EQ(MF::kAudioSampleType_16BitInt, ML::SDKToBEAudioSampleType(0));
  EXPECT_EQ(MF::kAudioSampleType_32BitFloat,
            ML::SDKToBEAudioSampleType(kSDKAudioSampleType_32BitFloat));
  EXPECT_EQ(MF::kAudioSampleType_Other, ML::SDKToBEAudioSampleType(1000));
}

TEST(PixelAspectRatio, CorrectedRatioIsInLowestTerms) {
  EXPECT_EQ(MF::PixelAspectRatio(10, 11), MF::CorrectedPixelAspectRatio({20, 22}));
  EXPECT_EQ(MF::kPixelAspectRatio_Square, MF::CorrectedPixelAspectRatio({7, 7}));
  EXPECT_EQ(MF::kPixelAspectRatio_Unknown, MF::CorrectedPixelAspectRatio({0, 5}));
  EXPECT_EQ(MF::kPixelAspectRatio_Unknown, MF::CorrectedPixelAspectRatio({5, 0}));
  EXPECT_LT(MF::PixelAspectRatio(10, 11), MF::kPixelAspectRatio_Square);
  EXPECT_EQ("1.0667", MF::PixelAspectRatio(16, 15).GetDisplayText());
}

struct AudioCase {
  const char* mName;
  bool mHasVideo;
  uint8_t mStill;
  uint8_t mMode;
  int64_t mSamples;
  int32_t mVideoDuration;
  int32_t mSampleSize;
  ZNK::FrameRate mReferenceRate;
  ZNK::Time mDuration;
  int32_t mMediaKind;
};

TEST(AudioImporterStream, DurationAndFormatFromTheRecord) {
  const ZNK::FrameRate audio = ZNK::kFrameRate_Audio44100;
  const ZNK::Time twelveHours = ZNK::Time::FromSeconds(43200);
  const AudioCase cases[] = {
      {"audio only", false, 0, 0, 44100, 0, 0, ZNK::kFrameRate_Zero, ZNK::Time(44100, audio), 0},
      // 25 fps at 44.1 kHz: a frame is 1764 samples.
      {"5 samples before a frame boundary", false, 0, 0, 1759, 0, 0, ZNK::kFrameRate_VideoPAL,
       ZNK::Time(1764, audio), 0},
      {"20 samples before a frame boundary", false, 0, 0, 1744, 0, 0, ZNK::kFrameRate_VideoPAL,
       ZNK::Time(1744, audio), 0},
      {"on a frame boundary", false, 0, 0, 1764, 0, 0, ZNK::kFrameRate_VideoPAL,
       ZNK::Time(1764, audio), 0},
      {"still", false, 1, 0, 100, 0, 0, ZNK::kFrameRate_Zero, twelveHours, 0},
      {"with video", true, 0, 0, 5, 300 * 1001, 1001, ZNK::kFrameRate_Zero,
       ZNK::Time(300, ZNK::kFrameRate_VideoNTSC), 0},
      {"with video, no sample size", true, 0, 0, 5, 3000, 0, ZNK::kFrameRate_Zero, ZNK::kTime_Zero,
       0},
      {"with video, no-duration mode", true, 0, 2, 5, 3000, 1001, ZNK::kFrameRate_Zero, twelveHours,
       5},
      {"open-ended audio", false, 0, 1, 44100, 0, 0, ZNK::kFrameRate_Zero, ZNK::Time(44100, audio),
       5},
  };
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.mName);
    SDKFileInfoRecord record = Seeded();
    record.hasAudio = 1;
    record.hasVideo = c.mHasVideo;
    record.isStill = c.mStill;
    record.durationMode = c.mMode;
    record.audioSampleRate = 44100.0f;
    record.audioDuration = c.mSamples;
    record.videoDuration = c.mVideoDuration;
    record.videoSampleSize = c.mSampleSize;
    auto stream = ML::AudioImporterStream::Create();
    stream->Initialize(record, nullptr, false, false, c.mReferenceRate);
    EXPECT_EQ(c.mDuration, stream->GetDuration());
    EXPECT_EQ(c.mMediaKind, stream->GetMediaKind());
    EXPECT_EQ(audio, stream->GetFrameRate());
  }

  SDKFileInfoRecord record = Seeded();
  record.isStill = 1;
  auto legacy = ML::AudioImporterStream::Create();
  legacy->Initialize(record, nullptr, true, false, ZNK::kFrameRate_Zero);
  EXPECT_EQ(ZNK::Time::FromSeconds(5400), legacy->GetDuration());
}

TEST(AudioImporterStream, ChannelsSampleTypeAndFlags) {
  const struct {
    int32_t mChannels;
    int32_t mType;
  } channels[] = {{1, 0}, {2, 1}, {4, 0}, {6, 2}, {-1, 0}};
  for (const auto& c : channels) {
    SDKFileInfoRecord record = Seeded();
    record.audioChannelCount = c.mChannels;
    record.audioSampleType = kSDKAudioSampleType_24BitInt;
    record.audioValue = 0x4;
    auto stream = ML::AudioImporterStream::Create();
    stream->Initialize(record, nullptr, false, true, ZNK::kFrameRate_Zero);
    EXPECT_EQ(c.mType, stream->GetChannelType()) << c.mChannels;
    EXPECT_EQ(c.mChannels, stream->GetChannelCount());
    EXPECT_EQ(MF::kAudioSampleType_24BitInt, stream->GetSampleType());
    EXPECT_TRUE(stream->CanReadThrough());
    EXPECT_FALSE(stream->IsSequential());
    EXPECT_TRUE(stream->IsSynthetic());
  }
}

}  // namespace
