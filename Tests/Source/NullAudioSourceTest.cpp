#include <gtest/gtest.h>

#include "Importer/ResultCodes.h"
#include "MF/ISource.h"
#include "Source/NullAudioSource.h"
#include "Support/ContractCapture.h"
#include "ZNK/Object.h"

namespace {

// The real stream: a format and a duration, nothing to read.
class Stream : public ZNK::Object<AR::IAudioSource, MF::ISource> {
 public:
  ZNK::FrameRate GetFrameRate() override { return ZNK::kFrameRate_Audio44100; }
  int32_t GetChannelType() override { return 2; }
  int32_t GetSampleType() override { return 6; }
  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer&, const ZNK::Time&, bool) override {
    // The count must still be zero after the silent source has been read, which shows that no read
    // is passed on.
    ++mReads;
    return 0;
  }
  ZNK::Time GetDuration() override { return ZNK::Time(100000, ZNK::kFrameRate_Audio44100); }
  int32_t GetMediaKind() override { return 0; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
  }
  int mReads = 0;
};

// Implements no MF::ISource, which makes Create throw NullInterfaceException rather than report a
// contract.
class AudioOnly : public ZNK::Object<AR::IAudioSource> {
 public:
  ZNK::FrameRate GetFrameRate() override { return ZNK::kFrameRate_Audio44100; }
  int32_t GetChannelType() override { return 1; }
  int32_t GetSampleType() override { return 6; }
  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer&, const ZNK::Time&, bool) override {
    return 0;
  }
};

const ZNK::ImmutableString kStation(u"Importer.Station");

TEST(NullAudioSource, HasTheStreamsFormatAndReadsSilence) {
  auto stream = ZNK::MakeObject<Stream>();
  ZNK::InterfaceRef<AR::IAudioSource> out;
  ASSERT_EQ(ML::NullAudioSource::Create(ZNK::InterfaceRef<AR::IAudioSource>(stream),
                                        MF::BinaryData("x", 1), ZNK::kFrameRate_Audio48000, out,
                                        u"Take", u"/media/Take.wav", 3, kStation),
            ML::kMLResult_Success);
  ASSERT_TRUE(out);
  ML::AudioSourceImplRef impl(out);
  ASSERT_TRUE(impl);
  // QueryInterface by class ID gives the concrete object with a reference added, so the Release
  // below balances it.
  void* self = nullptr;
  ASSERT_EQ(out->QueryInterface(ML::NullAudioSource::kClassID, &self), 0);
  static_cast<ML::NullAudioSource*>(self)->Release();
  EXPECT_EQ(out->GetChannelType(), 2);
  // The rate is the one asked for, 48000, while the channel type comes from the stream, whose own
  // rate is 44100.
  EXPECT_EQ(out->GetFrameRate(), ZNK::kFrameRate_Audio48000);
  EXPECT_EQ(impl->GetDuration(), stream->GetDuration());
  EXPECT_EQ(impl->GetProcessedTime(), stream->GetDuration());
  EXPECT_EQ(impl->GetChannelCount(), 6u);
  EXPECT_EQ(impl->GetBlockCache()->GetSize(), impl->GetBlockCount());

  // The stream's 100000 frames at 44100 make about 108844 at 48000, so the starts lie before the
  // beginning, at it and far past the end; each must succeed with silence.
  for (int64_t start : {int64_t(-10), int64_t(0), int64_t(10'000'000)}) {
    AR::AudioBuffer b = AR::AudioBuffer::Zeroed(6, 16);
    // The last sample of the last channel is dirtied, so a read that leaves the buffer alone or
    // stops short fails the check.
    b.GetChannel(5)[15] = 1.0f;
    EXPECT_EQ(out->Read({}, b, ZNK::Time(start, ZNK::kFrameRate_Audio48000), false),
              ML::kMLResult_Success);
    EXPECT_EQ(b.GetChannel(5)[15], 0.0f);
    b.GetChannel(0)[0] = 1.0f;
    EXPECT_EQ(impl->ReadCached(ZNK::kTime_Zero, b), 0);
    EXPECT_EQ(b.GetChannel(0)[0], 0.0f);
  }
  EXPECT_EQ(stream->mReads, 0);
  EXPECT_TRUE(impl->IsFinished(false));
  EXPECT_TRUE(impl->IsFinished(true));
  EXPECT_EQ(impl->ProcessSynchronously(nullptr, {}), 0);
  EXPECT_EQ(impl->Step(true, {}), 0);
  uint64_t size = 1234;
  // The call succeeds and leaves the caller's number as it was, so 1234 must survive.
  EXPECT_EQ(impl->GetSizeOnDisk(size), ML::kMLResult_Success);
  EXPECT_EQ(size, 1234u);
  EXPECT_TRUE(impl->GetFilePath().empty());
  EXPECT_EQ(impl->CopyFiles({}, u"/nowhere/x.cfa"), ML::kMLResult_Success);
}

TEST(NullAudioSource, RefusesWhatItCannotStandFor) {
  OstravinTest::ContractCapture contracts;
  ZNK::InterfaceRef<AR::IAudioSource> out;
  contracts.ExpectInputContract(
      [&] {
        ML::NullAudioSource::Create(nullptr, {}, ZNK::kFrameRate_Audio48000, out, {}, {}, 0,
                                    kStation);
      },
      "inSource != NULL", "NullAudioSource");
  auto stream = ZNK::MakeObject<Stream>();
  contracts.ExpectInputContract(
      [&] {
        ML::NullAudioSource::Create(ZNK::InterfaceRef<AR::IAudioSource>(stream), {},
                                    ZNK::kFrameRate_Audio48000, out, {}, {}, 0, {});
      },
      "!inSourceStation.empty()", "NullAudioSource");
  auto audioOnly = ZNK::MakeObject<AudioOnly>();
  EXPECT_THROW(ML::NullAudioSource::Create(ZNK::InterfaceRef<AR::IAudioSource>(audioOnly), {},
                                           ZNK::kFrameRate_Audio48000, out, {}, {}, 0, kStation),
               ZNK::NullInterfaceException);
  // Holds after all three refusals, since they share this reference.
  EXPECT_FALSE(out);
}

}  // namespace

namespace {

// Sources of the family draw their waveform on demand; a plain stream draws none.
TEST(NullAudioSource, DrawsAWaveformOfItsOwnWhereAStreamDrawsNone) {
  auto stream = ZNK::MakeObject<Stream>();
  ZNK::InterfaceRef<AR::IAudioSource> silent;
  ASSERT_EQ(ML::NullAudioSource::Create(ZNK::InterfaceRef<AR::IAudioSource>(stream), {},
                                        ZNK::kFrameRate_Audio48000, silent, u"Take",
                                        u"/media/Take.wav", 0, kStation),
            ML::kMLResult_Success);
  ZNK::InterfaceRef<AR::IAudioWaveform> waveform;
  silent->CreateWaveform(waveform);
  EXPECT_TRUE(waveform);

  // Starts out holding a waveform, so the check shows that CreateWaveform clears the reference and
  // does not merely leave it as it was.
  ZNK::InterfaceRef<AR::IAudioWaveform> none = waveform;
  stream->CreateWaveform(none);
  EXPECT_FALSE(none);
}

}  // namespace
