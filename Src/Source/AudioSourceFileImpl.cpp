/*
 * Keeps one audio stream as samples in a ".cfa" file with its peaks in a ".pek", and serves it in
 * blocks of kAudioBlockFrames through a block cache. Init adopts a matching pair from disk or else
 * chooses a free name for a new one. mProcessedBlocks ties writing to reading: blocks below it are
 * loaded from the file, later ones come from ReadFallback in read-through mode or are unavailable.
 * PrefetchRange uses reader 0 and Read uses reader 1, each with its own handle and lock.
 * ReadCached takes what the cache holds and opens no file.
 */
#include "Source/AudioSourceFileImpl.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BE/FileRegistry.h"
#include "Importer/ResultCodes.h"
#include "MF/FileManager.h"
#include "Source/AudioConformation.h"
#include "Source/AudioSourceQueue.h"
#include "Source/PeakFileLookup.h"
#include "ZNK/Directory.h"
#include "ZNK/DiskUtils.h"
#include "ZNK/PathUtils.h"

namespace ML {

namespace {

using ZNK::PathUtils;

// A bare ".cfa" is refused because nothing would be left as the base name. Case is folded for
// ASCII letters, so "take.CFA" passes.
bool EndsWithCfa(const Pilvart::UTF16String& inPath) {
  if (inPath.size() <= 4) return false;
  const std::u16string_view tail(inPath.data() + inPath.size() - 4, 4);
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return tail[0] == u'.' && lower(tail[1]) == u'c' && lower(tail[2]) == u'f' &&
         lower(tail[3]) == u'a';
}

// Cuts four units unchecked, so the caller must have made sure that the path is longer than that:
// "a/take.cfa" becomes "a/take.pek".
Pilvart::UTF16String SiblingPeakPath(const Pilvart::UTF16String& inCfaPath) {
  return inCfaPath.substr(0, inCfaPath.size() - 4) + u".pek";
}

// UTF-8 bytes of one UTF-16 code point starting at inText[i]; the units it takes in outUnits.
size_t CodePointBytes(const Pilvart::UTF16String& inText, size_t i, size_t& outUnits) {
  // For example, U+00E9 answers 2 bytes in one unit and U+1F600 answers 4 bytes in two units. A
  // surrogate without its partner falls through to 3 bytes and one unit, so the caller still moves
  // forward.
  const char16_t c = inText[i];
  outUnits = 1;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xd800 && c <= 0xdbff && i + 1 < inText.size() && inText[i + 1] >= 0xdc00 &&
      inText[i + 1] <= 0xdfff) {
    outUnits = 2;
    return 4;
  }
  return 3;
}

}  // namespace

AudioSourceFileImpl::~AudioSourceFileImpl() = default;

// Each interface needs its own static_cast because the bases of a class with several of them can
// lie at different addresses. IDs not listed here go to AudioSourceImpl, which then answers for
// the reference count too.
ZNK::Result AudioSourceFileImpl::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  void* found = nullptr;
  if (inIID == BE::IFileOwner::kIID)
    found = static_cast<BE::IFileOwner*>(this);
  else if (inIID == MF::IOpenFileOwner::kIID)
    found = static_cast<MF::IOpenFileOwner*>(this);
  else if (inIID == kClassID)
    found = this;
  if (!found) return AudioSourceImpl::QueryInterface(inIID, outInterface);
  *outInterface = found;
  AddRef();
  return ZNK::kSuccess;
}

Pilvart::UTF16String AudioSourceFileImpl::MakeCacheFileName(const Pilvart::UTF16String& inNamePath,
                                                            const ZNK::FrameRate& inRate) {
  const double rate = inRate.GetValue();
  // Converting a negative, infinite or NaN value to uint64_t is undefined, so such rates become 0.
  // The fraction is dropped: 47952.05 gives the suffix " 47952.cfa".
  const uint64_t whole = rate > 0 && std::isfinite(rate) ? uint64_t(std::trunc(rate)) : 0;
  const Pilvart::UTF16String suffix = u" " + Pilvart::AsciiToUTF16(std::to_string(whole)) + u".cfa";
  const Pilvart::UTF16String base =
      PathUtils::RemoveIllegalFileNameCharacters(PathUtils::GetFilePart(inNamePath));
  // Room for the suffix and for a "_<n>" that makes the name unique.
  const size_t budget = kMaxCacheNameBytes - suffix.size() - 8;
  Pilvart::UTF16String cut;
  size_t bytes = 0, characters = 0;
  for (size_t i = 0; i < base.size() && characters < kCacheBaseNameCharacters;) {
    size_t units = 0;
    const size_t b = CodePointBytes(base, i, units);
    // Both limits are tested before anything is appended, so a surrogate pair goes in whole or not
    // at all. It counts as 4 bytes and 2 characters.
    if (bytes + b > budget || characters + units > kCacheBaseNameCharacters) break;
    cut.append(base, i, units);
    bytes += b;
    characters += units;
    i += units;
  }
  return cut + suffix;
}

uint64_t AudioSourceFileImpl::GetCompleteFileSize() const {
  // The first factor is widened so that the product is computed in 64 bits. The last block counts
  // in full even if the audio ends inside it; a stereo stream of 10 blocks takes 20 x
  // kAudioBlockChannelBytes.
  return uint64_t(mChannelCount) * mBlockCount * kAudioBlockChannelBytes;
}

// Does no second open when the handle is already there, so callers use it freely before a read.
// LoadBlock calls it while holding the same reader's lock, which therefore has to be recursive.
ZNK::Result AudioSourceFileImpl::OpenReader(uint32_t inIndex) {
  Reader& r = mReaders[inIndex];
  ZNK::CriticalSectionLock lock(r.mLock, "AudioSourceFileImpl::OpenReader");
  if (!r.mFile.IsOpen()) {
    const ZNK::Result opened =
        r.mFile.Create(mFilePath, ZNK::kFileAccess_Read, 3,
                       ZNK::kFileCreateDisposition_OpenExisting, ZNK::kFileAttributes_NoBuffering);
    if (ZNK::Failed(opened)) return opened;
    // The index given here is the one that the open-file manager passes back to CloseIfIdle.
    // Registration happens under the reader's lock, as does the removal in CloseReader, so the two
    // stay in step with the handle.
    MF::FileManager::RegisterOpenFile(static_cast<MF::IOpenFileOwner*>(this), mFilePath, inIndex,
                                      1);
  }
  MF::FileManager::TouchOpenFile(static_cast<MF::IOpenFileOwner*>(this), inIndex);
  return 0;
}

ZNK::Result AudioSourceFileImpl::CloseReader(uint32_t inIndex) {
  Reader& r = mReaders[inIndex];
  ZNK::CriticalSectionLock lock(r.mLock, "AudioSourceFileImpl::CloseReader");
  // An already closed reader answers -1 and is not unregistered a second time. Callers that just
  // want it closed ignore the result.
  if (!r.mFile.IsOpen()) return -1;
  r.mFile.Close();
  MF::FileManager::UnregisterOpenFile(static_cast<MF::IOpenFileOwner*>(this), inIndex);
  return 0;
}

bool AudioSourceFileImpl::IsReaderOpen(uint32_t inIndex) {
  if (inIndex > 1) return false;
  ZNK::CriticalSectionLock lock(mReaders[inIndex].mLock, "AudioSourceFileImpl::IsReaderOpen");
  return mReaders[inIndex].mFile.IsOpen();
}

int32_t AudioSourceFileImpl::CloseIfIdle(uint32_t inIndex) {
  if (inIndex > 1) return -1;
  // Trying the lock instead of waiting keeps the manager from blocking on a read in progress, and
  // a busy reader stays open. CloseReader takes the lock again on this thread.
  ZNK::CriticalSectionTryLock lock(mReaders[inIndex].mLock, "AudioSourceFileImpl::CloseIfIdle");
  if (!lock) return -1;
  return CloseReader(inIndex);
}

// Failures are ignored here because LoadBlock opens its reader again when it needs the file.
void AudioSourceFileImpl::OpenReaderHandles() {
  OpenReader(0);
  OpenReader(1);
}

// An existing pair is adopted when reader 0 opens, the peak file validates as complete and the
// disk buffer size is known. If any of these fails, both readers are closed and new files are set
// up instead. An adopted source is finished at once and needs no rendering.
ZNK::Result AudioSourceFileImpl::Init(int32_t inChannelType, const ZNK::FrameRate& inRate,
                                      const ZNK::Time& inDuration,
                                      const Pilvart::UTF16String& inExistingFilePath,
                                      const Pilvart::UTF16String& inNamePath) {
  const ZNK::Result base = AudioSourceImpl::Init(inChannelType, inRate, inDuration);
  if (ZNK::Failed(base)) {
    SetError(base, GetStationName());
    return base;
  }
  // Kept for ReacquireFiles, which may have to make new files long after this call.
  mNamePath = inNamePath;
  Pilvart::UTF16String cfa, pek;
  if (ZNK::Succeeded(FindExistingFiles(inExistingFilePath, cfa, pek))) {
    // Has to be set before OpenReader, which opens whatever mFilePath names.
    mFilePath = cfa;
    if (ZNK::Succeeded(OpenReader(0))) {
      OpenReader(1);
      CreatePeakFile(pek, GetContentGuid());
      uint32_t diskBuffer = 0;
      if (mPeakFile->Validate(false) &&
          ZNK::Succeeded(
              ZNK::DiskUtils::GetEfficientDiskBufferSizeFromPath(mFilePath, diskBuffer))) {
        mDiskBufferSize = diskBuffer;
        // The whole file counts as written, so LoadBlock reads every block from disk. The times
        // below are the end of the last block and may thus lie past the stream's duration.
        mProcessedBlocks.store(int32_t(mBlockCount));
        const ZNK::Time done(int64_t(mBlockCount) * kAudioBlockFrames, mFrameRate);
        SetPeakTime(done);
        SetProcessedTime(done);
        mBlockCache->Resize(mBlockCount);
        MarkFinished();
        RegisterMediaCache();
        return kSuccessResult;
      }
    }
    // The rejected file may have been opened.
    CloseReader(0);
    CloseReader(1);
  }
  return CreateNewFiles(inNamePath);
}

// The handle used to get the size lives in its own scope and is gone before ValidateExisting opens
// the file again. A file that cannot be opened gets a different code from one that does not match,
// and ScanFolder looks at that difference.
ZNK::Result AudioSourceFileImpl::ValidateCandidate(const Pilvart::UTF16String& inCfaPath,
                                                   Pilvart::UTF16String& outPekPath) {
  if (inCfaPath.empty()) return -1;
  uint64_t size = 0;
  {
    ZNK::File file;
    if (ZNK::Failed(file.Open(inCfaPath, ZNK::kFileAccess_Read))) return ZNK::kGenericFailure;
    if (ZNK::Failed(file.SizeOnDisk(size))) return -1;
  }
  return ValidateExisting(inCfaPath, size, outPekPath);
}

// Tries the sources in a fixed order and stops at the first match: the caller's path, the media
// cache database, the peak files known by stream key, then the folder of the media file. The
// output paths are to be used on success alone.
ZNK::Result AudioSourceFileImpl::FindExistingFiles(const Pilvart::UTF16String& inCandidate,
                                                   Pilvart::UTF16String& outCfaPath,
                                                   Pilvart::UTF16String& outPekPath) {
  if (!inCandidate.empty() && ValidateCandidate(inCandidate, outPekPath) == 0) {
    outCfaPath = inCandidate;
    return 0;
  }
  Pilvart::UTF16String dbCfa, dbPek;
  if (ZNK::Succeeded(LookupMediaCache(dbCfa, dbPek)) && ValidateCandidate(dbCfa, outPekPath) == 0) {
    outCfaPath = dbCfa;
    return 0;
  }
  const Pilvart::UTF16String known =
      FindPeakPathByKey(mChannelCount, mFrameRate, GetStreamIndex(), GetContentGuid());
  // The key lookup yields a ".pek" path, so here the ".cfa" is derived from it and checked by its
  // exact size. Init validates the peak file itself afterwards.
  if (known.size() > 4) {
    const Pilvart::UTF16String cfa = known.substr(0, known.size() - 4) + u".cfa";
    ZNK::File file;
    uint64_t size = 0;
    if (ZNK::Succeeded(file.Open(cfa, ZNK::kFileAccess_Read)) &&
        ZNK::Succeeded(file.SizeOnDisk(size)) && size == GetCompleteFileSize()) {
      outCfaPath = cfa;
      outPekPath = known;
      return 0;
    }
  }
  const Pilvart::UTF16String media = GetMediaPath();
  if (!media.empty())
    return ScanFolder(PathUtils::GetFullDirectoryPart(media), outCfaPath, outPekPath);
  return -1;
}

// Accepts a ".cfa" when its sibling peak file matches this stream and its size is exactly the
// complete size; a file cut short or too long is refused. outPekPath is written after the last
// check, so a failure leaves it alone.
ZNK::Result AudioSourceFileImpl::ValidateExisting(const Pilvart::UTF16String& inCfaPath,
                                                  uint64_t inSize,
                                                  Pilvart::UTF16String& outPekPath) {
  // Paths from callers and the database: only a ".cfa" has a sibling to derive.
  if (!EndsWithCfa(inCfaPath)) return -1;
  const Pilvart::UTF16String pek = SiblingPeakPath(inCfaPath);
  if (!ValidatePeakFile(pek, mChannelCount, mFrameRate, GetStreamIndex(), GetContentGuid()))
    return -1;
  if (inSize != GetCompleteFileSize()) return -1;
  ZNK::File file;
  if (ZNK::Failed(file.Open(inCfaPath, ZNK::kFileAccess_Read))) return -1;
  file.Close();
  outPekPath = pek;
  return 0;
}

ZNK::Result AudioSourceFileImpl::ScanFolder(const Pilvart::UTF16String& inFolder,
                                            Pilvart::UTF16String& outCfaPath,
                                            Pilvart::UTF16String& outPekPath) {
  if (!ZNK::Directory::IsDirectory(inFolder)) return kMLResult_Failed;
  std::vector<Pilvart::UTF16String> paths;
  ZNK::Directory::GetContainedFilePaths(inFolder, u".cfa", paths, false, UINT32_MAX);
  ZNK::Result result = kMLResult_Failed;
  for (const auto& path : paths) {
    const ZNK::Result r = ValidateCandidate(path, outPekPath);
    if (r == 0) {
      outCfaPath = path;
      return 0;
    }
    // One candidate that failed with -1 makes the whole scan answer -1. With no candidates, or
    // with other failures alone, the result stays kMLResult_Failed.
    if (r == -1) result = -1;
  }
  return result;
}

ZNK::Result AudioSourceFileImpl::GetCacheFolder(uint32_t inIndex, Pilvart::UTF16String& outFolder) {
  return GetCacheFolderForMedia(GetMediaPath(), inIndex, outFolder);
}

// Walks the cache folders by index until files are set up in one of them or GetCacheFolder runs
// out. A read-only folder, or a failure other than a taken name, moves on to the next index.
ZNK::Result AudioSourceFileImpl::CreateNewFiles(const Pilvart::UTF16String& inNamePath) {
  if (mBlockCache->GetSize() == 0) mBlockCache->Resize(mBlockCount);
  ZNK::Result folderResult = -1;
  bool created = false;
  for (uint32_t index = 0; !created; ++index) {
    Pilvart::UTF16String folder;
    folderResult = GetCacheFolder(index, folder);
    if (ZNK::Failed(folderResult)) break;
    if (PathUtils::IsReadOnly(folder)) continue;
    const Pilvart::UTF16String wanted = folder + MakeCacheFileName(inNamePath, mFrameRate);
    // Another writer may take a free name first; then the next free one is tried.
    for (int attempt = 0; attempt < 100 && !created; ++attempt) {
      Pilvart::UTF16String name = PathUtils::MakeUniqueFilename(wanted);
      if (name.size() <= 4) break;
      // Looks for a name that is free for both extensions. If "a 48000.cfa" is free but its ".pek"
      // exists, a unique ".pek" name is made and the ".cfa" name follows from it; that one is then
      // checked in turn. The bound ends the search if the two keep colliding.
      for (int i = 0; i < 10000; ++i) {
        Pilvart::UTF16String pek = name.substr(0, name.size() - 3) + u"pek";
        if (!PathUtils::ExistsOnDisk(pek)) break;
        pek = PathUtils::MakeUniqueFilename(pek);
        if (pek.size() <= 4) break;
        name = pek.substr(0, pek.size() - 3) + u"cfa";
        if (!PathUtils::ExistsOnDisk(name)) break;
      }
      const ZNK::Result r = CreateFiles(name);
      if (r == 0) created = true;
      if (r != kNameTaken) break;
    }
  }
  if (!created) {
    // The folder loop ends without files when GetCacheFolder fails, so folderResult holds a
    // failure code here.
    SetError(folderResult, GetStationName());
    return folderResult;
  }
  uint32_t diskBuffer = 0;
  if (ZNK::Failed(ZNK::DiskUtils::GetEfficientDiskBufferSizeFromPath(mFilePath, diskBuffer))) {
    SetError(kMLResult_AudioFileCreateFailed, GetStationName());
    return GetError();
  }
  // LoadBlock builds its buffers with this size, so it has to be known before the source is read.
  mDiskBufferSize = diskBuffer;
  return kSuccessResult;
}

// Sets the path and the peak file object first, and a retry under another name replaces both. What
// reaches the disk depends on the subclass hooks: nothing, an empty ".cfa" that holds the name, or
// both files with space reserved.
ZNK::Result AudioSourceFileImpl::CreateFiles(const Pilvart::UTF16String& inCfaPath) {
  const Pilvart::UTF16String pek = inCfaPath.substr(0, inCfaPath.size() - 3) + u"pek";
  mFilePath = inCfaPath;
  CreatePeakFile(pek, GetContentGuid());
  if (!PreallocatesFile() && !ReservesFileName()) return 0;
  ZNK::File file;
  // CreateNew makes the check and the creation one step, so of two writers wanting the same name
  // one gets EEXIST. That becomes kNameTaken, which tells CreateNewFiles to try the next name.
  const ZNK::Result created =
      file.Create(inCfaPath, ZNK::kFileAccess_Write, 3, ZNK::kFileCreateDisposition_CreateNew,
                  ZNK::kFileAttributes_Normal, false);
  if (created == ZNK::FileResultFromErrno(EEXIST)) return kNameTaken;
  if (ZNK::Failed(created)) return kMLResult_AudioFileCreateFailed;
  if (!PreallocatesFile()) {
    file.Close();
    return 0;
  }
  if (ZNK::Failed(file.SetFilePointer(int64_t(GetCompleteFileSize()))) ||
      ZNK::Failed(mPeakFile->Preallocate(int64_t(mBlockCount) * kAudioBlockFrames))) {
    file.Close();
    // Removes the new ".cfa" so that no half of a pair stays; Preallocate cleans up its own file
    // when it fails.
    ZNK::File::Delete(inCfaPath);
    return kMLResult_AudioFileCreateFailed;
  }
  file.Close();
  return 0;
}

void AudioSourceFileImpl::MarkFinished() {
  // Cached blocks may hold ReadFallback audio from before the file was written. They are dropped
  // so that later loads take the file's samples.
  if (mReadThrough.load() && mBlockCache) mBlockCache->PurgeAll();
  mFinished.store(true);
}

bool AudioSourceFileImpl::IsFinished(bool inAcceptReadThrough) {
  // In read-through mode blocks not yet written can be served too, so a caller that accepts this
  // need not wait for the file.
  if (inAcceptReadThrough && mReadThrough.load()) return true;
  return mFinished.load();
}

Pilvart::UTF16String AudioSourceFileImpl::GetPeakFilePath() {
  return PathUtils::GetFullDirectoryPart(mFilePath) + PathUtils::GetFilePart(mFilePath) + u".pek";
}

void AudioSourceFileImpl::StartProcessing() {
  // A pooled source may be started by a second client while it is being written, or when
  // it is complete: the count of written blocks must then stay.
  const bool underWay = mFinished.load() || mStepEntryCount.load() > 0 ||
                        mQueue->GetCurrentSource().Get() == static_cast<AudioSourceImpl*>(this);
  if (!underWay) {
    mProcessedBlocks.store(0);
    SetProcessedTime(ZNK::kTime_Zero);
  }
  // Read before the base call because the value is put back after it.
  const ZNK::Time peaks = GetPeakTime();
  AudioSourceImpl::StartProcessing();
  // Nor do the peaks already written go.
  if (underWay) SetPeakTime(peaks);
}

// Call this after a block is in the file: raising the count lets LoadBlock read that block from
// disk. fetch_add returns the old value, so a count of 4 gives n = 5 and times at the end of the
// fifth block.
void AudioSourceFileImpl::AdvanceProcessedBlocks() {
  const int32_t n = mProcessedBlocks.fetch_add(1) + 1;
  const ZNK::Time t(int64_t(n) * kAudioBlockFrames, mFrameRate);
  SetPeakTime(t);
  SetProcessedTime(t);
}

void AudioSourceFileImpl::ResetForRender() {
  // The count drops before the readers close, so that new loads no longer take blocks for written
  // ones.
  mProcessedBlocks.store(0);
  SetPeakTime(ZNK::kTime_Zero);
  SetProcessedTime(ZNK::kTime_Zero);
  CloseReader(0);
  CloseReader(1);
}

void AudioSourceFileImpl::RegisterFilesWithBackend(int32_t inValue) {
  BE::GetFileRegistry().RegisterFileOwner(inValue, mFilePath, this);
  BE::GetFileRegistry().RegisterFileOwner(inValue, GetPeakFilePath(), this);
}

void AudioSourceFileImpl::NotifyBackendAboutFiles(int32_t inValue, int32_t inSecondValue) {
  BE::GetFileRegistry().NotifyFile(inValue, mFilePath, inSecondValue);
  BE::GetFileRegistry().NotifyFile(inValue, GetPeakFilePath(), inSecondValue);
}

ZNK::Result AudioSourceFileImpl::GetSizeOnDisk(uint64_t& outBytes) {
  // Counts the full size however much has been written so far, and the peak part is an estimate.
  outBytes = GetCompleteFileSize();
  if (mPeakFile)
    outBytes += mPeakFile->GetFileSizeEstimate(int64_t(mBlockCount) * kAudioBlockFrames);
  return kSuccessResult;
}

// The first argument is ignored and the source is mFilePath. The peak copy gets the current
// content Guid; if that copy fails, the new ".cfa" is deleted so that it does not stay without
// peaks.
ZNK::Result AudioSourceFileImpl::CopyFiles(const Pilvart::UTF16String&,
                                           const Pilvart::UTF16String& inNewPath) {
  if (!mPeakFile) return kMLResult_NoPeakFile;
  const ZNK::Result copied = ZNK::File::Copy(mFilePath, inNewPath);
  if (ZNK::Failed(copied)) return copied;
  // The copy's ".pek" is found again as the sibling of the new ".cfa".
  const Pilvart::UTF16String pek =
      EndsWithCfa(inNewPath)
          ? SiblingPeakPath(inNewPath)
          : PathUtils::GetFullDirectoryPart(inNewPath) +
                PathUtils::RemoveIllegalFileNameCharacters(PathUtils::GetFilePart(inNewPath)) +
                u".pek";
  const ZNK::Result r = mPeakFile->CopyTo(pek, GetContentGuid());
  if (ZNK::Failed(r)) ZNK::File::Delete(inNewPath);
  return r;
}

// Validation compares the Guid on disk with GetContentGuid, so the header has to follow when the
// content Guid changes or the pair no longer matches.
void AudioSourceFileImpl::RefreshPeakFileGuid() {
  if (mPeakFile) mPeakFile->RewriteGuid(GetContentGuid());
}

// Lets go of the handles and cached blocks but keeps the block count and the finished flag.
// ReacquireFiles relies on that count to tell that there is something to reopen.
void AudioSourceFileImpl::ReleaseFiles(const Pilvart::UTF16String&) {
  if (mBlockCache) mBlockCache->PurgeAll();
  CloseReader(0);
  CloseReader(1);
  if (mPeakFile) mPeakFile->Close();
}

ZNK::Result AudioSourceFileImpl::ReacquireFiles() {
  // An open reader means that the files were not released, and a count of 0 means that there is
  // nothing on disk to get back.
  if (IsReaderOpen(0) || mProcessedBlocks.load() <= 0) return kSuccessResult;
  const ZNK::Result opened = OpenReader(0);
  if (ZNK::Succeeded(opened) && mPeakFile &&
      ValidatePeakFile(mPeakFile->GetPath(), mChannelCount, mFrameRate, GetStreamIndex(),
                       GetContentGuid()))
    return opened;
  // The pair is missing or no longer matches, so the source returns to its unrendered state before
  // new files are chosen. It has to be rendered again.
  CloseReader(0);
  CloseReader(1);
  mFinished.store(false);
  mProcessedBlocks.store(0);
  SetProcessedTime(ZNK::kTime_Zero);
  SetPeakTime(ZNK::kTime_Zero);
  AudioSourceImpl::Init(mChannelType, mFrameRate, mDuration);
  return CreateNewFiles(mNamePath);
}

ZNK::Result AudioSourceFileImpl::DeleteFiles() {
  // Handles are closed before the files are deleted. If the ".cfa" cannot be deleted, the ".pek"
  // stays as well, yet the source already counts as unwritten.
  ReleaseFiles(mFilePath);
  mFinished.store(false);
  mProcessedBlocks.store(0);
  SetProcessedTime(ZNK::kTime_Zero);
  SetPeakTime(ZNK::kTime_Zero);
  if (ZNK::File::Delete(mFilePath) != 0) return -1;
  if (mPeakFile) mPeakFile->Delete();
  return kSuccessResult;
}

bool AudioSourceFileImpl::ReadSiblingPeakGuid(const Pilvart::UTF16String& inCfaPath,
                                              ZNK::Guid& outGuid) {
  if (inCfaPath.size() <= 4) return false;
  return ReadPeakFileGuid(SiblingPeakPath(inCfaPath), outGuid);
}

// Looks in the cache, then in the file, then in ReadFallback. False means that the block lies
// beyond the cache's size, or is unwritten without read-through mode; a failed disk read still
// answers true, with silence.
bool AudioSourceFileImpl::LoadBlock(uint32_t inBlock, uint32_t inReader, BlockEntry& outEntry) {
  if (inBlock >= mBlockCache->GetSize()) return false;
  if (mBlockCache->Get(inBlock, outEntry)) return true;
  const bool written = int64_t(inBlock) < int64_t(mProcessedBlocks.load());
  if (!written && !mReadThrough.load()) return false;
  auto buffer = std::make_unique<AR::AudioBuffer>(mDiskBufferSize, true);
  buffer->Init(mChannelCount, kAudioBlockFrames);
  int32_t priority = 3;
  bool cache = true;
  if (written) {
    Reader& r = mReaders[inReader];
    // Held from the open through the last channel's read, because the handle has one file position
    // and CloseIfIdle could otherwise close it in between.
    ZNK::CriticalSectionLock lock(r.mLock, "AudioSourceFileImpl::LoadBlock");
    bool ok = ZNK::Succeeded(OpenReader(inReader)) &&
              ZNK::Succeeded(r.mFile.SetFilePointer(int64_t(inBlock) * mChannelCount *
                                                    kAudioBlockChannelBytes));
    for (uint32_t c = 0; ok && c < mChannelCount; ++c) {
      uint32_t got = 0;
      ok = ZNK::Succeeded(r.mFile.Read(buffer->GetChannel(c), kAudioBlockChannelBytes, got)) &&
           got == kAudioBlockChannelBytes;
    }
    if (!ok) {
      // What could not be read is silence, and is not kept.
      buffer->Zero();
      // Leaving the silence out of the cache makes the next request try the disk again.
      cache = false;
    }
  } else {
    ReadFallback(int64_t(inBlock) * kAudioBlockFrames, *buffer);
    priority = 100;
  }
  outEntry = BlockEntry{AudioBufferHandle(std::move(buffer)), priority};
  if (cache) mBlockCache->Set(inBlock, outEntry);
  return true;
}

ZNK::Result AudioSourceFileImpl::Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer,
                                      const ZNK::Time& inStart, bool) {
  // A start before zero is read from frame 0. Frame kAudioBlockFrames + 100 gives block 1 and
  // offset 100, so the first pass copies at most kAudioBlockFrames - 100 frames and later passes
  // start at offset 0.
  const int64_t first = std::max<int64_t>(0, inStart.ToFrame64(mFrameRate));
  uint64_t block = uint64_t(first) / kAudioBlockFrames;
  uint32_t offset = uint32_t(uint64_t(first) % kAudioBlockFrames);
  uint32_t remaining = ioBuffer.GetFrameCount();
  AR::AudioSubBuffer window;
  window.Init(mChannelCount);
  window.Attach(&ioBuffer, 0);
  bool done = remaining == 0;
  while (!done && block < mBlockCount) {
    const uint32_t n = std::min(kAudioBlockFrames - offset, remaining);
    BlockEntry entry;
    if (!LoadBlock(uint32_t(block), 1, entry)) break;
    window.CopyFrom(*entry.handle.Get(), offset, n);
    remaining -= n;
    if (remaining == 0) {
      done = true;
      break;
    }
    window.Advance(n);
    ++block;
    offset = 0;
  }
  // Whatever lies past the stream's end or could not be loaded becomes silence, and the call still
  // reports success.
  if (!done) window.ZeroRest();
  ioBuffer.NotifyComplete();
  return kSuccessResult;
}

void AudioSourceFileImpl::PrefetchRange(const ZNK::Time& inStart, uint32_t inFrameCount) {
  const int64_t first = std::max<int64_t>(0, inStart.ToFrame64(mFrameRate));
  // The end is exclusive: a range that stops exactly on a block boundary does not load the block
  // after it.
  const uint64_t end = uint64_t(first) + inFrameCount;
  for (uint64_t block = uint64_t(first) / kAudioBlockFrames;
       block < mBlockCount && block * kAudioBlockFrames < end; ++block) {
    BlockEntry entry;
    const bool written = int64_t(block) < int64_t(mProcessedBlocks.load());
    // Checked here because LoadBlock would turn a failed open into silence and answer true, and
    // the loop would go on through the whole range.
    if (written && ZNK::Failed(OpenReader(0))) return;
    if (!LoadBlock(uint32_t(block), 0, entry)) return;
  }
}

ZNK::Result AudioSourceFileImpl::ReadCachedInto(const ZNK::Time& inStart,
                                                AR::AudioBuffer& ioBuffer) {
  const int64_t first = std::max<int64_t>(0, inStart.ToFrame64(mFrameRate));
  uint64_t block = uint64_t(first) / kAudioBlockFrames;
  uint32_t offset = uint32_t(uint64_t(first) % kAudioBlockFrames);
  uint32_t remaining = ioBuffer.GetFrameCount();
  AR::AudioSubBuffer window;
  window.Init(ioBuffer.GetChannelCount());
  window.Attach(&ioBuffer, 0);
  ZNK::Result result = 0;
  bool done = remaining == 0;
  // A block neither written nor covered by read-through ends the loop. The rest is then silent
  // without kMLResult_AudioBlockNotCached, which is kept for blocks that could have been loaded.
  while (!done && block < mBlockCount && block < mBlockCache->GetSize() &&
         (int64_t(block) < int64_t(mProcessedBlocks.load()) || mReadThrough.load())) {
    const uint32_t n = std::min(kAudioBlockFrames - offset, remaining);
    BlockEntry entry;
    if (mBlockCache->Get(uint32_t(block), entry)) {
      window.CopyFrom(*entry.handle.Get(), offset, n);
    } else {
      // The loop goes on after a miss, so later blocks that are cached are still copied, while the
      // result keeps reporting the gap.
      window.ZeroRest();
      result = kMLResult_AudioBlockNotCached;
    }
    remaining -= n;
    if (remaining == 0) {
      done = true;
      break;
    }
    window.Advance(n);
    ++block;
    offset = 0;
  }
  if (!done) window.ZeroRest();
  ioBuffer.NotifyComplete();
  return result;
}

// Both use their own window and entry: a pooled source has several real-time readers.
ZNK::Result AudioSourceFileImpl::ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) {
  return ReadCachedInto(inStart, ioBuffer);
}

ZNK::Result AudioSourceFileImpl::ReadCachedVariant(const ZNK::Time& inStart,
                                                   AR::AudioBuffer& ioBuffer) {
  return ReadCachedInto(inStart, ioBuffer);
}

// Input layout: a little-endian 32-bit length, that many ".pek" bytes, then the ".cfa" bytes.
// Answers 0 when the peak file is complete and both parts describe the same number of blocks,
// otherwise -1.
int32_t AudioSourceFileImpl::ConformedPairFromBytes(const uint8_t* inBytes, size_t inSize) {
  if (!inBytes || inSize < 4) return -1;
  const uint32_t pekBytes = uint32_t(inBytes[0]) | uint32_t(inBytes[1]) << 8 |
                            uint32_t(inBytes[2]) << 16 | uint32_t(inBytes[3]) << 24;
  // Written as a subtraction from inSize, which is at least 4 here, so a huge length cannot
  // overflow the comparison.
  if (pekBytes > inSize - 4) return -1;
  const uint8_t* pek = inBytes + 4;
  const uint64_t cfaBytes = inSize - 4 - pekBytes;
  PeakFileHeader h;
  if (!ParsePeakFileHeader(pek, pekBytes, true, pekBytes, h)) return -1;
  // The parser has refused a channel count of 0, so neither this value nor the divisor for the
  // peaks is zero.
  const uint64_t blockBytes = uint64_t(h.mChannelCount) * kAudioBlockChannelBytes;
  if (cfaBytes == 0 || cfaBytes % blockBytes != 0) return -1;
  const uint64_t blocks = cfaBytes / blockBytes;
  // Each entry takes 4 bytes per channel: 80 data bytes for 2 channels are 10 peaks, which cover
  // 2,560 frames.
  const uint64_t peaks = h.mDataBytes / (uint64_t(h.mChannelCount) * 4);
  return peaks == blocks * (kAudioBlockFrames / kSamplesPerPeak) ? 0 : -1;
}

}  // namespace ML
