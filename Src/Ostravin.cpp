#include "Importer/Ostravin.h"

#include <atomic>
#include <functional>
#include <vector>

#include "AudioSupport/AudioSupport.h"
#include "DYM/ApplicationInfo.h"
#include "HostSuites.h"
#include "Importer/FileImporter.h"
#include "Importer/ImportableFileTypeUtils.h"
#include "Importer/ImporterCreation.h"
#include "Importer/ImporterDeferredProcessing.h"
#include "Importer/ImporterFactorySingleton.h"
#include "Importer/ImporterPool.h"
#include "Importer/SyntheticImporter.h"
#include "MLFoundation/MLFoundation.h"
#include "MLFoundation/MLTests.h"
#include "MLFoundation/MediaCacheDatabase.h"
#include "Metadata/FileIdentities.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/XMPStartup.h"
#include "Pelluna/PellunaSupport.h"
#include "Pilvart/CommandRegistry.h"
#include "Pilvart/Contract.h"
#include "PluginSupport/PluginDiscovery.h"
#include "PluginSupport/PluginSuites.h"
#include "Source/AudioSourceFactory.h"
#include "Source/AudioSourcePool.h"
#include "Source/AudioSourceQueue.h"
#include "Source/PeakFileLookup.h"
#include "TestCode/ImporterTests.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/StationRegistry.h"

namespace ML {

const char16_t kStationConformedAudio[] = u"ML.Station.ConformedAudio";
const char16_t kStationRenderedAudioSource[] = u"ML.Station.RenderedAudioSource";
const char16_t kStationImporterProcessNotification[] = u"ML.Station.ImporterProcessNotification";

namespace Ostravin {
namespace {

const char16_t kPauseCommandName[] = u"ML.PauseConformation";
const char16_t kPauseCommandHelp[] =
    u"ML.PauseConformation <true/false> - true pauses audio conformation, false resumes it.";

// Pauses or resumes audio conformation through the audio source queue's class.
class PauseConformation : public Pilvart::console::Command {
 public:
  using Command::Command;
  void Execute(const Pilvart::UTF16String& inArguments, Pilvart::UTF16OStream& inOutput) override {
    ZNK::InterfaceRef<ZNKUnknown> queue = ZNK::CreateClassInstanceRef(kAudioSourceQueueClassID);
    const bool pause = inArguments == u"true";
    ZNK::InterfaceRef<IAudioSourceQueue> audioQueue(queue);
    inOutput << (pause ? u"Pausing audio conformation" : u"Resuming audio conformation")
             << Pilvart::EndLine;
    if (!audioQueue) throw ZNK::NullInterfaceException();
    audioQueue->Pause(pause);
  }
};

struct HostState {
  ZNK::CriticalSection mLock;
  int32_t mStartCount = 0;
  ZNK::InterfaceRef<ImporterPool> mImporterPool;
  ZNK::InterfaceRef<AudioSourcePool> mAudioSourcePool;
  ZNK::InterfaceRef<IAudioSourceQueue> mAudioSourceQueue;
};

HostState& Host() {
  // Outlives static destruction: importers released at exit still reach the host.
  static HostState* sHost = new HostState;
  return *sHost;
}

std::atomic<bool> sSeparateProcess{false};
std::atomic<void (*)()> sFrameCachingHook{nullptr};
std::atomic<ReadMetadataFromPathFunction> sReadMetadataFunction{nullptr};

const char16_t* const kStations[] = {kStationConformedAudio, kStationRenderedAudioSource,
                                     kStationImporterProcessNotification};

Pilvart::UTF16String ApplicationText(const std::string& inUTF8) {
  return Pilvart::UTF8to16(inUTF8);
}

bool IsRegisteredModuleFactory(const ZNK::InterfaceRef<IPluginModuleFactory>& inFactory) {
  for (const auto& factory : GetPluginModuleFactories())
    if (factory == inFactory) return true;
  return false;
}

// The first-call work, step by step; each step that holds something registers its undo, so
// a failure part-way leaves the host as it was before the call.
void StartHost(HostState& ioHost) {
  std::vector<std::function<void()>> undo;
  try {
    // Registering an ID again keeps the first registration, so a restart changes nothing.
    ZNK::ClassFactory::RegisterZNKClass(kImporterFactoryClassID, "kImporterFactoryClassID",
                                        "ImporterFactory", CreateImporterFactoryInstance,
                                        ZNKGetClassCategories);

    // Made by this start-up only when no earlier one left it registered, and undone then.
    if (!ZNK::ClassFactory::IsRegistered(kAudioSourceFactoryClassID)) {
      ZNK::ClassFactory::RegisterZNKClass(kAudioSourceFactoryClassID, "kAudioSourceFactoryClassID",
                                          "AudioSourceFactory", CreateAudioSourceFactoryInstance,
                                          ZNKGetClassCategories);
      undo.emplace_back([] { ZNK::ClassFactory::UnregisterZNKClass(kAudioSourceFactoryClassID); });
    }

    ZNK::ClassFactory::RegisterZNKClass(kAudioSourceQueueClassID, "kAudioSourceQueueClassID",
                                        "AudioSourceQueue", CreateAudioSourceQueueInstance,
                                        ZNKGetClassCategories);

    MediaCacheDatabase::RegisterClass();

    ioHost.mImporterPool = GetImporterPool();
    undo.emplace_back([&ioHost] { ioHost.mImporterPool.Reset(); });

    ioHost.mAudioSourcePool = GetAudioSourcePool();
    undo.emplace_back([&ioHost] { ioHost.mAudioSourcePool.Reset(); });

    ioHost.mAudioSourceQueue =
        ZNK::InterfaceRef<IAudioSourceQueue>(ZNK::CreateClassInstanceRef(kAudioSourceQueueClassID));
    if (!ioHost.mAudioSourceQueue) throw ZNK::NullInterfaceException();
    undo.emplace_back([&ioHost] {
      ZNK::InterfaceRef<IAudioSourceQueue> queue = std::move(ioHost.mAudioSourceQueue);
      queue->Shutdown(true);
    });

    {
      // Suites stay registered for good; registering again replaces the same tables.
      const int32_t sperr = HostSuites::RegisterSuites();
      PLV_OUTPUT_CONTRACT_NAMED(sperr == 0, "Ostravin");
    }

    {
      // The plug-in support library keeps the factory for good: it outlives shut-down. An
      // earlier start registered it already; undoing this one must leave that registration.
      ZNK::InterfaceRef<IPluginModuleFactory> moduleFactory(GetImporterFactory());
      if (!IsRegisteredModuleFactory(moduleFactory)) {
        RegisterPluginModuleFactory(moduleFactory);
        undo.emplace_back([moduleFactory] { UnregisterPluginModuleFactory(moduleFactory); });
      }
    }

    {
      const ImporterCreationHooks previous = GetImporterCreationHooks();
      InstallFileImporterCreation();
      InstallSyntheticImporterCreation();
      undo.emplace_back([previous] { SetImporterCreationHooks(previous); });
    }

    MLFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(
        GetDocumentIDAndContentStateFromPath);

    // The built-in self-test. The suite is made once per process and the registry keeps it
    // for good (adding it again changes nothing), so this step leaves nothing to undo.
    MLTests::AddTest(ImporterTests::GetTestSuite());

    Pilvart::console::CommandRegistry::RegisterCommand(
        kPauseCommandName, kPauseCommandHelp,
        [](const Pilvart::UTF16String& inName, const Pilvart::UTF16String& inHelp) {
          return new PauseConformation(inName, inHelp);
        });

    for (const char16_t* station : kStations) {
      ZNK::StationRegistry::RegisterStation(station);
      undo.emplace_back([station] { ZNK::StationRegistry::DisposeStation(station); });
    }

    ImporterDeferredProcessing::Startup();
    undo.emplace_back([] { ImporterDeferredProcessing::Shutdown(); });

    MetadataManager::Startup();
    undo.emplace_back([] { MetadataManager::Shutdown(); });

    InitializeXMPToolkit(ApplicationText(DYM::GetApplicationName()),
                         ApplicationText(DYM::GetApplicationVersion()));
    undo.emplace_back([] { TerminateXMPToolkit(); });

    // Plug-ins read the open-dialog filter text through their suites record.
    if (piUtilityFuncs* utility = GetPluginSuitePtr()->utilityFuncs) {
      const ImpGetFilterTextFunc previous = utility->getFilterText;
      utility->getFilterText = ImportableFileFilterTextCallback;
      undo.emplace_back([utility, previous] { utility->getFilterText = previous; });
    }
  } catch (...) {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
    throw;
  }
}

void StopHost(HostState& ioHost) {
  ClearPeakFileLookupCache();
  MetadataManager::Shutdown();
  ImporterDeferredProcessing::Shutdown();
  ZNK::InterfaceRef<AudioSourcePool> audioPool = std::move(ioHost.mAudioSourcePool);
  audioPool.Reset();
  ZNK::InterfaceRef<ImporterPool> pool = std::move(ioHost.mImporterPool);
  pool.Reset();
  // Cancels what waits and waits for what runs before the last reference goes.
  ZNK::InterfaceRef<IAudioSourceQueue> queue = std::move(ioHost.mAudioSourceQueue);
  if (queue) queue->Shutdown(true);
  queue.Reset();
  TerminateXMPToolkit();
  for (const char16_t* station : kStations) ZNK::StationRegistry::DisposeStation(station);
}

}  // namespace

const char* GetVersionString() { return OSTRAVIN_VERSION; }

int32_t Initialize() {
  PellunaSupport::Initialize();
  AudioSupport::Initialize();
  HostState& host = Host();
  ZNK::CriticalSectionLock lock(host.mLock, "Ostravin::Initialize");
  if (host.mStartCount == 0) StartHost(host);
  ++host.mStartCount;
  return 0;
}

int32_t Shutdown() {
  HostState& host = Host();
  ZNK::CriticalSectionLock lock(host.mLock, "Ostravin::Shutdown");
  // A Shutdown without its Initialize tears nothing down and must not leave the count below
  // zero, or the next Initialize would skip the start-up.
  if (host.mStartCount > 0 && --host.mStartCount == 0) StopHost(host);
  PellunaSupport::Shutdown();
  AudioSupport::Shutdown();
  return 0;
}

int32_t GetStartCount() {
  HostState& host = Host();
  ZNK::CriticalSectionLock lock(host.mLock, "Ostravin::GetStartCount");
  return host.mStartCount;
}

void SetLoadImportersInSeparateProcess() { sSeparateProcess.store(true); }
bool GetLoadImportersInSeparateProcess() { return sSeparateProcess.load(); }

void SetNotificationForImporterFrameCaching(void (*inHook)()) {
  sFrameCachingHook.exchange(inHook);
}
void (*GetNotificationForImporterFrameCaching())() { return sFrameCachingHook.load(); }

void SetReadMetadataFromPathFunction(ReadMetadataFromPathFunction inFunction) {
  sReadMetadataFunction.store(inFunction);
}

int32_t ReadMetadataFromPath(const Pilvart::UTF16String& inPath, bool inAddMissingIDs,
                             MF::BinaryData& outPacket, bool* outWritable, bool* outIDsUnreliable) {
  ReadMetadataFromPathFunction read = sReadMetadataFunction.load();
  if (!read) read = MetadataManager::ReadMetadataFromPath;
  return read(inPath, inAddMissingIDs, outPacket, outWritable, outIDsUnreliable);
}

}  // namespace Ostravin
}  // namespace ML
