#pragma once
// The audio source that conforms one audio stream of an importer to the project's rate: it
// writes a ".cfa" block by block, 65,536 frames per step of the audio source queue, and
// folds the samples into the ".pek" beside it. Blocks not yet written are read through
// from the stream when the stream allows it. A finished pair is registered in the media
// cache database, so a later process finds it again.
//
// Threads: steps on the queue's thread or a client's (ProcessSynchronously); reads, and
// with them read-through, from any thread; CancelProcessing on the queue's thread. The
// step-entry counter keeps steps, cancels and deletion apart; the read-through resampler
// has its own lock.
//
// Results of Step: 1 more work, 0 done, -1 failed (the error is stored, both files are
// deleted and the source leaves the pool), -2 aborted (nothing changed).

#include <exception>
#include <mutex>

#include "AR/AudioResampler.h"
#include "Source/AudioConformation.h"
#include "Source/AudioSourceFileImpl.h"

namespace ML {

class BlockReadAhead;

class ConformedAudioSourceFile final : public AudioSourceFileImpl {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("2F0649F1-F998-4657-A02A-C53A9A4DF917");
  static constexpr ZNK::Guid kIID = kClassID;

  // A failure of the initialisation shows through GetError. The stream must answer
  // MF::ISource (else ZNK::NullInterfaceException); a null stream, a rate that is not
  // positive or an empty station fail the input contract.
  static ZNK::InterfaceRef<AR::IAudioSource> Create(
      ZNK::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inPrivateData,
      const ZNK::FrameRate& inFrameRate, const Pilvart::UTF16String& inNamePath,
      const ZNK::Guid& inContentStateID, const ZNK::Guid& inDocumentID,
      const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
      const ZNK::ImmutableString& inSourceStation);
  // The same, trying inExistingFilePath first for a finished ".cfa".
  static ZNK::InterfaceRef<AR::IAudioSource> Create(
      const Pilvart::UTF16String& inExistingFilePath, ZNK::InterfaceRef<AR::IAudioSource> inSource,
      const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inFrameRate,
      const Pilvart::UTF16String& inNamePath, const ZNK::Guid& inContentStateID,
      const ZNK::Guid& inDocumentID, const Pilvart::UTF16String& inMediaPath,
      uint32_t inStreamIndex, const ZNK::ImmutableString& inSourceStation);

  ConformedAudioSourceFile() = default;
  ~ConformedAudioSourceFile() override;

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  int32_t Step(bool inAbort, const ZNK::ImmutableString& inStation) override;
  ZNK::ImmutableString GetStationName() override;
  void CancelProcessing() override;
  uint32_t GetStreamIndex() override { return mStreamIndex; }

  void ReadFallback(int64_t inFirstFrame, AR::AudioBuffer& ioBuffer) override;
  Pilvart::UTF16String GetMediaPath() override { return mMediaPath; }
  ZNK::Guid GetContentGuid() override { return mContentStateID; }
  // The database's ".cfa" entry, then its ".pek" entry; a failure without a database.
  ZNK::Result LookupMediaCache(Pilvart::UTF16String& outCfaPath,
                               Pilvart::UTF16String& outPekPath) override;
  // ZNK::NullInterfaceException without a database.
  void RegisterMediaCache() override;

  void StopProcessing() override;
  ZNK::Result CopyFiles(const Pilvart::UTF16String& inUnused,
                        const Pilvart::UTF16String& inNewPath) override;
  void ReleaseFiles(const Pilvart::UTF16String& inPath) override;
  ZNK::Result ReacquireFiles() override;
  ZNK::Result DeleteFiles() override;

  bool IsConforming() const { return mStarted.load(); }

 private:
  ZNK::Result Init(const Pilvart::UTF16String& inExistingFilePath,
                   ZNK::InterfaceRef<AR::IAudioSource> inSource,
                   const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inFrameRate,
                   const Pilvart::UTF16String& inNamePath, const ZNK::Guid& inContentStateID,
                   const ZNK::Guid& inDocumentID, const Pilvart::UTF16String& inMediaPath,
                   uint32_t inStreamIndex, const ZNK::ImmutableString& inSourceStation);

  int32_t StartConformation(const ZNK::ImmutableString& inStation);
  int32_t ConformBlock(const ZNK::ImmutableString& inStation);
  int32_t ResampleBlock(const ZNK::ImmutableString& inStation);
  // inFrames input frames into ioBuffer from the source, across refills of the input block.
  ZNK::Result TakeInput(AR::AudioBuffer& ioBuffer, uint32_t inFrames);
  ZNK::Result ReadSource(AR::AudioBuffer& ioBuffer, int64_t inFrame);
  // The block's channels, its peaks, and then it counts as written.
  ZNK::Result WriteBlock(const ZNK::ImmutableString& inStation);
  ZNK::Result WriteChannels(const ZNK::ImmutableString& inStation);
  void EndConformation(int32_t inResult, const ZNK::ImmutableString& inStation);
  void ReleaseWorkingState();
  void PostProgress(const ZNK::ImmutableString& inStation);
  void RemoveFromPool();
  bool IsLastBlockWritten() const { return mProcessedBlocks.load() >= int32_t(GetBlockCount()); }

  ZNK::InterfaceRef<AR::IAudioSource> mSource;
  MF::BinaryData mPrivateData;
  std::atomic<bool> mStarted{false};
  std::mutex mReadThroughLock;
  ZNK::InterfaceRef<AR::IAudioResampler> mReadThroughResampler;  // guarded by mReadThroughLock
  Pilvart::UTF16String mMediaPath;
  uint32_t mStreamIndex = 0;
  ZNK::ImmutableString mSourceStation;
  std::atomic<bool> mCancelled{false};
  ZNK::Guid mDocumentID;
  ZNK::Guid mContentStateID;
  std::atomic<bool> mReleaseRequested{false};

  // The working state of a conformation.
  ZNK::InterfaceRef<AR::IAudioSource> mWorkingSource;
  bool mSequential = false;
  ZNK::FrameRate mSourceRate;
  int64_t mSourceDurationFrames = 0;
  int64_t mTargetDurationFrames = 0;
  std::unique_ptr<AR::AudioBuffer> mOutputBlock;
  ZNK::InterfaceRef<AR::IAudioResampler> mConformResampler;
  std::unique_ptr<AR::AudioBuffer> mInputBlock;
  uint32_t mInputOffset = kAudioBlockFrames;         // unread frames of mInputBlock start here
  std::unique_ptr<AR::AudioBuffer> mResamplerInput;  // the input of one block's conversion
  // Equal rates: a helper thread folds a block's peaks and reads the next block while the
  // step writes it.
  std::unique_ptr<BlockReadAhead> mReadAhead;
  std::unique_ptr<AR::AudioBuffer> mAheadBlock;
  int64_t mAheadFrame = -1;  // the source frame mAheadBlock was read at; -1: none
  ZNK::Result mAheadResult = 0;
  std::exception_ptr mAheadException;
  AudioPeakFileRef mWorkingPeakFile;
  std::unique_ptr<ZNK::File> mWriter;
  int64_t mSourceFrame = 0;  // source frames read so far
  int64_t mOutputFrame = 0;  // conformed frames made so far
  StepStopwatch mStopwatch;
  double mLastProgress = 0;
};

}  // namespace ML
