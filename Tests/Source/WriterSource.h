#pragma once
// A file-backed source whose steps write the ramp signal block by block, as a conforming
// source would: the ".cfa" grows in block order, the peaks are written at the end.

#include <functional>

#include "Source/AudioSourceFileImpl.h"
#include "SourceTestSupport.h"

namespace SourceTest {

class WriterSource : public ML::AudioSourceFileImpl {
 public:
  struct Setup {
    int32_t mChannelType = 1;
    ZNK::FrameRate mRate = ZNK::kFrameRate_Audio48000;
    int64_t mFrames = 65536 + 1;
    Pilvart::UTF16String mExisting;
    Pilvart::UTF16String mNamePath = u"/media/Take.wav";
    Pilvart::UTF16String mMediaPath;
    ZNK::Guid mGuid = ZNK::Guid::Literal("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    uint32_t mStream = 0;
    bool mReadThrough = false;
    // Bytes per write call: smaller gives a crash more places to land.
    uint32_t mWriteChunk = ML::kAudioBlockChannelBytes;
  };

  static ZNK::InterfaceRef<WriterSource> Create(const Setup& inSetup,
                                                ZNK::Result* outResult = nullptr) {
    auto s = ZNK::MakeWeakObject<WriterSource>();
    s->mSetup = inSetup;
    s->mReadThrough = inSetup.mReadThrough;
    const ZNK::Result r =
        s->Init(inSetup.mChannelType, inSetup.mRate, ZNK::Time(inSetup.mFrames, inSetup.mRate),
                inSetup.mExisting, inSetup.mNamePath);
    if (outResult) *outResult = r;
    return s;
  }

  int32_t Step(bool inAbort, const ZNK::ImmutableString&) override {
    if (inAbort) return -2;
    StepEntry entry(*this);
    if (!entry.IsFirst()) {
      BackOff();
      return 1;
    }
    if (mFinished.load()) return 0;
    if (mOnStep) mOnStep();
    const uint32_t block = uint32_t(mProcessedBlocks.load());
    if (block == 0) {
      OpenReaderHandles();
      if (ZNK::Failed(mWriter.Open(mFilePath, ZNK::kFileAccess_Write))) {
        SetError(static_cast<ZNK::Result>(0xa00700c9u), {});
        return -1;
      }
    }
    const AR::AudioBuffer samples = RampBuffer(mChannelCount, int64_t(block) * 65536, 65536);
    mWriter.SetFilePointer(int64_t(block) * mChannelCount * ML::kAudioBlockChannelBytes);
    for (uint32_t c = 0; c < mChannelCount; ++c) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(samples.GetChannel(c));
      for (uint32_t at = 0; at < ML::kAudioBlockChannelBytes; at += mSetup.mWriteChunk) {
        uint32_t put = 0;
        mWriter.Write(bytes + at, std::min(mSetup.mWriteChunk, ML::kAudioBlockChannelBytes - at),
                      put);
      }
    }
    mPeakFile->AddSamples(samples);
    AdvanceProcessedBlocks();
    if (uint32_t(mProcessedBlocks.load()) < mBlockCount) return 1;
    mWriter.Close();
    mPeakFile->Write();
    MarkFinished();
    return 0;
  }
  void CancelProcessing() override {}
  uint32_t GetStreamIndex() override { return mSetup.mStream; }
  ZNK::Guid GetContentGuid() override { return mSetup.mGuid; }
  Pilvart::UTF16String GetMediaPath() override { return mSetup.mMediaPath; }
  // Blocks not yet written read as the negated ramp, so they are told apart.
  void ReadFallback(int64_t inFirstFrame, AR::AudioBuffer& ioBuffer) override {
    ++mFallbacks;
    for (uint32_t c = 0; c < ioBuffer.GetChannelCount(); ++c)
      for (uint32_t f = 0; f < ioBuffer.GetFrameCount(); ++f)
        ioBuffer.GetChannel(c)[f] = -RampSample(c, inFirstFrame + f);
  }

  int mFallbacks = 0;
  std::function<void()> mOnStep;

 private:
  Setup mSetup;
  ZNK::File mWriter;
};

using WriterSourceRef = ZNK::InterfaceRef<WriterSource>;

}  // namespace SourceTest
