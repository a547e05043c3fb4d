// A file-less plug-in through the host: the synthetic importer's answers, its audio read
// through the synthetic audio source and its waveform.

#include <cmath>

#include "AR/AudioWaveform.h"
#include "Importer/ImporterCreation.h"
#include "Importer/SyntheticImporter.h"
#include "ImporterTestSupport.h"
#include "Source/SyntheticAudioSource.h"

namespace {

// The first letter is in the lowest byte. The value is 1162760020 in decimal, and that text is the
// path the importer reports.
constexpr int32_t kToneType = int32_t('T' | 'O' << 8 | 'N' << 16 | 'E' << 24);
// 5,760,000 ticks per frame times 44,100 frames gives 254,016,000,000 ticks per second.
const ZNK::FrameRate kRate = ZNK::FrameRate::FromTicksPerFrame(5760000);  // 44,100 Hz

// What the tone plug-in makes.
float ToneSample(uint32_t inChannel, int64_t inFrame) {
  // The tone fills the half-open range from frame 176,400 up to but not including 264,600.
  if (inFrame < 4 * 44100 || inFrame >= 6 * 44100) return 0.0f;
  const double pi = 3.14159265358979323846;
  // 441 Hz at 44,100 frames per second repeats every 100 frames. Channel 1 runs a quarter period,
  // 25 frames, ahead of channel 0, so swapped channels would be noticed.
  return float(0.5 * std::sin(2.0 * pi * 441.0 * double(inFrame) / 44100 + inChannel * pi / 2));
}

// Installs the creation hooks for synthetic importers around each test and keeps one tone module
// ready. The hooks are shared state, so the previous ones are saved first and put back in
// TearDown.
class SyntheticImporterTest : public OstravinTest::ImporterTest {
 protected:
  void SetUp() override {
    ImporterTest::SetUp();
    mPrevious = ML::GetImporterCreationHooks();
    ML::InstallSyntheticImporterCreation();
    mTone = OstravinTest::MakeModule("ToneImporter");
    // The capabilities, the no-file flag among them, come from the plug-in's description.
    ZNK::RegistryKey key = FreshKey();
    bool answer = false;
    // This has to run before Create, because it is what makes the module learn that the plug-in
    // needs no file.
    ASSERT_EQ(0, mTone->WriteCache(key, &answer));
  }
  void TearDown() override {
    ML::SetImporterCreationHooks(mPrevious);
    ImporterTest::TearDown();
  }

  // Creates the media info with an empty path; the file type alone says what to make. The
  // reference may come back empty, so callers check it before use.
  BE::MediaInfoRef Create(int32_t inFileType = kToneType) {
    BE::MediaInfoRef info;
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    bool flag = false;
    const ZNK::Result result = mTone->CreateMediaInfo(
        info, u"", inFileType, privateData, preferences, ZNK::FrameRate(25.0), kRate,
        ZNK::ParamRect<ZNK::CRect>(), MF::kPixelAspectRatio_Square, false, flag, true, false);
    // Any result from 0 upwards counts as success here, not only 0 itself.
    EXPECT_GE(result, 0);
    return info;
  }

  ML::ImporterCreationHooks mPrevious;
  ZNK::InterfaceRef<ML::LocalImporterModule> mTone;
};

}  // namespace

TEST_F(SyntheticImporterTest, AnswersWithoutAFile) {
  BE::MediaInfoRef info = Create();
  ASSERT_TRUE(info);
  auto importer = ZNK::InterfaceRef<ML::SyntheticImporter>::Query(info.Get());
  ASSERT_TRUE(importer);
  EXPECT_EQ(info->GetFilePath(), Pilvart::UTF8to16(std::to_string(kToneType)));
  EXPECT_EQ(info->GetInstanceStringOf(0), info->GetFilePath());
  EXPECT_TRUE(info->GetMediaStateData().IsEmpty());
  const MF::BinaryData identity = importer->GetIdentityData();
  EXPECT_EQ(std::string(identity.begin(), identity.end()), "ToneImporter");

  MF::PixelAspectRatio ratio;
  bool fromHost = false;
  EXPECT_EQ(info->GetPixelAspectRatio({}, ZNK::ParamRect<ZNK::CRect>(), ratio, fromHost), 0);
  EXPECT_EQ(ratio, MF::PixelAspectRatio(1, 1));
  EXPECT_TRUE(fromHost);
  int32_t field = 0;
  EXPECT_EQ(info->GetFieldType({}, field, fromHost), 0);
  EXPECT_EQ(field, 3);
  // The outputs start at values other than the expected ones, so each check also proves that the
  // call wrote them.
  int32_t alpha = -1;
  uint32_t matte = 1;
  bool alphaFlag = true, straight = false;
  EXPECT_EQ(info->GetAlphaInfo({}, alpha, matte, alphaFlag, straight, fromHost), 0);
  EXPECT_EQ(alpha, 0);
  EXPECT_EQ(matte, 0u);
  EXPECT_FALSE(alphaFlag);
  EXPECT_TRUE(straight);

  MF::SourceRef none;
  // An unknown media type is a success without a source. By contrast, a stream index past the only
  // audio stream, or a zero frame rate, is a caller's error and throws.
  EXPECT_EQ(info->CreateSource(ZNK::Guid(), 0, {}, kRate, u"", none), ML::kMLResult_Success);
  EXPECT_FALSE(none);
  EXPECT_ANY_THROW(info->CreateSource(BE::kMediaType_Audio, 1, {}, kRate, u"", none));
  EXPECT_ANY_THROW(
      info->CreateSource(BE::kMediaType_Audio, 0, {}, ZNK::kFrameRate_Zero, u"", none));
}

TEST_F(SyntheticImporterTest, PathIsTheFileTypeInDecimal) {
  // -5 shows that the type is printed as a signed number: "-5", not 4294967291.
  for (int32_t type : {kToneType, -5}) {
    BE::MediaInfoRef info = Create(type);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetFilePath(), Pilvart::UTF8to16(std::to_string(type)));
  }
}

// The audio read through the host is what the plug-in makes, and its waveform shows the
// tone between seconds 4 and 6.
TEST_F(SyntheticImporterTest, AudioAndWaveformOfThePlugIn) {
  BE::MediaInfoRef info = Create();
  ASSERT_TRUE(info);
  MF::SourceRef source;
  ASSERT_EQ(info->CreateSource(BE::kMediaType_Audio, 0, {}, kRate, u"", source),
            ML::kMLResult_Success);
  auto audio = ZNK::InterfaceRef<AR::IAudioSource>::Query(source.Get());
  ASSERT_TRUE(audio);
  EXPECT_EQ(source->GetDuration(), ZNK::Time(10 * 44100, kRate));
  EXPECT_EQ(audio->GetChannelType(), 1);

  // The reads start in the silence, 100 frames before the tone begins, and 7 frames before a
  // multiple of 65536, the chunk size the prefetch below counts in. The last two therefore have to
  // join different content or different chunks within one buffer.
  for (int64_t start : {int64_t(0), int64_t(4 * 44100 - 100), int64_t(65536 * 3 - 7)}) {
    // The buffer is zeroed, so a read that delivered nothing would still match in the silence; the
    // reads that reach into the tone rule that out.
    AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 5000);
    ASSERT_EQ(audio->Read({}, b, ZNK::Time(start, kRate), false), ML::kMLResult_Success);
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t f = 0; f < b.GetFrameCount(); ++f)
        ASSERT_EQ(b.GetChannel(c)[f], ToneSample(c, start + f)) << start << " " << c << " " << f;
  }

  auto synthetic = ZNK::InterfaceRef<ML::SyntheticAudioSource>::Query(source.Get());
  ASSERT_TRUE(synthetic);
  ZNK::InterfaceRef<AR::IAudioWaveform> waveform;
  synthetic->CreateWaveform(waveform);
  auto generator = ZNK::InterfaceRef<AR::IAudioWaveformGenerator>::Query(waveform.Get());
  ASSERT_TRUE(generator);
  auto async = ZNK::InterfaceRef<AR::IAsyncAudioSource>::Query(source.Get());
  async->PrefetchRange(ZNK::kTime_Zero, 8 * 65536);  // the scan reads a chunk past the end
  AR::AudioWaveformBufferRef buffer;
  // 10 seconds are 441,000 frames, and divided by 1000 points that makes 441 for each.
  const uint32_t n = 1000;  // 441 frames per point
  generator->CreateBuffer(buffer, n, 0);
  ZNK::Time retry;
  ASSERT_EQ(generator->Generate(ZNK::kTime_Zero, ZNK::Time(10 * 44100, kRate), n, buffer, false, {},
                                retry),
            0);
  const auto& left = buffer->GetPeakLists().at(0);
  for (uint32_t k = 0; k < n; ++k) {
    // The tone covers points 400 to 599, since 176,400 / 441 = 400 and 264,600 / 441 = 600. Points
    // 399 to 401 and 599 to 601 are not checked, which leaves room for rounding at the edges.
    if (k > 401 && k < 599) {
      // Each point spans more than four periods of the tone, so it contains a full peak. An
      // amplitude of 0.5 is about 16,383 in 16 bits, and 15,000 leaves some margin.
      EXPECT_GT(left[k].mMax, 15000) << k;
      EXPECT_LT(left[k].mMin, -15000) << k;
    } else if (k < 399 || k > 601) {
      EXPECT_EQ(left[k], AR::PeakEntry{}) << k;
    }
  }
}
