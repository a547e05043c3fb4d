/*
 * Checks the counted start and stop of ML::Ostravin: the first Initialize brings the host services
 * up, nested calls only add to the count, and the last Shutdown takes them down. HostStarted
 * gathers signs of a running host, and the cases compare it with the counts kept by Ostravin,
 * PellunaSupport and the singletons. Failures are injected through a hook in XMPToolkit that stays
 * set until it is replaced, so a case clears it before it starts the host again. The state belongs
 * to the process, so a start left open would turn the next Initialize into a nested one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "Importer/ImporterDeferredProcessing.h"
#include "Importer/ImporterPool.h"
#include "Importer/Ostravin.h"
#include "Metadata/XMPStartup.h"
#include "Metadata/XMP_Error.h"
#include "Pelluna/PellunaSupport.h"
#include "Pilvart/CommandRegistry.h"
#include "PluginSupport/PluginSuites.h"
#include "Source/AudioSourcePool.h"
#include "Source/AudioSourceQueue.h"
#include "XMPToolkit/XMPToolkit.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/StationRegistry.h"

namespace {

// True only when all four signs hold, so a false result does not tell which one is missing. That
// is why the cases check the signs one by one after a shutdown or a failed start.
bool HostStarted() {
  return ZNK::StationRegistry::IsStationRegistered(ML::kStationConformedAudio) &&
         ZNK::StationRegistry::IsStationRegistered(ML::kStationImporterProcessNotification) &&
         ML::Ostravin::IsXMPCoreInitialized() && !ML::ImporterDeferredProcessing::IsShutdown();
}

TEST(OstravinStartup, NestedCallsStartOnceAndStopAtTheLast) {
  ML::Ostravin::Initialize();
  ML::Ostravin::Initialize();
  EXPECT_TRUE(HostStarted());
  // Nested starts are counted here too: two Initialize calls give 2, and the two Shutdown calls
  // below must bring it back to 0.
  EXPECT_EQ(ML::PellunaSupport::GetInitializeCount(), 2);
  ML::Ostravin::Shutdown();
  EXPECT_TRUE(HostStarted());  // one start is still open
  ML::Ostravin::Shutdown();
  EXPECT_FALSE(ZNK::StationRegistry::IsStationRegistered(ML::kStationConformedAudio));
  EXPECT_FALSE(ML::Ostravin::IsXMPCoreInitialized());
  EXPECT_TRUE(ML::ImporterDeferredProcessing::IsShutdown());
  EXPECT_EQ(ML::PellunaSupport::GetInitializeCount(), 0);
  EXPECT_EQ(ML::Ostravin::GetStartCount(), 0);
}

TEST(OstravinStartup, FirstCallWorkRepeatsAfterAFullShutdown) {
  ML::Ostravin::Initialize();
  ML::Ostravin::Shutdown();
  ML::Ostravin::Initialize();
  EXPECT_TRUE(HostStarted());
  // The count has gone 1, 0, 1 by now, so the command must be there after a restart and not just
  // after the first start of the process.
  EXPECT_TRUE(Pilvart::console::CommandRegistry::IsRegistered(u"ML.PauseConformation"));
  ML::Ostravin::Shutdown();
}

TEST(OstravinStartup, UnbalancedShutdownDoesNotDisableTheNextStart) {
  // With no start open the count must stay at 0. If it fell to -1, the next Initialize would only
  // bring it back to 0 and would not count as a first start.
  ML::Ostravin::Shutdown();
  EXPECT_EQ(ML::Ostravin::GetStartCount(), 0);
  ML::Ostravin::Initialize();
  EXPECT_TRUE(HostStarted());
  ML::Ostravin::Shutdown();
}

TEST(OstravinStartup, AFailurePartWayUndoesWhatWasDone) {
  XMPToolkit::SetFaultHook(
      [](const XMPToolkit::FaultContext& inContext) -> std::optional<XMPToolkit::Fault> {
        // The std::string makes this a comparison of text, not of pointers. Any other entry point
        // gets nullopt and runs as usual.
        if (std::string(inContext.mEntryPoint) == "Meta_Initialize")
          return XMPToolkit::Fault{11, "injected"};
        return std::nullopt;
      });
  EXPECT_THROW(ML::Ostravin::Initialize(), XMP_Error);
  // The hook has to go before the retry, which would otherwise fail at the same call.
  XMPToolkit::SetFaultHook({});
  EXPECT_EQ(ML::Ostravin::GetStartCount(), 0);
  // The station must be absent whether the failed start had not reached it or had registered it
  // and taken it back.
  EXPECT_FALSE(ZNK::StationRegistry::IsStationRegistered(ML::kStationConformedAudio));
  // Retrying starts cleanly.
  ML::Ostravin::Initialize();
  EXPECT_TRUE(HostStarted());
  ML::Ostravin::Shutdown();
}

TEST(OstravinStartup, PluginsReadTheFilterTextThroughTheirSuitesRecord) {
  ML::Ostravin::Initialize();
  ImpGetFilterTextFunc getFilterText = ML::GetPluginSuitePtr()->utilityFuncs->getFilterText;
  ASSERT_NE(nullptr, getFilterText);
  char buffer[64];
  // The filler shows where writing stopped: 17 characters of text and 4 zeros fill 21 places, so
  // the 22nd must still be x. The explicit length 22 below is needed because a string built from
  // the bare literal would end at its first zero.
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  // No still importer is registered: the head entry and the closing zeros only.
  ASSERT_EQ(0, getFilterText(1, buffer, sizeof buffer));
  EXPECT_EQ(std::string("Still Image Files\0\0\0\0x", 22), std::string(buffer, 22));
  ML::Ostravin::Shutdown();
  // Plug-ins may still ask after the host stopped.
  EXPECT_EQ(getFilterText, ML::GetPluginSuitePtr()->utilityFuncs->getFilterText);
}

TEST(OstravinStartup, PauseConformationCommandWritesItsLineAndReachesTheQueue) {
  ML::Ostravin::Initialize();
  // Only the exact lower-case word pauses. TRUE gets the resuming line just as false does, so the
  // match is case-sensitive.
  for (const char16_t* argument : {u"true", u"TRUE", u"false", u""}) {
    // A new stream for each argument, so the text compared is the line of this one command.
    Pilvart::UTF16OStringStream out;
    EXPECT_NO_THROW(
        Pilvart::console::CommandRegistry::RunCommand(u"ML.PauseConformation", argument, out));
    EXPECT_EQ(out.str(), std::u16string(argument) == u"true" ? u"Pausing audio conformation\n"
                                                             : u"Resuming audio conformation\n");
  }
  ML::Ostravin::Shutdown();
}

TEST(OstravinStartup, AudioSourcePoolAndQueueLiveFromFirstStartToLastShutdown) {
  using PoolSingleton = ML::OstravinSingleton<ML::AudioSourcePool>;
  using QueueSingleton = ML::OstravinSingleton<ML::AudioSourceQueue>;
  // A singleton that is not alive reports a negative count, not 0; the same test is used after the
  // last shutdown.
  EXPECT_LT(PoolSingleton::GetCount(), 0);
  ML::Ostravin::Initialize();
  ML::Ostravin::Initialize();
  // Two starts are open but the count is 1: the nested start takes no further hold on the pool or
  // the queue.
  EXPECT_EQ(PoolSingleton::GetCount(), 1);
  EXPECT_EQ(QueueSingleton::GetCount(), 1);
  {
    // The class ID yields the same queue the host holds.
    ZNK::InterfaceRef<ML::IAudioSourceQueue> queue(
        ZNK::CreateClassInstanceRef(ML::kAudioSourceQueueClassID));
    ASSERT_TRUE(queue);
    // The cast brings both sides to the same interface type, so equal addresses mean the same
    // object. The extra reference ends with this block, before the counts are read again.
    EXPECT_EQ(static_cast<ML::IAudioSourceQueue*>(ML::GetAudioSourceQueue().Get()), queue.Get());
  }
  ML::Ostravin::Shutdown();
  EXPECT_EQ(QueueSingleton::GetCount(), 1);
  ML::Ostravin::Shutdown();
  EXPECT_LT(PoolSingleton::GetCount(), 0);
  EXPECT_LT(QueueSingleton::GetCount(), 0);
}

TEST(OstravinStartup, HostFlagsAndHooks) {
  // Holds only in a process where nothing has switched the mode on yet. The case never calls
  // Initialize, so the flag and the hook work without a started host.
  EXPECT_FALSE(ML::Ostravin::GetLoadImportersInSeparateProcess());
  ML::Ostravin::SetLoadImportersInSeparateProcess();
  EXPECT_TRUE(ML::Ostravin::GetLoadImportersInSeparateProcess());
  // Static, so that the lambda can change it without a capture.
  static int calls = 0;
  ML::Ostravin::SetNotificationForImporterFrameCaching([] { ++calls; });
  ML::Ostravin::GetNotificationForImporterFrameCaching()();
  EXPECT_EQ(calls, 1);
}

}  // namespace

#include "MLFoundation/MLFoundation.h"
#include "Metadata/FileIdentities.h"

namespace {

int32_t sHookCalls = 0;
// The answer 7 has no meaning of its own; seeing it come back from ReadMetadataFromPath shows that
// the hook's result is passed through.
int32_t CountingReader(const Pilvart::UTF16String&, bool, MF::BinaryData&, bool*, bool*) {
  ++sHookCalls;
  return 7;
}

TEST(OstravinStartup, ReadMetadataGoesThroughTheInstalledReaderOrTheManager) {
  ML::Ostravin::Initialize();
  EXPECT_EQ(ML::MLFoundation::GetRegisteredDocumentIDAndContentStateFunction(),
            &ML::GetDocumentIDAndContentStateFromPath);
  MF::BinaryData packet;
  ML::Ostravin::SetReadMetadataFromPathFunction(CountingReader);
  EXPECT_EQ(
      ML::Ostravin::ReadMetadataFromPath(u"/no/such/file.wav", false, packet, nullptr, nullptr), 7);
  EXPECT_EQ(sHookCalls, 1);
  ML::Ostravin::SetReadMetadataFromPathFunction(nullptr);
  // Uninstalled again: the metadata manager reads, not the hook.
  ML::Ostravin::ReadMetadataFromPath(u"/no/such/file.wav", false, packet, nullptr, nullptr);
  // The count staying at 1 is the whole check; the result of reading the absent file is not
  // compared.
  EXPECT_EQ(sHookCalls, 1);
  ML::Ostravin::Shutdown();
}

}  // namespace

#include "Importer/ImporterFactorySingleton.h"
#include "PluginSupport/PluginDiscovery.h"
#include "ZNK/ClassFactory.h"

namespace {

TEST(OstravinStartup, RegistersTheImporterFactoryAsClassAndModuleFactory) {
  ML::Ostravin::Initialize();
  auto byClass = ZNK::CreateClassInstanceRef(ML::kImporterFactoryClassID);
  ASSERT_TRUE(byClass);
  // Both references are brought to IPluginModuleFactory before they are compared, because two base
  // interfaces of one object can have different addresses.
  ZNK::InterfaceRef<ML::IPluginModuleFactory> moduleFactory(ML::GetImporterFactory());
  ZNK::InterfaceRef<ML::IPluginModuleFactory> fromClass(byClass);
  EXPECT_EQ(fromClass.Get(), moduleFactory.Get());  // the one singleton
  auto factories = ML::GetPluginModuleFactories();
  // Counting, rather than searching, also catches a factory that was added twice.
  EXPECT_EQ(std::count(factories.begin(), factories.end(), moduleFactory), 1);
  ML::Ostravin::Shutdown();
  // The registration outlives shut-down, and a restart does not add it twice.
  ML::Ostravin::Initialize();
  factories = ML::GetPluginModuleFactories();
  EXPECT_EQ(std::count(factories.begin(), factories.end(), moduleFactory), 1);
  ML::Ostravin::Shutdown();
}

}  // namespace

#include "Support/XMPTestSupport.h"

namespace {

// The name is captured by value, so the hook stays usable after the argument is gone. It fails
// each matching call, not just the first.
XMPToolkit::FaultHook FailingAt(std::string inEntryPoint) {
  return
      [inEntryPoint](const XMPToolkit::FaultContext& inCall) -> std::optional<XMPToolkit::Fault> {
        if (inEntryPoint == inCall.mEntryPoint) return XMPToolkit::Fault{11, "injected"};
        return std::nullopt;
      };
}

TEST(OstravinStartup, AFailedRestartKeepsWhatTheFirstStartLeftRegistered) {
  ML::Ostravin::Initialize();
  ML::Ostravin::Shutdown();
  XMPToolkit::SetFaultHook(FailingAt("Meta_Initialize"));
  // A failed start may undo only its own steps. It leaves no start open either, so no Shutdown
  // follows.
  EXPECT_THROW(ML::Ostravin::Initialize(), XMP_Error);
  XMPToolkit::SetFaultHook({});
  // The module factory was registered by the first start, not by the one that failed.
  ZNK::InterfaceRef<ML::IPluginModuleFactory> moduleFactory(ML::GetImporterFactory());
  auto factories = ML::GetPluginModuleFactories();
  EXPECT_EQ(std::count(factories.begin(), factories.end(), moduleFactory), 1);
}

TEST(OstravinStartup, TheXMPStepIsDoneWholeOrNotAtAll) {
  for (const char* entryPoint :
       {"Files_Initialize", "Meta_RegisterNamespace", "DocOps_SetAppName"}) {
    // Names the entry point in any failure message, since the same checks run for three of them.
    SCOPED_TRACE(entryPoint);
    XMPToolkit::SetFaultHook(FailingAt(entryPoint));
    EXPECT_THROW(ML::Ostravin::Initialize(), XMP_Error);
    XMPToolkit::SetFaultHook({});
    EXPECT_EQ(ML::Ostravin::GetStartCount(), 0);
    EXPECT_FALSE(ML::Ostravin::IsXMPCoreInitialized());
    EXPECT_FALSE(ML::Ostravin::AreXMPFileHandlersInitialized());

    // The retry does the whole step again.
    {
      OstravinTest::ToolkitCallRecorder recorder;
      ML::Ostravin::Initialize();
      // Exactly one call each: 0 would mean that the failed attempt left the step marked as done,
      // 2 that the retry did it twice.
      EXPECT_EQ(recorder.Count("Meta_Initialize"), 1u);
      EXPECT_EQ(recorder.Count("Files_Initialize"), 1u);
      EXPECT_EQ(recorder.Count("Meta_RegisterNamespace"), 1u);
      EXPECT_EQ(recorder.Count("DocOps_SetAppName"), 1u);
    }
    EXPECT_TRUE(HostStarted());
    EXPECT_TRUE(ML::Ostravin::AreXMPFileHandlersInitialized());
    // Brings the count back to 0, so that the next round's Initialize is again a first start and
    // reaches the entry point that is to fail.
    ML::Ostravin::Shutdown();
  }
  // Nothing of the failed starts is left running in the toolkit.
  EXPECT_THROW(SXMPMeta(), XMP_Error);
}

}  // namespace
