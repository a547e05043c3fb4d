// The one path into a plug-in: lazy loading, selector 0 once, the version probe, the
// stress tester, the exception frame, and the contracts of the static and instance calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

#include "ClassData/ClassData.h"
#include "Importer/ResultCodes.h"
#include "ModuleFixture.h"
#include "PluginSupport/ModuleStressTester.h"
#include "PluginSupport/PluginSuites.h"
#include "SDK/ImporterSDK.h"
#include "Support/ContractCapture.h"

namespace {

using ML::LocalImporterModule;
using OstravinTest::MakeModule;
using OstravinTest::ModuleTest;

// Drives importer modules over scripted test plug-ins and checks which selectors reach the
// plug-in, in which order, and what the caller gets back. The usual path is MakeModule, a Script
// that sets the plug-in's answers, one or more calls on the module, then
// mPlugin.Query("selectors"), which gives the received selectors as a comma-separated list.
// Loading is lazy, so a script may follow MakeModule but has to come before the call it should
// affect. The list belongs to the plug-in, not to one module, so a test that uses several modules
// calls mPlugin.Reset between them.
size_t CountOf(const std::string& inSelectors, const std::string& inSelector) {
  size_t count = 0;
  // Commas at both ends let the first and last items match like the others, and keep "3" from
  // being found inside "36".
  std::string list = "," + inSelectors + ",";
  // The search resumes one character on, not after the whole match, because neighbours share a
  // comma: in ",40,40," the matches start at 0 and 3.
  for (size_t pos = list.find("," + inSelector + ","); pos != std::string::npos;
       pos = list.find("," + inSelector + ",", pos + 1))
    ++count;
  return count;
}

using LocalModule = ModuleTest;

TEST_F(LocalModule, AShutdownFirstLoadsNothingAndTheFirstOtherCallLoadsOnce) {
  auto module = MakeModule("TestImporter");
  // Shutdown is the one selector that does not cause a load; there is nothing to shut down yet, so
  // the answer is 0 and the plug-in's list stays empty.
  EXPECT_EQ(0, module->CallSelector(kImporterSelectorShutdown, nullptr, nullptr));
  EXPECT_FALSE(module->IsLoaded());
  EXPECT_EQ("", mPlugin.Query("selectors"));

  Script("answer.40 = 9\n");
  EXPECT_EQ(9, module->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_TRUE(module->IsLoaded());
  // Selector 0 is never sent twice: asking for it again answers 0 without a call.
  EXPECT_EQ(0, module->CallSelector(kImporterSelectorInit, nullptr, nullptr));
  // One path call gives three entries: 0 initialises, 36 probes the version, and 40 is the call
  // itself. The second request for 0 adds none.
  EXPECT_EQ("0,36,40", mPlugin.Query("selectors"));
  // The plug-in got the host's standard parameters with the first call.
  EXPECT_NE(std::string::npos,
            mPlugin.Query("log").find("std.version=9 std.funcs=set std.suites=set"));
  // Fields of packed records are read by value: they need not be aligned.
  ImporterStandardParms* parms = LocalImporterModule::GetStandardParms();
  // The fields go into locals first because EXPECT_EQ takes its arguments by reference, and a
  // reference to a packed field could be misaligned.
  ImpClassDataFuncs* classFuncs = parms->funcs->classFuncs;
  ImpSetClassDataFunc setClassData = classFuncs->setClassData;
  ImpGetClassDataFunc getClassData = classFuncs->getClassData;
  piSuites* suites = parms->suites;
  EXPECT_EQ(setClassData, &SetClassData);
  EXPECT_EQ(getClassData, &GetClassData);
  EXPECT_EQ(suites, ML::GetPluginSuitePtr());

  // This drops the last reference, and the destructor of a loaded module sends selector 1.
  module.Reset();
  EXPECT_EQ("0,36,40,1", mPlugin.Query("selectors"));
}

TEST_F(LocalModule, InitialisationAnswers0And400LoadOthersLeaveItUnloadedAndAreRetried) {
  // 400 counts as a successful initialisation just as 0 does, so the path call goes through. It
  // then returns 3, the result when no answer is scripted for 40.
  Script("answer.0 = 400\n");
  auto accepted = MakeModule("TestImporter");
  EXPECT_EQ(3, accepted->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_TRUE(accepted->IsLoaded());

  mPlugin.Reset();
  Script("answer.0 = 6\n");
  auto rejected = MakeModule("TestImporter");
  // The caller gets the initialisation's own answer, 6, and its path call is not sent. Nothing
  // remembers the refusal, so the second call initialises again.
  EXPECT_EQ(6, rejected->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_EQ(6, rejected->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_FALSE(rejected->IsLoaded());
  Script("answer.0 = 0\n");
  EXPECT_EQ(3, rejected->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  // The first two zeros are the refused loads; the third succeeds and is followed by the probe and
  // the call. The module named accepted is still alive here, so its shutdown is not in the list.
  EXPECT_EQ("0,0,0,36,40", mPlugin.Query("selectors"));
  // A later success leaves no trace of the earlier failures in this flag.
  EXPECT_FALSE(rejected->GetInitFailed());
}

TEST_F(LocalModule, TheVersionProbeDecidesWhetherInitializeKeepsThePlugin) {
  struct Case {
    const char* version;
    const char* selectors;
    bool v7;
    bool v8;
    ZNK::Result initialized;
  };
  // Selector 36 asks for version 8. If that is refused, 28 asks for version 7, and if both are
  // refused the plug-in gets its shutdown, 1, and Initialize reports it as unsupported.
  const Case cases[] = {{"8", "0,36", true, true, 0},
                        {"7", "0,36,28", true, false, 0},
                        {"none", "0,36,28,1", false, false, ML::kMLResult_ImporterUnsupported}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // A module that loaded in the previous round sent its shutdown when that round ended; the
    // reset removes it from the list compared below.
    mPlugin.Reset();
    Script(std::string("version = ") + c.version + "\n");
    auto module = MakeModule("TestImporter");
    EXPECT_EQ(c.initialized, module->Initialize());
    EXPECT_EQ(c.selectors, mPlugin.Query("selectors"));
    EXPECT_EQ(c.v7, module->GetSupportsVersion7());
    EXPECT_EQ(c.v8, module->GetSupportsVersion8());
    if (!c.v7) {
      // Shut down once: the plug-in is not called again, not even by the destructor.
      EXPECT_EQ(3, module->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
      module.Reset();
      EXPECT_EQ(c.selectors, mPlugin.Query("selectors"));
    }
  }
}

TEST_F(LocalModule, TheImporterTypeComesFromAResourceOfFourOrAtLeastSixBytes) {
  struct Case {
    const char* plugin;
    int32_t type;
  };
  // The first character sits in the lowest byte: "TEST" is 0x54, 0x45, 0x53, 0x54 in memory and
  // reads as 0x54534554.
  const Case cases[] = {{"TestImporter", 0x54534554},  // "TEST"
                        {"TestImporterImpt6", 0x36545354},
                        {"TestImporterImpt8", 0x38545354}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    auto module = MakeModule(c.plugin);
    EXPECT_EQ(0, module->Initialize());
    EXPECT_EQ(c.type, module->GetImporterID());
  }
  // Five bytes hold neither form; no manifest, or a malformed one, means no resource.
  for (const char* plugin : {"BrokenShortResource", "BrokenNoManifest", "BrokenManifest"}) {
    SCOPED_TRACE(plugin);
    auto module = MakeModule(plugin);
    // A missing type is reported by an exception, not by a result code, and leaves the module
    // unloaded.
    EXPECT_THROW(module->Initialize(), ML::ImporterPluginFailure);
    EXPECT_FALSE(module->IsLoaded());
  }
}

TEST_F(LocalModule, ALibraryThatCannotBeUsedAnswers4) {
  // No entry point, and no library at all.
  auto noEntry = MakeModule("BrokenNoEntry");
  EXPECT_EQ(4, noEntry->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_FALSE(noEntry->IsLoaded());
  // CallSelector answers 4 for both libraries, but Initialize tells them apart: without an entry
  // point it returns a result, without a library it throws. Callers have to be ready for both.
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported, noEntry->Initialize());

  auto missing = MakeModule("NoSuchPlugin");
  EXPECT_EQ(4, missing->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_THROW(missing->Initialize(), ML::ImporterPluginFailure);
}

TEST_F(LocalModule, WithoutAPluginEveryCallThatNeedsOneThrows) {
  // No AttachPlugin follows, so this module has no plug-in to ask for names or to load.
  auto module = LocalImporterModule::Create();
  Pilvart::UTF16String text;
  EXPECT_THROW(module->GetMatchName(text), ZNK::NullInterfaceException);
  EXPECT_THROW(module->GetTitle(text), ZNK::NullInterfaceException);
  EXPECT_THROW(module->CallSelector(kImporterSelectorPathCall, nullptr, nullptr),
               ZNK::NullInterfaceException);
  EXPECT_THROW(module->Initialize(), ZNK::NullInterfaceException);
  // Shutdown needs no plug-in, so it answers 0 even here, and the version query below says false
  // without throwing.
  EXPECT_EQ(0, module->CallSelector(kImporterSelectorShutdown, nullptr, nullptr));
  EXPECT_FALSE(module->GetSupportsVersion8());
}

TEST_F(LocalModule, AnExceptionInsideThePluginAnswers5) {
  // One exception derives from a standard type and one is a plain int, so the frame has to catch
  // everything, for static selectors too.
  Script("throw.40 = std\nthrow.41 = int\n");
  auto module = MakeModule("TestImporter");
  EXPECT_EQ(5, module->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_EQ(5, module->CallStaticSelector(kImporterSelectorDeleteFile, nullptr, nullptr));
  // An exception in an ordinary call does not unload the module; only one thrown during
  // initialisation does, as the second half shows.
  EXPECT_TRUE(module->IsLoaded());

  // Thrown while loading: the load failed and is tried again next time.
  mPlugin.Reset();
  Script("throw.0 = std\n");
  auto failing = MakeModule("TestImporter");
  EXPECT_EQ(5, failing->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_FALSE(failing->IsLoaded());
}

TEST_F(LocalModule, TheStressTesterAnswersInsteadOfThePlugin) {
  // A non-zero answer from the script replaces the plug-in's; 0 lets the call through. So 40 gives
  // 77 and never reaches the plug-in, while 51 gets the plug-in's own 3.
  auto previous = ML::ModuleStressTester::SetScriptForTesting(
      [](int32_t inSelector, int32_t, intptr_t) { return inSelector == 40 ? 77 : 0; });
  auto module = MakeModule("TestImporter");
  EXPECT_EQ(77, module->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_EQ(3, module->CallSelector(kImporterSelectorCopyFile, nullptr, nullptr));
  EXPECT_EQ("0,36,51", mPlugin.Query("selectors"));
  // The script is set by a static call and would outlast this test, so the previous one is put
  // back.
  ML::ModuleStressTester::SetScriptForTesting(previous);
  EXPECT_EQ(0, ML::ModuleStressTester::DoStressTest(40, 0, 0));
}

TEST_F(LocalModule, ASelectorOfTheWrongKindBreaksTheContract) {
  OstravinTest::ContractCapture contracts;
  auto module = MakeModule("TestImporter");
  contracts.ExpectInputContract(
      [&] { module->CallStaticSelector(kImporterSelectorGetFileInfo, nullptr, nullptr); },
      "SelectorIsStatic(inSelector)", "LocalImporterModule");
  contracts.ExpectInputContract(
      [&] {
        module->CallInstanceSelector(0, nullptr, kImporterSelectorGetIndexedFileType, nullptr,
                                     nullptr, ZNK::Guid(), 0);
      },
      "!SelectorIsStatic(inSelector)", "LocalImporterModule");
  // The contract is checked before the lazy load: not even selector 0 was sent.
  EXPECT_EQ("", mPlugin.Query("selectors"));
}

TEST_F(LocalModule, ConcurrentFirstCallsLoadThePluginOnce) {
  // A slow initialisation keeps the other threads at the module lock.
  Script("delay.0 = 20\nanswer.40 = 0\n");
  auto module = MakeModule("TestImporter");
  constexpr int kThreads = 6;
  std::latch start(kThreads);
  // The vectors get their full size before any thread starts. Each thread writes only its own
  // element and the results are read after the joins, so no lock is needed.
  std::vector<int32_t> answers(kThreads, -1);
  // A byte per thread: std::vector<bool> packs the flags into words the threads share.
  std::vector<char> versions(kThreads, false);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      answers[t] = module->CallSelector(kImporterSelectorPathCall, nullptr, nullptr);
      // Whoever finds the module loaded finds its versions known.
      versions[t] = module->GetSupportsVersion8();
    });
  for (auto& thread : threads) thread.join();

  EXPECT_TRUE(std::all_of(answers.begin(), answers.end(), [](int32_t a) { return a == 0; }));
  EXPECT_TRUE(std::all_of(versions.begin(), versions.end(), [](char v) { return v; }));
  const std::string selectors = mPlugin.Query("selectors");
  EXPECT_EQ(1u, CountOf(selectors, "0")) << selectors;
  EXPECT_EQ(1u, CountOf(selectors, "36")) << selectors;
  // Loading happens once, but each thread's own path call still reaches the plug-in.
  EXPECT_EQ(size_t(kThreads), CountOf(selectors, "40")) << selectors;
}

TEST_F(LocalModule, InstanceCallsPassTheirRecordsAndLocalOnlyValuesStayUnused) {
  Script("answer.39 = 0\nanswer.37 = 0\n");
  auto module = MakeModule("TestImporter");
  // The handle starts at 99, and is set to it again before later calls, so that the 0 checked
  // afterwards must have been written by the call.
  intptr_t fileRef = 7, handle = 99;
  ImporterOpenRecord openRecord = {};
  ImporterFileAccessRecord accessRecord = {};
  SDKFileInfoRecord infoRecord = {};
  EXPECT_EQ(0, module->OpenFile(ML::ImporterOpenValues{{1, 2, 3, 4, 5, 6}}, &openRecord, &fileRef,
                                &handle));
  EXPECT_EQ(0, handle);
  handle = 99;
  EXPECT_EQ(0, module->GetFileInfo(1, 2, &accessRecord, &infoRecord, &handle, 3, 4));
  EXPECT_EQ(0, handle);
  EXPECT_EQ(0, module->ReopenFile(5, &openRecord, &fileRef));
  handle = 99;
  EXPECT_EQ(0, module->OpenFileless(ML::ImporterOpenValues{}, &handle));
  EXPECT_EQ(0, handle);
  // The plug-in's instance data goes with the close.
  void* privateData = openRecord.privateData;
  EXPECT_EQ(0, module->CallInstanceSelector(0, nullptr, kImporterSelectorCloseFile, &fileRef,
                                            privateData, ZNK::Guid(), 0));
  // ReopenFile sends 39 just as OpenFile does, and 9 is the close. OpenFileless answers 0 without
  // sending anything.
  EXPECT_EQ("0,36,39,37,39,9", mPlugin.Query("selectors"));
  EXPECT_NE(std::string::npos,
            mPlugin.Query("log").find("name=OpenFile std.version=9 std.funcs=set "
                                      "std.suites=set fileRefPtr=set record=set"));

  EXPECT_EQ(0, module->Reserved(12));
  EXPECT_EQ(-1, module->WriteMetaDataPacket(0, nullptr));
  EXPECT_EQ(0, module->CancelOperation(0));
  // It starts as a unique value so that the null check proves the call cleared it.
  ZNK::Guid guid = ZNK::Guid::CreateUnique();
  module->GetOperationGuid(guid, 0, MF::BinaryData(), ZNK::Guid::CreateUnique(), 0, nullptr);
  EXPECT_TRUE(guid.IsNull());
}

TEST_F(LocalModule, AnswersItsInterfacesAndThePluginsNames) {
  auto module = MakeModule("TestImporter");
  // The path to ZNKUnknown goes through IPluginModule by choice: the self reference is compared
  // with this very pointer at the end.
  ZNKUnknown* root = static_cast<ML::IPluginModule*>(module.Get());
  const ZNK::Guid answered[] = {ML::IMediaModule::kIID,           ML::IMediaAcceleratorCopy::kIID,
                                ML::IImporterModulePrivate::kIID, ML::IPluginModule::kIID,
                                LocalImporterModule::kClassID,    ZNKUnknown::kIID};
  for (const ZNK::Guid& iid : answered) {
    void* out = nullptr;
    EXPECT_EQ(0, root->QueryInterface(iid, &out));
    ASSERT_NE(nullptr, out);
    // Each successful query adds a reference; one left behind would upset the count checked below.
    static_cast<ZNKUnknown*>(out)->Release();
  }
  // The pointer starts non-null to show that a failed query clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(ML::kMLResult_InterfaceNotFound, root->QueryInterface(ML::IPlugin::kIID, &out));
  EXPECT_EQ(nullptr, out);

  // Every interface counts through the same object.
  ZNK::InterfaceRef<ML::IMediaModule> media(module);
  ZNK::InterfaceRef<ML::IImporterModulePrivate> priv(media);
  ASSERT_TRUE(priv);
  media.Reset();
  priv.Reset();
  // AddRef returns the new count, 2, so taking one off leaves the single reference held by module.
  // The Release below undoes the AddRef.
  EXPECT_EQ(1, root->AddRef() - 1);
  root->Release();

  Pilvart::UTF16String text;
  EXPECT_EQ(u"Importer", module->GetTypeName());
  module->GetMatchName(text);
  EXPECT_EQ(u"TestImporter", text);
  module->GetTitle(text);
  EXPECT_EQ(u"Test Importer", text);
  module->GetPluginPath(text);
  EXPECT_EQ(Pilvart::UTF8to16((OstravinTest::PluginDir() / "TestImporter.so").string()), text);
  ZNK::InterfaceRef<ZNKUnknown> self;
  EXPECT_EQ(ML::kMLResult_Success, module->GetSelfReference(self));
  EXPECT_EQ(self.Get(), root);
}

}  // namespace
