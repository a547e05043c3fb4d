#include <gtest/gtest.h>

#include <map>

#include "Audio/AudioWaveform.h"
#include "Importer/ResultCodes.h"
#include "Source/AudioSourceImpl.h"
#include "Source/SyntheticAudioSource.h"
#include "SourceTestSupport.h"
#include "ZNK/Object.h"

namespace {

using SourceTest::RampSample;

constexpr ZNK::FrameRate kRate = ZNK::FrameRate::FromTicksPerFrame(5760000);  // 44,100 Hz
constexpr uint32_t kBlock = ML::kAudioBlockFrames;

// The importer's stream: a stereo ramp; counts the reads of each start frame and keeps the
// private data of the last peak request.
class FakeImporterSource final
    : public ZNK::Object<AR::IAudioSource, MF::ISource, AR::IPeakAudioSource> {
 public:
  ZNK::FrameRate GetFrameRate() override { return kRate; }
  int32_t GetChannelType() override { return 1; }
  int32_t GetSampleType() override { return AR::kSampleType_Float32; }
  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const ZNK::Time& inStart,
                   bool) override {
    const int64_t first = inStart.ToFrame64(kRate);
    ++mReads[first];
    for (uint32_t c = 0; c < ioBuffer.GetChannelCount(); ++c)
      for (uint32_t f = 0; f < ioBuffer.GetFrameCount(); ++f)
        ioBuffer.GetChannel(c)[f] = RampSample(c, first + f);
    return 0;
  }
  ZNK::Time GetDuration() override { return ZNK::Time(10 * kBlock, kRate); }
  int32_t GetMediaKind() override { return 0; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
  }
  void GetPeaks(ZNK::InterfaceRef<AR::IAudioWaveformBuffer>& outPeaks,
                const MF::BinaryData& inPrivateData, const ZNK::Time&, const ZNK::FrameRate&,
                uint32_t inCount) override {
    mPeakPrivateData = inPrivateData;
    outPeaks = AR::AudioWaveformQueue::CreateAudioWaveformBuffer();
    outPeaks->GetPeakLists().assign(2, AR::IAudioWaveformBuffer::PeakList(inCount));
  }

  int BlockReads(int64_t inBlock) { return mReads[inBlock * kBlock]; }
  int TotalReads() {
    int n = 0;
    for (auto& [k, v] : mReads) n += v;
    return n;
  }

  std::map<int64_t, int> mReads;
  MF::BinaryData mPeakPrivateData;
};

MF::BinaryData Bytes(std::vector<uint8_t> inBytes) {
  return MF::BinaryData(inBytes.data(), inBytes.size());
}

struct Fixture {
  Fixture() {
    importer = ZNK::MakeObject<FakeImporterSource>();
    ML::SyntheticAudioSource::Create(source, ZNK::InterfaceRef<AR::IAudioSource>(importer),
                                     Bytes({1, 2, 3}), kRate);
    synthetic = ZNK::InterfaceRef<ML::SyntheticAudioSource>::Query(source.Get());
    async = ZNK::InterfaceRef<AR::IAsyncAudioSource>::Query(source.Get());
  }
  ZNK::InterfaceRef<FakeImporterSource> importer;
  ZNK::InterfaceRef<AR::IAudioSource> source;
  ZNK::InterfaceRef<ML::SyntheticAudioSource> synthetic;
  ZNK::InterfaceRef<AR::IAsyncAudioSource> async;
};

ZNK::Time At(int64_t inFrame) { return ZNK::Time(inFrame, kRate); }

void ExpectRamp(const AR::AudioBuffer& inBuffer, int64_t inFirst, uint32_t inFrom = 0,
                uint32_t inTo = UINT32_MAX) {
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t f = inFrom; f < std::min(inTo, inBuffer.GetFrameCount()); ++f)
      ASSERT_EQ(inBuffer.GetChannel(c)[f], RampSample(c, inFirst + f)) << c << " " << f;
}

}  // namespace

TEST(SyntheticAudioSource, AnswersItsFormatAndInterfaces) {
  Fixture fx;
  ASSERT_TRUE(fx.synthetic);
  EXPECT_EQ(fx.source->GetSampleType(), 6);
  EXPECT_EQ(fx.source->GetChannelType(), 1);
  EXPECT_EQ(fx.synthetic->GetChannelCount(), 2u);
  auto asSource = ZNK::InterfaceRef<MF::ISource>::Query(fx.source.Get());
  ASSERT_TRUE(asSource);
  EXPECT_EQ(asSource->GetMediaKind(), 0);
  EXPECT_EQ(asSource->GetDuration(), ZNK::Time(10 * kBlock, kRate));
  void* other = nullptr;
  EXPECT_EQ(
      fx.source->QueryInterface(ZNK::Guid::Literal("00000000-0000-0000-0000-000000000001"), &other),
      ML::kMLResult_InterfaceNotFound);
  EXPECT_EQ(other, nullptr);
}

// Reads across a block boundary, from before zero and within one block; the plug-in is
// asked once per block until the block is purged.
TEST(SyntheticAudioSource, ReadsMakeEachBlockOnce) {
  Fixture fx;
  AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 20);
  ASSERT_EQ(fx.source->Read({}, b, At(kBlock - 10), false), ML::kMLResult_Success);
  ExpectRamp(b, kBlock - 10);
  EXPECT_EQ(b.GetCompletionCount(), 1u);
  EXPECT_EQ(fx.importer->BlockReads(0), 1);
  EXPECT_EQ(fx.importer->BlockReads(1), 1);

  AR::AudioBuffer early = AR::AudioBuffer::Zeroed(2, 5);
  fx.source->Read({}, early, At(-100), false);
  ExpectRamp(early, 0);
  EXPECT_EQ(fx.importer->TotalReads(), 2);

  fx.synthetic->PurgeBlockForTesting(1);
  fx.source->Read({}, b, At(kBlock - 10), false);
  ExpectRamp(b, kBlock - 10);
  EXPECT_EQ(fx.importer->BlockReads(0), 1);
  EXPECT_EQ(fx.importer->BlockReads(1), 2);
}

TEST(SyntheticAudioSource, ReadCachedZeroesWhatIsNotCached) {
  Fixture fx;
  fx.async->PrefetchRange(At(kBlock - 10), 0);  // makes the block of the start only
  EXPECT_EQ(fx.synthetic->GetCachedBlockCount(), 1u);
  for (bool variant : {false, true}) {
    SCOPED_TRACE(variant);
    AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 20);
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t f = 0; f < 20; ++f) b.GetChannel(c)[f] = 9.0f;
    const ZNK::Result result = variant ? fx.async->ReadCachedVariant(At(kBlock - 10), b)
                                       : fx.async->ReadCached(At(kBlock - 10), b);
    EXPECT_EQ(result, ML::kMLResult_AudioBlockNotCached);
    ExpectRamp(b, kBlock - 10, 0, 10);
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t f = 10; f < 20; ++f) EXPECT_EQ(b.GetChannel(c)[f], 0.0f);
  }
  fx.async->PrefetchRange(At(kBlock - 10), 20);
  AR::AudioBuffer b = AR::AudioBuffer::Zeroed(2, 20);
  EXPECT_EQ(fx.async->ReadCached(At(kBlock - 10), b), 0);
  ExpectRamp(b, kBlock - 10);
  EXPECT_EQ(fx.importer->TotalReads(), 2);
}

TEST(SyntheticAudioSource, BlocksAreLabelledWithTheirNumber) {
  Fixture fx;
  fx.async->PrefetchRange(At(7 * int64_t(kBlock) + 3), 1);
  EXPECT_EQ(fx.synthetic->GetBlockLabel(7), u"Synthetic Audio Source block number 7");
  EXPECT_EQ(fx.synthetic->GetBlockLabel(6), u"");
}

TEST(SyntheticAudioSource, PeaksAreAskedWithItsOwnPrivateData) {
  Fixture fx;
  auto peaks = ZNK::InterfaceRef<AR::IPeakAudioSource>::Query(fx.source.Get());
  ASSERT_TRUE(peaks);
  ZNK::InterfaceRef<AR::IAudioWaveformBuffer> out;
  peaks->GetPeaks(out, Bytes({9}), At(0), kRate, 4);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->GetPeakLists().at(0).size(), 4u);
  EXPECT_EQ(fx.importer->mPeakPrivateData, Bytes({1, 2, 3}));
}

// The waveform scans the source's cached blocks after a prefetch.
TEST(SyntheticAudioSource, WaveformScansItsBlocks) {
  Fixture fx;
  ZNK::InterfaceRef<AR::IAudioWaveform> waveform;
  fx.synthetic->CreateWaveform(waveform);
  auto generator = ZNK::InterfaceRef<AR::IAudioWaveformGenerator>::Query(waveform.Get());
  ASSERT_TRUE(generator);
  fx.async->PrefetchRange(At(0), 2 * kBlock);
  AR::AudioWaveformBufferRef buffer;
  generator->CreateBuffer(buffer, 128, 0);
  ZNK::Time retry;
  ASSERT_EQ(generator->Generate(At(0), At(128 * 100), 128, buffer, false, {}, retry), 0);
  const auto& list = buffer->GetPeakLists().at(1);
  float hi = -1, lo = 1;
  for (int64_t f = 400; f <= 500; ++f) {
    hi = std::max(hi, RampSample(1, f));
    lo = std::min(lo, RampSample(1, f));
  }
  EXPECT_EQ(list[5], (AR::PeakEntry{ML::QuantizePeakValue(hi), ML::QuantizePeakValue(lo)}));
}
