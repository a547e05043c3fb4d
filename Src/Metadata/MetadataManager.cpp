#include "Metadata/MetadataManager.h"

#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "BE/Backend.h"
#include "DYM/ApplicationInfo.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "MF/FileManager.h"
#include "MF/QuickTimeLock.h"
#include "Metadata/TXMPDocOps.h"
#include "Metadata/TXMPFiles.h"
#include "Metadata/TXMPMeta.h"
#include "Metadata/TXMPUtils.h"
#include "Pelluna/SDKErrors.h"
#include "Pilvart/AsyncThreadedExecutor.h"
#include "Pilvart/Config.h"
#include "Pilvart/RecursiveMutex.h"
#include "Pilvart/Threads.h"
#include "Win/FileTime.h"
#include "ZNK/File.h"
#include "ZNK/ParseString.h"
#include "ZNK/PathUtils.h"
#include "ZNK/UIThread.h"

namespace ML::MetadataManager {

using Pilvart::UTF16String;
using Pilvart::threads::RecursiveMutex;

namespace {

constexpr XMP_OptionBits kReadFlags = XMPToolkit::kOpenForRead | XMPToolkit::kOpenUseSmartHandler;
constexpr XMP_OptionBits kUpdateFlags =
    XMPToolkit::kOpenForUpdate | XMPToolkit::kOpenUseSmartHandler;
constexpr uint32_t kRetryDelayMilliseconds = 10000;
constexpr int64_t kMetadataDateLeadUnits = 30 * Win::kFileTimeUnitsPerSecond;

const UTF16String kInconsistentFileKey =
    u"$$$/Draymor/Lumbrix/MediaLayer/Ostravin/InconsistentFileError=File importer detected an "
    u"inconsistency in the file structure of %1.  Reading and writing this file's metadata (XMP) "
    u"has been disabled.";

}  // namespace

// One packet waiting to be written into one file.
class WriteJob {
 public:
  WriteJob(UTF16String inPath, std::vector<uint8_t> inPacket, const ZNK::Guid& inDocumentID,
           const ZNK::Guid& inContentStateID, WriteDoneCallback inOnDone, int32_t inRetryLimit,
           uint64_t inExpectedModificationTime)
      : mPath(std::move(inPath)),
        mPacket(std::move(inPacket)),
        mDocumentID(inDocumentID),
        mContentStateID(inContentStateID),
        mOnDone(std::move(inOnDone)),
        mRetryLimit(inRetryLimit),
        mExpectedModificationTime(inExpectedModificationTime) {}

  const UTF16String& GetPath() const { return mPath; }

  // One attempt; the caller holds no lock of the manager.
  ZNK::Result Run();

  bool IsFinished(ZNK::Result inResult) const {
    return inResult >= 0 || mFileUnavailable || mRetriesForbidden ||
           (mRetryLimit != -1 && mAttempts > mRetryLimit);
  }

  // Posts the result to the main thread; the job itself may be gone by then.
  void Notify(ZNK::Result inResult) const {
    if (!mOnDone) return;
    WriteDoneCallback onDone = mOnDone;
    ZNK::AsyncCallFromMainThread([onDone, inResult] { onDone(inResult); });
  }

 private:
  ZNK::Result WriteToFile();
  void ForbidRetries() {
    mRetryLimit = 0;
    mRetriesForbidden = true;
  }

  UTF16String mPath;
  std::vector<uint8_t> mPacket;
  ZNK::Guid mDocumentID;  // kept with the job for its callers; the write does not use them
  ZNK::Guid mContentStateID;
  WriteDoneCallback mOnDone;
  int32_t mRetryLimit;
  int32_t mAttempts = 0;
  uint64_t mExpectedModificationTime;
  bool mFileUnavailable = false;
  bool mRetriesForbidden = false;
};

namespace {

using JobPtr = std::unique_ptr<WriteJob>;
using JobTable = std::map<UTF16String, JobPtr>;

struct State {
  RecursiveMutex mLock;
  Pilvart::threads::Condition mWriteFinished;
  UTF16String mPathBeingWritten;
  std::map<UTF16String, int32_t> mUseCounts;
  std::map<UTF16String, std::vector<uint8_t>> mPendingPackets;
  JobTable mJobs;
  std::map<UTF16String, uint64_t> mExpectedTimes;
  Pilvart::threads::AsyncThreadedExecutorPtr mWorker;
  bool mWorkerPosted = false;
  bool mRefusingWrites = false;
  // Read by the worker between jobs without the lock.
  std::atomic<bool> mStopping{false};
  uint64_t mFinishedWorkerRuns = 0;
  size_t mThreadsWaitingForWrite = 0;
};

State& TheState() {
  // Never destroyed: the worker and other threads may still reach it at exit.
  static State* sState = new State;
  return *sState;
}

void ProcessWrites();

// Under the lock.
void PostWorkerRun(State& ioState, uint32_t inDelayMilliseconds) {
  if (!ioState.mWorker || ioState.mWorkerPosted) return;
  ioState.mWorkerPosted =
      ioState.mWorker->CallFunctionAfterDelay(&ProcessWrites, inDelayMilliseconds);
}

// Under the lock; the wait gives it up. An empty path is never being written.
void WaitWhileBeingWritten(State& ioState, RecursiveMutex::ScopedLock& inLock,
                           const UTF16String& inPath) {
  while (!inPath.empty() && ioState.mPathBeingWritten == inPath) {
    ++ioState.mThreadsWaitingForWrite;
    ioState.mWriteFinished.Wait(inLock);
    --ioState.mThreadsWaitingForWrite;
  }
}

bool EndsWithIgnoringCase(const UTF16String& inText, std::u16string_view inSuffix) {
  if (inText.size() < inSuffix.size()) return false;
  size_t start = inText.size() - inSuffix.size();
  for (size_t i = 0; i < inSuffix.size(); ++i) {
    char16_t c = inText[start + i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != inSuffix[i]) return false;
  }
  return true;
}

bool ToToolkitPath(const UTF16String& inPath, std::string& outPath) {
  return ZNK::PathUtils::ToOSPath(inPath, outPath);
}

int64_t CurrentModificationTime(const UTF16String& inPath) {
  int64_t time = 0;
  ZNK::File::GetLastModificationTime(inPath, time);
  return time;
}

// Whether the manager may write a file whose handler has these flags.
bool MayWrite(XMP_OptionBits inHandlerFlags, const UTF16String& inPath) {
  constexpr XMP_OptionBits kNeeded =
      XMPToolkit::kHandlerCanInjectXMP | XMPToolkit::kHandlerCanExpand;
  if ((inHandlerFlags & kNeeded) != kNeeded) return false;
  if (ZNK::PathUtils::IsReadOnly(inPath)) return false;
  return !(DYM::GetApplicationType() == 1 && DYM::IsHeadless());
}

// The flags of the handler for the file's format; nothing when no handler knows it.
std::optional<XMP_OptionBits> FormatHandlerFlags(const UTF16String& inPath) {
  try {
    std::string path;
    if (!ToToolkitPath(inPath, path)) return std::nullopt;
    XMP_FileFormat format = SXMPFiles::CheckFileFormat(path.c_str());
    XMP_OptionBits flags = 0;
    if (format == XMPToolkit::kUnknownFileFormat || !SXMPFiles::GetFormatInfo(format, &flags))
      return std::nullopt;
    return flags;
  } catch (...) {
    return std::nullopt;
  }
}

// The same rule for a file that is not opened: by its format's handler.
bool MayWriteByFormat(const UTF16String& inPath) {
  std::optional<XMP_OptionBits> flags = FormatHandlerFlags(inPath);
  return flags && MayWrite(*flags, inPath);
}

void AssignPacket(MF::BinaryData& outPacket, const void* inData, size_t inSize) {
  if (inSize == 0)
    outPacket.Clear();
  else
    outPacket = MF::BinaryData(inData, inSize);
}

void ReportInconsistentFile(const UTF16String& inPath) {
  UTF16String text;
  if (ZNK::ParseString(Pilvart::config::Localizer::Get(kInconsistentFileKey),
                       {ZNK::PathUtils::GetFullFilePart(inPath)}, text))
    ML::SDKErrors::SetSDKWarningString(text);
}

bool IsInconsistentRIFF(const XMP_Error& inError) {
  if (inError.GetID() != XMPToolkit::kErrBadValue || !inError.GetErrMsg()) return false;
  std::string_view message(inError.GetErrMsg());
  return message == "Bad RIFF offset" || message == "RIFF tag exceeds maximum length";
}

// The file's XMP into outMeta, and whether the manager may write it. A file that cannot be
// read leaves outMeta as it was and counts as not writable.
void ReadFileXMP(const UTF16String& inPath, SXMPMeta& outMeta, bool& outWritable) {
  outWritable = false;
  std::string path;
  if (!ToToolkitPath(inPath, path)) return;
  try {
    SXMPFiles files;
    if (!files.OpenFile(path.c_str(), XMPToolkit::kUnknownFileFormat, kReadFlags)) return;
    SXMPMeta fileMeta;
    bool writable = false;
    try {
      files.GetXMP(&fileMeta);
      XMP_OptionBits handlerFlags = 0;
      bool haveInfo = files.GetFileInfo(nullptr, nullptr, nullptr, &handlerFlags);
      writable = haveInfo && MayWrite(handlerFlags, inPath);
    } catch (...) {
      try {
        files.CloseFile(0);
      } catch (...) {
        // The first error is the one that counts.
      }
      throw;
    }
    files.CloseFile(0);
    outMeta = fileMeta;
    outWritable = writable;
  } catch (const XMP_Error& e) {
    if (IsInconsistentRIFF(e)) ReportInconsistentFile(inPath);
  } catch (...) {
    // Unreadable metadata reads as none.
  }
}

// The date that tells the document operations when the file's content last changed: the
// media file's modification time, or its sidecar's when that is later. outModificationTime
// gets the media file's time, 0 when it is unknown or in the future.
bool DocumentModificationDate(const UTF16String& inPath, int64_t& outModificationTime,
                              XMP_DateTime& outDate) {
  XMP_DateTime now;
  SXMPUtils::CurrentDateTime(&now);
  bool haveDate = false;
  int64_t mediaTime = CurrentModificationTime(inPath);
  if (mediaTime > 0) {
    FileTimeToXMPDateTime(uint64_t(mediaTime), outDate);
    if (SXMPUtils::CompareDateTime(outDate, now) > 0)
      mediaTime = 0;
    else
      haveDate = true;
  }
  outModificationTime = mediaTime;

  using ZNK::PathUtils;
  UTF16String sidecar =
      PathUtils::MakeFullPath(PathUtils::GetDrivePart(inPath), PathUtils::GetDirectoryPart(inPath),
                              PathUtils::GetFilePart(inPath), u".xmp");
  if (!PathUtils::ExistsOnDisk(sidecar)) return haveDate;
  int64_t sidecarTime = CurrentModificationTime(sidecar);
  if (sidecarTime <= 0) return haveDate;
  XMP_DateTime sidecarDate;
  FileTimeToXMPDateTime(uint64_t(sidecarTime), sidecarDate);
  if (SXMPUtils::CompareDateTime(sidecarDate, now) <= 0 && sidecarTime > mediaTime) {
    outDate = sidecarDate;
    haveDate = true;
  }
  return haveDate;
}

// Under the lock. Replaces the path's waiting job; the superseded one, told it failed, goes
// to outSuperseded so that the caller destroys it after giving up the lock (its callback
// may hold anything).
ZNK::Result ScheduleLocked(State& ioState, const UTF16String& inPath,
                           const std::vector<uint8_t>& inPacket, const ZNK::Guid& inDocumentID,
                           const ZNK::Guid& inContentStateID, WriteDoneCallback inOnDone,
                           int32_t inRetryLimit, uint64_t inExpectedModificationTime,
                           JobPtr& outSuperseded) {
  if (ioState.mRefusingWrites) return kMLResult_Failed;
  if (!ioState.mWorker) {
    ioState.mWorker = Pilvart::threads::CreateAsyncThreadedExecutor(
        "ML::MetadataManager", 1, Pilvart::threads::kThreadPriority_Normal);
    if (!ioState.mWorker) return kMLResult_Failed;
  }
  try {
    auto job =
        std::make_unique<WriteJob>(inPath, inPacket, inDocumentID, inContentStateID,
                                   std::move(inOnDone), inRetryLimit, inExpectedModificationTime);
    std::vector<uint8_t> pending = inPacket;
    JobPtr& slot = ioState.mJobs[inPath];
    ioState.mPendingPackets.insert_or_assign(inPath, std::move(pending));
    outSuperseded = std::exchange(slot, std::move(job));
    if (inExpectedModificationTime == 0)
      ioState.mExpectedTimes.erase(inPath);
    else
      ioState.mExpectedTimes.insert_or_assign(inPath, inExpectedModificationTime);
  } catch (const std::bad_alloc&) {
    // A slot left empty by a failed allocation holds no job.
    auto it = ioState.mJobs.find(inPath);
    if (it != ioState.mJobs.end() && !it->second) ioState.mJobs.erase(it);
    return kMLResult_OutOfMemory;
  }
  if (outSuperseded) outSuperseded->Notify(kMLResult_Failed);
  PostWorkerRun(ioState, 0);
  return 0;
}

ZNK::Result ReadLocked(State& ioState, RecursiveMutex::ScopedLock& inLock,
                       const UTF16String& inPath, bool inAddMissingIDs, MF::BinaryData& outPacket,
                       bool* outWritable, bool* outIDsUnreliable, JobPtr& outSuperseded) {
  const UTF16String path = NormalizePath(inPath);
  // A file half written is no file to read.
  WaitWhileBeingWritten(ioState, inLock, path);

  auto pending = ioState.mPendingPackets.find(path);
  if (pending != ioState.mPendingPackets.end()) {
    auto expected = ioState.mExpectedTimes.find(path);
    bool changedSince = expected != ioState.mExpectedTimes.end() &&
                        uint64_t(CurrentModificationTime(path)) > expected->second;
    if (!changedSince) {
      AssignPacket(outPacket, pending->second.data(), pending->second.size());
      if (outWritable) *outWritable = MayWriteByFormat(path);
      if (outIDsUnreliable) *outIDsUnreliable = false;
      return 0;
    }
  }

  std::string toolkitPath;
  ToToolkitPath(path, toolkitPath);
  SXMPMeta meta;
  bool writable = false;
  ReadFileXMP(path, meta, writable);
  if (outWritable) *outWritable = writable;

  int64_t modificationTime = 0;
  bool contentIDMissing = true;
  bool idsAdded = false;
  try {
    XMP_DateTime documentDate;
    bool haveDate = DocumentModificationDate(path, modificationTime, documentDate);
    SXMPDocOps doc;
    if (haveDate)
      doc.OpenXMP(&meta, "", toolkitPath.c_str(), &documentDate, 0);
    else
      doc.OpenXMP(&meta, "", toolkitPath.c_str(), 0);
    std::string changeID;
    contentIDMissing = doc.IsDirty() || !doc.GetPartChangeID("/content", &changeID);
    std::string documentID;
    meta.GetProperty(XMPSchema::MediaManagement(), "DocumentID", &documentID, nullptr);
    if ((documentID.empty() || contentIDMissing) && writable && inAddMissingIDs) {
      doc.EnsureIDsExist(0);
      doc.NoteChange("/metadata");
      if (contentIDMissing) doc.NoteChange("/content");
      doc.PrepareForSave("", 0);
      idsAdded = true;
      contentIDMissing = false;
    }
  } catch (...) {
    // What could be learnt stands; the IDs count as unreliable unless shown otherwise.
  }
  if (outIDsUnreliable) *outIDsUnreliable = contentIDMissing;

  std::string packet;
  try {
    meta.SerializeToBuffer(&packet, 0, 0);
  } catch (...) {
    packet.clear();
  }
  AssignPacket(outPacket, packet.data(), packet.size());
  if (packet.empty()) return kMLResult_Failed;

  if (idsAdded) {
    // The packet stands whether or not its write-back could be scheduled; a later read
    // adds the IDs again.
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    if (HasXMPFileHandler(path))
      ScheduleLocked(ioState, path, bytes, ZNK::Guid(), ZNK::Guid(), WriteDoneCallback(), -1,
                     uint64_t(modificationTime), outSuperseded);
  }
  return 0;
}

// One run of the worker: every waiting job once, in path order.
void ProcessWrites() {
  State& state = TheState();
  JobTable running;
  {
    RecursiveMutex::ScopedLock lock(state.mLock);
    running.swap(state.mJobs);
    state.mWorkerPosted = false;
  }

  std::vector<std::pair<JobPtr, ZNK::Result>> finished;
  std::vector<JobPtr> retry;
  for (auto& entry : running) {
    JobPtr job = std::move(entry.second);
    // At shut-down the write under way ends; the rest are left to shut-down.
    if (state.mStopping.load()) {
      retry.push_back(std::move(job));
      continue;
    }
    ZNK::Result result = job->Run();
    if (job->IsFinished(result)) {
      finished.emplace_back(std::move(job), result);
    } else {
      retry.push_back(std::move(job));
    }
  }
  running.clear();

  std::vector<JobPtr> done;  // destroyed after the lock is given up
  {
    RecursiveMutex::ScopedLock lock(state.mLock);
    for (auto& [job, result] : finished) {
      const UTF16String& path = job->GetPath();
      if (!state.mJobs.contains(path)) {
        state.mPendingPackets.erase(path);
        state.mExpectedTimes.erase(path);
      }
      // Only now: a callback that reads the file must find the file, not the packet.
      job->Notify(result);
      done.push_back(std::move(job));
    }
    bool anyRetry = !retry.empty();
    for (JobPtr& job : retry) {
      auto [slot, inserted] = state.mJobs.try_emplace(job->GetPath());
      if (inserted) {
        slot->second = std::move(job);
      } else {
        job->Notify(kMLResult_Failed);
        done.push_back(std::move(job));
      }
    }
    if (anyRetry) PostWorkerRun(state, kRetryDelayMilliseconds);
    ++state.mFinishedWorkerRuns;
  }
}

}  // namespace

ZNK::Result WriteJob::Run() {
  if (mExpectedModificationTime != 0 &&
      uint64_t(CurrentModificationTime(mPath)) > mExpectedModificationTime) {
    // The file changed after the packet was made from it.
    ForbidRetries();
    return kMLResult_FileBusy;
  }

  ZNK::Result closed = MF::FileManager::TryToCloseFileWithoutBlocking(mPath);
  if (closed < 0) return closed;

  State& state = TheState();
  {
    RecursiveMutex::ScopedLock lock(state.mLock);
    if (state.mUseCounts.contains(mPath)) return kMLResult_Failed;
    state.mPathBeingWritten = mPath;
  }
  struct WriteEnd {
    State& mState;
    ~WriteEnd() {
      RecursiveMutex::ScopedLock lock(mState.mLock);
      mState.mPathBeingWritten.clear();
      mState.mWriteFinished.NotifyAll();
    }
  } writeEnd{state};

  if (IsQuickTimeFamilyPath(mPath)) {
    MF::QuickTimeLock quickTime;
    return WriteToFile();
  }
  return WriteToFile();
}

ZNK::Result WriteJob::WriteToFile() {
  std::string path;
  bool havePath = ToToolkitPath(mPath, path);
  try {
    SXMPMeta meta;
    if (!mPacket.empty())
      meta = SXMPMeta(reinterpret_cast<const char*>(mPacket.data()), mPacket.size());
    SXMPDocOps doc;
    doc.OpenXMP(&meta, "", path.c_str(), 0);
    doc.NoteChange("/metadata");
    doc.PrepareForSave("", 0);

    using ZNK::PathUtils;
    if (!havePath || !PathUtils::ExistsOnDisk(mPath) || PathUtils::IsDirectory(mPath) ||
        PathUtils::IsReadOnly(mPath)) {
      mFileUnavailable = true;
      return kMLResult_FileNotFound;
    }

    ++mAttempts;
    SXMPFiles files(path.c_str(), XMPToolkit::kUnknownFileFormat, kUpdateFlags);
    files.PutXMP(meta);
    files.CloseFile(0);
    return 0;
  } catch (const XMP_Error& e) {
    // An external failure (the file in use elsewhere) may pass; anything else would again.
    if (e.GetID() != XMPToolkit::kErrExternalFailure) ForbidRetries();
    return kMLResult_Failed;
  } catch (...) {
    ForbidRetries();
    return kMLResult_Failed;
  }
}

UTF16String NormalizePath(const UTF16String& inPath) {
  UTF16String path = ZNK::PathUtils::ToNormalizedPath(inPath);
  if (!path.empty() && (EndsWithIgnoringCase(path, u".mov") || EndsWithIgnoringCase(path, u".dv")))
    path = ZNK::PathUtils::Win::StripUNC(path);
  return path;
}

ZNK::Result ScheduleWrite(const UTF16String& inPath, const std::vector<uint8_t>& inPacket,
                          const ZNK::Guid& inDocumentID, const ZNK::Guid& inContentStateID,
                          bool inNotifyBackend, WriteDoneCallback inOnDone, int32_t inRetryLimit,
                          uint64_t inExpectedModificationTime) {
  const UTF16String path = NormalizePath(inPath);
  if (!HasXMPFileHandler(path)) return kMLResult_Failed;
  State& state = TheState();
  JobPtr superseded;
  ZNK::Result result;
  {
    RecursiveMutex::ScopedLock lock(state.mLock);
    result =
        ScheduleLocked(state, path, inPacket, inDocumentID, inContentStateID, std::move(inOnDone),
                       inRetryLimit, inExpectedModificationTime, superseded);
  }
  superseded.reset();
  if (result < 0) return result;
  if (inNotifyBackend) {
    ZNK::AsyncCallFromMainThread([path] {
      bool released = false;
      BE::GetBackend()->GetMediaFileManager()->ReleaseMediaFile(path, released);
    });
  }
  return 0;
}

// The host's read-metadata hook has this read's form, so that the read can stand in for it.
static_assert(
    std::is_same_v<decltype(&ReadMetadataFromPath), ML::Ostravin::ReadMetadataFromPathFunction>);

ZNK::Result ReadMetadataFromPath(const UTF16String& inPath, bool inAddMissingIDs,
                                 MF::BinaryData& outPacket, bool* outWritable,
                                 bool* outIDsUnreliable) {
  State& state = TheState();
  JobPtr superseded;
  ZNK::Result result = kMLResult_Failed;
  {
    // Held for the whole read: reads are serialised with each other and with schedules.
    RecursiveMutex::ScopedLock lock(state.mLock);
    try {
      result = ReadLocked(state, lock, inPath, inAddMissingIDs, outPacket, outWritable,
                          outIDsUnreliable, superseded);
    } catch (...) {
      // Without the toolkit there is no packet to make.
      outPacket.Clear();
      result = kMLResult_Failed;
    }
  }
  return result;
}

void BeginFileUse(const UTF16String& inPath) {
  const UTF16String path = NormalizePath(inPath);
  State& state = TheState();
  RecursiveMutex::ScopedLock lock(state.mLock);
  WaitWhileBeingWritten(state, lock, path);
  ++state.mUseCounts[path];
}

void EndFileUse(const UTF16String& inPath) {
  const UTF16String path = NormalizePath(inPath);
  State& state = TheState();
  RecursiveMutex::ScopedLock lock(state.mLock);
  auto it = state.mUseCounts.find(path);
  if (it == state.mUseCounts.end()) return;
  if (--it->second > 0) return;
  state.mUseCounts.erase(it);
  if (!state.mJobs.empty()) PostWorkerRun(state, 0);
}

void Shutdown() {
  State& state = TheState();
  Pilvart::threads::AsyncThreadedExecutorPtr worker;
  {
    RecursiveMutex::ScopedLock lock(state.mLock);
    state.mRefusingWrites = true;
    state.mStopping = true;
    worker = std::move(state.mWorker);
    state.mWorker.reset();
    state.mWorkerPosted = false;
  }
  // Waits for the write under way; runs not yet started are dropped.
  if (worker) worker->Shutdown(Pilvart::threads::AsyncThreadedExecutor::kDropWaitingFunctions);

  JobTable failed;
  {
    RecursiveMutex::ScopedLock lock(state.mLock);
    failed.swap(state.mJobs);
    for (const auto& [path, job] : failed) {
      state.mPendingPackets.erase(path);
      state.mExpectedTimes.erase(path);
      job->Notify(kMLResult_Failed);
    }
    state.mStopping = false;
  }
  failed.clear();
  worker.reset();
}

void Startup() {
  State& state = TheState();
  RecursiveMutex::ScopedLock lock(state.mLock);
  state.mRefusingWrites = false;
}

bool HasXMPFileHandler(const UTF16String& inPath) { return FormatHandlerFlags(inPath).has_value(); }

void FileTimeToXMPDateTime(uint64_t inFileTime, XMP_DateTime& outDateTime) {
  outDateTime = XMP_DateTime();
  int64_t local = 0;
  if (!Win::FileTimeToLocalFileTime(int64_t(inFileTime), &local)) return;
  // Taken from the whole time, so that the calendar fields stay a real date.
  if (local >= kMetadataDateLeadUnits) local -= kMetadataDateLeadUnits;
  Win::SystemTime fields{};
  if (!Win::FileTimeToSystemTime(local, &fields)) return;
  outDateTime.year = fields.year;
  outDateTime.month = fields.month;
  outDateTime.day = fields.day;
  outDateTime.hour = fields.hour;
  outDateTime.minute = fields.minute;
  outDateTime.second = fields.second;

  Win::TimeZoneInformation zone{};
  uint32_t zoneID = Win::GetTimeZoneInformation(&zone);
  int32_t offset = -zone.bias;
  if (zoneID == Win::kTimeZoneIdDaylight) offset -= zone.daylightBias;
  outDateTime.tzSign = offset > 0 ? 1 : offset < 0 ? -1 : 0;
  int32_t magnitude = offset < 0 ? -offset : offset;
  outDateTime.tzHour = magnitude / 60;
  outDateTime.tzMinute = magnitude % 60;
  outDateTime.nanoSecond = 0;
}

bool IsQuickTimeFamilyPath(const UTF16String& inPath) {
  for (std::u16string_view extension :
       {u".mov", u".3gp", u".3g2", u".mp4", u".m4v", u".m4a", u".dv"})
    if (EndsWithIgnoringCase(inPath, extension)) return true;
  return false;
}

StateForTesting GetStateForTesting() {
  State& state = TheState();
  StateForTesting snapshot;
  snapshot.mLockHeldByCaller = state.mLock.IsLockedByCurrentThread();
  RecursiveMutex::ScopedLock lock(state.mLock);
  snapshot.mWorkerExists = bool(state.mWorker);
  snapshot.mWorkerPosted = state.mWorkerPosted;
  snapshot.mQueuedWorkerRuns = state.mWorker ? state.mWorker->GetWaitingFunctionCount() : 0;
  snapshot.mFinishedWorkerRuns = state.mFinishedWorkerRuns;
  snapshot.mWaitingJobs = state.mJobs.size();
  snapshot.mPendingPackets = state.mPendingPackets.size();
  snapshot.mThreadsWaitingForWrite = state.mThreadsWaitingForWrite;
  return snapshot;
}

}  // namespace ML::MetadataManager
