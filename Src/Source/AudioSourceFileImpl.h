#pragma once
// The base of audio sources whose samples live in a conformed audio file (".cfa") beside
// a peak file (".pek"). It finds a complete pair made earlier or creates a new, empty one;
// serves reads block by block through the block cache (blocks not yet written come from
// ReadFallback when reading through is allowed, else silence); keeps two reader handles
// that the open-file manager may close when idle; and releases, reacquires, copies and
// deletes the pair for the project model. Subclasses write the blocks.
//
// The ".cfa" has no header: 32-bit little-endian float samples from offset 0, in blocks
// of 65,536 frames; block b starts at b x channels x 262,144 bytes, and inside a block
// channel c's samples start at c x 262,144. A complete file is channels x blocks x 262,144
// bytes, and counts only beside a complete ".pek" of the same stream.
//
// Threads: reads from host and renderer threads (ReadCached from several at once), steps
// on the queue's thread, CloseIfIdle from the open-file manager's, the file-owner calls
// from the project model's. Each reader handle has its own lock, which CloseIfIdle only
// tries. New files are created exclusively, so two writers never share a name.

#include <atomic>
#include <cstdint>

#include "BE/IFileOwner.h"
#include "MF/IOpenFileOwner.h"
#include "Source/AudioSourceImpl.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/File.h"

namespace ML {

inline constexpr uint32_t kAudioBlockChannelBytes = kAudioBlockFrames * 4;  // 262,144
// Generated names stay within a file name's 255 bytes, with room for a "_<n>" suffix.
inline constexpr size_t kMaxCacheNameBytes = 255;
inline constexpr size_t kCacheBaseNameCharacters = 200;

class AudioSourceFileImpl : public AudioSourceImpl,
                            public BE::IFileOwner,
                            public MF::IOpenFileOwner {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("2B3E8874-FB0A-4C40-B874-1109724620A0");
  static constexpr ZNK::Guid kIID = kClassID;

  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // Own operations, for the subclasses to replace.
  virtual void ReadFallback(int64_t /*inFirstFrame*/, AR::AudioBuffer& ioBuffer) {
    ioBuffer.Zero();
  }
  virtual bool PreallocatesFile() { return true; }
  // Without preallocation: whether an empty ".cfa" still claims the name, so that two
  // sources made before either writes never get the same file.
  virtual bool ReservesFileName() { return false; }
  virtual Pilvart::UTF16String GetMediaPath() { return {}; }
  virtual ZNK::Guid GetContentGuid() { return {}; }
  // The cache-folder rule over GetMediaPath: the media's own folder first when the
  // side-by-side preference is on, then the media cache folder; -1 past the last.
  virtual ZNK::Result GetCacheFolder(uint32_t inIndex, Pilvart::UTF16String& outFolder);
  virtual ZNK::Result LookupMediaCache(Pilvart::UTF16String& outCfaPath,
                                       Pilvart::UTF16String& outPekPath) {
    (void)outCfaPath;
    (void)outPekPath;
    return -1;
  }
  virtual void RegisterMediaCache() {}

  void MarkFinished() override;

  // AR::IAudioSource, AR::IAsyncAudioSource
  ZNK::Result Read(const MF::BinaryData& inPrivateData, AR::AudioBuffer& ioBuffer,
                   const ZNK::Time& inStart, bool inNoCache) override;
  void PrefetchRange(const ZNK::Time& inStart, uint32_t inFrameCount) override;
  // 0, or kMLResult_AudioBlockNotCached when a block was not in the cache (its frames are
  // silence). Never touches the disk. Both are safe on several threads at once.
  ZNK::Result ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override;
  ZNK::Result ReadCachedVariant(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override;

  // AR::IAudioSourceFile
  bool IsFinished(bool inAcceptReadThrough) override;
  Pilvart::UTF16String GetFilePath() override { return mFilePath; }
  Pilvart::UTF16String GetPeakFilePath() override;
  // Resets the count of written blocks, unless the work is finished or under way.
  void StartProcessing() override;
  void RegisterFilesWithBackend(int32_t inValue) override;
  void NotifyBackendAboutFiles(int32_t inValue, int32_t inSecondValue) override;
  ZNK::Result GetSizeOnDisk(uint64_t& outBytes) override;
  ZNK::Result CopyFiles(const Pilvart::UTF16String& inUnused,
                        const Pilvart::UTF16String& inNewPath) override;
  void RefreshPeakFileGuid() override;

  // BE::IFileOwner
  void ReleaseFiles(const Pilvart::UTF16String& inPath) override;
  ZNK::Result ReacquireFiles() override;
  ZNK::Result DeleteFiles() override;

  // MF::IOpenFileOwner: 0 prefetch handle, 1 read handle; -1 when busy or unknown.
  int32_t CloseIfIdle(uint32_t inIndex) override;

  int32_t GetProcessedBlocks() const { return mProcessedBlocks.load(); }
  bool IsReaderOpen(uint32_t inIndex);

  // The content Guid of the ".pek" beside a ".cfa" path.
  static bool ReadSiblingPeakGuid(const Pilvart::UTF16String& inCfaPath, ZNK::Guid& outGuid);

  // For fuzzing the pair check: a 4-byte little-endian length L, L bytes of ".pek", then
  // the ".cfa" bytes. 0 when the two would be accepted as a complete pair (the ".pek" of
  // the ".cfa"'s channel count and block count), -1 otherwise.
  static int32_t ConformedPairFromBytes(const uint8_t* inBytes, size_t inSize);

  // The file name a new ".cfa" gets before it is made unique: the file part of inNamePath
  // without illegal characters, at most 200 characters and short enough for the name to
  // fit 255 bytes, a blank, the rate truncated to a whole number, ".cfa".
  static Pilvart::UTF16String MakeCacheFileName(const Pilvart::UTF16String& inNamePath,
                                                const ZNK::FrameRate& inRate);

 protected:
  AudioSourceFileImpl() = default;
  ~AudioSourceFileImpl() override;

  // Last step of a subclass's initialisation: finds or creates the pair.
  ZNK::Result Init(int32_t inChannelType, const ZNK::FrameRate& inRate, const ZNK::Time& inDuration,
                   const Pilvart::UTF16String& inExistingFilePath,
                   const Pilvart::UTF16String& inNamePath);
  void OpenReaderHandles();
  void AdvanceProcessedBlocks();
  void ResetForRender();

  std::atomic<bool> mReadThrough{false};
  std::atomic<int32_t> mProcessedBlocks{0};
  std::atomic<bool> mFinished{false};
  Pilvart::UTF16String mFilePath;
  Pilvart::UTF16String mNamePath;

 private:
  struct Reader {
    ZNK::File mFile;
    ZNK::CriticalSection mLock;
  };

  ZNK::Result OpenReader(uint32_t inIndex);
  ZNK::Result CloseReader(uint32_t inIndex);
  ZNK::Result FindExistingFiles(const Pilvart::UTF16String& inCandidate,
                                Pilvart::UTF16String& outCfaPath, Pilvart::UTF16String& outPekPath);
  ZNK::Result ValidateCandidate(const Pilvart::UTF16String& inCfaPath,
                                Pilvart::UTF16String& outPekPath);
  ZNK::Result ValidateExisting(const Pilvart::UTF16String& inCfaPath, uint64_t inSize,
                               Pilvart::UTF16String& outPekPath);
  ZNK::Result ScanFolder(const Pilvart::UTF16String& inFolder, Pilvart::UTF16String& outCfaPath,
                         Pilvart::UTF16String& outPekPath);
  ZNK::Result CreateNewFiles(const Pilvart::UTF16String& inNamePath);
  // 0, kMLResult_AudioFileCreateFailed, or kNameTaken when another file got the name first.
  ZNK::Result CreateFiles(const Pilvart::UTF16String& inCfaPath);
  uint64_t GetCompleteFileSize() const;
  // Loads a block into a new cache entry: from the file below the written count, else
  // through ReadFallback. False when the block is not available at all.
  bool LoadBlock(uint32_t inBlock, uint32_t inReader, BlockEntry& outEntry);
  ZNK::Result ReadCachedInto(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer);

  static constexpr ZNK::Result kNameTaken = -2;

  Reader mReaders[2];  // 0 prefetch, 1 read
  uint32_t mDiskBufferSize = 16;
};

}  // namespace ML
