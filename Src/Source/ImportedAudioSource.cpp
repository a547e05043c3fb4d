/*
 * Serves one audio stream of an importer at the project's rate without writing a conformed copy,
 * and builds the ".pek" peak file that goes with it. Read and PrefetchRange go block by block
 * through the block cache to LoadBlock, which reads the stream directly or, when the rates differ,
 * through a resampler guarded by mReadLock. Peaks come either from an existing file found in Init
 * or from Step, which folds one block per call into the file until the duration is reached.
 * Generation has a resampler and buffers of its own, so it shares only the stream and the peak
 * file with the reads. The atomic flags mStarted, mPeaksFinished, mCancelled and mReleaseRequested
 * tie steps, cancels, file release and destruction together.
 */
#include "Source/ImportedAudioSource.h"

#include <algorithm>
#include <vector>

#include "AR/AudioWaveformChangedMessage.h"
#include "BE/FileRegistry.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "MF/ISource.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Pilvart/Contract.h"
#include "Source/AudioSourceFileImpl.h"
#include "Source/AudioSourcePool.h"
#include "Source/PeakFileLookup.h"
#include "ZNK/Directory.h"
#include "ZNK/Exception.h"
#include "ZNK/File.h"
#include "ZNK/PathUtils.h"
#include "ZNK/StationUtils.h"

namespace ML {

namespace {

using ZNK::PathUtils;

// The least time between two progress messages of a run, so short blocks do not flood the UI
// thread.
constexpr double kProgressSeconds = 0.5;
// The importer is asked for a little more than the resampler needs.
constexpr uint32_t kExtraInputFrames = 5;

// Ignores case for ASCII letters and wants at least one character before the extension: "a.PEK"
// passes, a bare ".pek" does not.
bool EndsWithPek(const Pilvart::UTF16String& inPath) {
  if (inPath.size() <= 4) return false;
  const std::u16string_view tail(inPath.data() + inPath.size() - 4, 4);
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return tail[0] == u'.' && lower(tail[1]) == u'p' && lower(tail[2]) == u'e' &&
         lower(tail[3]) == u'k';
}

// The start is clamped to the buffer's length, so a buffer that was filled completely is left as
// it is.
void ZeroFrom(AR::AudioBuffer& ioBuffer, uint32_t inFrame) {
  for (uint32_t c = 0; c < ioBuffer.GetChannelCount(); ++c) {
    float* channel = ioBuffer.GetChannel(c);
    std::fill(channel + std::min(inFrame, ioBuffer.GetFrameCount()),
              channel + ioBuffer.GetFrameCount(), 0.0f);
  }
}

}  // namespace

// --- creation ---

ZNK::Result ImportedAudioSource::Create(
    ZNK::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inPrivateData,
    const ZNK::FrameRate& inFrameRate, ZNK::InterfaceRef<AR::IAudioSource>& outSource,
    const Pilvart::UTF16String& inNamePath, const ZNK::Guid& inContentStateID,
    const ZNK::Guid& inDocumentID, const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
    const ZNK::ImmutableString& inSourceStation) {
  // The empty path makes FindExistingPeakFile skip its first candidate and begin with the
  // database.
  return Create(std::move(inSource), inPrivateData, Pilvart::UTF16String(), inFrameRate, outSource,
                inNamePath, inContentStateID, inDocumentID, inMediaPath, inStreamIndex,
                inSourceStation);
}

ZNK::Result ImportedAudioSource::Create(
    ZNK::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inPrivateData,
    const Pilvart::UTF16String& inExistingFilePath, const ZNK::FrameRate& inFrameRate,
    ZNK::InterfaceRef<AR::IAudioSource>& outSource, const Pilvart::UTF16String& inNamePath,
    const ZNK::Guid& inContentStateID, const ZNK::Guid& inDocumentID,
    const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
    const ZNK::ImmutableString& inSourceStation) {
  // Only a failing result of Init keeps outSource unset. A peak file that could not be made is not
  // such a failure: Init still succeeds, the error is stored in the source, and its audio can be
  // read.
  ZNK::InterfaceRef<ImportedAudioSource> source = ZNK::MakeWeakObject<ImportedAudioSource>();
  const ZNK::Result result =
      source->Init(std::move(inSource), inPrivateData, inFrameRate, inExistingFilePath, inNamePath,
                   inContentStateID, inDocumentID, inMediaPath, inStreamIndex, inSourceStation);
  if (!ZNK::Failed(result)) outSource = ZNK::InterfaceRef<AR::IAudioSource>(source);
  return result;
}

ZNK::Result ImportedAudioSource::Init(
    ZNK::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inPrivateData,
    const ZNK::FrameRate& inFrameRate, const Pilvart::UTF16String& inExistingFilePath,
    const Pilvart::UTF16String& inNamePath, const ZNK::Guid& inContentStateID,
    const ZNK::Guid& inDocumentID, const Pilvart::UTF16String& inMediaPath, uint32_t inStreamIndex,
    const ZNK::ImmutableString& inSourceStation) {
  PLV_INPUT_CONTRACT(inSource != NULL);
  // A rate of zero would divide by zero in every time and resampler computation.
  PLV_INPUT_CONTRACT(inFrameRate > ZNK::kFrameRate_Zero);
  PLV_INPUT_CONTRACT(!inSourceStation.empty());
  mSource = std::move(inSource);
  mNamePath = inNamePath;
  mMediaPath = inMediaPath;
  mStreamIndex = inStreamIndex;
  mContentStateID = inContentStateID;
  mDocumentID = inDocumentID;
  mSourceStation = inSourceStation;

  // The stream's duration comes from MF::ISource, which is why a source without that interface
  // cannot be used.
  ZNK::InterfaceRef<MF::ISource> stream(mSource);
  if (!stream) throw ZNK::NullInterfaceException();
  // This must come before the resampler and the peak file are set up, since both work from the
  // channel count, rate, duration and block count held by the base.
  const ZNK::Result base =
      AudioSourceImpl::Init(mSource->GetChannelType(), inFrameRate, stream->GetDuration());
  if (ZNK::Failed(base)) {
    SetError(base, GetStationName());
    return base;
  }
  mPrivateData = inPrivateData;
  // Every part of the stream can be read at once.
  SetProcessedTime(mDuration);

  const ZNK::FrameRate sourceRate = mSource->GetFrameRate();
  {
    // Init runs again from ReacquireFiles, when other threads may be in LoadBlock with the old
    // resampler and work buffer; the lock keeps them from being replaced during a read.
    std::lock_guard lock(mReadLock);
    mReadResampler = nullptr;
    mReadWorkBuffer.reset();
    // With equal rates the resampler stays null, and that null is what sends LoadBlock and
    // StartGeneration down the direct path.
    if (!(sourceRate == inFrameRate)) {
      if (!AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(sourceRate, inFrameRate))
        return -1;
      mReadResampler = AR::AudioResamplerFactory::CreateSpecializedResampler(
          sourceRate, inFrameRate, mChannelCount);
      if (!mReadResampler) return -1;
      mReadWorkBuffer = std::make_unique<AR::AudioBuffer>(16, true);
      mReadWorkBuffer->Init(mChannelCount, kAudioBlockFrames);
    }
  }

  // With generation suppressed there is no peak file at all; IsFinished then answers true and the
  // first Step ends the work.
  if (!GetSuppressPeakFileGeneration()) FindOrMakePeakFile(inExistingFilePath);
  mBlockCache->Resize(mBlockCount);
  return kSuccessResult;
}

ImportedAudioSource::~ImportedAudioSource() {
  RemoveFromPool();
  // Only a partial ".pek" is thrown away.
  if (mCancelled.load() && GetPeakFile()) {
    // mCancelled is set only by a cancel that interrupted unfinished peaks, and the next
    // StartGeneration clears it, so a complete file never gets here. The file is closed before it
    // is deleted.
    GetPeakFile()->Close();
    GetPeakFile()->Delete();
  }
}

ZNK::Result ImportedAudioSource::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  void* found = nullptr;
  // The cast matters because a void pointer carries no type: the caller must receive the address
  // of the IFileOwner part, which can differ from the address of the object.
  if (inIID == BE::IFileOwner::kIID)
    found = static_cast<BE::IFileOwner*>(this);
  else if (inIID == kClassID)
    found = this;
  if (!found) return AudioSourceImpl::QueryInterface(inIID, outInterface);
  *outInterface = found;
  // Counts the reference handed out here; interfaces answered by the base return earlier and do
  // not pass this line.
  AddRef();
  return ZNK::kSuccess;
}

void ImportedAudioSource::RemoveFromPool() {
  GetAudioSourcePool()->Remove(GetWeakReference(), mDocumentID, mStreamIndex, mFrameRate, mDuration,
                               mContentStateID, mPrivateData);
}

// --- the peak file at creation ---

Pilvart::UTF16String ImportedAudioSource::MakePeakFileName(const Pilvart::UTF16String& inNamePath,
                                                           const ZNK::FrameRate& inRate) {
  // Relies on the cache file name ending in a three-letter extension: "x.cfa" loses "cfa" and
  // becomes "x.pek".
  Pilvart::UTF16String name = AudioSourceFileImpl::MakeCacheFileName(inNamePath, inRate);
  return name.substr(0, name.size() - 3) + u"pek";
}

bool ImportedAudioSource::IsPeakFileOfStream(const Pilvart::UTF16String& inPath) {
  // Read afresh: the lookup cache may know a path that another stream's file took since.
  uint32_t channels = 0, stream = 0;
  // All four header values must agree. A ".pek" of the same media for stream 1 is refused by a
  // source of stream 2, and so is one made at another rate.
  ZNK::FrameRate rate;
  ZNK::Guid guid;
  return AudioPeakFile::ReadHeader(inPath, channels, rate, stream, guid) &&
         channels == mChannelCount && rate == mFrameRate && stream == mStreamIndex &&
         guid == mContentStateID;
}

Pilvart::UTF16String ImportedAudioSource::FindExistingPeakFile(
    const Pilvart::UTF16String& inExistingFilePath) {
  // Candidates are tried from the most specific to the most costly: the caller's path, the
  // database, the lookup cache, then each ".pek" in the media's folder. The first match wins, and
  // an empty result means that a new file is needed.
  auto valid = [&](const Pilvart::UTF16String& inPath) {
    return !inPath.empty() &&
           ValidatePeakFile(inPath, mChannelCount, mFrameRate, mStreamIndex, mContentStateID);
  };
  if (valid(inExistingFilePath)) return inExistingFilePath;
  // Without a database nothing is known there.
  if (ZNK::InterfaceRef<IMediaCacheDatabase> db = GetMediaCacheDatabase()) {
    Pilvart::UTF16String known;
    if (ZNK::Succeeded(db->Lookup(mDocumentID, mContentStateID, mStreamIndex,
                                  MediaCacheKey(u"pek", mFrameRate), known)) &&
        valid(known))
      return known;
  }
  const Pilvart::UTF16String cached =
      FindPeakPathByKey(mChannelCount, mFrameRate, mStreamIndex, mContentStateID);
  if (!cached.empty() && IsPeakFileOfStream(cached)) return cached;
  // The last resort, for peaks that lie beside the media but are not recorded anywhere. Without a
  // media path, or when its folder is gone, the search ends here.
  const Pilvart::UTF16String folder = PathUtils::GetFullDirectoryPart(mMediaPath);
  if (mMediaPath.empty() || !ZNK::Directory::IsDirectory(folder)) return {};
  std::vector<Pilvart::UTF16String> paths;
  ZNK::Directory::GetContainedFilePaths(folder, u".pek", paths, false, UINT32_MAX);
  // The folder can hold peaks of other streams and other media, so each file is checked before it
  // is taken.
  for (const auto& path : paths)
    if (valid(path)) return path;
  return {};
}

// Sets mPeakFile and mPeakPath together or neither of them for the new file: on failure the file
// object is dropped again and the error is stored.
bool ImportedAudioSource::MakePeakFileAt(const Pilvart::UTF16String& inPath) {
  CreatePeakFile(inPath, mContentStateID);
  // Room is made for whole blocks, as the last block is folded in at full length: 150,000 frames
  // take 3 blocks, so 196,608 frames. The cast comes before the multiplication, because in 32 bits
  // 65,536 blocks would wrap to 0.
  const ZNK::Result made = mPeakFile->Preallocate(int64_t(mBlockCount) * kAudioBlockFrames);
  if (ZNK::Succeeded(made)) {
    mPeakPath = inPath;
    return true;
  }
  mPeakFile = nullptr;
  SetError(ZNK::Failed(made) ? made : kMLResult_AudioFileCreateFailed, GetStationName());
  return false;
}

bool ImportedAudioSource::MakePeakFileInCacheFolders() {
  // Goes through the folders in the order the rule gives them and stops at the first one where a
  // file can be made.
  for (uint32_t index = 0;; ++index) {
    Pilvart::UTF16String folder;
    const ZNK::Result rule = GetCacheFolderForMedia(mMediaPath, index, folder);
    // -1 marks the end of the folder list and has to be tested before the general failure check,
    // which would store it as an error.
    if (rule == -1) return false;
    if (ZNK::Failed(rule)) {
      SetError(rule, GetStationName());
      return false;
    }
    // As the file-backed sources do: a read-only media folder falls back to the cache.
    if (!PathUtils::IsReadOnly(folder) && MakePeakFileInFolder(folder)) return true;
  }
}

bool ImportedAudioSource::MakePeakFileInFolder(const Pilvart::UTF16String& inFolder) {
  // The folder and the name are simply joined, so inFolder must end with a separator.
  const Pilvart::UTF16String wanted = inFolder + MakePeakFileName(mNamePath, mFrameRate);
  // The name is taken by creating the file alone: another source may want it too.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A free name can be taken by someone else before the file is created. CreateNew then fails
    // with EEXIST and the loop looks for another name, up to 100 times; any other failure ends the
    // search at once.
    const Pilvart::UTF16String name = PathUtils::MakeUniqueFilename(wanted);
    if (name.empty()) break;
    ZNK::File file;
    const ZNK::Result created =
        file.Create(name, ZNK::kFileAccess_Write, 3, ZNK::kFileCreateDisposition_CreateNew,
                    ZNK::kFileAttributes_Normal, false);
    if (created == ZNK::FileResultFromErrno(EEXIST)) continue;
    // Only the name is wanted from this handle; it is closed before MakePeakFileAt opens the same
    // path for the peaks.
    file.Close();
    if (ZNK::Failed(created)) {
      SetError(created, GetStationName());
      return false;
    }
    if (MakePeakFileAt(name)) return true;
    // The reserved name would otherwise stay behind as an empty file.
    ZNK::File::Delete(name);
    return false;
  }
  SetError(kMLResult_AudioFileCreateFailed, GetStationName());
  return false;
}

void ImportedAudioSource::FindOrMakePeakFile(const Pilvart::UTF16String& inExistingFilePath) {
  // Clears what an earlier Init left behind, since ReacquireFiles comes through here with a peak
  // file possibly still open.
  if (mPeakFile) mPeakFile->Close();
  mPeakFile = nullptr;
  mPeakPath.clear();
  mPeaksFinished.store(false);
  const Pilvart::UTF16String found = FindExistingPeakFile(inExistingFilePath);
  if (!found.empty()) {
    mPeakPath = found;
    CreatePeakFile(found, mContentStateID);
    // A matching file whose peaks are incomplete is kept, but mPeaksFinished stays false, so Step
    // builds its peaks again and EndGeneration registers it.
    const bool complete = mPeakFile->Validate(true);
    mPeaksFinished.store(complete);
    if (complete) {
      SetPeakTime(mDuration);
      RegisterPeakFile();
    }
    return;
  }
  // The caller's path is written over only when it names a ".pek": it may be a ".cfa".
  if (EndsWithPek(inExistingFilePath) && PathUtils::ExistsOnDisk(inExistingFilePath) &&
      !PathUtils::IsReadOnly(PathUtils::GetFullDirectoryPart(inExistingFilePath)) &&
      MakePeakFileAt(inExistingFilePath))
    return;
  // The result is not needed: without a peak file the source still reads, and Step finds nothing
  // to build and finishes.
  MakePeakFileInCacheFolders();
}

void ImportedAudioSource::RegisterPeakFile() {
  // Nothing to find again without a file.
  if (mPeakPath.empty()) return;
  ZNK::InterfaceRef<IMediaCacheDatabase> db = GetMediaCacheDatabase();
  // During creation the exception reaches the caller of Create; during a step it is caught in
  // Step, which ends the run with -1.
  if (!db) throw ZNK::NullInterfaceException();
  db->Register(mDocumentID, mContentStateID, mMediaPath, mStreamIndex,
               MediaCacheKey(u"pek", mFrameRate), mPeakPath, 0);
}

// --- reads ---

ZNK::Result ImportedAudioSource::ReadSpecialized(
    const ZNK::Time& inTime, AR::IAudioResamplerSpecialized* inAudioResamplerSpecialized,
    AR::AudioBuffer& ioWork, AR::IAudioSource* inSource, const MF::BinaryData& inPrivateData,
    const ZNK::FrameRate& inRate, AR::AudioBuffer& ioOutput) {
  PLV_INPUT_CONTRACT_NAMED(inAudioResamplerSpecialized != NULL, "ImportedAudioSource");
  PLV_INPUT_CONTRACT_NAMED(inSource != NULL, "ImportedAudioSource");
  AR::IAudioResamplerSpecialized& r = *inAudioResamplerSpecialized;
  ZNK::Time t = inTime;
  // Starts early by the filter's latency, counted in frames of the source's rate, so that the
  // filter has run in by the time the wanted frames come out. A start that would fall before the
  // stream is moved to 0.
  t.AddFrames(-int64_t(r.GetInputLatency()), inSource->GetFrameRate());
  bool primed = true;
  if (t < ZNK::kTime_Zero) {
    t = ZNK::kTime_Zero;
    primed = false;
  }
  // The resampler starts afresh at this position in output frames, so no state carries over from
  // the last call and blocks can be read in any order.
  r.Reset(t.ToFrame64(inRate));
  const uint32_t frames = ioOutput.GetFrameCount();
  // Closer to the start than the latency, the stream from 0 runs off the frames before.
  const uint32_t lat =
      primed ? r.GetOutputLatency()
             : uint32_t(std::clamp<int64_t>(inTime.ToFrame64(inRate), 0, r.GetOutputLatency()));
  // One read supplies both conversions. With an output latency of 20, a start at frame 0 discards
  // nothing, a start at frame 8 that cannot be primed discards 8 frames, and a primed start
  // discards 20.
  const uint32_t in = r.GetInputFrameCount(frames + lat);
  // All of the input the two pieces below take, however much larger than a block.
  ioWork.Init(ioOutput.GetChannelCount(), in + kExtraInputFrames);
  // A failed read does not return here; ok carries the failure past both conversions to the
  // result.
  bool ok = ZNK::Succeeded(inSource->Read(inPrivateData, ioWork, t, false));
  uint32_t used = 0;
  // The run-in is written to ioOutput too, so the buffer must have room for at least lat frames.
  if (lat > 0) {
    used = r.GetInputFrameCount(lat);
    // Runs the filter in; these frames are written over next.
    ok = ZNK::Succeeded(r.Resample(ioWork, ioOutput, used, lat)) && ok;
  }
  // The second conversion goes on at the input frame where the run-in stopped, and writes from the
  // start of ioOutput again.
  AR::AudioSubBuffer rest;
  rest.Init(ioWork.GetChannelCount());
  rest.Attach(&ioWork, used);
  // The call stands to the left of the && so that an earlier failure cannot skip it.
  ok = ZNK::Succeeded(r.Resample(rest, ioOutput, r.GetInputFrameCount(frames), frames)) && ok;
  return ok ? ZNK::kSuccess : kMLResult_AudioSourceReadFailed;
}

bool ImportedAudioSource::LoadBlock(uint32_t inBlock, AudioBufferHandle& outBlock) {
  // The caller gets a full block whatever happens, so it can copy from it unchecked; the return
  // value only tells whether the block is worth caching.
  auto buffer = std::make_unique<AR::AudioBuffer>(16, true);
  buffer->Init(mChannelCount, kAudioBlockFrames);
  const ZNK::Time time(int64_t(inBlock) * kAudioBlockFrames, mFrameRate);
  bool ok = false;
  {
    // Held for the whole resampled read, because the resampler's state and the work buffer are
    // shared by all reading threads.
    std::unique_lock lock(mReadLock);
    if (mReadResampler) {
      ok = ZNK::Succeeded(ReadSpecialized(time, mReadResampler.Get(), *mReadWorkBuffer,
                                          mSource.Get(), mPrivateData, mFrameRate, *buffer));
    } else {
      // The direct path uses neither of the shared objects, so a slow importer call need not hold
      // up other threads.
      lock.unlock();
      ok = ZNK::Succeeded(mSource->Read(mPrivateData, *buffer, time, false));
    }
  }
  // What could not be read is silence, and is not kept.
  if (!ok) buffer->Zero();
  outBlock = AudioBufferHandle(std::move(buffer));
  return ok;
}

AudioBufferHandle ImportedAudioSource::GetBlock(uint32_t inBlock, bool inCache) {
  BlockEntry entry;
  // A cached block is used even when inCache is false; the flag only decides whether a newly
  // loaded one is stored. Two threads that miss the same block may both load it, each returning
  // its own.
  if (mBlockCache->Get(inBlock, entry)) return entry.handle;
  AudioBufferHandle block;
  // LoadBlock stands first so that it runs in either case. A block that failed to load is not
  // stored, so the next read tries the stream again.
  if (LoadBlock(inBlock, block) && inCache) mBlockCache->Set(inBlock, BlockEntry{block, 100});
  return block;
}

ZNK::Result ImportedAudioSource::Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer,
                                      const ZNK::Time& inStart, bool inNoCache) {
  const int64_t first = std::max<int64_t>(0, inStart.ToFrame64(mFrameRate));
  // A read of 100,000 frames from frame 70,000 starts in block 1 at offset 4,464, takes 61,072
  // frames there and the remaining 38,928 from the start of block 2.
  uint64_t block = uint64_t(first) / kAudioBlockFrames;
  uint32_t offset = uint32_t(uint64_t(first) % kAudioBlockFrames);
  uint32_t at = 0;
  while (at < ioBuffer.GetFrameCount() && block < mBlockCount) {
    const uint32_t n = std::min(kAudioBlockFrames - offset, ioBuffer.GetFrameCount() - at);
    const AudioBufferHandle data = GetBlock(uint32_t(block), !inNoCache);
    ioBuffer.CopyFrom(*data.Get(), offset, at, n);
    at += n;
    ++block;
    offset = 0;
  }
  // Past the last block there is nothing: silence, not what the buffer held.
  ZeroFrom(ioBuffer, at);
  ioBuffer.NotifyComplete();
  // Success is returned even when a block could not be loaded; the caller then finds silence in
  // its place.
  return kSuccessResult;
}

void ImportedAudioSource::PrefetchRange(const ZNK::Time& inStart, uint32_t inFrameCount) {
  // Loads each block the range touches: 1,000 frames from frame 65,000 end at 66,000 and so bring
  // in blocks 0 and 1.
  const uint64_t first = uint64_t(std::max<int64_t>(0, inStart.ToFrame64(mFrameRate)));
  const uint64_t end = first + inFrameCount;
  for (uint64_t block = first / kAudioBlockFrames;
       block < mBlockCount && block * kAudioBlockFrames < end; ++block)
    GetBlock(uint32_t(block), true);
}

ZNK::Result ImportedAudioSource::CopyCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) {
  const int64_t first = std::max<int64_t>(0, inStart.ToFrame64(mFrameRate));
  uint64_t block = uint64_t(first) / kAudioBlockFrames;
  uint32_t offset = uint32_t(uint64_t(first) % kAudioBlockFrames);
  uint32_t at = 0;
  // One missing block is enough to make the whole call report kMLResult_AudioBlockNotCached,
  // though the blocks that are cached are still copied. Nothing is loaded here, so a caller is not
  // held up by the importer.
  ZNK::Result result = 0;
  AR::AudioBuffer none;
  while (at < ioBuffer.GetFrameCount() && block < mBlockCount) {
    const uint32_t n = std::min(kAudioBlockFrames - offset, ioBuffer.GetFrameCount() - at);
    BlockEntry entry;
    if (mBlockCache->Get(uint32_t(block), entry)) {
      ioBuffer.CopyFrom(*entry.handle.Get(), offset, at, n);
    } else {
      // An empty source zeroes every channel over the range.
      ioBuffer.CopyFrom(none, 0, at, n);
      result = kMLResult_AudioBlockNotCached;
    }
    at += n;
    ++block;
    offset = 0;
  }
  ZeroFrom(ioBuffer, at);
  ioBuffer.NotifyComplete();
  return result;
}

// Both keep their state on the stack: several threads read cached audio at once.
ZNK::Result ImportedAudioSource::ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) {
  return CopyCached(inStart, ioBuffer);
}

ZNK::Result ImportedAudioSource::ReadCachedVariant(const ZNK::Time& inStart,
                                                   AR::AudioBuffer& ioBuffer) {
  return CopyCached(inStart, ioBuffer);
}

// --- peak generation ---

bool ImportedAudioSource::IsFinished(bool inRelaxed) {
  return GetSuppressPeakFileGeneration() || inRelaxed || mPeaksFinished.load();
}

bool ImportedAudioSource::NeedsProcessing() {
  // Test and record happen under one lock, so of several callers only one is told to queue this
  // content. GeneratePeaks clears the record after each block that leaves work to do.
  std::lock_guard lock(mQueuedLock);
  if (mLastQueuedContent == mContentStateID) return false;
  mLastQueuedContent = mContentStateID;
  return true;
}

void ImportedAudioSource::StartProcessing() {
  // Peaks that exist stay visible to the waveforms.
  const bool keep = mPeaksFinished.load() || mStarted.load();
  // The time must be read before the base's StartProcessing runs, since it is put back afterwards.
  const ZNK::Time peaks = GetPeakTime();
  AudioSourceImpl::StartProcessing();
  if (keep) SetPeakTime(peaks);
}

int32_t ImportedAudioSource::Step(bool inAbort, const ZNK::ImmutableString& inStation) {
  // Leaves before the step entry is taken and before any state is touched, as an aborted step must
  // change nothing.
  if (inAbort) return -2;
  StepEntry entry(*this);
  // Someone else is inside, so this call does no work and asks to be called again.
  if (!entry.IsFirst()) {
    BackOff();
    return 1;
  }
  const ZNK::ImmutableString station = StationOrConformedAudio(inStation);
  try {
    // Without a peak file, or with its hold gone, there is nothing to build.
    const bool done = IsFinished(false) || !GetPeakFile() || (mStarted.load() && !mPeakFileHold);
    const int32_t result = done ? 0 : GeneratePeaks(station);
    // Also reached when there was nothing to build, so listeners get their finished message either
    // way. It stays inside the try because registering the file can throw.
    if (result == 0) EndGeneration(station);
    return result;
  } catch (...) {
    // A throwing importer or database ends the run; the source still reads.
    ReleaseGenerationState();
    mStarted.store(false);
    SetError(kMLResult_OutOfMemory, station);
    ZNK::StationUtils::PostMessageToUIThread(station, AudioPeakGenerationFinished(mNamePath),
                                             false);
    ZNK::StationUtils::PostMessageToUIThread(mSourceStation,
                                             AR::AudioWaveformChangedMessage(mStreamIndex), false);
    return -1;
  }
}

void ImportedAudioSource::StartGeneration(const ZNK::ImmutableString& inStation) {
  ZNK::StationUtils::PostMessageToUIThread(inStation, AudioPeakGenerationStarted(mNamePath), false);
  mPeakRate = mFrameRate;
  mBlockBuffer = std::make_unique<AR::AudioBuffer>(16, true);
  mBlockBuffer->Init(mChannelCount, kAudioBlockFrames);
  // The hold keeps the file for the length of the run, and its absence while mStarted is set tells
  // Step that the run has lost its file.
  mPeakFileHold = GetPeakFile();
  // A run starts from the first block with its own peaks only, also after a cancel.
  mPeakFileHold->Start(mPeakPath, mChannelCount, mFrameRate, mStreamIndex, mContentStateID);
  mPeakTime = ZNK::kTime_Zero;
  mLastProgress = 0;
  mStopwatch.Start();
  // The lock is needed only to look at the read resampler. The run then makes a second one, so
  // that its position in the stream does not disturb the reads and it need not wait for mReadLock.
  bool reads = false;
  {
    std::lock_guard lock(mReadLock);
    reads = bool(mReadResampler);
  }
  const ZNK::FrameRate sourceRate = mSource->GetFrameRate();
  if (reads && AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(sourceRate, mPeakRate)) {
    mPeakResampler =
        AR::AudioResamplerFactory::CreateSpecializedResampler(sourceRate, mPeakRate, mChannelCount);
    mPeakWorkBuffer = std::make_unique<AR::AudioBuffer>(16, true);
    mPeakWorkBuffer->Init(mChannelCount, kAudioBlockFrames);
  }
  // Set last: if anything above throws, the run does not count as started. Clearing mCancelled
  // keeps the destructor from deleting the file on account of an earlier cancel.
  mStarted.store(true);
  mCancelled.store(false);
}

int32_t ImportedAudioSource::GeneratePeaks(const ZNK::ImmutableString& inStation) {
  if (!mStarted.load()) StartGeneration(inStation);
  if (mPeakResampler) {
    ReadSpecialized(mPeakTime, mPeakResampler.Get(), *mPeakWorkBuffer, mSource.Get(), mPrivateData,
                    mPeakRate, *mBlockBuffer);
  } else if (ZNK::InterfaceRef<AR::ISequentialAudioSource> sequential{mSource};
             sequential && sequential->IsSequential()) {
    // The last argument is true for the first block only, so a sequential source is told when a
    // new run begins.
    sequential->ReadNext(mPrivateData, *mBlockBuffer, mPeakTime == ZNK::kTime_Zero);
  } else {
    mSource->Read(mPrivateData, *mBlockBuffer, mPeakTime, false);
  }
  if (mPeakFileHold) mPeakFileHold->AddSamples(*mBlockBuffer);
  // The time moves by whole blocks, also past the end: for 150,000 frames it reaches 65,536,
  // 131,072 and then 196,608, so the third call returns 0. It is published after the samples were
  // added, so waveforms are not shown peaks that do not exist yet.
  mPeakTime.AddFrames(kAudioBlockFrames, mPeakRate);
  SetPeakTime(mPeakTime);
  if (mPeakTime >= mDuration) return 0;
  const double now = mStopwatch.GetElapsedSeconds();
  if (now - mLastProgress >= kProgressSeconds) {
    mLastProgress = now;
    // The duration is greater than the peak time here, hence above zero, and the division is
    // defined.
    const float fraction = float(double(mPeakTime.GetTicks()) / double(mDuration.GetTicks()));
    ZNK::StationUtils::PostMessageToUIThread(
        inStation, AudioPeakGenerationProgress(mNamePath, std::min(fraction, 1.0f)), false);
  }
  {
    // Work remains, so NeedsProcessing may answer true again for this content.
    std::lock_guard lock(mQueuedLock);
    mLastQueuedContent = ZNK::Guid();
  }
  return 1;
}

void ImportedAudioSource::ReleaseGenerationState() {
  // Leaves mStarted alone; each caller clears it as well, since a run without its hold cannot go
  // on.
  mBlockBuffer.reset();
  mPeakFileHold = nullptr;
  mPeakResampler = nullptr;
  mPeakWorkBuffer.reset();
}

void ImportedAudioSource::EndGeneration(const ZNK::ImmutableString& inStation) {
  ReleaseGenerationState();
  mPeaksFinished.store(true);
  // Writes the peaks out before the file is registered, so that the database does not point to
  // unwritten peaks. The peak time is raised for a run that ended without covering the duration.
  if (GetPeakFile()) {
    GetPeakFile()->Write();
    if (GetPeakTime() < mDuration) SetPeakTime(mDuration);
  }
  mStarted.store(false);
  RegisterPeakFile();
  ZNK::StationUtils::PostMessageToUIThread(inStation, AudioPeakGenerationFinished(mNamePath),
                                           false);
  ZNK::StationUtils::PostMessageToUIThread(mSourceStation,
                                           AR::AudioWaveformChangedMessage(mStreamIndex), false);
  // ReleaseFiles leaves the file open during a run, so the registry is told now that the run is
  // over. mStarted is already false, and a further ReleaseFiles can close the file.
  if (mReleaseRequested.load()) BE::GetFileRegistry().ConformationEnded(mMediaPath);
}

void ImportedAudioSource::CancelProcessing() {
  // The exchange clears the flag and tells in one step whether a run was in progress, which
  // decides below whether the file counts as partial.
  const bool wasGenerating = mStarted.exchange(false);
  ReleaseGenerationState();
  ZNK::StationUtils::PostMessageToUIThread(kStationConformedAudio,
                                           AudioPeakGenerationFinished(mNamePath), false);
  ZNK::StationUtils::PostMessageToUIThread(mSourceStation,
                                           AR::AudioWaveformChangedMessage(mStreamIndex), false);
  // A complete ".pek" is kept; only a partial one goes with the source.
  if (wasGenerating && !mPeaksFinished.load()) mCancelled.store(true);
}

// --- files ---

void ImportedAudioSource::RegisterFilesWithBackend(int32_t inValue) {
  if (GetSuppressPeakFileGeneration()) return;
  BE::GetFileRegistry().RegisterFileOwner(inValue, mPeakPath, static_cast<BE::IFileOwner*>(this));
}

void ImportedAudioSource::NotifyBackendAboutFiles(int32_t inValue, int32_t inSecondValue) {
  if (GetSuppressPeakFileGeneration() || mPeakPath.empty()) return;
  BE::GetFileRegistry().NotifyFile(inValue, mPeakPath, inSecondValue);
}

ZNK::Result ImportedAudioSource::GetSizeOnDisk(uint64_t& outBytes) {
  // An estimate from the same whole-block frame count that was preallocated, not the size of the
  // file at this moment; 0 without a peak file.
  outBytes = GetPeakFile()
                 ? GetPeakFile()->GetFileSizeEstimate(int64_t(mBlockCount) * kAudioBlockFrames)
                 : 0;
  return kSuccessResult;
}

ZNK::Result ImportedAudioSource::CopyFiles(const Pilvart::UTF16String&,
                                           const Pilvart::UTF16String& inNewPath) {
  // The ".pek" is all this source has to copy; the media itself stays where it is.
  if (!GetPeakFile()) return kMLResult_NoPeakFile;
  return GetPeakFile()->CopyTo(inNewPath, ZNK::Guid());
}

void ImportedAudioSource::RefreshPeakFileGuid() {
  if (GetSuppressPeakFileGeneration() || !GetPeakFile()) return;
  GetPeakFile()->RewriteGuid(ZNK::Guid());
}

void ImportedAudioSource::ReleaseFiles(const Pilvart::UTF16String&) {
  // During a run the cache and the file stay in use, and only the request is noted; EndGeneration
  // passes it on when the run ends.
  if (!mStarted.load()) {
    mBlockCache->PurgeAll();
    if (GetPeakFile()) GetPeakFile()->Close();
  }
  mReleaseRequested.store(true);
}

ZNK::Result ImportedAudioSource::ReacquireFiles() {
  bool requested = false;
  {
    // The lock covers just this comparison, so it is not held while the peak file is validated or
    // Init runs.
    std::lock_guard lock(mQueuedLock);
    requested = mLastQueuedContent == mContentStateID;
  }
  // Nothing is redone when no peak file is wanted, when the one at mPeakPath still matches, or
  // when this content is already queued.
  if (GetSuppressPeakFileGeneration() ||
      (GetPeakFile() &&
       (ValidatePeakFile(mPeakPath, mChannelCount, mFrameRate, mStreamIndex, mContentStateID) ||
        requested))) {
    mReleaseRequested.store(false);
    return 0;
  }
  // The ".pek" went: start over, looking where it was first.
  mPeaksFinished.store(false);
  SetProcessedTime(ZNK::kTime_Zero);
  SetPeakTime(ZNK::kTime_Zero);
  // The arguments are copies because Init takes references and changes the members behind them:
  // FindOrMakePeakFile clears mPeakPath before it looks at the given path, which would be empty by
  // then if the member itself were passed.
  return Init(ZNK::InterfaceRef<AR::IAudioSource>(mSource), MF::BinaryData(mPrivateData),
              ZNK::FrameRate(mFrameRate), Pilvart::UTF16String(mPeakPath),
              Pilvart::UTF16String(mNamePath), ZNK::Guid(mContentStateID), ZNK::Guid(mDocumentID),
              Pilvart::UTF16String(mMediaPath), mStreamIndex, ZNK::ImmutableString(mSourceStation));
}

ZNK::Result ImportedAudioSource::DeleteFiles() {
  // The stop comes first so that no new work begins, then the wait lets a running step leave; only
  // after that is mStarted looked at.
  StopProcessing();
  WaitForStep();
  if (mStarted.load())
    ZNK::StationUtils::PostMessageToUIThread(kStationConformedAudio,
                                             AudioConformationFinished(mNamePath), false);
  return kSuccessResult;
}

}  // namespace ML
