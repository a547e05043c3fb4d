/*
 * Turns a source stream into a file of 65,536-frame blocks at the target rate, with a peak file
 * beside it, one block per Step. Init stores the source and format; the first Step opens the
 * working state, and blocks then go through ConformBlock for equal rates or ResampleBlock for
 * differing ones. EndConformation drops the working state and, on success, completes the pair and
 * registers it in the media cache. mStarted marks a run under way and decides what ReleaseFiles
 * and a cancel do. ReadFallback answers reads straight from the source, with a lock and resampler
 * of its own.
 */
#include "Source/ConformedAudioSourceFile.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "AR/AudioWaveformChangedMessage.h"
#include "BE/FileRegistry.h"
#include "ChannelType.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "MF/ISource.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Pilvart/Contract.h"
#include "Source/AudioSourcePool.h"
#include "ZNK/Exception.h"
#include "ZNK/StationUtils.h"

namespace ML {

namespace {

// One block holds exactly 128 chunks, so rounding up to chunks never passes a block's end.
constexpr uint32_t kChunkFrames = 512;
constexpr double kProgressSeconds = 0.5;

}  // namespace

// One helper thread that runs one job at a time; the step hands it a block's peaks and the
// next block's read and waits for it before the step ends, so no work is under way between
// steps.
class BlockReadAhead {
 public:
  BlockReadAhead() : mThread([this] { Loop(); }) {}
  // A job already handed over still runs before the thread ends, because Loop looks at mJob before
  // it gives up.
  ~BlockReadAhead() {
    {
      std::lock_guard lock(mLock);
      mQuit = true;
    }
    mChanged.notify_all();
    mThread.join();
  }
  // The helper must be idle: replacing mJob while Loop is calling it would destroy the running
  // function. Each Start is paired with a Wait.
  void Start(std::function<void()> inJob) {
    {
      std::lock_guard lock(mLock);
      mJob = std::move(inJob);
    }
    mChanged.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mLock);
    mChanged.wait(lock, [this] { return !mJob; });
  }

 private:
  void Loop() {
    std::unique_lock lock(mLock);
    for (;;) {
      mChanged.wait(lock, [this] { return mQuit || mJob; });
      if (!mJob) return;  // asked to quit with nothing to do
      lock.unlock();
      try {
        mJob();
      } catch (...) {
        // The job records its own outcome; nothing may leave the thread.
      }
      lock.lock();
      // Cleared only after the job has returned, and under the lock, since an empty mJob is what
      // Wait takes as done.
      mJob = nullptr;
      mChanged.notify_all();
    }
  }

  std::mutex mLock;
  std::condition_variable mChanged;
  std::function<void()> mJob;
  bool mQuit = false;
  // Declared last, so the mutex, condition and job exist before the thread starts in Loop.
  std::thread mThread;
};

ZNK::InterfaceRef<AR::IAudioSource> ConformedAudioSourceFile::Create(
    ZNK::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inPrivateData,
    const ZNK::FrameRate& inFrameRate, const Pilvart::UTF16String& inNamePath,
    const ZNK::Guid& inContentStateID, const ZNK::Guid& inDocumentID,
    const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
    const ZNK::ImmutableString& inSourceStation) {
  return Create({}, std::move(inSource), inPrivateData, inFrameRate, inNamePath, inContentStateID,
                inDocumentID, inMediaPath, inStreamIndex, inSourceStation);
}

ZNK::InterfaceRef<AR::IAudioSource> ConformedAudioSourceFile::Create(
    const Pilvart::UTF16String& inExistingFilePath, ZNK::InterfaceRef<AR::IAudioSource> inSource,
    const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inFrameRate,
    const Pilvart::UTF16String& inNamePath, const ZNK::Guid& inContentStateID,
    const ZNK::Guid& inDocumentID, const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
    const ZNK::ImmutableString& inSourceStation) {
  ZNK::InterfaceRef<ConformedAudioSourceFile> source =
      ZNK::MakeWeakObject<ConformedAudioSourceFile>();
  const ZNK::Result result =
      source->Init(inExistingFilePath, std::move(inSource), inPrivateData, inFrameRate, inNamePath,
                   inContentStateID, inDocumentID, inMediaPath, inStreamIndex, inSourceStation);
  // A failed Init still yields a source, with the failure stored as its error; one that Init has
  // stored itself is kept.
  if (ZNK::Failed(result) && !ZNK::Failed(source->GetError()))
    source->SetError(result, source->GetStationName());
  return ZNK::InterfaceRef<AR::IAudioSource>(source);
}

ZNK::Result ConformedAudioSourceFile::Init(
    const Pilvart::UTF16String& inExistingFilePath, ZNK::InterfaceRef<AR::IAudioSource> inSource,
    const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inFrameRate,
    const Pilvart::UTF16String& inNamePath, const ZNK::Guid& inContentStateID,
    const ZNK::Guid& inDocumentID, const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
    const ZNK::ImmutableString& inSourceStation) {
  PLV_INPUT_CONTRACT(inSource != NULL);
  // A rate of zero would divide by zero in every time and resampler computation.
  PLV_INPUT_CONTRACT(inFrameRate > ZNK::kFrameRate_Zero);
  PLV_INPUT_CONTRACT(!inSourceStation.empty());
  mSource = std::move(inSource);
  mPrivateData = inPrivateData;
  mMediaPath = inMediaPath;
  mStreamIndex = inStreamIndex;
  mSourceStation = inSourceStation;
  mContentStateID = inContentStateID;
  mDocumentID = inDocumentID;

  if (ZNK::InterfaceRef<AR::ISequentialAudioSource> sequential{mSource}; sequential) {
    const bool readThrough = sequential->CanReadThrough();
    mReadThrough.store(readThrough);
    if (readThrough && !(mSource->GetFrameRate() == inFrameRate)) {
      mReadThroughResampler =
          AR::AudioResamplerFactory::CreateAudioResampler(AR::kResamplerType_ReadThrough);
      const uint32_t channels = ChannelCountFromChannelType(mSource->GetChannelType());
      if (!mReadThroughResampler || ZNK::Failed(mReadThroughResampler->Initialize(
                                        mSource->GetFrameRate(), inFrameRate, channels, 0))) {
        // Without a resampler the unwritten blocks read as silence.
        mReadThroughResampler = nullptr;
        mReadThrough.store(false);
      }
    }
  }
  ZNK::InterfaceRef<MF::ISource> stream(mSource);
  if (!stream) throw ZNK::NullInterfaceException();
  return AudioSourceFileImpl::Init(mSource->GetChannelType(), inFrameRate, stream->GetDuration(),
                                   inExistingFilePath, inNamePath);
}

// The files are deleted only after a cancel left a partial pair; the handles are released before
// the delete.
ConformedAudioSourceFile::~ConformedAudioSourceFile() {
  RemoveFromPool();
  if (mCancelled.load()) {
    AudioSourceFileImpl::ReleaseFiles(GetFilePath());
    ZNK::File::Delete(GetFilePath());
    if (GetPeakFile()) GetPeakFile()->Delete();
  }
}

ZNK::Result ConformedAudioSourceFile::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return AudioSourceFileImpl::QueryInterface(inIID, outInterface);
}

ZNK::ImmutableString ConformedAudioSourceFile::GetStationName() {
  return ZNK::ImmutableString(kStationConformedAudio);
}

// StopProcessing, a failed step and the destructor all call this, so it must cope with an entry
// already removed. The key has to equal the one the source was added with.
void ConformedAudioSourceFile::RemoveFromPool() {
  GetAudioSourcePool()->Remove(GetWeakReference(), mDocumentID, mStreamIndex, mFrameRate, mDuration,
                               mContentStateID, mPrivateData);
}

// Converts one block and returns 1 while more remain, 0 when the pair is complete or an earlier
// failure leaves nothing to do, -1 on failure and -2 for an abort, which does no work at all.
int32_t ConformedAudioSourceFile::Step(bool inAbort, const ZNK::ImmutableString& inStation) {
  if (inAbort) return -2;
  int32_t result = 1;
  {
    StepEntry entry(*this);
    if (!entry.IsFirst()) {
      BackOff();
      return 1;
    }
    // A failed conformation deleted its pair: there is nothing to finish or register.
    if (ZNK::Failed(GetError())) return 0;
    const ZNK::ImmutableString station = StationOrConformedAudio(inStation);
    try {
      // An already finished pair is reported as fully processed without any reading. The time
      // covers whole blocks and may pass the duration: 3 blocks at 48,000 frames a second make
      // 196,608 frames, or 4.096 seconds.
      if (IsFinished(false)) {
        mProcessedBlocks.store(int32_t(GetBlockCount()));
        const ZNK::Time done(int64_t(GetBlockCount()) * kAudioBlockFrames, mFrameRate);
        SetProcessedTime(done);
        SetPeakTime(done);
        result = 0;
      } else {
        if (!mStarted.load()) result = StartConformation(station);
        if (result == 1)
          result = mConformResampler ? ResampleBlock(station) : ConformBlock(station);
      }
    } catch (...) {
      SetError(kMLResult_OutOfMemory, station);
      result = -1;
    }
    if (result != 1) {
      try {
        EndConformation(result, station);
      } catch (...) {
        // The database or the peak file failed after the last block: the pair is not usable.
        SetError(kMLResult_OutOfMemory, station);
        result = -1;
        // EndConformation clears this near its end, so a throw can leave it set, and ReleaseFiles
        // below would then keep the handles open.
        mStarted.store(false);
      }
    }
  }
  // Done after the step entry has been left, with the handles released before the deletes; the
  // pool entry goes first so that new clients do not find the failed source.
  if (result == -1) {
    RemoveFromPool();
    ReleaseFiles(GetFilePath());
    ZNK::File::Delete(GetFilePath());
    if (GetPeakFile()) GetPeakFile()->Delete();
  }
  return result;
}

// Prepares a run and returns 1 to go on or -1 with the error stored. mStarted is set only once
// everything is open, so a start that fails does not count as a run in EndConformation.
int32_t ConformedAudioSourceFile::StartConformation(const ZNK::ImmutableString& inStation) {
  ZNK::StationUtils::PostMessageToUIThread(inStation, AudioConformationStarted(mNamePath), false);
  mWorkingSource = mSource;
  if (!mWorkingSource) throw ZNK::NullInterfaceException();
  ZNK::InterfaceRef<AR::ISequentialAudioSource> sequential(mWorkingSource);
  mSequential = sequential && sequential->IsSequential();
  mSourceRate = mWorkingSource->GetFrameRate();
  ZNK::InterfaceRef<MF::ISource> stream(mWorkingSource);
  if (!stream) throw ZNK::NullInterfaceException();
  // The same length counted at both rates: 10 seconds are 441,000 source frames at 44,100 and
  // 480,000 target frames at 48,000.
  mSourceDurationFrames = stream->GetDuration().ToFrame64(mSourceRate);
  mTargetDurationFrames = mDuration.ToFrame64(mFrameRate);
  const uint32_t channels = GetChannelCount();
  mOutputBlock = std::make_unique<AR::AudioBuffer>(16, true);
  mOutputBlock->Init(channels, kAudioBlockFrames);
  // A new run starts from the first block, with peaks of this run only.
  ResetForRender();
  mWorkingPeakFile = GetPeakFile();
  if (mWorkingPeakFile)
    mWorkingPeakFile->Start(mWorkingPeakFile->GetPath(), channels, mFrameRate, mStreamIndex,
                            mContentStateID);
  if (!(mSourceRate == mFrameRate)) {
    mConformResampler = AR::AudioResamplerFactory::CreateAudioResampler(AR::kResamplerType_Conform);
    if (!mConformResampler) throw ZNK::NullInterfaceException();
    if (ZNK::Failed(mConformResampler->Initialize(mSourceRate, mFrameRate, channels, 0))) {
      SetError(kMLResult_AudioSourceReadFailed, inStation);
      return -1;
    }
    mInputBlock = std::make_unique<AR::AudioBuffer>(16, true);
    mInputBlock->Init(channels, kAudioBlockFrames);
    // An offset at the block's end means the input is used up, so the first TakeInput reads from
    // the source.
    mInputOffset = kAudioBlockFrames;
  }
  OpenReaderHandles();
  mWriter = std::make_unique<ZNK::File>();
  if (ZNK::Failed(mWriter->Create(GetFilePath(), ZNK::kFileAccess_Write, 3,
                                  ZNK::kFileCreateDisposition_OpenExisting, 1, false))) {
    SetError(kMLResult_AudioFileWriteFailed, inStation);
    return -1;
  }
  mSourceFrame = 0;
  mOutputFrame = 0;
  mLastProgress = 0;
  mStopwatch.Start();
  mStarted.store(true);
  // A restart after a cancel takes the pair back into use, so the destructor must not delete it.
  mCancelled.store(false);
  return 1;
}

// A sequential source is read strictly in order and is told only whether this is the first read;
// other sources are read at the time of inFrame.
ZNK::Result ConformedAudioSourceFile::ReadSource(AR::AudioBuffer& ioBuffer, int64_t inFrame) {
  if (mSequential) {
    ZNK::InterfaceRef<AR::ISequentialAudioSource> sequential(mWorkingSource);
    return sequential->ReadNext(mPrivateData, ioBuffer, inFrame == 0);
  }
  return mWorkingSource->Read(mPrivateData, ioBuffer, ZNK::Time(inFrame, mSourceRate), false);
}

ZNK::Result ConformedAudioSourceFile::WriteBlock(const ZNK::ImmutableString& inStation) {
  if (WriteChannels(inStation) < 0) return -1;
  if (mWorkingPeakFile) mWorkingPeakFile->AddSamples(*mOutputBlock);
  AdvanceProcessedBlocks();
  return 0;
}

// Channels lie one after the other within a block: all of channel 0, then all of channel 1. A
// short write counts as a failure, like an error result.
ZNK::Result ConformedAudioSourceFile::WriteChannels(const ZNK::ImmutableString& inStation) {
  for (uint32_t c = 0; c < mOutputBlock->GetChannelCount(); ++c) {
    uint32_t written = 0;
    if (ZNK::Failed(
            mWriter->Write(mOutputBlock->GetChannel(c), kAudioBlockChannelBytes, written)) ||
        written != kAudioBlockChannelBytes) {
      SetError(kMLResult_AudioFileWriteFailed, inStation);
      return -1;
    }
  }
  return 0;
}

void ConformedAudioSourceFile::PostProgress(const ZNK::ImmutableString& inStation) {
  const double now = mStopwatch.GetElapsedSeconds();
  if (now - mLastProgress < kProgressSeconds) return;
  mLastProgress = now;
  // When resampling, frames read but not yet used do not count: 131,072 read with the offset at
  // 16,384 leave 49,152 unused, so 81,920 are consumed.
  const int64_t consumed =
      mConformResampler ? mSourceFrame - int64_t(kAudioBlockFrames - mInputOffset) : mSourceFrame;
  // Reads go by whole blocks and can pass the duration, hence the cap at 1; an empty source counts
  // as complete.
  const float fraction =
      mSourceDurationFrames > 0
          ? float(std::min<double>(1.0, double(consumed) / double(mSourceDurationFrames)))
          : 1.0f;
  ZNK::StationUtils::PostMessageToUIThread(inStation,
                                           AudioConformationProgress(mNamePath, fraction), false);
}

// Copies one block at an unchanged rate. The write runs here while the helper does the peaks and
// the next read, so a block after the first is normally waiting in mAheadBlock.
int32_t ConformedAudioSourceFile::ConformBlock(const ZNK::ImmutableString& inStation) {
  // Past the end of the stream the blocks up to the block count are silence.
  if (mSourceFrame < mSourceDurationFrames || mSourceFrame == 0) {
    ZNK::Result read = 0;
    // Swapping hands the filled buffer over without copying and leaves the old one for the next
    // read-ahead.
    if (mAheadFrame == mSourceFrame && mAheadBlock) {
      std::swap(mOutputBlock, mAheadBlock);
      read = mAheadResult;
      // A read that threw fails this step as a read on this thread would have.
      if (mAheadException) std::rethrow_exception(std::exchange(mAheadException, nullptr));
    } else {
      read = ReadSource(*mOutputBlock, mSourceFrame);
    }
    mAheadFrame = -1;
    if (ZNK::Failed(read)) {
      SetError(kMLResult_AudioSourceReadFailed, inStation);
      return -1;
    }
  } else {
    mOutputBlock->Zero();
  }
  // While this block is written, the helper folds its peaks and reads the next block; the
  // stream is still read in order, and the block counts as written once both are done.
  const int64_t next = mSourceFrame + kAudioBlockFrames;
  // With 150,000 source frames the blocks start at 0, 65,536 and 131,072; the next would be
  // 196,608, so the third reads nothing ahead.
  const bool readAhead = next < mSourceDurationFrames;
  if (!mReadAhead) mReadAhead = std::make_unique<BlockReadAhead>();
  if (readAhead && !mAheadBlock) {
    mAheadBlock = std::make_unique<AR::AudioBuffer>(16, true);
    mAheadBlock->Init(GetChannelCount(), kAudioBlockFrames);
  }
  mAheadResult = kMLResult_AudioSourceReadFailed;
  mAheadException = nullptr;
  std::exception_ptr peaksFailed;
  // The job reads into mAheadBlock, so the read leaves mOutputBlock intact for the write.
  mReadAhead->Start([this, next, readAhead, &peaksFailed] {
    try {
      if (mWorkingPeakFile) mWorkingPeakFile->AddSamples(*mOutputBlock);
    } catch (...) {
      peaksFailed = std::current_exception();
      return;
    }
    if (!readAhead) return;
    try {
      mAheadResult = ReadSource(*mAheadBlock, next);
    } catch (...) {
      mAheadException = std::current_exception();
    }
  });
  int32_t written = 0;
  try {
    written = WriteChannels(inStation);
  } catch (...) {
    // The job refers to the local peaksFailed, so it must have ended before this function is left,
    // even by an exception.
    mReadAhead->Wait();
    throw;
  }
  mReadAhead->Wait();
  // Set even if the read failed or threw: the current block is still good, and the failure comes
  // out in the next step, which asks for that frame.
  if (readAhead && !peaksFailed) mAheadFrame = next;
  if (written < 0) return -1;
  if (peaksFailed) std::rethrow_exception(peaksFailed);
  AdvanceProcessedBlocks();
  mSourceFrame += kAudioBlockFrames;
  if (IsLastBlockWritten()) return 0;
  PostProgress(inStation);
  return 1;
}

// Fills inFrames frames across block borders and leaves the rest for the next call. With the
// offset at 60,000, a request for 10,000 copies 5,536 frames, reads a new block and copies 4,464
// more.
ZNK::Result ConformedAudioSourceFile::TakeInput(AR::AudioBuffer& ioBuffer, uint32_t inFrames) {
  uint32_t filled = 0;
  while (filled < inFrames) {
    if (mInputOffset >= kAudioBlockFrames) {
      if (ZNK::Failed(ReadSource(*mInputBlock, mSourceFrame)))
        return kMLResult_AudioSourceReadFailed;
      mSourceFrame += kAudioBlockFrames;
      mInputOffset = 0;
    }
    const uint32_t n = std::min(inFrames - filled, kAudioBlockFrames - mInputOffset);
    ioBuffer.CopyFrom(*mInputBlock, mInputOffset, filled, n);
    mInputOffset += n;
    filled += n;
  }
  return 0;
}

// Makes one block at the target rate and hands it to WriteBlock. The input position carries over
// between calls, so the resampler sees one unbroken stream.
int32_t ConformedAudioSourceFile::ResampleBlock(const ZNK::ImmutableString& inStation) {
  // The block is made of 512-frame chunks up to the one that reaches the duration; the
  // resampler converts them in one call, which gives the same samples as chunk by chunk.
  const int64_t left = mTargetDurationFrames - mOutputFrame;
  // 1,000 frames left round up to 1,024; 70,000 round up to 70,144 and are cut to 65,536. With
  // nothing left the block is silent.
  const uint32_t frames =
      left <= 0 ? 0
                : uint32_t(std::min<int64_t>(
                      kAudioBlockFrames, (left + kChunkFrames - 1) / kChunkFrames * kChunkFrames));
  AR::AudioSubBuffer output;
  output.Init(GetChannelCount());
  output.Attach(mOutputBlock.get());
  if (frames > 0) {
    // Asked anew for each block; the input buffer only grows, so it may hold more than need, and
    // need is what goes to the resampler.
    const uint32_t need = mConformResampler->GetInputFrameCount(frames);
    if (!mResamplerInput || mResamplerInput->GetFrameCount() < need) {
      mResamplerInput = std::make_unique<AR::AudioBuffer>(16, true);
      mResamplerInput->Init(GetChannelCount(), need);
    }
    if (ZNK::Failed(TakeInput(*mResamplerInput, need))) {
      SetError(kMLResult_AudioSourceReadFailed, inStation);
      return -1;
    }
    if (ZNK::Failed(mConformResampler->Resample(*mResamplerInput, output, need, frames))) {
      SetError(kMLResult_AudioSourceReadFailed, inStation);
      return -1;
    }
    output.Advance(frames);
    mOutputFrame += frames;
  }
  // The last block, and the blocks up to the block count, end in silence.
  output.ZeroRest();
  if (WriteBlock(inStation) < 0) return -1;
  if (IsLastBlockWritten()) return 0;
  PostProgress(inStation);
  return 1;
}

// Must not overlap a step. The writer is closed here, before the pair is marked finished,
// registered or deleted.
void ConformedAudioSourceFile::ReleaseWorkingState() {
  mWorkingSource = nullptr;
  mOutputBlock.reset();
  mConformResampler = nullptr;
  mInputBlock.reset();
  mResamplerInput.reset();
  // Destroying the helper joins its thread, so the read-ahead buffer and the peak file go only
  // afterwards.
  mReadAhead.reset();
  mAheadBlock.reset();
  mAheadFrame = -1;
  mAheadException = nullptr;
  mWorkingPeakFile = nullptr;
  if (mWriter) mWriter->Close();
  mWriter.reset();
}

void ConformedAudioSourceFile::EndConformation(int32_t inResult,
                                               const ZNK::ImmutableString& inStation) {
  const bool wasStarted = mStarted.load();
  ReleaseWorkingState();
  if (inResult == 0) {
    // In this order the database learns of the pair only once the file is marked finished and the
    // peaks are written.
    MarkFinished();
    if (GetPeakFile()) GetPeakFile()->Write();
    RegisterMediaCache();
  }
  ZNK::StationUtils::PostMessageToUIThread(inStation, AudioConformationFinished(mNamePath), false);
  ZNK::StationUtils::PostMessageToUIThread(mSourceStation,
                                           AR::AudioWaveformChangedMessage(mStreamIndex), false);
  mStarted.store(false);
  if (wasStarted && mReleaseRequested.load()) BE::GetFileRegistry().ConformationEnded(mMediaPath);
}

// Must run between steps, which CancelIfIdle sees to. The exchange lets a second cancel see that
// no run is left, so it does not judge the files again.
void ConformedAudioSourceFile::CancelProcessing() {
  const bool wasStarted = mStarted.exchange(false);
  ReleaseWorkingState();
  ZNK::StationUtils::PostMessageToUIThread(kStationConformedAudio,
                                           AudioConformationFinished(mNamePath), false);
  ZNK::StationUtils::PostMessageToUIThread(mSourceStation,
                                           AR::AudioWaveformChangedMessage(mStreamIndex), false);
  // Only a partial pair is thrown away; finished files stay for the next run.
  if (wasStarted && !IsFinished(false)) {
    mCancelled.store(true);
    // Open reader handles would keep the source, and with it the partial pair, alive.
    AudioSourceFileImpl::ReleaseFiles(GetFilePath());
  }
}

// Fills the whole buffer from the source, or with silence if the read or the resampling fails.
void ConformedAudioSourceFile::ReadFallback(int64_t inFirstFrame, AR::AudioBuffer& ioBuffer) {
  if (!mSource) throw ZNK::NullInterfaceException();
  const ZNK::Time start(inFirstFrame, mFrameRate);
  std::lock_guard lock(mReadThroughLock);
  if (!mReadThroughResampler) {
    if (ZNK::Failed(mSource->Read(mPrivateData, ioBuffer, start, false))) ioBuffer.Zero();
    return;
  }
  // Every piece is a stream of its own: reads come in any order.
  mReadThroughResampler->Reset();
  const uint32_t frames = ioBuffer.GetFrameCount();
  const uint32_t need = mReadThroughResampler->GetInputFrameCount(frames);
  AR::AudioBuffer input(16, true);
  input.Init(GetChannelCount(), need);
  // start is a time, not a frame count, so it holds at both rates: frame 48,000 at 48,000 is 1
  // second, which is source frame 44,100 at 44,100.
  if (ZNK::Failed(mSource->Read(mPrivateData, input, start, false)) ||
      ZNK::Failed(mReadThroughResampler->Resample(input, ioBuffer, need, frames)))
    ioBuffer.Zero();
}

// Succeeds only if both the audio and the peak entry are known; outCfaPath may already be filled
// when the peak lookup fails.
ZNK::Result ConformedAudioSourceFile::LookupMediaCache(Pilvart::UTF16String& outCfaPath,
                                                       Pilvart::UTF16String& outPekPath) {
  ZNK::InterfaceRef<IMediaCacheDatabase> db = GetMediaCacheDatabase();
  // Without a database nothing is known: the stream is conformed anew.
  if (!db) return ZNK::kGenericFailure;
  const ZNK::Result cfa = db->Lookup(mDocumentID, mContentStateID, mStreamIndex,
                                     MediaCacheKey(u"cfa", mFrameRate), outCfaPath);
  if (ZNK::Failed(cfa)) return cfa;
  return db->Lookup(mDocumentID, mContentStateID, mStreamIndex, MediaCacheKey(u"pek", mFrameRate),
                    outPekPath);
}

// Unlike the lookup, this needs the database; the exception makes Step fail the conformation. The
// rate goes into the key, so one stream can be registered at several rates.
void ConformedAudioSourceFile::RegisterMediaCache() {
  ZNK::InterfaceRef<IMediaCacheDatabase> db = GetMediaCacheDatabase();
  if (!db) throw ZNK::NullInterfaceException();
  db->Register(mDocumentID, mContentStateID, mMediaPath, mStreamIndex,
               MediaCacheKey(u"cfa", mFrameRate), GetFilePath(), 0);
  if (GetPeakFile())
    db->Register(mDocumentID, mContentStateID, mMediaPath, mStreamIndex,
                 MediaCacheKey(u"pek", mFrameRate), GetPeakFile()->GetPath(), 0);
}

void ConformedAudioSourceFile::StopProcessing() {
  // Out of the pool first, so no new client is given a source that is stopping.
  RemoveFromPool();
  AudioSourceFileImpl::StopProcessing();
}

ZNK::Result ConformedAudioSourceFile::CopyFiles(const Pilvart::UTF16String& inUnused,
                                                const Pilvart::UTF16String& inNewPath) {
  {
    std::lock_guard lock(mReadThroughLock);
    mSource = nullptr;
  }
  return AudioSourceFileImpl::CopyFiles(inUnused, inNewPath);
}

// While a run is under way the handles stay open and only the request is noted; EndConformation
// then tells the file registry.
void ConformedAudioSourceFile::ReleaseFiles(const Pilvart::UTF16String& inPath) {
  if (!mStarted.load()) AudioSourceFileImpl::ReleaseFiles(inPath);
  mReleaseRequested.store(true);
}

ZNK::Result ConformedAudioSourceFile::ReacquireFiles() {
  mReleaseRequested.store(false);
  return AudioSourceFileImpl::ReacquireFiles();
}

ZNK::Result ConformedAudioSourceFile::DeleteFiles() {
  StopProcessing();
  WaitForStep();
  // Still set when no cancel or end has run, so listeners have not yet been told that the
  // conformation finished.
  if (mStarted.load())
    ZNK::StationUtils::PostMessageToUIThread(kStationConformedAudio,
                                             AudioConformationFinished(mNamePath), false);
  return AudioSourceFileImpl::DeleteFiles();
}

}  // namespace ML
