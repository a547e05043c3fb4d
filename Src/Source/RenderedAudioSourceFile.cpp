/*
 * Renders a generator's audio into a file block by block, driven by repeated calls of Step. The
 * first step runs StartRendering, which sets up the mixer, block buffer, peak file and writer, and
 * then mixes a block at once; later steps go straight to RenderBlock. A result other than 1 passes
 * through EndRendering, which frees that working state and clears mStarted, so a later step on an
 * unfinished source starts again from the first block. The content Guid is settled in Init, before
 * the base class initialises.
 */
#include "Source/RenderedAudioSourceFile.h"

#include <vector>

#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "Pilvart/Contract.h"
#include "ZNK/Exception.h"
#include "ZNK/HashValue.h"
#include "ZNK/Object.h"
#include "ZNK/StationUtils.h"

namespace ML {

namespace {

// Only saves regrowth while the state is serialised; a longer description still fits, as the
// vector grows.
constexpr size_t kDescriptionReserve = 5000;

ZNK::ImmutableString StationOr(const ZNK::ImmutableString& inStation) {
  return inStation.empty() ? ZNK::ImmutableString(kStationRenderedAudioSource) : inStation;
}

void AddTicks(ZNK::HashValue& ioHash, int64_t inTicks) {
  uint8_t bytes[8];
  // The cast to unsigned comes before the shift, so negative ticks give defined bytes too: -1 adds
  // eight bytes of 255, and 258 adds 2, 1 and six zeros.
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(uint64_t(inTicks) >> (8 * i));
  ioHash.Add(bytes, sizeof bytes);
}

// What the mixer mixes: the generator's sequence, at the source's own rate and channel
// type, which were fixed when the source was made.
class MixerView final : public ZNK::Object<BE::IAudioRenderable> {
 public:
  MixerView(BE::AudioRenderableRef inGenerator, ZNK::FrameRate inRate, int32_t inChannelType)
      : mGenerator(std::move(inGenerator)), mRate(inRate), mChannelType(inChannelType) {}
  int32_t GetChannelType() override { return mChannelType; }
  ZNK::FrameRate GetFrameRate() override { return mRate; }
  BE::SequenceRef GetSequence() override { return mGenerator->GetSequence(); }

 private:
  const BE::AudioRenderableRef mGenerator;
  const ZNK::FrameRate mRate;
  const int32_t mChannelType;
};

}  // namespace

ZNK::Guid RenderedContentGuid(const BE::AudioRenderableRef& inGenerator,
                              const ZNK::Time& inDuration, const ZNK::Time& inStart) {
  if (!inGenerator) return {};
  ZNK::HashValue hash("RenderedAudioSourceFile");
  std::vector<uint8_t> description;
  description.reserve(kDescriptionReserve);
  inGenerator->SerializeState(description, BE::kSerializeState_Default);
  hash.Add(description.data(), description.size());
  // The order is part of the identity: start 0 with duration 5 must not hash like start 5 with
  // duration 0. Changing it would change the Guid of every rendering.
  AddTicks(hash, inStart.GetTicks());
  AddTicks(hash, inDuration.GetTicks());
  return hash.ToGuid();
}

RenderedAudioSourceFileRef RenderedAudioSourceFile::Create(BE::AudioRenderableRef inAudioGenerator,
                                                           const ZNK::Time& inDuration,
                                                           const ZNK::Time& inStart,
                                                           const ZNK::FrameRate& inFrameRate,
                                                           const Pilvart::UTF16String& inNamePath) {
  RenderedAudioSourceFileRef source = ZNK::MakeWeakObject<RenderedAudioSourceFile>();
  // The generator is moved into Init; when Init fails, the local reference drops the source and
  // the generator with it.
  if (ZNK::Failed(source->Init(Form::kNew, {}, inNamePath, std::move(inAudioGenerator), inDuration,
                               inStart, inFrameRate)))
    return {};
  return source;
}

RenderedAudioSourceFileRef RenderedAudioSourceFile::CreateFromFile(
    const Pilvart::UTF16String& inExistingFilePath, const Pilvart::UTF16String& inNamePath,
    BE::AudioRenderableRef inAudioGenerator, const ZNK::Time& inDuration,
    const ZNK::FrameRate& inFrameRate) {
  RenderedAudioSourceFileRef source = ZNK::MakeWeakObject<RenderedAudioSourceFile>();
  if (ZNK::Failed(source->Init(Form::kFromFile, inExistingFilePath, inNamePath,
                               std::move(inAudioGenerator), inDuration, {}, inFrameRate)))
    return {};
  return source;
}

RenderedAudioSourceFileRef RenderedAudioSourceFile::CreateKeepingFile(
    const Pilvart::UTF16String& inExistingFilePath, const Pilvart::UTF16String& inNamePath,
    BE::AudioRenderableRef inAudioGenerator, const ZNK::Time& inDuration,
    const ZNK::FrameRate& inFrameRate) {
  RenderedAudioSourceFileRef source = ZNK::MakeWeakObject<RenderedAudioSourceFile>();
  if (ZNK::Failed(source->Init(Form::kKeepingFile, inExistingFilePath, inNamePath,
                               std::move(inAudioGenerator), inDuration, {}, inFrameRate)))
    return {};
  return source;
}

ZNK::Result RenderedAudioSourceFile::Init(Form inForm,
                                          const Pilvart::UTF16String& inExistingFilePath,
                                          const Pilvart::UTF16String& inNamePath,
                                          BE::AudioRenderableRef inAudioGenerator,
                                          const ZNK::Time& inDuration, const ZNK::Time& inStart,
                                          const ZNK::FrameRate& inFrameRate) {
  PLV_INPUT_CONTRACT(inAudioGenerator != NULL);
  // A rate of zero would divide by zero in every time computation.
  PLV_INPUT_CONTRACT(inFrameRate > ZNK::kFrameRate_Zero);
  // The start counts only for a new rendering; the two forms that take an existing file begin at
  // the generator's zero.
  mStartTime = inForm == Form::kNew ? inStart : ZNK::kTime_Zero;
  mGenerator = std::move(inAudioGenerator);
  // The sibling's Guid is read only for kKeepingFile. When that read fails, the Guid is computed
  // as for the other forms, so mContentGuid is set on each path before the base class initialises.
  if (inForm != Form::kKeepingFile || !ReadSiblingPeakGuid(inExistingFilePath, mContentGuid))
    mContentGuid = RenderedContentGuid(mGenerator, inDuration, mStartTime);
  return AudioSourceFileImpl::Init(
      mGenerator->GetChannelType(), inFrameRate, inDuration,
      inForm == Form::kNew ? Pilvart::UTF16String() : inExistingFilePath, inNamePath);
}

RenderedAudioSourceFile::~RenderedAudioSourceFile() {
  // Closes the writer first, so that the file below is measured and deleted without this object's
  // own write handle on it.
  ReleaseWorkingState();
  // The empty file that only reserved the name is not a rendering: it goes with the source.
  uint64_t size = 0;
  // All the conditions are needed to spare real output: a source that once started, is finished or
  // has bytes in its file keeps that file.
  if (!mEverStarted && !mFinished.load() && !mFilePath.empty() &&
      ZNK::Succeeded(ZNK::File::SizeOnDisk(mFilePath, size)) && size == 0) {
    AudioSourceFileImpl::ReleaseFiles(mFilePath);
    ZNK::File::Delete(mFilePath);
  }
}

ZNK::Result RenderedAudioSourceFile::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return AudioSourceFileImpl::QueryInterface(inIID, outInterface);
}

ZNK::ImmutableString RenderedAudioSourceFile::GetStationName() {
  return ZNK::ImmutableString(kStationRenderedAudioSource);
}

int32_t RenderedAudioSourceFile::Step(bool inAbort, const ZNK::ImmutableString& inStation) {
  // The guard comes before the abort: a second step backs off either way.
  StepEntry entry(*this);
  // Answers 1, more work, so that the caller comes back later; the step already running keeps the
  // working state to itself.
  if (!entry.IsFirst()) {
    BackOff();
    return 1;
  }
  const ZNK::ImmutableString station = StationOr(inStation);
  int32_t result = 1;
  try {
    // Tested before the abort, so aborting a finished source answers 0 and does not reset its
    // blocks. Such a step still goes through EndRendering and posts the finished message again.
    if (IsFinished(false)) {
      result = 0;
    } else if (inAbort) {
      ResetForRender();
      result = -2;
    } else {
      if (!mStarted.load()) result = StartRendering(station);
      // StartRendering's 1 means go on, so the first step also renders a block; -1 or -2 from it
      // skips the block and ends the run.
      if (result == 1) result = RenderBlock(station);
    }
  } catch (...) {
    // A throw must neither leave the step counter up nor the rendering half open.
    if (!ZNK::Failed(GetError())) SetError(kMLResult_OutOfMemory, station);
    result = -1;
  }
  if (result != 1) {
    try {
      EndRendering(result, station);
    } catch (...) {
      // EndRendering may have released the state before it threw. A second release does no harm,
      // as it only resets pointers and closes a writer that is still there.
      ReleaseWorkingState();
      mStarted.store(false);
      if (!ZNK::Failed(GetError())) SetError(kMLResult_OutOfMemory, station);
      result = -1;
    }
  }
  return result;
}

int32_t RenderedAudioSourceFile::StartRendering(const ZNK::ImmutableString& inStation) {
  ZNK::StationUtils::PostMessageToUIThread(inStation,
                                           RenderedAudioSourceProcessingStarted(mGenerator), false);
  // The mixer gets a view instead of the generator itself, so it mixes at the rate and channel
  // type this source's file is written in, even if the generator answers differently by now.
  mMixer = std::make_unique<CompilerMixer>(
      BE::AudioRenderableRef(ZNK::MakeObject<MixerView>(mGenerator, mFrameRate, mChannelType)));
  // The length goes in as frames at the source's rate: 2 s at 48,000 frames a second is 96,000.
  // The start stays a time.
  const ZNK::Result started =
      mMixer->Start(mDuration.ToFrame64(mFrameRate), nullptr, inStation, mStartTime);
  if (ZNK::Failed(started)) {
    // A cancel is not an error: nothing is stored, and -2 leaves the source unfinished so that it
    // can be started again.
    if (started == kMLResult_Cancelled) return -2;
    SetError(kMLResult_AudioFileWriteFailed, inStation);
    return -1;
  }
  mRenderRate = mFrameRate;
  mRenderChannels = GetChannelCount();
  mOutputBlock = std::make_unique<AR::AudioBuffer>(16, true);
  mOutputBlock->Init(mRenderChannels, kAudioBlockFrames);
  // Every run starts from the first block with peaks of its own: a run after an abort or a
  // cancel must not keep the count or the peaks of the one before.
  ResetForRender();
  mWorkingPeakFile = GetPeakFile();
  if (mWorkingPeakFile)
    mWorkingPeakFile->Start(mWorkingPeakFile->GetPath(), mRenderChannels, mRenderRate,
                            GetStreamIndex(), mContentGuid);
  mWriter = std::make_unique<ZNK::File>();
  if (ZNK::Failed(mWriter->Create(GetFilePath(), ZNK::kFileAccess_Write, 3,
                                  ZNK::kFileCreateDisposition_CreateAlways,
                                  ZNK::kFileAttributes_Normal, false))) {
    SetError(kMLResult_AudioFileWriteFailed, inStation);
    return -1;
  }
  OpenReaderHandles();
  // Set only once everything above has succeeded. A start that fails leaves both flags as they
  // were, so RenderBlock never runs on a partial set-up.
  mStarted.store(true);
  mEverStarted = true;
  return 1;
}

int32_t RenderedAudioSourceFile::RenderBlock(const ZNK::ImmutableString& inStation) {
  const ZNK::Result mixed = mMixer->GetNextBuffer(*mOutputBlock);
  // Tested ahead of the failure check, so a cancel ends as -2 without a stored error.
  if (mixed == CompilerMixer::kCancelled) {
    ResetForRender();
    return -2;
  }
  // A clip that cannot be read would otherwise be rendered as silence.
  if (ZNK::Failed(mixed)) {
    SetError(kMLResult_AudioSourceReadFailed, inStation);
    return -1;
  }
  // The channels of a block follow one another whole, not interleaved: a stereo block is
  // kAudioBlockChannelBytes of channel 0, then as many of channel 1. The last block is written at
  // full size too. A short write counts as a failure even when the call reports success.
  for (uint32_t c = 0; c < mRenderChannels; ++c) {
    const float* samples = mOutputBlock->GetChannel(c);
    uint32_t written = 0;
    if (!samples || ZNK::Failed(mWriter->Write(samples, kAudioBlockChannelBytes, written)) ||
        written != kAudioBlockChannelBytes) {
      SetError(kMLResult_AudioFileWriteFailed, inStation);
      return -1;
    }
  }
  // Step catches this and turns it into -1 with a stored error.
  if (!mWorkingPeakFile) throw ZNK::NullInterfaceException();
  mWorkingPeakFile->AddSamples(*mOutputBlock);
  // The count moves only after the block has been written and folded into the peaks, so a block
  // that failed is never counted.
  AdvanceProcessedBlocks();
  const int32_t done = GetProcessedBlocks();
  // With four blocks the messages carry 0.25, 0.5 and 0.75; the fourth block sends none and
  // answers 0, and EndRendering posts the finished message instead.
  if (done < int32_t(GetBlockCount())) {
    ZNK::StationUtils::PostMessageToUIThread(
        inStation,
        RenderedAudioSourceProcessingProgress(mGenerator, float(done) / float(GetBlockCount())),
        false);
    return 1;
  }
  return 0;
}

// Can be called at any point of a run or without one: the destructor, EndRendering and
// CancelProcessing all rely on that.
void RenderedAudioSourceFile::ReleaseWorkingState() {
  mMixer.reset();
  mOutputBlock.reset();
  mWorkingPeakFile = nullptr;
  if (mWriter) mWriter->Close();
  mWriter.reset();
}

void RenderedAudioSourceFile::EndRendering(int32_t inResult,
                                           const ZNK::ImmutableString& inStation) {
  ReleaseWorkingState();
  // A failed run is marked finished as well, with its peaks written, so it is not tried again. An
  // aborted one is neither finished nor announced, which leaves it open for a new run.
  if (inResult != -2) {
    MarkFinished();
    if (const AudioPeakFileRef& peaks = GetPeakFile()) peaks->Write();
    ZNK::StationUtils::PostMessageToUIThread(
        inStation, RenderedAudioSourceProcessingFinished(mGenerator), false);
  }
  mStarted.store(false);
}

// Unlike EndRendering after a failure, this does not mark the source finished: the next step finds
// mStarted clear and renders from the first block. The message goes to the fixed station,
// whichever one the steps used.
void RenderedAudioSourceFile::CancelProcessing() {
  ReleaseWorkingState();
  ZNK::StationUtils::PostMessageToUIThread(
      kStationRenderedAudioSource, RenderedAudioSourceProcessingFinished(mGenerator), false);
  mStarted.store(false);
}

}  // namespace ML
