#pragma once
// The audio source of a stream that is not conformed: every read goes to the importer's
// stream, block by block through the block cache, converted by a specialised resampler
// when the project rate differs from the stream's. Its background work only builds the
// ".pek" for waveforms; no ".cfa" exists.
//
// Creation finds the stream's ".pek" (the caller's existing path, the media cache
// database, the lookup cache, the media file's folder) or makes an empty one in the media
// cache folder, unless peak-file generation is suppressed. A source without a peak file
// still reads.
//
// Threads: reads from any thread; the read resampler and its work buffer are held under
// the source's read lock, so concurrent reads of uncached blocks take turns. Steps run on
// the audio source queue's thread or a client's, kept apart by the step-entry counter,
// which a throwing step still leaves. The file-owner calls come from the project model.
//
// Results: Create and Init give -1 (and no source) when the rates differ and no
// specialised resampler exists, the base's failure when the duration cannot be cut into
// blocks, else 0x20070000; a ".pek" that cannot be made is reported with SetError and the
// source is still made. Read 0x20070000. Step 1 more, 0 done, -2 aborted, -1 when a step
// threw (generation ends, the failure is stored).

#include <atomic>
#include <memory>
#include <mutex>

#include "AR/AudioResampler.h"
#include "BE/IFileOwner.h"
#include "MF/BinaryData.h"
#include "Source/AudioConformation.h"
#include "Source/AudioSourceImpl.h"

namespace ML {

class AudioPeakGenerationStarted : public ZNK::MessageImpl<AudioPeakGenerationStarted> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioPeakGenerationStarted";
  explicit AudioPeakGenerationStarted(Pilvart::UTF16String inPath) : mPath(std::move(inPath)) {}
  Pilvart::UTF16String mPath;
};

class AudioPeakGenerationProgress : public ZNK::MessageImpl<AudioPeakGenerationProgress> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioPeakGenerationProgress";
  AudioPeakGenerationProgress(Pilvart::UTF16String inPath, float inFraction)
      : mPath(std::move(inPath)), mFraction(inFraction) {}
  Pilvart::UTF16String mPath;
  float mFraction;
};

class AudioPeakGenerationFinished : public ZNK::MessageImpl<AudioPeakGenerationFinished> {
 public:
  static constexpr char kMessageTypeName[] = "ML::AudioPeakGenerationFinished";
  explicit AudioPeakGenerationFinished(Pilvart::UTF16String inPath) : mPath(std::move(inPath)) {}
  Pilvart::UTF16String mPath;
};

class ImportedAudioSource final : public AudioSourceImpl, public BE::IFileOwner {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("F7F6EEB4-7868-46FA-8D47-FA54B5718452");
  static constexpr ZNK::Guid kIID = kClassID;

  // outSource gets the new source unless the result is negative. The stream must answer
  // MF::ISource (else ZNK::NullInterfaceException); a null stream, a rate that is not
  // positive or an empty station fail the input contract.
  static ZNK::Result Create(ZNK::InterfaceRef<AR::IAudioSource> inSource,
                            const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inFrameRate,
                            ZNK::InterfaceRef<AR::IAudioSource>& outSource,
                            const Pilvart::UTF16String& inNamePath,
                            const ZNK::Guid& inContentStateID, const ZNK::Guid& inDocumentID,
                            const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
                            const ZNK::ImmutableString& inSourceStation);
  // The same, trying inExistingFilePath first for the ".pek".
  static ZNK::Result Create(ZNK::InterfaceRef<AR::IAudioSource> inSource,
                            const MF::BinaryData& inPrivateData,
                            const Pilvart::UTF16String& inExistingFilePath,
                            const ZNK::FrameRate& inFrameRate,
                            ZNK::InterfaceRef<AR::IAudioSource>& outSource,
                            const Pilvart::UTF16String& inNamePath,
                            const ZNK::Guid& inContentStateID, const ZNK::Guid& inDocumentID,
                            const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
                            const ZNK::ImmutableString& inSourceStation);

  ImportedAudioSource() = default;
  ~ImportedAudioSource() override;

  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  int32_t Step(bool inAbort, const ZNK::ImmutableString& inStation) override;
  void MarkFinished() override {}
  void CancelProcessing() override;
  uint32_t GetStreamIndex() override { return mStreamIndex; }
  // True once per content-state ID.
  bool NeedsProcessing() override;

  // AR::IAudioSource, AR::IAsyncAudioSource
  ZNK::Result Read(const MF::BinaryData& inPrivateData, AR::AudioBuffer& ioBuffer,
                   const ZNK::Time& inStart, bool inNoCache) override;
  void PrefetchRange(const ZNK::Time& inStart, uint32_t inFrameCount) override;
  // 0, or kMLResult_AudioBlockNotCached with the frames of uncached blocks zero.
  ZNK::Result ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override;
  ZNK::Result ReadCachedVariant(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override;

  // AR::IAudioSourceFile
  bool IsFinished(bool inRelaxed) override;
  Pilvart::UTF16String GetFilePath() override { return mPeakPath; }
  Pilvart::UTF16String GetPeakFilePath() override { return mPeakPath; }
  // Keeps the peak time of peaks that exist.
  void StartProcessing() override;
  void RegisterFilesWithBackend(int32_t inValue) override;
  void NotifyBackendAboutFiles(int32_t inValue, int32_t inSecondValue) override;
  ZNK::Result GetSizeOnDisk(uint64_t& outBytes) override;
  // kMLResult_NoPeakFile without a peak file.
  ZNK::Result CopyFiles(const Pilvart::UTF16String& inUnused,
                        const Pilvart::UTF16String& inNewPath) override;
  void RefreshPeakFileGuid() override;

  // BE::IFileOwner
  void ReleaseFiles(const Pilvart::UTF16String& inPath) override;
  ZNK::Result ReacquireFiles() override;
  // Deletes nothing: the ".pek" is a cache of the media's own audio.
  ZNK::Result DeleteFiles() override;

  bool IsGeneratingPeaks() const { return mStarted.load(); }
  bool HasReadResampler() {
    std::lock_guard lock(mReadLock);
    return bool(mReadResampler);
  }

  // Reads output frames [inTime, inTime + frames of ioOutput) of inSource through
  // inResampler: the input starts early by the input latency and the output latency is
  // run off, except at the very start. ioWork is sized to the input needed plus 5 frames.
  // kMLResult_AudioSourceReadFailed when the stream's read or the resampler failed.
  static ZNK::Result ReadSpecialized(const ZNK::Time& inTime,
                                     AR::IAudioResamplerSpecialized* inAudioResamplerSpecialized,
                                     AR::AudioBuffer& ioWork, AR::IAudioSource* inSource,
                                     const MF::BinaryData& inPrivateData,
                                     const ZNK::FrameRate& inRate, AR::AudioBuffer& ioOutput);

  // The name a new ".pek" gets before it is made unique: as a ".cfa"'s, with ".pek".
  static Pilvart::UTF16String MakePeakFileName(const Pilvart::UTF16String& inNamePath,
                                               const ZNK::FrameRate& inRate);

 private:
  ZNK::Result Init(ZNK::InterfaceRef<AR::IAudioSource> inSource,
                   const MF::BinaryData& inPrivateData, const ZNK::FrameRate& inFrameRate,
                   const Pilvart::UTF16String& inExistingFilePath,
                   const Pilvart::UTF16String& inNamePath, const ZNK::Guid& inContentStateID,
                   const ZNK::Guid& inDocumentID, const Pilvart::UTF16String& inMediaPath,
                   uint32_t inStreamIndex, const ZNK::ImmutableString& inSourceStation);

  // The peak file at creation: an existing one of this stream, or a new, empty one.
  void FindOrMakePeakFile(const Pilvart::UTF16String& inExistingFilePath);
  Pilvart::UTF16String FindExistingPeakFile(const Pilvart::UTF16String& inExistingFilePath);
  bool IsPeakFileOfStream(const Pilvart::UTF16String& inPath);
  bool MakePeakFileAt(const Pilvart::UTF16String& inPath);
  bool MakePeakFileInCacheFolders();
  bool MakePeakFileInFolder(const Pilvart::UTF16String& inFolder);

  // One block from the stream into a new buffer; false when the read failed (the block is
  // then silence and is not to be cached).
  bool LoadBlock(uint32_t inBlock, AudioBufferHandle& outBlock);
  AudioBufferHandle GetBlock(uint32_t inBlock, bool inCache);
  ZNK::Result CopyCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer);

  int32_t GeneratePeaks(const ZNK::ImmutableString& inStation);
  void StartGeneration(const ZNK::ImmutableString& inStation);
  void EndGeneration(const ZNK::ImmutableString& inStation);
  void ReleaseGenerationState();
  void RegisterPeakFile();
  void RemoveFromPool();

  std::atomic<bool> mPeaksFinished{false};
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mReleaseRequested{false};
  ZNK::InterfaceRef<AR::IAudioSource> mSource;
  MF::BinaryData mPrivateData;
  Pilvart::UTF16String mPeakPath;
  Pilvart::UTF16String mNamePath;
  Pilvart::UTF16String mMediaPath;
  uint32_t mStreamIndex = 0;
  ZNK::Guid mContentStateID;
  ZNK::Guid mDocumentID;
  ZNK::ImmutableString mSourceStation;
  std::atomic<bool> mStarted{false};
  ZNK::FrameRate mPeakRate;
  AudioPeakFileRef mPeakFileHold;
  std::unique_ptr<AR::AudioBuffer> mBlockBuffer;
  ZNK::Time mPeakTime;
  StepStopwatch mStopwatch;
  std::mutex mQueuedLock;
  ZNK::Guid mLastQueuedContent;  // guarded by mQueuedLock
  double mLastProgress = 0;
  // Reads from any thread share the read resampler and its input.
  std::mutex mReadLock;
  ZNK::InterfaceRef<AR::IAudioResamplerSpecialized> mReadResampler;  // guarded by mReadLock
  std::unique_ptr<AR::AudioBuffer> mReadWorkBuffer;                  // guarded by mReadLock
  ZNK::InterfaceRef<AR::IAudioResamplerSpecialized> mPeakResampler;
  std::unique_ptr<AR::AudioBuffer> mPeakWorkBuffer;
};

}  // namespace ML
