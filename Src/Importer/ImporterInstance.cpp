/*
 * Represents one file, or fileless source, opened through an importer plug-in, and carries the
 * host's calls to that plug-in by way of the module. UnquietPeriodBegin reopens a quieted file and
 * records a period for the calling thread; UnquietPeriodEnd, on the same thread, lets the file be
 * quieted again once no period is left. QuietSynchronous and Close wait for other threads' periods
 * before the plug-in gives up its file. mLock guards the quiet state, the periods and the
 * asynchronous entry, while mTextMutex guards the path and instance strings. Some methods
 * translate the plug-in's answer into a host result, others return its raw number.
 */
#include "Importer/ImporterInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Importer/IMediaModule.h"
#include "Importer/ImporterInstanceMRU.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "Importer/UnquietPeriodGuard.h"
#include "MF/FileManager.h"
#include "Metadata/MetadataManager.h"
#include "Pilvart/Contract.h"
#include "SDK/ImporterEntry.h"
#include "SDK/MemoryShell.h"
#include "ZNK/PathUtils.h"

namespace ML {
namespace {

using Pilvart::UTF16String;

constexpr uint32_t kMaxFileCount = 1000;
// A wait that times out ends the quiet at once. The further attempts are for periods that begin
// just after a wait succeeded, so the waits add up to at most about ten seconds.
constexpr int32_t kQuietAttempts = 10;
constexpr int32_t kQuietTimeoutMs = 1000;
// The instance's registration with the open-file manager.
constexpr uint32_t kOpenFileIndex = 0;

// Atomic because threads using files read it while a test may swap it. The hooks are not owned and
// must outlive their use.
std::atomic<ImporterInstance::FileUseHooks*> sFileUseHooks{nullptr};

// The metadata manager's count of declared file use: no metadata write touches the file
// while it is raised.
void MetadataManagerBeginFileUse(const UTF16String& inPath) {
  MetadataManager::BeginFileUse(inPath);
}
void MetadataManagerEndFileUse(const UTF16String& inPath) { MetadataManager::EndFileUse(inPath); }

int32_t Translate(int32_t inPluginAnswer) { return ImporterErrorToZNKResult(inPluginAnswer); }

// What a raw call answers for a failure of the host's own: the plug-in number that
// translates to it, or, for a failure no number stands for, one that translates to the
// general importer error. Never a number that translates to success.
int32_t RawFailure(ZNK::Result inFailure) {
  // Unsupported is matched first so that it keeps its own plug-in number instead of depending on
  // the general mapping.
  if (inFailure == kMLResult_ImporterUnsupported) return kImporterErrorUnsupported;
  return ImporterErrorFromZNKResult(inFailure);
}

// The asynchronous entry's answers as plug-in error numbers.
int32_t AsyncAnswerToImporterError(int32_t inAnswer) {
  switch (inAnswer) {
    case kImporterAsyncAnswerNone:
      return kImporterErrorNone;
    case kImporterAsyncAnswerUnsupported:
      return kImporterErrorUnsupported;
    case kImporterAsyncAnswerException:
      return kImporterHostErrorPluginException;
    case kImporterAsyncAnswerFrameCacheMiss:
      return kImporterErrorFrameCacheMiss;
    default:
      // An answer without a case above passes through unchanged and is then read as a plug-in
      // error number.
      return inAnswer;
  }
}

// The asynchronous entry is the plug-in's code like its main entry: an exception it
// throws is caught here, not unwound through the host.
int32_t CallAsyncEntry(ImporterAsyncEntryFunc inEntry, int32_t inCode, void* inRecord) {
  try {
    return inEntry(inCode, inRecord);
  } catch (...) {
    return kImporterAsyncAnswerException;
  }
}

// Text of a UTF-16 field, up to its NUL or the end of the field.
UTF16String FieldText(const void* inField, size_t inUnits) {
  // memcpy reads the field whatever its alignment, and the string's own terminator stops the
  // length search when the field has no NUL. The units 'a', 'b', 0, 'x' give "ab"; a full field
  // gives all its units.
  UTF16String text(inUnits, u'\0');
  std::memcpy(text.data(), inField, inUnits * sizeof(char16_t));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// A path the plug-in allocated with the memory shell, read within the block's size.
UTF16String ShellBlockText(const void* inBlock) {
  // The division drops an odd trailing byte: a 7-byte block is read as three units.
  return FieldText(inBlock, DyGetPtrSize(inBlock) / sizeof(char16_t));
}

// The integer bounds are inclusive, while seconds stop short of 61: 60.9 passes, but 61.0, an
// infinity and NaN do not.
bool IsValidTimeInfo(const ImporterTimeInfoRecord& inRecord) {
  const int32_t day = inRecord.day, month = inRecord.month, year = inRecord.year;
  const int32_t hours = inRecord.hours, minutes = inRecord.minutes;
  const double seconds = inRecord.seconds;
  return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1 && year <= 9999 &&
         hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && std::isfinite(seconds) &&
         seconds >= 0.0 && seconds < 61.0;  // a leap second is still a time of day
}

// Some selectors take the file reference itself in a pointer parameter, which this cast provides;
// others, such as quiet and close, take its address, &mFileRef.
void* AsParam(intptr_t inValue) { return reinterpret_cast<void*>(inValue); }

}  // namespace

ZNK::InterfaceRef<ImporterInstance> ImporterInstance::Create() {
  return ZNK::MakeWeakObject<ImporterInstance>();
}

// The handle starts at -1 when plug-ins load in a separate process and at 0 otherwise. GetFileInfo
// passes its address to the module, which can set it.
ImporterInstance::ImporterInstance()
    : mProcessHandle(Ostravin::GetLoadImportersInSeparateProcess() ? -1 : 0) {}

ImporterInstance::~ImporterInstance() {
  // Close can throw, for instance from Module() when no module was set, and an exception leaving a
  // destructor would end the process.
  try {
    Close();
  } catch (...) {
    // Nothing to report to from a destructor; the plug-in keeps what it could not close.
  }
}

// Returns the hooks installed before, so that a test can put them back.
ImporterInstance::FileUseHooks* ImporterInstance::SetFileUseHooksForTesting(FileUseHooks* inHooks) {
  return sFileUseHooks.exchange(inHooks);
}

// Has to come before any call that goes through Module(). The module's title serves as the file
// path until SetFilePath or ResolveFilePath stores another.
void ImporterInstance::Initialize(ZNK::InterfaceRef<IImporterModulePrivate> inModule,
                                  int32_t inFileType, bool inFileless, int32_t inCreationValue) {
  mModule = std::move(inModule);
  mFileType = inFileType;
  mFileless = inFileless;
  mCreationValue = inCreationValue;
  ZNK::InterfaceRef<IMediaModule> mediaModule(mModule);
  if (!mediaModule) throw ZNK::NullInterfaceException();
  UTF16String title;
  mediaModule->GetTitle(title);
  SetFilePath(title);
}

ZNK::Result ImporterInstance::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  // The class ID yields the concrete object, so the receiver must read the pointer as
  // ImporterInstance, not as one of its interfaces. The added reference is the caller's to
  // release.
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return WeakObject::QueryInterface(inIID, outInterface);
}

ZNK::Result ImporterInstance::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
  return ZNK::kSuccess;
}

void ImporterInstance::GetModule(ZNK::InterfaceRef<IImporterModulePrivate>& outModule) {
  outModule = mModule;
}

IImporterModulePrivate& ImporterInstance::Module() {
  // Throws when no module was set, so callers can use the reference without a null check.
  if (!mModule) throw ZNK::NullInterfaceException();
  return *mModule;
}

// --- texts ---

void ImporterInstance::GetInstanceString(UTF16String& outString) {
  // This mutex is separate from mLock, so the texts can be read while a plug-in call holds mLock.
  // It may be taken under mLock; taking mLock while holding it would reverse that order and risk a
  // deadlock.
  std::lock_guard lock(mTextMutex);
  outString = mInstanceString;
}

void ImporterInstance::SetInstanceString(const UTF16String& inString) {
  std::lock_guard lock(mTextMutex);
  mInstanceString = inString;
}

void ImporterInstance::GetFilePath(UTF16String& outPath) {
  std::lock_guard lock(mTextMutex);
  outPath = mFilePath;
}

void ImporterInstance::SetFilePath(const UTF16String& inPath) {
  std::lock_guard lock(mTextMutex);
  mFilePath = inPath;
}

UTF16String ImporterInstance::NormalizedFilePath() {
  UTF16String path;
  GetFilePath(path);
  return ZNK::PathUtils::ToNormalizedPath(path);
}

bool ImporterInstance::GetIsValid() {
  ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::GetIsValid");
  return mValid;
}

void ImporterInstance::SetIsValid(bool inValid) {
  ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::SetIsValid");
  mValid = inValid;
}

bool ImporterInstance::IsQuiet() {
  ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::IsQuiet");
  return mQuiet;
}

// --- records ---

ImporterOpenRecord ImporterInstance::MakeOpenRecord(const UTF16String& inPath, bool inReopen) {
  // The record borrows its path: filePath points into inPath, which must outlive the plug-in call,
  // hence the named path variables in Open and Reopen. Clearing the record keeps fields not set
  // here from reaching the plug-in with stray contents.
  ImporterOpenRecord record;
  std::memset(&record, 0, sizeof record);
  record.importerID = static_cast<IImporterInstance*>(this);
  record.fileType = mFileType;
  record.filePath = inPath.c_str();
  record.fileRef = mFileRef;
  record.privateData = mPrivateData;
  record.reopen = inReopen ? 1 : 0;
  record.creationValue = mCreationValue;
  return record;
}

ImporterFileAccessRecord ImporterInstance::MakeFileAccessRecord(const UTF16String& inPath,
                                                                int32_t inFileType) {
  ImporterFileAccessRecord record;
  std::memset(&record, 0, sizeof record);
  record.importerID = static_cast<IImporterInstance*>(this);
  record.fileType = inFileType;
  record.filePath = inPath.c_str();
  record.fileRef = mFileRef;
  // Null until the plug-in stores a path block here, which is how ResolveFilePath tells whether
  // one was given.
  record.newFilePath = nullptr;
  return record;
}

// --- opening, quieting and closing ---

void ImporterInstance::OpenSucceeded() {
  // Shared ending of Open and Reopen. An instance without a file reference, or with its plug-in in
  // a separate process, enters the cache but is not registered as an open file.
  AddOpenedImporterToMRUCache(*this);
  if (mFileRef == kImporterNoFileRef || Ostravin::GetLoadImportersInSeparateProcess()) return;
  mRegistered = MF::FileManager::RegisterOpenFile(static_cast<MF::IOpenFileOwner*>(this),
                                                  NormalizedFilePath(), kOpenFileIndex,
                                                  mFileCount.load()) >= 0;
}

void ImporterInstance::Unregister() {
  // Several paths lead here, so a repeated call does nothing and the manager gets one removal for
  // each registration.
  if (!mRegistered) return;
  MF::FileManager::UnregisterOpenFile(static_cast<MF::IOpenFileOwner*>(this), kOpenFileIndex);
  mRegistered = false;
}

ZNK::Result ImporterInstance::Open(const ImporterOpenValues& inValues, intptr_t* outProcessHandle) {
  // A fileless instance is opened by the module alone: mQuiet is not changed and nothing is
  // registered here.
  if (mFileless) return Translate(Module().OpenFileless(inValues, outProcessHandle));

  ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::Open");
  ZNK::Result result = 0;
  // A module without version 8 support gets no open call; the result stays 0 and the instance
  // counts as opened.
  if (Module().GetSupportsVersion8()) {
    const UTF16String path = NormalizedFilePath();
    ImporterOpenRecord record = MakeOpenRecord(path, false);
    // The private data is taken over only when the answer is 0, so a failed open keeps the earlier
    // pointer.
    const int32_t answer = Module().OpenFile(inValues, &record, &mFileRef, outProcessHandle);
    if (answer != 0)
      result = Translate(answer);
    else
      mPrivateData = record.privateData;
  }
  if (result == 0) OpenSucceeded();
  // After a failed open the instance counts as quiet, so a later period has to go through Reopen
  // before the file is used.
  mQuiet = result < 0;
  return result;
}

ZNK::Result ImporterInstance::Reopen(bool inReopenFlag) {
  // An instance marked invalid is not reopened, so UnquietPeriodBegin fails for it while it is
  // quiet.
  if (!GetIsValid()) return kMLResult_Failed;
  if (mFileless && mFileRef == kImporterNoFileRef) return 0;
  if (Module().GetSupportsVersion8()) {
    const UTF16String path = NormalizedFilePath();
    // The record goes in with the present private data and comes back with what the plug-in wants
    // kept, which may be another pointer.
    ImporterOpenRecord record = MakeOpenRecord(path, inReopenFlag);
    const int32_t answer = Module().ReopenFile(mProcessHandle, &record, &mFileRef);
    if (answer != 0) return Translate(answer);
    mPrivateData = record.privateData;
  }
  OpenSucceeded();
  return 0;
}

// Needs mLock held and no unquiet period running; QuietSynchronous and Close check both before
// calling.
ZNK::Result ImporterInstance::QuietLocked() {
  if (mQuiet) return 0;
  if (mAsyncEntry) {
    // Clearing the members before the plug-in is called means stop and dispose run once, even if
    // the quiet below fails and is tried again. They come first because the asynchronous importer
    // must be gone before the file is given up; CallAsyncModule makes a new one on its next use.
    ImporterAsyncEntryFunc entry = std::exchange(mAsyncEntry, nullptr);
    void* asyncPrivate = std::exchange(mAsyncPrivate, nullptr);
    CallAsyncEntry(entry, kImporterAsyncStop, asyncPrivate);
    CallAsyncEntry(entry, kImporterAsyncDispose, asyncPrivate);
  }
  PLV_INPUT_CONTRACT(mModule != NULL);
  const MF::BinaryData noData;
  const int32_t answer = mModule->CallInstanceSelector(
      mProcessHandle, &noData, kImporterSelectorQuietFile, &mFileRef, mPrivateData, ZNK::Guid(), 0);
  // On failure the instance stays registered and unquiet, so a later call tries again.
  if (answer != 0) return Translate(answer);
  Unregister();
  mQuiet = true;
  return kMLResult_Success;
}

// Answers busy instead of waiting for a running period. The lock stays held into QuietSynchronous,
// so no other thread can begin a period between this check and the quiet.
ZNK::Result ImporterInstance::QuietIfPossible(int32_t inValue) {
  ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::QuietIfPossible");
  if (mQuiet) return 0;
  if (!mUnquietCount.empty()) return kMLResult_FileBusy;
  return QuietSynchronous(inValue, kQuietTimeoutMs);
}

ZNK::Result ImporterInstance::QuietSynchronous(int32_t, int32_t inTimeoutMs) {
  {
    ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::QuietSynchronousA");
    // A thread never waits for its own period.
    if (mUnquietCount.contains(Pilvart::threads::GetCurrentThreadID())) return kMLResult_FileBusy;
  }
  for (int32_t attempt = 0; attempt < kQuietAttempts; ++attempt) {
    // The lock taken above is released before the wait, because UnquietPeriodEnd needs it to
    // remove the last period and set the event.
    if (!mNoUnquietEvent.Wait(inTimeoutMs)) return kMLResult_Timeout;
    ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::QuietSynchronousB");
    // Another thread began a period after the event was seen: wait again.
    if (!mUnquietCount.empty()) continue;
    return QuietLocked();
  }
  return kMLResult_Timeout;
}

ZNK::Result ImporterInstance::Close() {
  {
    ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::Close");
    // Closing clears the private data, so a second Close returns here without calling the plug-in.
    if (!mPrivateData) return kMLResult_Success;
  }
  // Waits for other threads' periods; the plug-in's state must not go while one runs.
  const ZNK::Result quieted = QuietSynchronous(0, kQuietTimeoutMs);
  if (quieted == kMLResult_FileBusy || quieted == kMLResult_Timeout) return quieted;

  ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::Close");
  // Both conditions are checked again because the lock was free in between: another thread may
  // have closed the instance or begun a period.
  if (!mPrivateData) return kMLResult_Success;
  if (!mUnquietCount.empty()) return kMLResult_FileBusy;
  // Reopened by a period that began and ended since: quiet it again. A failure of the
  // plug-in's quiet does not keep the file from being closed.
  QuietLocked();
  const MF::BinaryData noData;
  Module().CallInstanceSelector(mProcessHandle, &noData, kImporterSelectorCloseFile, &mFileRef,
                                mPrivateData, ZNK::Guid(), 0);
  mPrivateData = nullptr;
  mQuiet = true;
  // Matters when the quiet failed, since QuietLocked then returned before unregistering; otherwise
  // it does nothing.
  Unregister();
  return kMLResult_Success;
}

// Gives up with -1 instead of waiting when another thread holds mLock. Threads holding that lock
// call into the file manager, so blocking here could deadlock with a caller that holds a lock of
// the manager.
int32_t ImporterInstance::CloseIfIdle(uint32_t inFlag) {
  if (inFlag != 0) return -1;
  ZNK::CriticalSectionTryLock lock(mLock, "ImporterInstance::CloseIfIdle");
  if (!lock) return -1;
  return QuietIfPossible(0);
}

// --- unquiet periods ---

void ImporterInstance::BeganFileUse(const UTF16String& inPath) {
  // Loaded once into a local, so a swap between the test and the call cannot leave a null pointer.
  if (FileUseHooks* hooks = sFileUseHooks.load()) hooks->Began(*this, inPath);
  MetadataManagerBeginFileUse(inPath);
}

void ImporterInstance::EndedFileUse(const UTF16String& inPath) {
  if (FileUseHooks* hooks = sFileUseHooks.load()) hooks->Ended(*this, inPath);
  MetadataManagerEndFileUse(inPath);
}

// A successful begin obliges the same thread to call UnquietPeriodEnd; a failure or an exception
// leaves nothing to end. Periods nest, and only the first one on a quieted file reopens it.
ZNK::Result ImporterInstance::UnquietPeriodBegin(int32_t inArgument) {
  const UTF16String path = NormalizedFilePath();
  // Before any importer lock: the metadata manager may wait here for a write of the file.
  BeganFileUse(path);
  ZNK::Result result = kMLResult_Success;
  try {
    ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::UnquietPeriodBegin");
    if (mQuiet) result = Reopen(inArgument != 0);
    if (result >= 0) {
      mQuiet = false;
      // Each thread has a stack of paths, so the end releases the very path declared here even if
      // ResolveFilePath has changed mFilePath since. Two nested periods on one thread make one map
      // entry with two paths.
      mUnquietCount[Pilvart::threads::GetCurrentThreadID()].push_back(path);
      // Changed under the same lock as the map, which keeps the event in step with whether periods
      // exist.
      mNoUnquietEvent.Reset();
      if (mRegistered)
        MF::FileManager::TouchOpenFile(static_cast<MF::IOpenFileOwner*>(this), kOpenFileIndex);
    }
  } catch (...) {
    EndedFileUse(path);
    throw;
  }
  // No period began, so no end will follow: the use declared above ends here.
  if (result < 0) EndedFileUse(path);
  return result < 0 ? result : kMLResult_Success;
}

void ImporterInstance::UnquietPeriodEnd() {
  UTF16String path;
  {
    ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::UnquietPeriodEnd");
    auto it = mUnquietCount.find(Pilvart::threads::GetCurrentThreadID());
    // The lookup is by thread, so ending a period on a thread that did not begin one breaks this
    // contract.
    PLV_INPUT_CONTRACT(it != mUnquietCount.end());
    path = std::move(it->second.back());
    it->second.pop_back();
    // An emptied stack has to be erased, because the quiet and close paths take an entry in the
    // map to mean a running period.
    if (it->second.empty()) {
      mUnquietCount.erase(it);
      if (mUnquietCount.empty()) mNoUnquietEvent.Set();
    }
    if (mRegistered)
      MF::FileManager::TouchOpenFile(static_cast<MF::IOpenFileOwner*>(this), kOpenFileIndex);
  }
  EndedFileUse(path);
}

// Brings a quieted file back open without keeping a period, so it may be quieted again at any time
// afterwards.
ZNK::Result ImporterInstance::UnquietOnce(int32_t inArgument) {
  const ZNK::Result result = UnquietPeriodBegin(inArgument);
  if (result >= 0) UnquietPeriodEnd();
  return result;
}

// --- plug-in calls ---

ZNK::Result ImporterInstance::CallModuleSelector(const MF::BinaryData& inData, int32_t inSelector,
                                                 void* inRecord, const ZNK::Guid& inOperationID,
                                                 int32_t inValue) {
  // These selectors need a record built from the instance's own path, which Open,
  // CallSelectorWithFileRecord43 and TrimFile supply. Here they are answered with success and the
  // plug-in is not called.
  if (inSelector == kImporterSelectorOpenFile || inSelector == kImporterSelectorCheckTrim ||
      inSelector == kImporterSelectorTrimFile)
    return kMLResult_Success;
  IImporterModulePrivate& module = Module();
  int32_t answer = 0;
  // An exception from the module becomes a host error number, so callers see it as a translated
  // failure.
  try {
    if (module.SelectorIsStatic(inSelector))
      answer = module.CallStaticSelector(inSelector, AsParam(mFileRef), inRecord);
    else
      answer = module.CallInstanceSelector(mProcessHandle, &inData, inSelector, AsParam(mFileRef),
                                           inRecord, inOperationID, inValue);
  } catch (...) {
    answer = kImporterHostErrorCaughtBelowCall;
  }
  return Translate(answer);
}

int32_t ImporterInstance::UnquietAndCallImportModuleInstance(int32_t inSelector, intptr_t inParam1,
                                                             void* inParam2,
                                                             bool inUseFileReference,
                                                             int32_t inUnquietArgument) {
  PLV_INPUT_CONTRACT(!Ostravin::GetLoadImportersInSeparateProcess());
  const MF::BinaryData noData;
  // This selector runs without an unquiet period, so a quieted file is not reopened for it.
  if (inSelector == kImporterSelectorPathCall) {
    ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::UnquietAndCallImportModuleInstanceB");
    if (inUseFileReference) inParam1 = mFileRef;
    return Module().CallInstanceSelector(0, &noData, inSelector, AsParam(inParam1), inParam2,
                                         ZNK::Guid(), 0);
  }
  // The guard comes before mLock because beginning a period may wait in the metadata manager,
  // which must not happen under an importer lock. On return the lock is released first and the
  // period ends after it.
  UnquietPeriodGuard period(this, inUnquietArgument);
  if (!period.Succeeded()) return RawFailure(period.GetResult());
  ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::UnquietAndCallImportModuleInstanceA");
  // Read only after the period has begun, since a reopen may have changed mFileRef.
  if (inUseFileReference) inParam1 = mFileRef;
  return Module().CallInstanceSelector(0, &noData, inSelector, AsParam(inParam1), inParam2,
                                       ZNK::Guid(), 0);
}

ZNK::Result ImporterInstance::CallAsyncModule(int32_t inCode, void* inRecord,
                                              const MF::BinaryData* inData,
                                              const ZNK::Guid& inOperationID, int32_t inValue) {
  UnquietPeriodGuard period(this, 0);
  if (!period.Succeeded()) return period.GetResult();

  const MF::BinaryData noData;
  const MF::BinaryData& data = inData ? *inData : noData;
  const void* bytes = data.IsEmpty() ? nullptr : data.Data();
  // Capped so that a larger block cannot turn into a negative 32-bit size.
  const auto size = static_cast<int32_t>(std::min<size_t>(data.Size(), INT32_MAX));

  // Copied under the lock; the period keeps any quiet from disposing of it meanwhile.
  ImporterAsyncEntryFunc entry = nullptr;
  void* asyncPrivate = nullptr;
  {
    ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::CallAsyncModule");
    // The asynchronous importer is made on first use and kept until QuietLocked disposes of it.
    // Creating it under the lock keeps two threads from each making one.
    if (!mAsyncEntry) {
      ImporterAsyncCreateRecord record;
      std::memset(&record, 0, sizeof record);
      record.privateData = mPrivateData;
      record.privateSettings = bytes;
      const int32_t answer =
          Module().CallInstanceSelector(mProcessHandle, &data, kImporterSelectorCreateAsyncImporter,
                                        &record, nullptr, inOperationID, inValue);
      if (answer != 0) return Translate(answer);
      // A plug-in that accepted but gave no entry has nothing to call.
      if (!record.entry) return kMLResult_ImporterUnsupported;
      mAsyncEntry = record.entry;
      mAsyncPrivate = record.asyncPrivate;
    }
    entry = mAsyncEntry;
    asyncPrivate = mAsyncPrivate;
  }

  // The caller's record is completed here, overwriting what it held in these fields. The settings
  // pointer leads into inData, so it is good only while the caller keeps that data alive and
  // unchanged.
  if (inCode == kImporterAsyncRequestFrame || inCode == kImporterAsyncCancelFrameRequest) {
    PLV_INPUT_CONTRACT(inRecord != NULL);
    auto* request = static_cast<ImporterAsyncFrameRequest*>(inRecord);
    request->asyncPrivate = asyncPrivate;
    request->privateSettings = bytes;
    request->privateSettingsSize = size;
  } else if (inCode == kImporterAsyncSourceVideo) {
    PLV_INPUT_CONTRACT(inRecord != NULL);
    auto* request = static_cast<ImporterSourceVideoRequest*>(inRecord);
    request->privateData = asyncPrivate;
    request->privateSettings = bytes;
    request->privateSettingsSize = size;
  }
  return Translate(AsyncAnswerToImporterError(CallAsyncEntry(entry, inCode, inRecord)));
}

// Returns the plug-in's raw number. The flag only swaps the two parameters: TrimFile passes the
// access record first, while the check and size calls pass it second.
int32_t ImporterInstance::CallWithFileRecord(int32_t inSelector, const MF::BinaryData& inData,
                                             void* inRecord, bool inAccessRecordFirst) {
  UnquietPeriodGuard period(this, 0);
  if (!period.Succeeded()) return RawFailure(period.GetResult());
  const UTF16String path = NormalizedFilePath();
  ImporterFileAccessRecord access = MakeFileAccessRecord(path, 0);
  void* param1 = inAccessRecordFirst ? static_cast<void*>(&access) : inRecord;
  void* param2 = inAccessRecordFirst ? inRecord : static_cast<void*>(&access);
  return Module().CallInstanceSelector(mProcessHandle, &inData, inSelector, param1, param2,
                                       ZNK::Guid(), 0);
}

int32_t ImporterInstance::CallSelectorWithFileRecord43(const MF::BinaryData& inData,
                                                       void* inRecord) {
  return CallWithFileRecord(kImporterSelectorCheckTrim, inData, inRecord, false);
}

int32_t ImporterInstance::TrimFile(const MF::BinaryData& inData, void* inRecord) {
  return CallWithFileRecord(kImporterSelectorTrimFile, inData, inRecord, true);
}

int32_t ImporterInstance::CallSelectorWithFileRecord42(const MF::BinaryData& inData,
                                                       void* inRecord) {
  return CallWithFileRecord(kImporterSelectorCalcSize, inData, inRecord, false);
}

ZNK::Result ImporterInstance::ResolveFilePath(void* inValue, IImporterModulePrivate* inModule) {
  // A given module is asked instead of the instance's own. The selector is static, so no unquiet
  // period is begun and no process handle is passed.
  IImporterModulePrivate& module = inModule ? *inModule : Module();
  const UTF16String path = NormalizedFilePath();
  ImporterFileAccessRecord access = MakeFileAccessRecord(path, 0);
  const int32_t answer = module.CallStaticSelector(kImporterSelectorResolvePath, &access, inValue);
  if (ImpUTF16Char* resolved = access.newFilePath) {
    // A path that comes with a decline is still kept; with other failures the block is only freed.
    if (answer == kImporterErrorNone || answer == kImporterErrorDeclined) {
      const UTF16String text = ShellBlockText(resolved);
      if (!text.empty()) SetFilePath(text);
    }
    // The block is the host's to free, whatever the answer.
    DyDisposePtr(resolved);
  }
  return Translate(answer);
}

ZNK::Result ImporterInstance::GetFileInfo(intptr_t inValue1, intptr_t inValue2,
                                          SDKFileInfoRecord& ioRecord, intptr_t inValue3,
                                          intptr_t inValue4) {
  const UTF16String path = NormalizedFilePath();
  ImporterFileAccessRecord access = MakeFileAccessRecord(path, mFileType);
  // Cleared beforehand, so a plug-in that leaves the field alone counts as one that cannot be
  // quieted.
  ioRecord.canBeQuieted = 0;
  const int32_t answer = Module().GetFileInfo(inValue1, inValue2, &access, &ioRecord,
                                              &mProcessHandle, inValue3, inValue4);
  if (!Ostravin::GetLoadImportersInSeparateProcess())
    mCanBeQuieted.store(ioRecord.canBeQuieted != 0);
  AddOpenedImporterToMRUCache(*this);
  if (Module().HasInstanceString()) {
    const UTF16String text = FieldText(reinterpret_cast<const unsigned char*>(&ioRecord) +
                                           offsetof(SDKFileInfoRecord, instanceString),
                                       kSDKFileInfoInstanceStringLength);
    {
      // The plug-in's own text is recorded even when empty, while mInstanceString is replaced only
      // by a non-empty one. The inner block releases mTextMutex before SetInstanceString takes it
      // again.
      std::lock_guard lock(mTextMutex);
      mPluginInstanceString = text;
    }
    if (!text.empty()) SetInstanceString(text);
  }
  return Translate(answer);
}

ZNK::Result ImporterInstance::GetTimeInfo(const MF::BinaryData& inData, MediaDate& outDate,
                                          ZNK::Time& outTimeOfDay) {
  ImporterTimeInfoRecord record;
  // Because the record is zeroed, a plug-in that answers 0 without filling it in leaves day 0,
  // which the validity check refuses.
  std::memset(&record, 0, sizeof record);
  const int32_t answer = Module().CallInstanceSelector(
      mProcessHandle, &inData, kImporterSelectorGetTimeInfo, &record, mPrivateData, ZNK::Guid(), 0);
  // Values outside a calendar date and a time of day would overflow the time below.
  if (answer != 0 || !IsValidTimeInfo(record)) return kMLResult_ImporterUnsupported;
  outDate = MediaDate(record.day, record.month, record.year);
  const double hours = record.hours, minutes = record.minutes;
  // For 1:02:03.5 this gives 3600 + 120 + 3.5 = 3723.5 seconds.
  outTimeOfDay = ZNK::Time::FromSeconds(hours * 3600.0 + minutes * 60.0 + record.seconds);
  return 0;
}

int32_t ImporterInstance::SetFileCount(int32_t inCount) {
  // Compared unsigned, so negative counts are refused too.
  if (static_cast<uint32_t>(inCount) > kMaxFileCount) return -1;
  ZNK::CriticalSectionLock lock(mLock, "ImporterInstance::SetFileCount");
  mFileCount.store(inCount);
  // The count is passed on at registration, so a registered file is taken out and put back with
  // the new one. If the second registration fails, the instance goes on unregistered.
  if (mRegistered) {
    Unregister();
    mRegistered =
        MF::FileManager::RegisterOpenFile(static_cast<MF::IOpenFileOwner*>(this),
                                          NormalizedFilePath(), kOpenFileIndex, inCount) >= 0;
  }
  return 0;
}

// Begins no period itself; Importer::RunDeferredIndexing holds an UnquietPeriodGuard around the
// call.
ZNK::Result ImporterInstance::DoDeferredProcessing(const MF::BinaryData& inData, void* inRecord) {
  return Translate(Module().CallInstanceSelector(mProcessHandle, &inData,
                                                 kImporterSelectorDeferredProcessing, inRecord,
                                                 nullptr, ZNK::Guid(), 0));
}

// Takes no instance lock, so it need not wait for an operation that another thread is running
// under mLock.
int32_t ImporterInstance::CancelOperation() { return Module().CancelOperation(mProcessHandle); }

void ImporterInstance::GetOperationGuid(ZNK::Guid& outGuid, const MF::BinaryData& inData,
                                        const ZNK::Guid& inStreamGuid, int32_t inIndex,
                                        void* inRequest) {
  Module().GetOperationGuid(outGuid, mProcessHandle, inData, inStreamGuid, inIndex, inRequest);
}

}  // namespace ML
