/*
 * Asks an importer plug-in what a media file holds and turns each answer into audio and video
 * streams, sorted into stream groups. A group's index is also the index of its plug-in instance,
 * so a file with several groups is read by adding one instance per group until the plug-in reports
 * no more. SetUpStreams handles one group: fill a record, call the plug-in, check the answer,
 * complete what it left open, then append the streams. A refresh or an accepted settings change
 * empties the lists and repeats this for the whole file. The lists are guarded by mStreamsLock,
 * plug-in work by an instance's critical section, which is taken first.
 */
#include "Importer/Importer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "BE/IMediaMetaData.h"
#include "BE/MediaInfoMessages.h"
#include "BE/PluginDependencyRegistry.h"
#include "DYM/ApplicationInfo.h"
#include "Importer/IMediaModule.h"
#include "Importer/ImporterInstance.h"
#include "Importer/ImporterMessages.h"
#include "Importer/ImporterPool.h"
#include "Importer/InterpretationRules.h"
#include "Importer/LocalImporterModule.h"
#include "Importer/Ostravin.h"
#include "Importer/UnquietPeriodGuard.h"
#include "Pilvart/Config.h"
#include "Pilvart/Contract.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PluginImpl.h"
#include "PluginSupport/SDKConversions.h"
#include "PluginSupport/TimelineSuiteObject.h"
#include "SDK/ImporterMediaTypes.h"
#include "SDK/ImporterSettings.h"
#include "SDK/MemoryShell.h"
#include "ZNK/Exception.h"
#include "ZNK/File.h"
#include "ZNK/HashValue.h"
#include "ZNK/PathUtils.h"
#include "ZNK/StationRegistry.h"
#include "ZNK/StationUtils.h"

namespace ML {
namespace {

// Bits of a record's interpretationFlags. For pixel aspect ratio and field type, a set bit lets
// metadata or the host's own answer replace the value the plug-in gave; with the bit clear, a
// given value stands. The alpha bit is set here but not tested.
constexpr int32_t kInterpretPixelAspectRatio = kSDKFileInfoInterpretPixelAspectRatio;
constexpr int32_t kInterpretFieldType = kSDKFileInfoInterpretFieldType;
constexpr int32_t kInterpretAlpha = kSDKFileInfoInterpretAlpha;

// One plug-in call that may record dependencies: what the plug-in records through the
// file-registration suite under this session's id reaches the caller's map when the
// session goes.
class AutoSessionID final : public BE::Utils::PluginDependencyRegistry,
                            public ZNK::IWeakReferenceCapable,
                            public ZNK::BrokeredReferenceCount {
 public:
  // Attaching is a separate step after construction because it wraps the object in an InterfaceRef
  // of its own, which needs an object that is already counted.
  static ZNK::InterfaceRef<AutoSessionID> Create(BE::DependencyMap& ioDependencies) {
    auto session = ZNK::MakeWeakObject<AutoSessionID>();
    session->AttachDependencies(ioDependencies);
    return session;
  }

  // The ID is withdrawn before the dependencies are handed over, so nobody can look the session up
  // while the map is being written. The map given to Create must outlive the last reference to the
  // session.
  ~AutoSessionID() override {
    RemoveIDFromInstanceIDMap(mID);
    if (mDependencies) GetDependencies(*mDependencies);
  }

  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  // On success the caller owns one new reference. For an unknown interface the out pointer is set
  // to null and no reference is added.
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    if (!outInterface) return ZNK::kInterfaceNotSupported;
    void* found = nullptr;
    // The class has several interface bases, so the unknown is reached through one fixed base.
    // GetUnknown uses the same one, which keeps the identity pointer equal on both ways.
    if (inIID == ZNKUnknown::kIID || inIID == BE::IPluginDependencyRegistry::kIID)
      found = static_cast<BE::IPluginDependencyRegistry*>(this);
    else if (inIID == ZNK::IWeakReferenceCapable::kIID)
      found = static_cast<ZNK::IWeakReferenceCapable*>(this);
    *outInterface = found;
    if (!found) return ZNK::kInterfaceNotSupported;
    AddRef();
    return ZNK::kSuccess;
  }
  ZNK::ReferenceBrokerHandle GetWeakReference() override { return GetBrokerHandle(); }
  ZNKUnknown* GetUnknown() { return static_cast<BE::IPluginDependencyRegistry*>(this); }

  int32_t GetID() const { return mID; }

 private:
  // Loads the registry with the entries the caller already has and only then creates the ID, so
  // the list is complete before the plug-in can reach it.
  void AttachDependencies(BE::DependencyMap& ioDependencies) {
    mDependencies = &ioDependencies;
    SetDependencies(ioDependencies);
    mID = CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>(GetUnknown()));
  }

  // Borrowed from the caller, not owned; null until AttachDependencies has run.
  BE::DependencyMap* mDependencies = nullptr;
  int32_t mID = 0;
};

// Tracks the session for the life of a scope around one plug-in call.
class TrackedCall {
 public:
  // The flag is lowered in the destructor, so tracking ends even when the plug-in call leaves by
  // an exception.
  explicit TrackedCall(AutoSessionID& inSession) : mSession(inSession) {
    mSession.SetTrackingFlag(true);
  }
  ~TrackedCall() { mSession.SetTrackingFlag(false); }
  TrackedCall(const TrackedCall&) = delete;
  TrackedCall& operator=(const TrackedCall&) = delete;

 private:
  AutoSessionID& mSession;
};

bool IsSeparateProcess() { return Ostravin::GetLoadImportersInSeparateProcess(); }

// In separate-process mode the plug-in is loaded in this process for the settings
// exchange.
ZNK::InterfaceRef<IImporterModulePrivate> LoadModuleForSettings(IImporterModulePrivate& inModule) {
  Pilvart::UTF16String pluginPath;
  inModule.GetPluginPath(pluginPath);
  auto local = LocalImporterModule::Create();
  // If the plug-in cannot be created, nothing is attached, but the module is still initialized and
  // returned. Attaching comes before Initialize, so the module has its plug-in by then.
  if (auto plugin = PluginImpl::Create(pluginPath))
    local->AttachPlugin(ZNK::InterfaceRef<ZNKUnknown>(plugin->GetUnknown()));
  local->Initialize();
  return ZNK::InterfaceRef<IImporterModulePrivate>(local);
}

// One exchange of the plug-in's settings block through selector 38: a size query when the
// caller has no settings yet, then the filled record. The buffer is the host's own; what
// the plug-in writes into the record is read within it.
class SettingsExchange {
 public:
  // Empty settings mark the first exchange. Otherwise the bytes are copied into mBuffer, so the
  // plug-in works on the copy and the caller's data stays as it was until Keep.
  SettingsExchange(IImporterInstance& inInstance, AutoSessionID& inSession,
                   IImporterModulePrivate* inLocalModule, const MF::BinaryData& inPrivateData)
      : mInstance(inInstance),
        mSession(inSession),
        mLocalModule(inLocalModule),
        mFirstTime(inPrivateData.IsEmpty()) {
    mRecord.sessionID = inSession.GetID();
    if (!mFirstTime) mBuffer.assign(inPrivateData.begin(), inPrivateData.end());
  }

  // The host's own flag: the plug-in may overwrite the record's.
  bool IsFirstTime() const { return mFirstTime; }

  // The first time, the plug-in tells the size it needs; sizes past the cap and failed
  // allocations are refused.
  ZNK::Result AskSize() {
    // Existing settings already fix the buffer size, so the plug-in is not asked.
    if (!mFirstTime) return kMLResult_Success;
    mRecord.firstTime = 1;
    const ZNK::Result result = Call();
    if (ZNK::Failed(result)) return result;
    // The limit is tested before anything is allocated, since the number comes straight from the
    // plug-in.
    if (mRecord.bufferSize > Importer::kMaxSettingsBytes) return kMLResult_OutOfMemory;
    // A size of zero or less is no error: the buffer stays empty and Send then passes a null
    // pointer with size 0.
    if (mRecord.bufferSize <= 0) return result;
    try {
      // The buffer starts out zeroed, so the plug-in sees no leftover memory.
      mBuffer.assign(static_cast<size_t>(mRecord.bufferSize), 0);
    } catch (const std::bad_alloc&) {
      return kMLResult_OutOfMemory;
    }
    return result;
  }

  // Sends the buffer with the time in the video time base (none without a timeline).
  ZNK::Result Send(const ZNK::FrameRate& inRate, int32_t inTimelineID, ZNK::Time inTime) {
    // Each field is set again here because the plug-in may have changed the record during the size
    // query. An empty vector is passed as an explicit null pointer.
    mRecord.buffer = mBuffer.empty() ? nullptr : mBuffer.data();
    mRecord.bufferSize = static_cast<int32_t>(mBuffer.size());
    mRecord.firstTime = mFirstTime ? 1 : 0;
    mRecord.timelineID = inTimelineID;
    mRecord.reserved13 = 0;
    if (inTimelineID != 0) {
      // The time is a whole frame number multiplied by the frame length in time base units. With a
      // scale of 30000 and a sample size of 1001, frame 10 is sent as 10 * 1001 = 10010, that is
      // 10010/30000 of a second.
      const TDBTimeRecord timeBase = ConvertFrameRateToTDB(inRate);
      mRecord.timeValue = inTime.ToFrame32(inRate) * timeBase.sampleSize;
      mRecord.timeScale = timeBase.scale;
      mRecord.sampleSize = timeBase.sampleSize;
    } else {
      mRecord.timeValue = mRecord.timeScale = mRecord.sampleSize = 0;
    }
    return Call();
  }

  // What the answer makes of the caller's settings: a cancel keeps them, another failure
  // empties them, a success takes the bytes the plug-in left (never past the buffer).
  void Keep(ZNK::Result inResult, MF::BinaryData& ioPrivateData) const {
    // The cancel test has to come before the general failure test, or a cancel would wipe the
    // settings the user wanted to keep.
    if (inResult == kMLResult_Cancelled) return;
    if (ZNK::Failed(inResult)) {
      ioPrivateData.Clear();
      return;
    }
    // Reached with an empty buffer when a first exchange asked for no bytes; the caller's settings
    // are then left alone.
    if (mBuffer.empty()) return;
    const int32_t written = mRecord.bufferSize;
    // The count the plug-in wrote back is held to the buffer. For a buffer of 100 bytes, 40 keeps
    // the first 40, 250 keeps 100, and 0 or a negative number gives empty settings.
    const size_t size = written > 0 ? std::min(static_cast<size_t>(written), mBuffer.size()) : 0;
    ioPrivateData = size ? MF::BinaryData(mBuffer.data(), size) : MF::BinaryData();
  }

 private:
  // Both the size query and the filled record pass through here, so the session records
  // dependencies just while the plug-in is running.
  ZNK::Result Call() {
    TrackedCall tracked(mSession);
    return mInstance.ResolveFilePath(&mRecord, mLocalModule);
  }

  IImporterInstance& mInstance;
  AutoSessionID& mSession;
  // Null when importers run in this process; the instance is then called without a separate
  // settings module.
  IImporterModulePrivate* mLocalModule;
  // Fixed at construction, before the plug-in has seen the record.
  const bool mFirstTime;
  ImporterSettingsRecord mRecord = {};
  // Owns the memory that the record's buffer pointer refers to, so it must not be resized between
  // Send and Keep.
  std::vector<uint8_t> mBuffer;
};

// A file-less module's settings name its file: a declined exchange gives the path back,
// and a module that cannot create takes the path as its instance string.
void FinishFilelessSettings(IImporterModulePrivate& inModule, IImporterInstance& inInstance,
                            ZNK::Result inResult, Pilvart::UTF16String& outText) {
  Pilvart::UTF16String path, instanceString;
  inInstance.GetFilePath(path);
  inInstance.GetInstanceString(instanceString);
  // Declined is the one result that yields text. Every other result, failures included, goes to
  // the second branch, which changes the instance string when it differs from the path.
  if (inResult == kMLResult_ImporterDeclined)
    outText = path;
  else if (path != instanceString && !inModule.CanCreate())
    inInstance.SetInstanceString(path);
}

}  // namespace

// Registers the message station first, since refresh requests and change notices travel through
// it.
Importer::Importer() {
  mStation = ZNK::ImmutableString(ZNK::StationRegistry::RegisterUniqueStation(this));
  // In the importer process refreshes start switched off. A request made before PostRefreshMedia
  // is remembered in mRefreshWanted and not carried out.
  mRefreshEnabled = Pilvart::config::GetClientName() != kImporterProcessClientName;
  // A nonzero value marks that there is a process side to report to; the destructor and
  // ChangeSettings test for it. Open replaces the -1 with the value it hands back.
  if (IsSeparateProcess()) mProcessSideID = -1;
}

// Takes the lists apart under the lock, then quiets the instances, tells the module about the
// process side and releases the instances. Station and callback ID go last, so both still exist
// while the instances are being quieted.
Importer::~Importer() {
  std::vector<ImporterInstanceRef> instances;
  {
    // Swapping the instances out lets them be called and released without holding mStreamsLock.
    std::lock_guard lock(mStreamsLock);
    instances.swap(mInstances);
    mAudioStreams.clear();
    mVideoStreams.clear();
  }
  for (const ImporterInstanceRef& instance : instances)
    if (instance) instance->QuietIfPossible(0);
  // The module is reached through the first instance, so this has to happen before the instances
  // are released.
  if (mProcessSideID != 0 && !instances.empty() && instances[0]) {
    ZNK::InterfaceRef<IImporterModulePrivate> module;
    instances[0]->GetModule(module);
    if (module) module->Reserved(mProcessSideID);
  }
  instances.clear();
  ZNK::StationRegistry::DisposeStation(mStation);
  // Zero means InitializeSettings has not run and there is no ID to remove.
  if (mCallbackInstanceID != 0) RemoveIDFromInstanceIDMap(mCallbackInstanceID);
}

// Stores the values that RebuildStreamGroups passes on for each group, and creates the callback ID
// that goes into each file info record. Call it once: a second call would overwrite the ID, and
// the destructor removes just the one stored last.
void Importer::InitializeSettings(const ZNK::FrameRate& inVideoRate,
                                  const ZNK::FrameRate& inAudioRate,
                                  const FrameBounds& inFrameBounds,
                                  const MF::PixelAspectRatio& inPixelAspectRatio) {
  mVideoRate = inVideoRate;
  mAudioRate = inAudioRate;
  mFrameBounds = inFrameBounds;
  mPixelAspectRatio = inPixelAspectRatio;
  mCallbackInstanceID = CreateUniqueCallbackInstanceID(
      ZNK::InterfaceRef<ZNKUnknown>(static_cast<BE::IMediaInfo*>(this)));
}

// Position matters: the instance at index n serves stream group n, so instances must be appended
// in group order.
void Importer::AppendInstance(ImporterInstanceRef inInstance) {
  std::lock_guard lock(mStreamsLock);
  mInstances.push_back(std::move(inInstance));
}

// Same contract as the session's: null and no added reference for an unknown interface, one
// reference for the caller on success.
ZNK::Result Importer::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return ZNK::kInterfaceNotSupported;
  void* found = nullptr;
  if (inIID == ZNKUnknown::kIID || inIID == BE::IMediaInfo::kIID)
    found = static_cast<BE::IMediaInfo*>(this);
  else if (inIID == ZNK::IWeakReferenceCapable::kIID)
    found = static_cast<ZNK::IWeakReferenceCapable*>(this);
  else if (inIID == IImporterPrivate::kIID)
    found = static_cast<IImporterPrivate*>(this);
  else if (inIID == IDeferredProcessing::kIID)
    found = static_cast<IDeferredProcessing*>(this);
  else if (inIID == BE::IMediaAnalysis::kIID)
    found = static_cast<BE::IMediaAnalysis*>(this);
  else if (inIID == kIID)
    found = this;
  *outInterface = found;
  if (!found) return ZNK::kInterfaceNotSupported;
  AddRef();
  return ZNK::kSuccess;
}

// Throws when there is no first instance. The reference is not counted and is good as long as the
// entry stays in mInstances; ClearStreamGroups keeps that entry for this reason.
IImporterInstance& Importer::Instance0() {
  std::lock_guard lock(mStreamsLock);
  if (mInstances.empty() || !mInstances[0]) throw ZNK::NullInterfaceException();
  return *mInstances[0];
}

// Throws rather than returning null, so callers may use the result without a test.
ZNK::InterfaceRef<IImporterModulePrivate> Importer::Module0() {
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  Instance0().GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  return module;
}

// The first instance's critical section doubles as the lock for work on the importer as a whole.
// Throws when no instance has been appended yet.
ZNK::CriticalSection& Importer::GetInstanceCriticalSection() {
  return Instance0().GetCriticalSection();
}

int32_t Importer::GetStreamCount(const ZNK::Guid& inMediaType) {
  // Lock order: the critical section is the outer lock, mStreamsLock the inner one. A thread
  // taking them the other way round could deadlock against this one.
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::GetStreamCount");
  std::lock_guard streams(mStreamsLock);
  if (inMediaType == BE::kMediaType_Video) return static_cast<int32_t>(mVideoStreams.size());
  if (inMediaType == BE::kMediaType_Audio) return static_cast<int32_t>(mAudioStreams.size());
  return 0;
}

// An index past the end or a media type other than video and audio gives an empty reference.
MF::SourceRef Importer::GetStream(const ZNK::Guid& inMediaType, uint32_t inIndex) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::GetStream");
  std::lock_guard streams(mStreamsLock);
  if (inMediaType == BE::kMediaType_Video && inIndex < mVideoStreams.size())
    return MF::SourceRef(mVideoStreams[inIndex]);
  if (inMediaType == BE::kMediaType_Audio && inIndex < mAudioStreams.size())
    return MF::SourceRef(mAudioStreams[inIndex]);
  return {};
}

// Counts stream groups, not instances. As groups are appended in order, the count is also the
// index of the next group to set up.
int32_t Importer::GetInstanceStreamCount() {
  std::lock_guard streams(mStreamsLock);
  return static_cast<int32_t>(mStreamGroups.size());
}

// With an index out of range both outputs stay untouched, so the caller should preset them. A
// negative video index means the group has no video.
void Importer::GetInstanceStreams(int32_t inIndex, int32_t& outAudioIndex, int32_t& outVideoIndex) {
  std::lock_guard streams(mStreamsLock);
  if (inIndex < 0 || static_cast<size_t>(inIndex) >= mStreamGroups.size()) return;
  outAudioIndex = mStreamGroups[inIndex].mAudioIndex;
  outVideoIndex = mStreamGroups[inIndex].mVideoIndex;
}

// Asks the live instance for its string, whereas GetInstanceString returns the text KeepGroupInfo
// stored from the group's record.
Pilvart::UTF16String Importer::GetInstanceStringOf(int32_t inIndex) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::GetInstanceStringOf");
  ImporterInstanceRef instance = GetInstance(inIndex);
  Pilvart::UTF16String text;
  if (instance) instance->GetInstanceString(text);
  return text;
}

bool Importer::HasSetup() { return ZNK::InterfaceRef<IMediaModule>(Module0())->HasSetup(); }

bool Importer::CanValidatePrefs() {
  return ZNK::InterfaceRef<IMediaModule>(Module0())->CanValidatePrefs();
}

bool Importer::SetupOnDoubleClick() { return Module0()->SetupOnDoubleClick(); }

// Returns an empty string for an index out of range.
Pilvart::UTF16String Importer::GetInstanceString(int32_t inIndex) {
  std::lock_guard streams(mStreamsLock);
  if (inIndex < 0 || static_cast<size_t>(inIndex) >= mInstanceStrings.size()) return {};
  return mInstanceStrings[inIndex];
}

// The first video stream decides for the whole importer; without video the answer is false.
bool Importer::IsStillSequence() {
  std::lock_guard streams(mStreamsLock);
  return !mVideoStreams.empty() && mVideoStreams[0]->IsNumberedStillSequence();
}

// Locks the instance that is asked, not the first one, and holds an unquiet period for the call.
// If the period cannot start, its result is returned and both outputs stay as they were.
ZNK::Result Importer::GetTimeInfo(int32_t inIndex, MediaDate& outDate, ZNK::Time& outTimeOfDay,
                                  const MF::BinaryData& inPrivateData) {
  ImporterInstanceRef instance = GetInstance(inIndex);
  if (!instance) return kMLResult_Failed;
  ZNK::CriticalSectionLock lock(instance->GetCriticalSection(), "Importer::GetTimeInfo");
  UnquietPeriodGuard period(instance);
  if (!period.Succeeded()) return period.GetResult();
  return instance->GetTimeInfo(inPrivateData, outDate, outTimeOfDay);
}

void* Importer::GetInstanceData() { return Instance0().GetPrivateData(); }

// Returns a counted reference, so the instance stays alive even if the list is cleared meanwhile.
// A bad index gives an empty reference, which callers have to test.
ImporterInstanceRef Importer::GetInstance(int32_t inIndex) {
  std::lock_guard streams(mStreamsLock);
  if (inIndex < 0 || static_cast<size_t>(inIndex) >= mInstances.size()) return {};
  return mInstances[inIndex];
}

// Switches refreshing on and sends the refresh that was held back, if there was one.
// mRefreshWanted stays set until RefreshMediaInfo handles the message.
void Importer::PostRefreshMedia() {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::PostRefreshMedia");
  mRefreshEnabled = true;
  if (mRefreshWanted)
    ZNK::StationUtils::PostMessageToUIThread(mStation, RefreshMediaMessage(), false);
}

// Runs a refresh or passes on an indexing notice; other messages are ignored.
void Importer::HandleMessage(const Pilvart::UTF16String&, const ZNK::Message& inMessage) {
  if (ZNK::MessageCast<RefreshMediaMessage>(inMessage))
    RefreshMediaInfo();
  else if (const auto* refresh = ZNK::MessageCast<IndexingRefreshMessage>(inMessage))
    HandleIndexingRefresh(refresh->mClearPending);
}

// Relaxed order is enough because the number is read on its own and publishes no other data.
int32_t Importer::GetUniqueID() { return mUniqueID.load(std::memory_order_relaxed); }

void Importer::SetUniqueID(int32_t inUniqueID) {
  mUniqueID.store(inUniqueID, std::memory_order_relaxed);
}

int32_t Importer::GetFileType() { return Instance0().GetFileType(); }

void Importer::SetIsPending(bool inPending) {
  // Setting and comparing in one exchange means that, of several threads setting the same new
  // value, just one gets past this line.
  if (mPending.exchange(inPending) == inPending) return;
  // The change message goes out when pending begins; the end of it posts nothing here.
  if (inPending)
    ZNK::StationUtils::PostMessageToUIThread(mStation, BE::MediaInfoChangedMessage(), false);
}

// Hashes a fixed text and the modification time. The path is not part of the hash, so two files
// with the same time get the same ID. Changing the text changes every ID.
ZNK::Guid Importer::ComputeMediaStateID(const Pilvart::UTF16String& inPath) {
  static constexpr char kText[] = "This is a hash for Media State.";
  ZNK::HashValue hash;
  // The minus one leaves out the terminating zero of the literal.
  hash.Add(kText, sizeof kText - 1);
  int64_t modified = 0;
  // A file whose time cannot be read counts as time 0, so the result is still a valid and
  // repeatable ID.
  if (ZNK::Failed(ZNK::File::GetLastModificationTime(inPath, modified))) modified = 0;
  hash.Add(&modified, sizeof modified);
  return hash.ToGuid();
}

void Importer::RemoveFromImporterPool(const Pilvart::UTF16String& inPath) {
  GetImporterPool()->RemoveImporter(inPath, GetWeakReference());
}

// --- refresh and settings ---

void Importer::ClearStreamGroups() {
  // The four lists refer to each other by index, so they are emptied together under one lock.
  std::lock_guard streams(mStreamsLock);
  mAudioStreams.clear();
  mVideoStreams.clear();
  mInstanceStrings.clear();
  mStreamGroups.clear();
  // The first instance stays because Instance0 and the critical section depend on it; the others
  // are added again by the rebuild.
  if (mInstances.size() > 1) mInstances.resize(1);
}

// Works on a copy of the list, so Close runs without mStreamsLock. The instances stay in the list,
// closed.
void Importer::CloseAllInstances() {
  std::vector<ImporterInstanceRef> instances;
  {
    std::lock_guard streams(mStreamsLock);
    instances = mInstances;
  }
  for (const ImporterInstanceRef& instance : instances) instance->Close();
}

// Adds groups until the plug-in reports no more. For a file with three groups, the passes ask for
// groups 0, 1 and 2, and an instance is added after the first and the second. The lists must be
// empty beforehand, and a failure leaves the groups built so far, so both callers close the
// instances.
ZNK::Result Importer::RebuildStreamGroups(MF::BinaryData& ioPrivateData,
                                          BE::DependencyMap& ioDependencies) {
  bool more = true;
  while (more) {
    // Read again on each pass: the group just set up has raised the count by one, which yields the
    // next index.
    const auto group = static_cast<int32_t>(GetInstanceStreamCount());
    bool multiple = false;
    // Cleared on each pass, so the loop ends unless this group's answer asks for another.
    more = false;
    Pilvart::UTF16String scratch;
    ZNK::Result result =
        OpenStreams(ioPrivateData, ioDependencies, mVideoRate, mAudioRate, mFrameBounds,
                    mPixelAspectRatio, group, more, multiple, true, scratch);
    // A file with too many groups is refused, not cut short. With a limit of 4, group 3 reporting
    // more gives 3 + 1 >= 4 and fails.
    if (ZNK::Succeeded(result) && more && group + 1 >= kMaxStreamGroups) result = kMLResult_Failed;
    // The next pass needs an instance at the next index, so it is opened before the loop goes
    // round.
    if (ZNK::Succeeded(result) && more) result = OpenFurtherInstance(ioPrivateData);
    if (ZNK::Failed(result)) return result;
  }
  return kMLResult_Success;
}

void Importer::RefreshMediaInfo() {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::RefreshMediaInfo");
  if (!mRefreshEnabled) {
    // Only noted; PostRefreshMedia posts the refresh once it is allowed.
    mRefreshWanted = true;
    return;
  }
  mRefreshWanted = false;
  mDeferredTwin = nullptr;
  std::vector<ImporterInstanceRef> instances;
  {
    std::lock_guard streams(mStreamsLock);
    // The copy also keeps the further instances alive after ClearStreamGroups has dropped them
    // from the list.
    instances = mInstances;
  }
  // The instances are quieted before their streams are dropped and the file is read afresh.
  for (const ImporterInstanceRef& instance : instances) instance->QuietSynchronous(0, 1000);
  ClearStreamGroups();

  ZNK::Result result;
  {
    // Scoped, so that a failed rebuild ends the period too and the file can be quieted.
    UnquietPeriodGuard period(GetInstance(0));
    if (!period.Succeeded()) return;
    // The rebuild starts with empty settings, and both objects are local: settings and
    // dependencies gathered here are not passed on.
    MF::BinaryData privateData;
    BE::DependencyMap dependencies;
    result = RebuildStreamGroups(privateData, dependencies);
  }
  // Closed only once the period has ended: an instance in use cannot be quieted.
  if (ZNK::Failed(result)) CloseAllInstances();
  // Posted after a successful rebuild, so listeners that answer it find the new streams.
  if (ZNK::Succeeded(result))
    ZNK::StationUtils::PostMessageToUIThread(mStation, BE::MediaInfoChangedMessage(), false);
}

// Runs one settings exchange for the instance of a stream group. A failed size query skips Send
// and Keep and so leaves the settings as they were, but a file-less module still goes through its
// closing step.
ZNK::Result Importer::EditSettings(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                                   int32_t inStreamGroup, int32_t inTimelineID, ZNK::Time inTime,
                                   Pilvart::UTF16String& outText) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::EditSettings");
  BE::MediaInfoRef self(static_cast<BE::IMediaInfo*>(this));
  ImporterInstanceRef instance = GetInstance(inStreamGroup);
  if (!instance) return kMLResult_Failed;
  // Lives until the method returns; what the plug-in recorded is written to ioDependencies at that
  // point.
  auto session = AutoSessionID::Create(ioDependencies);

  ZNK::InterfaceRef<IImporterModulePrivate> module;
  instance->GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  // Held for the whole exchange because SettingsExchange keeps just a raw pointer to it.
  const ZNK::InterfaceRef<IImporterModulePrivate> localModule =
      IsSeparateProcess() ? LoadModuleForSettings(*module) : nullptr;

  SettingsExchange exchange(*instance, *session, localModule.Get(), ioPrivateData);
  ZNK::Result result = exchange.AskSize();
  if (ZNK::Succeeded(result)) {
    // An importer without a video rate still needs a nonzero one to turn the time into frames.
    const ZNK::FrameRate rate = mVideoRate.IsZero() ? ZNK::kFrameRate_VideoNTSC : mVideoRate;
    result = exchange.Send(rate, inTimelineID, inTime);
    // Cancelling the very first dialog leaves before Keep and before the file-less step, so
    // neither the settings nor the instance string changes.
    if (result == kMLResult_Cancelled && exchange.IsFirstTime()) return kMLResult_Cancelled;
    exchange.Keep(result, ioPrivateData);
  }
  if (module->IsNoFile()) FinishFilelessSettings(*module, *instance, result, outText);
  return result;
}

// Shows the settings for a clip in a sequence and, if they are accepted, closes all instances,
// reopens the first and builds the stream groups anew with the new settings.
ZNK::Result Importer::ChangeSettings(MF::BinaryData& ioPrivateData,
                                     BE::DependencyMap& ioDependencies, int32_t inStreamGroup,
                                     const BE::SequenceRef& inSequence, ZNK::Time inTime,
                                     uint32_t inTrackIndex, Pilvart::UTF16String& outText) {
  // EditSettings takes this critical section again on the same thread, so it has to be re-entrant.
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::ChangeSettings");
  auto timeline = TimelineSuiteObject::Create();
  timeline->SetSequence(inSequence);
  timeline->SetCallingContext(7);
  timeline->SetImporterTrackIndex(inTrackIndex);
  // The plug-in finds the timeline by this ID, so the ID must be removed on each way out after
  // this line.
  const int32_t timelineID =
      CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>(timeline->GetUnknown()));

  ZNK::Result result =
      EditSettings(ioPrivateData, ioDependencies, inStreamGroup, timelineID, inTime, outText);
  // Declined means nothing was changed, so the importer stays open and keeps its pool entry.
  if (result == kMLResult_ImporterDeclined) {
    RemoveIDFromInstanceIDMap(timelineID);
    return kMLResult_ImporterDeclined;
  }
  // Other failures, a cancel among them, skip this block but still reach the removal from the pool
  // below.
  if (ZNK::Succeeded(result)) {
    std::vector<ImporterInstanceRef> instances;
    {
      std::lock_guard streams(mStreamsLock);
      instances = mInstances;
    }
    for (size_t i = 0; i < instances.size(); ++i) {
      instances[i]->QuietSynchronous(1, 1000);
      instances[i]->Close();
      // The first instance is reopened below. The others are replaced by new ones, so holders of
      // an old one can tell from the flag that it is finished.
      if (i > 0) instances[i]->SetIsValid(false);
    }
    // The old process side is reported to the module before its number is overwritten.
    if (mProcessSideID != 0) Module0()->Reserved(mProcessSideID);
    mProcessSideID = -1;

    // Open reads and writes the value through an intptr_t pointer, so a local of that type carries
    // it in and back out of the 32-bit field.
    intptr_t processSide = mProcessSideID;
    result = Instance0().Open(ImporterOpenValues{}, &processSide);
    mProcessSideID = static_cast<int32_t>(processSide);
    if (ZNK::Succeeded(result)) {
      // The old groups are dropped once the first instance is open again. This has to precede the
      // rebuild, which takes its starting group from the number of groups still listed.
      ClearStreamGroups();
      result = RebuildStreamGroups(ioPrivateData, ioDependencies);
      if (ZNK::Failed(result)) CloseAllInstances();
    }
  }
  // Every failure after the instances were closed leaves an importer that must not be
  // found again; a success changed what the pool entry's key stands for.
  RemoveIDFromInstanceIDMap(timelineID);
  if (ImporterInstanceRef first = GetInstance(0)) {
    Pilvart::UTF16String path;
    first->GetFilePath(path);
    RemoveFromImporterPool(path);
  }
  return result;
}

// Creates the instance for the next stream group on the first one's module, with the same file
// type, instance string and path.
ZNK::Result Importer::OpenFurtherInstance(const MF::BinaryData&) {
  IImporterInstance& first = Instance0();
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  first.GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  auto instance = ImporterInstance::Create();
  instance->Initialize(module, first.GetFileType(), false, mCallbackInstanceID);
  Pilvart::UTF16String text;
  first.GetInstanceString(text);
  instance->SetInstanceString(text);
  first.GetFilePath(text);
  instance->SetFilePath(text);
  // Appended before Open, so a failed instance is in the list too and CloseAllInstances reaches
  // it.
  AppendInstance(ImporterInstanceRef(instance));
  // The local module takes none of the opening values (private data, rates and the rest).
  intptr_t processSide = mProcessSideID;
  const ZNK::Result result = instance->Open(ImporterOpenValues{}, &processSide);
  mProcessSideID = static_cast<int32_t>(processSide);
  return result;
}

// --- stream set-up ---

ZNK::Result Importer::SetUpStreams(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                                   int32_t inStreamGroup, const ZNK::FrameRate& inVideoRate,
                                   const ZNK::FrameRate& inAudioRate,
                                   const FrameBounds& inFrameBounds,
                                   const MF::PixelAspectRatio& inRequestedPixelAspectRatio,
                                   const MF::PixelAspectRatio& inKnownPixelAspectRatio,
                                   const int32_t* inFieldType, bool& outMoreGroups,
                                   bool& outMultipleGroups, bool, bool inSynthetic,
                                   int32_t inStillCount, Pilvart::UTF16String&) {
  const int32_t inStreamIndex = inStreamGroup;
  // The group number is used as an index into the instances, so it must not be negative.
  PLV_INPUT_CONTRACT(inStreamIndex >= 0);
  ImporterInstanceRef instance = GetInstance(inStreamGroup);
  if (!instance) return kMLResult_Failed;
  // Locks the group's own instance, which for later groups is not the one that guards the whole
  // importer.
  ZNK::CriticalSectionLock lock(instance->GetCriticalSection(), "Importer::SetUpStreams");
  // Reset before the period starts, so an early return does not leave old values with the caller.
  outMoreGroups = false;
  outMultipleGroups = false;
  // Optional, so that a synthetic group goes without a period while a real one keeps it until the
  // method returns.
  std::optional<UnquietPeriodGuard> period;
  if (!inSynthetic) {
    period.emplace(instance);
    if (!period->Succeeded()) return period->GetResult();
  }
  const StreamGroupRequest request{
      inStreamGroup,           inVideoRate, inAudioRate, inFrameBounds, inRequestedPixelAspectRatio,
      inKnownPixelAspectRatio, inFieldType, inSynthetic, inStillCount};
  return SetUpStreamsLocked(*instance, request, ioPrivateData, ioDependencies, outMoreGroups,
                            outMultipleGroups);
}

// Takes one group from request to streams; the caller holds the instance's critical section.
// Nothing is added to the stream lists until the answer has passed the checks, so a failed plug-in
// call leaves them unchanged.
ZNK::Result Importer::SetUpStreamsLocked(IImporterInstance& inInstance,
                                         const StreamGroupRequest& inRequest,
                                         MF::BinaryData& ioPrivateData,
                                         BE::DependencyMap& ioDependencies, bool& outMoreGroups,
                                         bool& outMultipleGroups) {
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  inInstance.GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();

  SDKFileInfoRecord record;
  // Declared in this scope because the record points into its block, which has to last until the
  // plug-in call is over and the bytes are copied back.
  SettingsBlock settings;
  ZNK::Result result =
      PrepareFileInfoRecord(inInstance, *module, inRequest, ioPrivateData, settings, record);
  if (ZNK::Failed(result)) return result;
  result = AskFileInfo(inInstance, ioDependencies, ioPrivateData, record);
  // Copied back before the result is looked at, so changes the plug-in made to its settings
  // survive a failed call too.
  settings.CopyBackTo(ioPrivateData);

  // From here on, more and no more streams count as success; the difference is kept in
  // outMoreGroups.
  result = ReadGroupAnswer(inInstance, inRequest.mStreamGroup, result, record, outMoreGroups,
                           outMultipleGroups);
  if (ZNK::Failed(result)) return result;
  if (ZNK::Result size = CheckFileInfoImageSize(record); ZNK::Failed(size)) return size;
  if (ZNK::Result valid = ValidateFileInfoRecord(record); ZNK::Failed(valid)) return valid;

  KeepGroupInfo(inInstance, record);
  // A sequence of stills is made of images, so several files without video are refused.
  if (inRequest.mStillCount > 1 && !record.hasVideo) return kMLResult_UnsupportedFileType;

  ImporterInstanceRef instanceRef(&inInstance);
  StreamGroup group;
  // Sound reported with a single still is dropped, unless the still belongs to a sequence or the
  // group is synthetic.
  if (record.hasAudio && (!record.isStill || inRequest.mStillCount > 1 || inRequest.mSynthetic))
    group.mAudioIndex = AddAudioStream(record, instanceRef, inRequest.mSynthetic);
  if (record.hasVideo)
    group.mVideoIndex = AddVideoStream(record, instanceRef, inRequest, ioPrivateData);
  std::lock_guard streams(mStreamsLock);
  // The group is added even when it has neither stream. Otherwise later groups would no longer
  // line up with their instances.
  mStreamGroups.push_back(group);
  return result;
}

Importer::SettingsBlock::~SettingsBlock() {
  if (mBlock) DyDisposePtr(mBlock);
}

// Empty settings succeed without a block, so Get yields null; false means the memory ran out.
bool Importer::SettingsBlock::CopyFrom(const MF::BinaryData& inData) {
  if (inData.IsEmpty()) return true;
  mBlock = DyNewPtr(inData.Size());
  if (!mBlock) return false;
  std::memcpy(mBlock, inData.Data(), inData.Size());
  return true;
}

// Takes the size from the block itself, not from the record, which the plug-in can change. Without
// a block the caller's settings stay as they are.
void Importer::SettingsBlock::CopyBackTo(MF::BinaryData& ioData) const {
  if (!mBlock) return;
  const size_t size = DyGetPtrSize(mBlock);
  ioData = size ? MF::BinaryData(mBlock, size) : MF::BinaryData();
}

ZNK::Result Importer::PrepareFileInfoRecord(IImporterInstance& inInstance,
                                            IImporterModulePrivate& inModule,
                                            const StreamGroupRequest& inRequest,
                                            MF::BinaryData& ioPrivateData,
                                            SettingsBlock& ioSettings,
                                            SDKFileInfoRecord& outRecord) {
  const bool separate = IsSeparateProcess();
  SeedFileInfoRecord(outRecord, inRequest.mVideoRate, inRequest.mAudioRate, inRequest.mFrameBounds,
                     inRequest.mRequestedPixelAspectRatio,
                     inModule.IsNoFile() && !inModule.CanCreate());
  // A module that needs a file cannot answer for an instance without one. Synthetic groups, and
  // modules that can create their media, are let through.
  if (!inRequest.mSynthetic && !separate && inInstance.HasNoFileReference() &&
      !inModule.CanCreate())
    return kMLResult_UnsupportedFileType;

  // The host's own copy of the settings: the plug-in may change its bytes, not its size,
  // and only this block is freed, whatever the plug-in leaves in the record.
  if (!separate) {
    if (inModule.GetSupportsVersion7()) {
      if (!ioSettings.CopyFrom(ioPrivateData)) return kMLResult_OutOfMemory;
      outRecord.privateSettings = ioSettings.Get();
    } else {
      outRecord.privateSettings = ioPrivateData.IsEmpty() ? nullptr : ioPrivateData.Data();
    }
  }
  outRecord.callbackInstanceID = mCallbackInstanceID;
  outRecord.streamGroupIndex = static_cast<uint32_t>(inRequest.mStreamGroup);
  // Both answer fields are cleared before the call, because ReadGroupAnswer takes a nonzero count
  // or a text found there as the plug-in's reply.
  outRecord.multipleStreamGroups = 0;
  SetFileInfoInstanceString(outRecord, {});

  // A module without version 7 support ends here, so the plug-in is not called with this record.
  if (!inModule.GetSupportsVersion7()) return kMLResult_ImporterUnsupported;
  outRecord.privateData = inInstance.GetPrivateData();
  return kMLResult_Success;
}

// Makes the file info call within a dependency session. The session goes when the method returns,
// so ioDependencies is up to date for the caller.
ZNK::Result Importer::AskFileInfo(IImporterInstance& inInstance, BE::DependencyMap& ioDependencies,
                                  MF::BinaryData& ioPrivateData, SDKFileInfoRecord& ioRecord) {
  auto session = AutoSessionID::Create(ioDependencies);
  ioRecord.sessionID = session->GetID();
  // These defaults, not pending and capable, hold if the call does not write the values.
  bool pending = false;
  bool capable = true;
  ZNK::Result result;
  {
    TrackedCall tracked(*session);
    // The addresses travel as integers and point to locals and arguments, so they are good for the
    // length of this call and must not be kept.
    result = inInstance.GetFileInfo(mProcessSideID, reinterpret_cast<intptr_t>(&ioPrivateData),
                                    ioRecord, reinterpret_cast<intptr_t>(&pending),
                                    reinterpret_cast<intptr_t>(&capable));
  }
  // Pending state and metadata ability are taken over just in separate-process mode and after a
  // success.
  if (IsSeparateProcess() && ZNK::Succeeded(result)) {
    SetIsPending(pending);
    mMetaDataCapable = capable;
  }
  return result;
}

ZNK::Result Importer::ReadGroupAnswer(IImporterInstance& inInstance, int32_t inStreamGroup,
                                      ZNK::Result inResult, SDKFileInfoRecord& ioRecord,
                                      bool& outMoreGroups, bool& outMultipleGroups) {
  ZNK::Result result = inResult;
  if (!DYM::IsFeatureEnabled(DYM::Feature::MultipleSequences)) {
    // Without the feature a request for more becomes a plain success. outMoreGroups then stays
    // false and the file ends up with its first group.
    if (result == kMLResult_ImporterMoreStreams) result = kMLResult_Success;
    ioRecord.multipleStreamGroups = 0;
  }
  // The first group speaks for the file; later groups leave mStreamFlagC as it was set.
  if (inStreamGroup == 0) {
    outMultipleGroups = ioRecord.multipleStreamGroups != 0;
    mStreamFlagC = outMultipleGroups;
  }
  if (result == kMLResult_ImporterMoreStreams || result == kMLResult_ImporterNoMoreStreams) {
    outMoreGroups = result == kMLResult_ImporterMoreStreams;
    const Pilvart::UTF16String instanceString = GetFileInfoInstanceString(ioRecord);
    // An empty text means the plug-in named nothing, so the instance keeps its string.
    if (!instanceString.empty()) inInstance.SetInstanceString(instanceString);
    return kMLResult_Success;
  }
  // Other successful codes are reduced to plain success, so callers see either that or a failure.
  return ZNK::Failed(result) ? result : kMLResult_Success;
}

// Stores what outlasts the record. The private data pointer goes to the instance, and
// PrepareFileInfoRecord hands it back on the next call. The importer-wide values are overwritten
// by each group, so the last group set up decides; pixel depth changes only for groups with video.
void Importer::KeepGroupInfo(IImporterInstance& inInstance, const SDKFileInfoRecord& inRecord) {
  inInstance.SetPrivateData(inRecord.privateData);
  if (inRecord.hasVideo) mPixelDepth = inRecord.pixelDepth;
  mHasAnalysisData = inRecord.hasAnalysisData != 0;
  mStreamFlagA = inRecord.streamFlagA != 0;
  std::lock_guard streams(mStreamsLock);
  mInstanceStrings.push_back(GetFileInfoStreamGroupText(inRecord));
}

int32_t Importer::AddAudioStream(const SDKFileInfoRecord& inRecord,
                                 const ImporterInstanceRef& inInstance, bool inSynthetic) {
  // A group without video is timed against the first video stream.
  ZNK::FrameRate referenceRate = ZNK::kFrameRate_Zero;
  {
    std::lock_guard streams(mStreamsLock);
    if (!inRecord.hasVideo && !mVideoStreams.empty())
      referenceRate = mVideoStreams[0]->GetFrameRate();
  }
  auto audio = AudioImporterStream::Create();
  // Initialized before mStreamsLock is taken, so other threads see a finished stream and do not
  // wait for its set-up.
  audio->Initialize(inRecord, inInstance, mStillDurationFlag, inSynthetic, referenceRate);
  std::lock_guard streams(mStreamsLock);
  mAudioStreams.push_back(std::move(audio));
  return static_cast<int32_t>(mAudioStreams.size() - 1);
}

int32_t Importer::AddVideoStream(SDKFileInfoRecord& ioRecord, const ImporterInstanceRef& inInstance,
                                 const StreamGroupRequest& inRequest,
                                 const MF::BinaryData& inPrivateData) {
  MF::PixelAspectRatio ratio;
  // Must come before Initialize, which reads the completed record.
  CompleteVideoRecord(ioRecord, inPrivateData, inRequest.mKnownPixelAspectRatio,
                      inRequest.mFieldType, ratio);

  // Ties the stream to the media's current state: other state bytes give another ID. With empty
  // state data the fixed label alone is hashed.
  ZNK::HashValue hash("VideoImporterStream::modStateGuid");
  const MF::BinaryData state = GetMediaStateData();
  if (!state.IsEmpty()) hash.Add(state.Data(), state.Size());

  auto video = VideoImporterStream::Create();
  video->Initialize(ioRecord, MF::CorrectedPixelAspectRatio(ratio), inRequest.mVideoRate,
                    inRequest.mAudioRate, inRequest.mFrameBounds,
                    inRequest.mRequestedPixelAspectRatio, inInstance, inPrivateData, hash.ToGuid(),
                    inRequest.mStreamGroup, inRequest.mStillCount);
  std::lock_guard streams(mStreamsLock);
  mVideoStreams.push_back(std::move(video));
  return static_cast<int32_t>(mVideoStreams.size() - 1);
}

// Fills in what the plug-in left open about pixel shape, fields and alpha. The steps share one
// working copy of the flags, written back once at the end.
void Importer::CompleteVideoRecord(SDKFileInfoRecord& ioRecord, const MF::BinaryData& inPrivateData,
                                   const MF::PixelAspectRatio& inKnownPixelAspectRatio,
                                   const int32_t* inFieldType, MF::PixelAspectRatio& outRatio) {
  BE::MediaInfoRef self(static_cast<BE::IMediaInfo*>(this));
  // The steps below take a null pointer here as having no metadata.
  ZNK::InterfaceRef<BE::IMediaMetaData> metadata(self);
  int32_t flags = ioRecord.interpretationFlags;
  outRatio = CompletePixelAspectRatio(ioRecord, inPrivateData, inKnownPixelAspectRatio,
                                      metadata.Get(), flags);
  CompleteFieldType(ioRecord, inPrivateData, inFieldType, metadata.Get(), flags);
  // Alpha, for images with an alpha channel.
  if (ioRecord.pixelDepth >= 32) CompleteAlpha(ioRecord, inPrivateData, flags);
  ioRecord.interpretationFlags = flags;
}

// Picks the first source that knows: the caller's ratio, the plug-in's unless its flag opens it to
// interpretation, metadata, then the host's own answer. If that fails too, the plug-in's ratio
// remains.
MF::PixelAspectRatio Importer::CompletePixelAspectRatio(
    const SDKFileInfoRecord& inRecord, const MF::BinaryData& inPrivateData,
    const MF::PixelAspectRatio& inKnownPixelAspectRatio, BE::IMediaMetaData* inMetadata,
    int32_t& ioFlags) {
  if (inKnownPixelAspectRatio != MF::kPixelAspectRatio_Unknown) return inKnownPixelAspectRatio;
  const uint32_t numerator = inRecord.pixelAspectNumerator;
  const uint32_t denominator = inRecord.pixelAspectDenominator;
  // A ratio needs both numbers; with either at zero the default ratio is used.
  MF::PixelAspectRatio ratio = numerator && denominator
                                   ? MF::PixelAspectRatio(numerator, denominator)
                                   : MF::PixelAspectRatio();
  // One nonzero number counts as an answer from the plug-in. With the flag clear, 10/11 is
  // returned as it is, 10/0 returns the default ratio, and 0/0 goes on to the metadata.
  if ((numerator != 0 || denominator != 0) && !(ioFlags & kInterpretPixelAspectRatio)) return ratio;

  const MF::PixelAspectRatio fromMetadata =
      inMetadata ? inMetadata->GetPixelAspectRatio() : MF::kPixelAspectRatio_Unknown;
  if (fromMetadata != MF::kPixelAspectRatio_Unknown) return fromMetadata;
  MF::PixelAspectRatio hostRatio;
  bool fromHost = false;
  const FrameBounds frame(0, 0, inRecord.imageWidth, inRecord.imageHeight);
  if (ZNK::Succeeded(GetPixelAspectRatio(inPrivateData, frame, hostRatio, fromHost)))
    ratio = hostRatio;
  // Records that the ratio came from the host and not from the plug-in.
  if (fromHost) ioFlags |= kInterpretPixelAspectRatio;
  return ratio;
}

// Follows the same order of sources as the pixel aspect ratio, but writes the winner into the
// record. A value from the caller or from metadata leaves the flags untouched.
void Importer::CompleteFieldType(SDKFileInfoRecord& ioRecord, const MF::BinaryData& inPrivateData,
                                 const int32_t* inFieldType, BE::IMediaMetaData* inMetadata,
                                 int32_t& ioFlags) {
  const int32_t givenField = inFieldType ? *inFieldType : MF::kFieldType_Unknown;
  if (givenField != MF::kFieldType_Unknown) {
    ioRecord.fieldType = BEToSDKFieldType(givenField);
    return;
  }
  if (ioRecord.fieldType != BEToSDKFieldType(MF::kFieldType_Unknown) &&
      !(ioFlags & kInterpretFieldType))
    return;
  const int32_t fromMetadata = inMetadata ? inMetadata->GetFieldOrder() : MF::kFieldType_Unknown;
  if (fromMetadata != MF::kFieldType_Unknown) {
    ioRecord.fieldType = BEToSDKFieldType(fromMetadata);
    return;
  }
  int32_t type = MF::kFieldType_Unknown;
  // Preset because the result of the call is not tested: if nothing is written, the type stays
  // unknown and counts as the host's.
  bool fromHost = true;
  GetFieldType(inPrivateData, type, fromHost);
  if (type != MF::kFieldType_Unknown) ioRecord.fieldType = BEToSDKFieldType(type);
  // If the type is still unknown, the flag follows fromHost both ways. If it is known, the flag is
  // cleared when the value is not the host's and otherwise stays as the plug-in set it.
  if (ioRecord.fieldType == kSDKFieldType_Unknown) {
    ioFlags = fromHost ? (ioFlags | kInterpretFieldType) : (ioFlags & ~kInterpretFieldType);
  } else if (!fromHost) {
    ioFlags &= ~kInterpretFieldType;
  }
}

void Importer::CompleteAlpha(SDKFileInfoRecord& ioRecord, const MF::BinaryData& inPrivateData,
                             int32_t& ioFlags) {
  int32_t alphaType = 0;
  uint32_t matte = 0;
  bool alphaFlag = false, straight = false, fromHost = false;
  const ZNK::Result answer =
      GetAlphaInfo(inPrivateData, alphaType, matte, alphaFlag, straight, fromHost);
  // This answer keeps the alpha values the plug-in gave; after any other, the values below replace
  // them.
  if (answer == kMLResult_ImporterUnsupported) return;
  if (fromHost) ioFlags |= kInterpretAlpha;
  ioRecord.alphaType = BEToSDKAlphaType(alphaType, straight);
  // The matte colour is split into bytes, lowest first: 0x00112233 gives 0x33, 0x22 and 0x11. The
  // top byte is dropped.
  ioRecord.matteColor0_7 = static_cast<uint8_t>(matte & 0xFF);
  ioRecord.matteColor8_15 = static_cast<uint8_t>((matte >> 8) & 0xFF);
  ioRecord.matteColor16_23 = static_cast<uint8_t>((matte >> 16) & 0xFF);
  ioRecord.invertAlpha = alphaFlag ? 1 : 0;
}

ZNK::Guid GetImporterImplementationID() { return Importer::kIID; }

Pilvart::UTF16String GetAudioChannelTypeString(uint32_t inChannels) {
  if (inChannels == 1)
    return Pilvart::config::Localizer::Get(u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioMono=Mono");
  if (inChannels == 2)
    return Pilvart::config::Localizer::Get(
        u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioStereo=Stereo");
  // The number is put in front of a localized ending, so 6 gives "6 channels" in the default text.
  // The space belongs to the localized string, and a translation has to keep it.
  return Pilvart::UTF8to16(std::to_string(inChannels)) +
         Pilvart::config::Localizer::Get(
             u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioNChannel= channels");
}

// --- frames a plug-in pushes into the host's caches ---

VideoImporterStreamRef Importer::GetGroupVideoStream(uint32_t inStreamGroup) {
  // Groups without video make the two numberings differ. If groups 0 and 2 have video and group 1
  // just audio, group 2 leads to video stream 1. A group without video gives an empty reference.
  std::lock_guard streams(mStreamsLock);
  if (inStreamGroup >= mStreamGroups.size()) return {};
  const int32_t index = mStreamGroups[inStreamGroup].mVideoIndex;
  if (index < 0 || static_cast<size_t>(index) >= mVideoStreams.size()) return {};
  return mVideoStreams[index];
}

// A group that does not exist or has no video gives the same answer as a frame that is not cached,
// so the caller needs no separate case.
ZNK::Result Importer::AddFrameToCache(MF::VideoFrameRef inFrame, uint32_t inStreamGroup,
                                      int32_t inFrameNumber, const MF::BinaryData& inPrivateData) {
  VideoImporterStreamRef stream = GetGroupVideoStream(inStreamGroup);
  if (!stream) return kMLResult_FrameNotCached;
  return stream->AddFrameToCache(std::move(inFrame), static_cast<uint32_t>(inFrameNumber),
                                 inPrivateData);
}

ZNK::Result Importer::GetFrameFromCache(MF::VideoFrameRef& outFrame, uint32_t inStreamGroup,
                                        int32_t inFrameNumber,
                                        std::vector<BE::FrameFormat> inFormats,
                                        const MF::BinaryData& inPrivateData) {
  VideoImporterStreamRef stream = GetGroupVideoStream(inStreamGroup);
  if (!stream) return kMLResult_FrameNotCached;
  return stream->GetFrameFromCache(outFrame, static_cast<uint32_t>(inFrameNumber),
                                   std::move(inFormats), inPrivateData);
}

// Returns -1 when the group has no instance.
int32_t Importer::SetStreamFileCount(int32_t inStreamGroup, int32_t inCount) {
  ImporterInstanceRef instance = GetInstance(inStreamGroup);
  if (!instance) return -1;
  return instance->SetFileCount(inCount);
}

// Raw frames are kept per importer under the plug-in's key, apart from the streams' frame caches.
// The label is descriptive text; without a first instance it starts with an empty name.
ZNK::Result Importer::AddRawFrameToCache(VF::VideoFrameMemoryRef inFrame, int32_t inKey) {
  Pilvart::UTF16String label;
  if (ImporterInstanceRef first = GetInstance(0)) first->GetInstanceString(label);
  label += u" raw data with the key " + Pilvart::UTF8to16(std::to_string(inKey));
  mRawFrames.Add(inKey, std::move(inFrame), std::move(label));
  return kMLResult_Success;
}

// On a miss outFrame keeps what it held before.
ZNK::Result Importer::GetRawFrameFromCache(VF::VideoFrameMemoryRef& outFrame, int32_t inKey) {
  VF::VideoFrameMemoryRef frame = mRawFrames.Find(inKey);
  if (!frame) return kMLResult_FrameNotCached;
  outFrame = std::move(frame);
  return kMLResult_Success;
}

void Importer::ClearRawFrameCache() { mRawFrames.Clear(); }

MF::PixelAspectRatio Importer::RatioForFrameSize(const FrameBounds& inFrameBounds) {
  const InterpretationRules rules;
  // Preset to 1:1, so a frame size for which the lookup writes nothing counts as having square
  // pixels.
  unsigned long numerator = 1, denominator = 1;
  rules.LookupAspect(inFrameBounds.Width(), inFrameBounds.Height(), numerator, denominator);
  return MF::PixelAspectRatio(static_cast<uint32_t>(numerator), static_cast<uint32_t>(denominator));
}

}  // namespace ML
