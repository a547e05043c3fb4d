#include "Importer/Importer.h"

#include <cstring>
#include <optional>

#include "BE/IMediaMetaData.h"
#include "BE/MediaInfoMessages.h"
#include "BE/PluginDependencyRegistry.h"
#include "DYM/ApplicationInfo.h"
#include "Importer/IMediaModule.h"
#include "Importer/ImporterInstance.h"
#include "Importer/ImporterMessages.h"
#include "Importer/ImporterPool.h"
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
  static ZNK::InterfaceRef<AutoSessionID> Create(BE::DependencyMap& ioDependencies) {
    auto session = ZNK::MakeWeakObject<AutoSessionID>();
    session->AttachDependencies(ioDependencies);
    return session;
  }

  ~AutoSessionID() override {
    RemoveIDFromInstanceIDMap(mID);
    if (mDependencies) GetDependencies(*mDependencies);
  }

  int32_t AddRef() override { return BrokeredAddRef(); }
  int32_t Release() override { return BrokeredRelease(); }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    if (!outInterface) return ZNK::kInterfaceNotSupported;
    void* found = nullptr;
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
  void AttachDependencies(BE::DependencyMap& ioDependencies) {
    mDependencies = &ioDependencies;
    SetDependencies(ioDependencies);
    mID = CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>(GetUnknown()));
  }

  BE::DependencyMap* mDependencies = nullptr;
  int32_t mID = 0;
};

// Tracks the session for the life of a scope around one plug-in call.
class TrackedCall {
 public:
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

}  // namespace

Importer::Importer() {
  mStation = ZNK::ImmutableString(ZNK::StationRegistry::RegisterUniqueStation(this));
  mRefreshEnabled = Pilvart::config::GetClientName() != kImporterProcessClientName;
  if (IsSeparateProcess()) mProcessSideID = -1;
}

Importer::~Importer() {
  std::vector<ImporterInstanceRef> instances;
  {
    std::lock_guard lock(mStreamsLock);
    instances.swap(mInstances);
    mAudioStreams.clear();
    mVideoStreams.clear();
  }
  for (const ImporterInstanceRef& instance : instances)
    if (instance) instance->QuietIfPossible(0);
  if (mProcessSideID != 0 && !instances.empty() && instances[0]) {
    ZNK::InterfaceRef<IImporterModulePrivate> module;
    instances[0]->GetModule(module);
    if (module) module->Reserved(mProcessSideID);
  }
  instances.clear();
  ZNK::StationRegistry::DisposeStation(mStation);
  if (mCallbackInstanceID != 0) RemoveIDFromInstanceIDMap(mCallbackInstanceID);
}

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

void Importer::AppendInstance(ImporterInstanceRef inInstance) {
  std::lock_guard lock(mStreamsLock);
  mInstances.push_back(std::move(inInstance));
}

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
  else if (inIID == kIID)
    found = this;
  *outInterface = found;
  if (!found) return ZNK::kInterfaceNotSupported;
  AddRef();
  return ZNK::kSuccess;
}

IImporterInstance& Importer::Instance0() {
  std::lock_guard lock(mStreamsLock);
  if (mInstances.empty() || !mInstances[0]) throw ZNK::NullInterfaceException();
  return *mInstances[0];
}

ZNK::InterfaceRef<IImporterModulePrivate> Importer::Module0() {
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  Instance0().GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  return module;
}

ZNK::CriticalSection& Importer::GetInstanceCriticalSection() {
  return Instance0().GetCriticalSection();
}

int32_t Importer::GetStreamCount(const ZNK::Guid& inMediaType) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::GetStreamCount");
  std::lock_guard streams(mStreamsLock);
  if (inMediaType == BE::kMediaType_Video) return static_cast<int32_t>(mVideoStreams.size());
  if (inMediaType == BE::kMediaType_Audio) return static_cast<int32_t>(mAudioStreams.size());
  return 0;
}

MF::SourceRef Importer::GetStream(const ZNK::Guid& inMediaType, uint32_t inIndex) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::GetStream");
  std::lock_guard streams(mStreamsLock);
  if (inMediaType == BE::kMediaType_Video && inIndex < mVideoStreams.size())
    return MF::SourceRef(mVideoStreams[inIndex]);
  if (inMediaType == BE::kMediaType_Audio && inIndex < mAudioStreams.size())
    return MF::SourceRef(mAudioStreams[inIndex]);
  return {};
}

int32_t Importer::GetInstanceStreamCount() {
  std::lock_guard streams(mStreamsLock);
  return static_cast<int32_t>(mStreamGroups.size());
}

void Importer::GetInstanceStreams(int32_t inIndex, int32_t& outAudioIndex, int32_t& outVideoIndex) {
  std::lock_guard streams(mStreamsLock);
  if (inIndex < 0 || static_cast<size_t>(inIndex) >= mStreamGroups.size()) return;
  outAudioIndex = mStreamGroups[inIndex].mAudioIndex;
  outVideoIndex = mStreamGroups[inIndex].mVideoIndex;
}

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

Pilvart::UTF16String Importer::GetInstanceString(int32_t inIndex) {
  std::lock_guard streams(mStreamsLock);
  if (inIndex < 0 || static_cast<size_t>(inIndex) >= mInstanceStrings.size()) return {};
  return mInstanceStrings[inIndex];
}

bool Importer::IsStillSequence() {
  std::lock_guard streams(mStreamsLock);
  return !mVideoStreams.empty() && mVideoStreams[0]->IsNumberedStillSequence();
}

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

ImporterInstanceRef Importer::GetInstance(int32_t inIndex) {
  std::lock_guard streams(mStreamsLock);
  if (inIndex < 0 || static_cast<size_t>(inIndex) >= mInstances.size()) return {};
  return mInstances[inIndex];
}

void Importer::PostRefreshMedia() {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::PostRefreshMedia");
  mRefreshEnabled = true;
  if (mRefreshWanted)
    ZNK::StationUtils::PostMessageToUIThread(mStation, RefreshMediaMessage(), false);
}

void Importer::HandleMessage(const Pilvart::UTF16String&, const ZNK::Message& inMessage) {
  if (ZNK::MessageCast<RefreshMediaMessage>(inMessage))
    RefreshMediaInfo();
  else if (const auto* refresh = ZNK::MessageCast<IndexingRefreshMessage>(inMessage))
    HandleIndexingRefresh(refresh->mClearPending);
}

int32_t Importer::GetUniqueID() { return mUniqueID.load(std::memory_order_relaxed); }

void Importer::SetUniqueID(int32_t inUniqueID) {
  mUniqueID.store(inUniqueID, std::memory_order_relaxed);
}

int32_t Importer::GetFileType() { return Instance0().GetFileType(); }

void Importer::SetIsPending(bool inPending) {
  if (mPending.exchange(inPending) == inPending) return;
  if (inPending)
    ZNK::StationUtils::PostMessageToUIThread(mStation, BE::MediaInfoChangedMessage(), false);
}

ZNK::Guid Importer::ComputeMediaStateID(const Pilvart::UTF16String& inPath) {
  static constexpr char kText[] = "This is a hash for Media State.";
  ZNK::HashValue hash;
  hash.Add(kText, sizeof kText - 1);
  int64_t modified = 0;
  if (ZNK::Failed(ZNK::File::GetLastModificationTime(inPath, modified))) modified = 0;
  hash.Add(&modified, sizeof modified);
  return hash.ToGuid();
}

void Importer::RemoveFromImporterPool(const Pilvart::UTF16String& inPath) {
  GetImporterPool()->RemoveImporter(inPath, GetWeakReference());
}

// --- refresh and settings ---

void Importer::ClearStreamGroups() {
  std::lock_guard streams(mStreamsLock);
  mAudioStreams.clear();
  mVideoStreams.clear();
  mInstanceStrings.clear();
  mStreamGroups.clear();
  if (mInstances.size() > 1) mInstances.resize(1);
}

void Importer::CloseAllInstances() {
  std::vector<ImporterInstanceRef> instances;
  {
    std::lock_guard streams(mStreamsLock);
    instances = mInstances;
  }
  for (const ImporterInstanceRef& instance : instances) instance->Close();
}

ZNK::Result Importer::RebuildStreamGroups(MF::BinaryData& ioPrivateData,
                                          BE::DependencyMap& ioDependencies) {
  bool more = true;
  while (more) {
    const auto group = static_cast<int32_t>(GetInstanceStreamCount());
    bool multiple = false;
    more = false;
    Pilvart::UTF16String scratch;
    ZNK::Result result =
        OpenStreams(ioPrivateData, ioDependencies, mVideoRate, mAudioRate, mFrameBounds,
                    mPixelAspectRatio, group, more, multiple, true, scratch);
    if (ZNK::Succeeded(result) && more && group + 1 >= kMaxStreamGroups) result = kMLResult_Failed;
    if (ZNK::Succeeded(result) && more) result = OpenFurtherInstance(ioPrivateData);
    if (ZNK::Failed(result)) return result;
  }
  return kMLResult_Success;
}

void Importer::RefreshMediaInfo() {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::RefreshMediaInfo");
  if (!mRefreshEnabled) {
    mRefreshWanted = true;
    return;
  }
  mRefreshWanted = false;
  mDeferredTwin = nullptr;
  std::vector<ImporterInstanceRef> instances;
  {
    std::lock_guard streams(mStreamsLock);
    instances = mInstances;
  }
  for (const ImporterInstanceRef& instance : instances) instance->QuietSynchronous(0, 1000);
  ClearStreamGroups();

  ZNK::Result result;
  {
    // Scoped, so that a failed rebuild ends the period too and the file can be quieted.
    UnquietPeriodGuard period(GetInstance(0));
    if (!period.Succeeded()) return;
    MF::BinaryData privateData;
    BE::DependencyMap dependencies;
    result = RebuildStreamGroups(privateData, dependencies);
  }
  // Closed only once the period has ended: an instance in use cannot be quieted.
  if (ZNK::Failed(result)) CloseAllInstances();
  if (ZNK::Succeeded(result))
    ZNK::StationUtils::PostMessageToUIThread(mStation, BE::MediaInfoChangedMessage(), false);
}

ZNK::Result Importer::EditSettings(MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
                                   int32_t inStreamGroup, int32_t inTimelineID, ZNK::Time inTime,
                                   Pilvart::UTF16String& outText) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::EditSettings");
  BE::MediaInfoRef self(static_cast<BE::IMediaInfo*>(this));
  ImporterInstanceRef instance = GetInstance(inStreamGroup);
  if (!instance) return kMLResult_Failed;
  auto session = AutoSessionID::Create(ioDependencies);

  ZNK::InterfaceRef<IImporterModulePrivate> module;
  instance->GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  // In separate-process mode the plug-in is loaded here for the exchange.
  ZNK::InterfaceRef<IImporterModulePrivate> localModule;
  if (IsSeparateProcess()) {
    Pilvart::UTF16String pluginPath;
    module->GetPluginPath(pluginPath);
    auto local = LocalImporterModule::Create();
    if (auto plugin = PluginImpl::Create(pluginPath))
      local->AttachPlugin(ZNK::InterfaceRef<ZNKUnknown>(plugin->GetUnknown()));
    local->Initialize();
    localModule = ZNK::InterfaceRef<IImporterModulePrivate>(local);
  }

  ImporterSettingsRecord record = {};
  record.sessionID = session->GetID();
  std::vector<uint8_t> buffer;
  ZNK::Result result = kMLResult_Success;
  bool sendFilled = true;
  if (!ioPrivateData.IsEmpty()) {
    buffer.assign(ioPrivateData.begin(), ioPrivateData.end());
    record.firstTime = 0;
  } else {
    record.firstTime = 1;
    {
      TrackedCall tracked(*session);
      result = instance->ResolveFilePath(&record, localModule.Get());
    }
    if (ZNK::Failed(result))
      sendFilled = false;
    else if (record.bufferSize > 0)
      buffer.assign(static_cast<size_t>(record.bufferSize), 0);
  }

  if (sendFilled) {
    const ZNK::FrameRate rate = mVideoRate.IsZero() ? ZNK::kFrameRate_VideoNTSC : mVideoRate;
    record.buffer = buffer.empty() ? nullptr : buffer.data();
    record.bufferSize = static_cast<int32_t>(buffer.size());
    record.timelineID = inTimelineID;
    record.reserved13 = 0;
    if (inTimelineID != 0) {
      const TDBTimeRecord timeBase = ConvertFrameRateToTDB(rate);
      record.timeValue = inTime.ToFrame32(rate) * timeBase.sampleSize;
      record.timeScale = timeBase.scale;
      record.sampleSize = timeBase.sampleSize;
    } else {
      record.timeValue = record.timeScale = record.sampleSize = 0;
    }
    {
      TrackedCall tracked(*session);
      result = instance->ResolveFilePath(&record, localModule.Get());
    }
    if (result == kMLResult_Cancelled) {
      if (record.firstTime == 1) return kMLResult_Cancelled;
    } else if (ZNK::Failed(result)) {
      ioPrivateData.Clear();
    } else if (!buffer.empty()) {
      // The plug-in may shrink the size; it cannot have written past the block.
      const int32_t written = record.bufferSize;
      const size_t size = written > 0 ? std::min(static_cast<size_t>(written), buffer.size()) : 0;
      ioPrivateData = size ? MF::BinaryData(buffer.data(), size) : MF::BinaryData();
    }
  }

  if (module->IsNoFile()) {
    Pilvart::UTF16String path, instanceString;
    instance->GetFilePath(path);
    instance->GetInstanceString(instanceString);
    if (result == kMLResult_ImporterDeclined)
      outText = path;
    else if (path != instanceString && !module->CanCreate())
      instance->SetInstanceString(path);
  }
  return result;
}

ZNK::Result Importer::ChangeSettings(MF::BinaryData& ioPrivateData,
                                     BE::DependencyMap& ioDependencies, int32_t inStreamGroup,
                                     const BE::SequenceRef& inSequence, ZNK::Time inTime,
                                     uint32_t inTrackIndex, Pilvart::UTF16String& outText) {
  ZNK::CriticalSectionLock lock(GetInstanceCriticalSection(), "Importer::ChangeSettings");
  auto timeline = TimelineSuiteObject::Create();
  timeline->SetSequence(inSequence);
  timeline->SetCallingContext(7);
  timeline->SetImporterTrackIndex(inTrackIndex);
  const int32_t timelineID =
      CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>(timeline->GetUnknown()));

  ZNK::Result result =
      EditSettings(ioPrivateData, ioDependencies, inStreamGroup, timelineID, inTime, outText);
  if (result == kMLResult_ImporterDeclined) {
    RemoveIDFromInstanceIDMap(timelineID);
    return kMLResult_ImporterDeclined;
  }
  if (ZNK::Succeeded(result)) {
    std::vector<ImporterInstanceRef> instances;
    {
      std::lock_guard streams(mStreamsLock);
      instances = mInstances;
    }
    for (size_t i = 0; i < instances.size(); ++i) {
      instances[i]->QuietSynchronous(1, 1000);
      instances[i]->Close();
      if (i > 0) instances[i]->SetIsValid(false);
    }
    if (mProcessSideID != 0) Module0()->Reserved(mProcessSideID);
    mProcessSideID = -1;

    intptr_t processSide = mProcessSideID;
    result = Instance0().Open(ImporterOpenValues{}, &processSide);
    mProcessSideID = static_cast<int32_t>(processSide);
    if (ZNK::Succeeded(result)) {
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
  PLV_INPUT_CONTRACT(inStreamIndex >= 0);
  ImporterInstanceRef instance = GetInstance(inStreamGroup);
  if (!instance) return kMLResult_Failed;
  ZNK::CriticalSectionLock lock(instance->GetCriticalSection(), "Importer::SetUpStreams");
  outMoreGroups = false;
  outMultipleGroups = false;
  std::optional<UnquietPeriodGuard> period;
  if (!inSynthetic) {
    period.emplace(instance);
    if (!period->Succeeded()) return period->GetResult();
  }
  return SetUpStreamsLocked(*instance, ioPrivateData, ioDependencies, inStreamGroup, inVideoRate,
                            inAudioRate, inFrameBounds, inRequestedPixelAspectRatio,
                            inKnownPixelAspectRatio, inFieldType, outMoreGroups, outMultipleGroups,
                            inSynthetic, inStillCount);
}

ZNK::Result Importer::SetUpStreamsLocked(
    IImporterInstance& inInstance, MF::BinaryData& ioPrivateData, BE::DependencyMap& ioDependencies,
    int32_t inStreamGroup, const ZNK::FrameRate& inVideoRate, const ZNK::FrameRate& inAudioRate,
    const FrameBounds& inFrameBounds, const MF::PixelAspectRatio& inRequestedPixelAspectRatio,
    const MF::PixelAspectRatio& inKnownPixelAspectRatio, const int32_t* inFieldType,
    bool& outMoreGroups, bool& outMultipleGroups, bool inSynthetic, int32_t inStillCount) {
  ZNK::InterfaceRef<IImporterModulePrivate> module;
  inInstance.GetModule(module);
  if (!module) throw ZNK::NullInterfaceException();
  const bool separate = IsSeparateProcess();

  SDKFileInfoRecord record;
  SeedFileInfoRecord(record, inVideoRate, inAudioRate, inFrameBounds, inRequestedPixelAspectRatio,
                     module->IsNoFile() && !module->CanCreate());
  if (!inSynthetic && !separate && inInstance.HasNoFileReference() && !module->CanCreate())
    return kMLResult_UnsupportedFileType;

  // The host's own copy of the settings: the plug-in may change its bytes, not its size,
  // and only this block is freed, whatever the plug-in leaves in the record.
  void* settingsBlock = nullptr;
  if (!separate) {
    if (module->GetSupportsVersion7()) {
      if (!ioPrivateData.IsEmpty()) {
        settingsBlock = DyNewPtr(ioPrivateData.Size());
        if (!settingsBlock) return kMLResult_OutOfMemory;
        std::memcpy(settingsBlock, ioPrivateData.Data(), ioPrivateData.Size());
      }
      record.privateSettings = settingsBlock;
    } else {
      record.privateSettings = ioPrivateData.IsEmpty() ? nullptr : ioPrivateData.Data();
    }
  }
  record.callbackInstanceID = mCallbackInstanceID;
  record.streamGroupIndex = static_cast<uint32_t>(inStreamGroup);
  record.multipleStreamGroups = 0;
  SetFileInfoInstanceString(record, {});

  if (!module->GetSupportsVersion7()) return kMLResult_ImporterUnsupported;

  record.privateData = inInstance.GetPrivateData();
  ZNK::Result result;
  {
    auto session = AutoSessionID::Create(ioDependencies);
    record.sessionID = session->GetID();
    bool pending = false;
    bool capable = true;
    {
      TrackedCall tracked(*session);
      result = inInstance.GetFileInfo(mProcessSideID, reinterpret_cast<intptr_t>(&ioPrivateData),
                                      record, reinterpret_cast<intptr_t>(&pending),
                                      reinterpret_cast<intptr_t>(&capable));
    }
    if (separate && ZNK::Succeeded(result)) {
      SetIsPending(pending);
      mMetaDataCapable = capable;
    }
  }

  if (settingsBlock) {
    const size_t size = DyGetPtrSize(settingsBlock);
    ioPrivateData = size ? MF::BinaryData(settingsBlock, size) : MF::BinaryData();
    DyDisposePtr(settingsBlock);
  }

  if (!DYM::IsFeatureEnabled(DYM::Feature::MultipleSequences)) {
    if (result == kMLResult_ImporterMoreStreams) result = kMLResult_Success;
    record.multipleStreamGroups = 0;
  }
  if (inStreamGroup == 0) {
    outMultipleGroups = record.multipleStreamGroups != 0;
    mStreamFlagC = outMultipleGroups;
  }
  if (result == kMLResult_ImporterMoreStreams || result == kMLResult_ImporterNoMoreStreams) {
    outMoreGroups = result == kMLResult_ImporterMoreStreams;
    const Pilvart::UTF16String instanceString = GetFileInfoInstanceString(record);
    if (!instanceString.empty()) inInstance.SetInstanceString(instanceString);
    result = kMLResult_Success;
  } else if (ZNK::Failed(result)) {
    return result;
  } else {
    result = kMLResult_Success;
  }

  if (ZNK::Result size = CheckFileInfoImageSize(record); ZNK::Failed(size)) return size;
  if (ZNK::Result valid = ValidateFileInfoRecord(record); ZNK::Failed(valid)) return valid;

  inInstance.SetPrivateData(record.privateData);
  if (record.hasVideo) mPixelDepth = record.pixelDepth;
  mHasAnalysisData = record.hasAnalysisData != 0;
  mStreamFlagA = record.streamFlagA != 0;
  {
    std::lock_guard streams(mStreamsLock);
    mInstanceStrings.push_back(GetFileInfoStreamGroupText(record));
  }

  if (inStillCount > 1 && !record.hasVideo) return kMLResult_UnsupportedFileType;

  ImporterInstanceRef instanceRef(&inInstance);
  StreamGroup group;
  if (record.hasAudio && (!record.isStill || inStillCount > 1 || inSynthetic)) {
    ZNK::FrameRate referenceRate = ZNK::kFrameRate_Zero;
    {
      std::lock_guard streams(mStreamsLock);
      if (!record.hasVideo && !mVideoStreams.empty())
        referenceRate = mVideoStreams[0]->GetFrameRate();
    }
    auto audio = AudioImporterStream::Create();
    audio->Initialize(record, instanceRef, mStillDurationFlag, inSynthetic, referenceRate);
    std::lock_guard streams(mStreamsLock);
    group.mAudioIndex = static_cast<int32_t>(mAudioStreams.size());
    mAudioStreams.push_back(std::move(audio));
  }
  if (record.hasVideo) {
    MF::PixelAspectRatio ratio;
    CompleteVideoRecord(record, ioPrivateData, inKnownPixelAspectRatio, inFieldType, ratio);

    ZNK::HashValue hash("VideoImporterStream::modStateGuid");
    const MF::BinaryData state = GetMediaStateData();
    if (!state.IsEmpty()) hash.Add(state.Data(), state.Size());

    auto video = VideoImporterStream::Create();
    video->Initialize(record, MF::CorrectedPixelAspectRatio(ratio), inVideoRate, inAudioRate,
                      inFrameBounds, inRequestedPixelAspectRatio, instanceRef, ioPrivateData,
                      hash.ToGuid(), inStreamGroup, inStillCount);
    std::lock_guard streams(mStreamsLock);
    group.mVideoIndex = static_cast<int32_t>(mVideoStreams.size());
    mVideoStreams.push_back(std::move(video));
  }
  std::lock_guard streams(mStreamsLock);
  mStreamGroups.push_back(group);
  return result;
}

void Importer::CompleteVideoRecord(SDKFileInfoRecord& ioRecord, const MF::BinaryData& inPrivateData,
                                   const MF::PixelAspectRatio& inKnownPixelAspectRatio,
                                   const int32_t* inFieldType, MF::PixelAspectRatio& outRatio) {
  BE::MediaInfoRef self(static_cast<BE::IMediaInfo*>(this));
  ZNK::InterfaceRef<BE::IMediaMetaData> metadata(self);
  int32_t flags = ioRecord.interpretationFlags;

  // Pixel aspect ratio.
  const uint32_t numerator = ioRecord.pixelAspectNumerator;
  const uint32_t denominator = ioRecord.pixelAspectDenominator;
  if (inKnownPixelAspectRatio != MF::kPixelAspectRatio_Unknown) {
    outRatio = inKnownPixelAspectRatio;
  } else {
    outRatio = numerator && denominator ? MF::PixelAspectRatio(numerator, denominator)
                                        : MF::PixelAspectRatio();
    if ((numerator == 0 && denominator == 0) || (flags & kInterpretPixelAspectRatio)) {
      const MF::PixelAspectRatio fromMetadata =
          metadata ? metadata->GetPixelAspectRatio() : MF::kPixelAspectRatio_Unknown;
      if (fromMetadata != MF::kPixelAspectRatio_Unknown) {
        outRatio = fromMetadata;
      } else {
        MF::PixelAspectRatio hostRatio;
        bool fromHost = false;
        const FrameBounds frame(0, 0, ioRecord.imageWidth, ioRecord.imageHeight);
        if (ZNK::Succeeded(GetPixelAspectRatio(inPrivateData, frame, hostRatio, fromHost)))
          outRatio = hostRatio;
        if (fromHost) flags |= kInterpretPixelAspectRatio;
      }
    }
  }

  // Field type.
  const int32_t givenField = inFieldType ? *inFieldType : MF::kFieldType_Unknown;
  if (givenField != MF::kFieldType_Unknown) {
    ioRecord.fieldType = BEToSDKFieldType(givenField);
  } else if (ioRecord.fieldType == BEToSDKFieldType(MF::kFieldType_Unknown) ||
             (flags & kInterpretFieldType)) {
    const int32_t fromMetadata = metadata ? metadata->GetFieldOrder() : MF::kFieldType_Unknown;
    if (fromMetadata != MF::kFieldType_Unknown) {
      ioRecord.fieldType = BEToSDKFieldType(fromMetadata);
    } else {
      int32_t type = MF::kFieldType_Unknown;
      bool fromHost = true;
      GetFieldType(inPrivateData, type, fromHost);
      if (type != MF::kFieldType_Unknown) ioRecord.fieldType = BEToSDKFieldType(type);
      if (ioRecord.fieldType == kSDKFieldType_Unknown) {
        flags = fromHost ? (flags | kInterpretFieldType) : (flags & ~kInterpretFieldType);
      } else if (!fromHost) {
        flags &= ~kInterpretFieldType;
      }
    }
  }

  // Alpha, for images with an alpha channel.
  if (ioRecord.pixelDepth >= 32) {
    int32_t alphaType = 0;
    uint32_t matte = 0;
    bool alphaFlag = false, straight = false, fromHost = false;
    const ZNK::Result answer =
        GetAlphaInfo(inPrivateData, alphaType, matte, alphaFlag, straight, fromHost);
    if (answer != kMLResult_ImporterUnsupported) {
      if (fromHost) flags |= kInterpretAlpha;
      ioRecord.alphaType = BEToSDKAlphaType(alphaType, straight);
      ioRecord.matteColor0_7 = static_cast<uint8_t>(matte & 0xFF);
      ioRecord.matteColor8_15 = static_cast<uint8_t>((matte >> 8) & 0xFF);
      ioRecord.matteColor16_23 = static_cast<uint8_t>((matte >> 16) & 0xFF);
      ioRecord.invertAlpha = alphaFlag ? 1 : 0;
    }
  }
  ioRecord.interpretationFlags = flags;
}

ZNK::Guid GetImporterImplementationID() { return Importer::kIID; }

Pilvart::UTF16String GetAudioChannelTypeString(uint32_t inChannels) {
  if (inChannels == 1)
    return Pilvart::config::Localizer::Get(u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioMono=Mono");
  if (inChannels == 2)
    return Pilvart::config::Localizer::Get(
        u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioStereo=Stereo");
  return Pilvart::UTF8to16(std::to_string(inChannels)) +
         Pilvart::config::Localizer::Get(
             u"$$$/Lumbrix/MediaLayer/Importer/AnlyAudioNChannel= channels");
}

}  // namespace ML
