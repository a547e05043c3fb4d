/*
 * Holds the shared part of an audio source that is conformed in steps: its format and block count,
 * its block cache and peak file, its error state and its place in the processing queue. Init comes
 * first, because the channel count, rate and cache it sets are used by the later calls. Work then
 * runs either through the queue, which StartProcessing and PrioritizeProcessing feed, or on the
 * caller's own thread, where ProcessSynchronously repeats Step. CancelIfIdle and WaitForStep use
 * StepEntry to tell whether another entry is active.
 */
#include "Source/AudioSourceImpl.h"

#include <chrono>
#include <thread>

#include "Audio/AudioWaveform.h"
#include "ChannelType.h"
#include "Importer/ResultCodes.h"
#include "Pilvart/Contract.h"
#include "Source/AudioSourceQueue.h"
#include "ZNK/StationUtils.h"

namespace ML {

namespace {

void SleepFor(uint32_t inMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(inMilliseconds));
}

// Atomic because a test may swap the function while another thread is backing off.
std::atomic<AudioSourceImpl::BackOffFunction> sBackOff{SleepFor};

}  // namespace

AudioSourceImpl::AudioSourceImpl() : mQueue(GetAudioSourceQueue()) {}

AudioSourceImpl::~AudioSourceImpl() {
  if (mBlockCache) mBlockCache->PurgeAll();
  if (mPeakFile) mPeakFile->Close();
}

ZNK::Result AudioSourceImpl::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (outInterface && inIID == kClassID) {
    *outInterface = static_cast<AudioSourceImpl*>(this);
    AddRef();
    return ZNK::kSuccess;
  }
  return WeakObject::QueryInterface(inIID, outInterface);
}

void AudioSourceImpl::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
}

// Returns the previous function so that a test can put it back; null restores the real sleep.
AudioSourceImpl::BackOffFunction AudioSourceImpl::SetStepBackOffForTesting(
    BackOffFunction inFunction) {
  return sBackOff.exchange(inFunction ? inFunction : SleepFor);
}

void AudioSourceImpl::BackOff() { sBackOff.load()(50); }

void AudioSourceImpl::WaitForStep() {
  // This call's own entry is part of the count, so a count of 1 means that nobody else is inside.
  StepEntry entry(*this);
  while (mStepEntryCount.load() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

ZNK::Result AudioSourceImpl::Init(int32_t inChannelType, const ZNK::FrameRate& inFrameRate,
                                  const ZNK::Time& inDuration) {
  PLV_INPUT_CONTRACT(inFrameRate >= ZNK::kFrameRate_Zero);
  PLV_INPUT_CONTRACT(inDuration >= ZNK::kTime_Zero);
  // The media manager must not keep entries of a cache that is let go.
  if (mBlockCache) mBlockCache->PurgeAll();
  mBlockCache = BlockCache::Create();
  mChannelType = inChannelType;
  mFrameRate = inFrameRate;
  mChannelCount = ChannelCountFromChannelType(inChannelType);
  mDuration = inDuration;
  // Whole blocks plus one, in 64 bits: the duration comes from a plug-in.
  const uint64_t blocks = uint64_t(inDuration.ToFrame64(inFrameRate)) / kAudioBlockFrames + 1;
  // 0 and 65,535 frames both give 1 block, 65,536 give 2. The limit is checked before the count is
  // narrowed to 32 bits, and a refused duration leaves a count of 0.
  if (blocks > kMaxAudioBlockCount) {
    mBlockCount = 0;
    return kMLResult_AudioSourceReadFailed;
  }
  mBlockCount = uint32_t(blocks);
  mScratchWindow.Init(mChannelCount);
  mDestinationWindow.Init(mChannelCount);
  return kSuccessResult;
}

void AudioSourceImpl::SetError(ZNK::Result inError, const ZNK::ImmutableString& inStation) {
  if (!ZNK::Failed(inError))
    Pilvart::contract::InputContractFailed("ZNK::ResultFailed(inError) == true", "AudioSourceImpl",
                                           __LINE__);
  // The error is stored before MarkFinished, so code that runs on finishing can already read it.
  mError.store(inError);
  MarkFinished();
  if (!inStation.empty())
    ZNK::StationUtils::PostMessageToUIThread(inStation, AudioSourceError(inError, GetFilePath()),
                                             false);
}

// Init must have run, since the peak file is started with its channel count and rate.
void AudioSourceImpl::CreatePeakFile(const Pilvart::UTF16String& inPath,
                                     const ZNK::Guid& inContentGuid) {
  AudioPeakFileRef file = AudioPeakFile::Create();
  file->Start(inPath, mChannelCount, mFrameRate, GetStreamIndex(), inContentGuid);
  if (mPeakFile) mPeakFile->Close();
  mPeakFile = file;
}

void AudioSourceImpl::CancelIfIdle() {
  StepEntry entry(*this);
  if (entry.IsFirst()) CancelProcessing();
}

void AudioSourceImpl::StartProcessing() {
  // Cleared before the request is queued, so that a step started from it does not meet an old stop
  // flag.
  mStopped.store(false);
  mPeakTicks.store(0);
  if (NeedsProcessing()) mQueue->Enqueue(AudioSourceImplRef(this), false);
}

void AudioSourceImpl::StopProcessing() {
  mQueue->RemoveRequest(AudioSourceImplRef(this));
  mStopped.store(true);
}

void AudioSourceImpl::PrioritizeProcessing() { mQueue->Enqueue(AudioSourceImplRef(this), true); }

void AudioSourceImpl::MoveToFrontIfPending() {
  // A source that has already made progress keeps its place in the queue.
  if (GetProcessedTime() == ZNK::kTime_Zero) mQueue->MoveRequestToFront(AudioSourceImplRef(this));
}

ZNK::Result AudioSourceImpl::ProcessSynchronously(ZNK::InterfaceRef<MF::IAbort> inAbort,
                                                  const ZNK::ImmutableString& inStation) {
  int32_t result = 1;
  do {
    bool aborted = mQueue->IsConformationAborted();
    if (!aborted && inAbort) aborted = inAbort->IsAborted();
    // An abort is handed to Step instead of leaving the loop here, so Step decides the outcome: 1
    // means call again, -1 a stored error, -2 cancelled.
    result = Step(aborted, inStation);
  } while (result == 1);
  inAbort.Reset();
  if (result == -1) return GetError();
  if (result == -2) return kMLResult_Cancelled;
  return 0;
}

void AudioSourceImpl::CreateWaveform(ZNK::InterfaceRef<AR::IAudioWaveform>& outWaveform) {
  AudioWaveform::CreateForSource(outWaveform, AudioSourceImplRef(this));
}

}  // namespace ML
