// The importer factory with in-process modules: which modules an import tries and in what
// order, how it shares importers through the pool, the unique ids it hands out, the
// creation by module and instance string, and the lookups of the file-type registry.

#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Importer/ImporterFactory.h"
#include "Importer/ImporterFactorySingleton.h"
#include "Importer/ImporterPool.h"
#include "Importer/ModuleFormatRegistration.h"
#include "Importer/Ostravin.h"
#include "Importer/ResultCodes.h"
#include "Support/ContractCapture.h"
#include "Support/StubImporter.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Object.h"

namespace {

using OstravinTest::StubImporter;
using Pilvart::UTF16String;

constexpr int32_t kABCD = 0x44434241;  // 'ABCD' in memory order
constexpr int32_t kWXYZ = 0x5A595857;
constexpr int32_t kDCBA = 0x41424344;  // kABCD byte-reversed

// Takes the characters without a terminating zero, so two blobs of the same text have the same
// size and bytes.
MF::BinaryData Blob(const std::string& inText) {
  return MF::BinaryData(inText.data(), inText.size());
}

// The filter text is what decides which paths a format claims; the name is the same for all of
// them because no test here looks at it.
ML::FileDesc Format(int32_t inFileType, const UTF16String& inFilter, int32_t inFlags = 0) {
  return {inFileType, u"Format", inFilter, inFlags, {}};
}

// What one CreateMediaInfo call of a fake module was given.
struct ModuleCall {
  // The fields are copies taken on entry to the call, before a setup can replace the private data.
  // A test can thus tell what the factory passed in from what the module made of it.
  std::string mModule;
  int32_t mFileType = 0;
  MF::BinaryData mPrivateData;
  ML::ImporterPreferences mPreferences;
  bool mNumberedStills = false;
  bool mNoSetup = false;
  bool mByPath = false;
};

// Modules may be called from several threads at once, so recording and reading both take the
// mutex. The readers return copies, which stay valid while further calls are added.
struct CallLog {
  std::mutex mMutex;
  std::vector<ModuleCall> mCalls;

  std::vector<std::string> Modules() {
    std::lock_guard lock(mMutex);
    std::vector<std::string> names;
    for (const ModuleCall& call : mCalls) names.push_back(call.mModule);
    return names;
  }
  // Needs at least one recorded call. On an empty log the index wraps around to the largest size_t
  // and at() throws instead of reading out of bounds.
  ModuleCall Last() {
    std::lock_guard lock(mMutex);
    return mCalls.at(mCalls.size() - 1);
  }
};

// A module in this process: its names, formats and priority as set, and a creation that
// answers as told, making a stub importer of the path on success.
class FakeModule final : public ZNK::Object<ML::IMediaModule> {
 public:
  // The log is held by reference and must outlive the module, including any reference to it that
  // the factory still holds.
  FakeModule(std::string inName, int32_t inImporterID, int32_t inPriority,
             std::vector<ML::FileDesc> inFormats, CallLog& ioLog)
      : mName(std::move(inName)),
        mImporterID(inImporterID),
        mPriority(inPriority),
        mFormats(std::move(inFormats)),
        mLog(ioLog) {}

  // How CreateMediaInfo answers.
  ZNK::Result mAnswer = 0;
  // When false, the call returns before it sets the importer or the flag, whatever the answer is.
  bool mCreates = true;           // a non-negative answer comes with an importer
  // A text here also makes HasSetup answer true, so the module's claim and its behaviour agree.
  std::string mSetupPrivateData;  // what a setup makes of empty private data
  bool mFlag = false;             // the out flag it returns
  bool mNoFile = false;

  void GetMatchName(UTF16String& outName) override { outName = Pilvart::UTF8to16(mName); }
  // The title differs from the match name from its first letter, so a lookup that compared titles
  // by mistake would find nothing.
  void GetTitle(UTF16String& outTitle) override {
    outTitle = u"Title of " + Pilvart::UTF8to16(mName);
  }
  // Appends, so types that the caller already collected stay in the list.
  void GetSupportedFileTypes(std::vector<ML::FileDesc>& ioFileTypes) override {
    ioFileTypes.insert(ioFileTypes.end(), mFormats.begin(), mFormats.end());
  }
  void GetSupportedInstanceStrings(std::vector<UTF16String>&) override {}
  int32_t GetPriority() override { return mPriority; }
  bool CheckPriority(int32_t inPriority) override { return inPriority == mPriority; }
  int32_t GetImporterID() override { return mImporterID; }
  bool HasSetup() override { return !mSetupPrivateData.empty(); }
  bool CanValidatePrefs() override { return false; }
  bool IsNoFile() override { return mNoFile; }

  ZNK::Result CreateMediaInfo(BE::MediaInfoRef& outMediaInfo, const UTF16String& inPath,
                              int32_t inFileType, MF::BinaryData& ioPrivateData,
                              ML::ImporterPreferences& ioPreferences, ZNK::FrameRate,
                              ZNK::FrameRate, const ZNK::ParamRect<ZNK::CRect>&,
                              const MF::PixelAspectRatio&, bool inNumberedStills, bool& outFlag,
                              bool inNoSetup, bool inByPath) const override {
    {
      // The lock covers the recording alone. Importers are then made outside it, so parallel
      // imports really overlap in the rest of the call.
      std::lock_guard lock(mLog.mMutex);
      mLog.mCalls.push_back(
          {mName, inFileType, ioPrivateData, ioPreferences, inNumberedStills, inNoSetup, inByPath});
    }
    // Runs before the answer is looked at, so a module told to fail still changes empty private
    // data. The shared-setup test relies on this: a failure must win even when the data now
    // matches a pooled importer.
    if (ioPrivateData.IsEmpty() && !mSetupPrivateData.empty() && !inNoSetup)
      ioPrivateData = Blob(mSetupPrivateData);
    if (mAnswer < 0 || !mCreates) return mAnswer;
    outFlag = mFlag;
    outMediaInfo = StubImporter::Create(inPath)->AsMediaInfo();
    return mAnswer;
  }

 private:
  std::string mName;
  int32_t mImporterID;
  int32_t mPriority;
  std::vector<ML::FileDesc> mFormats;
  CallLog& mLog;
};

using FakeModuleRef = ZNK::InterfaceRef<FakeModule>;

// Each test works on the factory and pool obtained in SetUp, and registers its own fake modules.
// Expected ids start from 1 because the factory is built anew once the last reference from the
// test before has gone.
class ImporterFactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    mFactory = ML::ImporterFactory::Create();
    mPool = ML::GetImporterPool();
  }

  // Returns the module so that a test can change its answers after registration. Those fields are
  // read when the module is called, so a later change takes effect on the next import.
  FakeModuleRef AddModule(const std::string& inName, int32_t inPriority,
                          std::vector<ML::FileDesc> inFormats, int32_t inImporterID = 0) {
    auto module =
        ZNK::MakeObject<FakeModule>(inName, inImporterID, inPriority, std::move(inFormats), mLog);
    mFactory->RegisterModule(ML::MediaModuleRef(module));
    return module;
  }

  struct Import {
    ZNK::Result mResult = 0;
    BE::MediaInfoRef mImporter;
    bool mFlag = false;
  };
  // Private data and preferences go in and out: after the call they hold what the module or a
  // pooled importer supplied. The flag starts as false, so a true value must come from the import.
  Import ImportPath(const UTF16String& inPath, MF::BinaryData& ioPrivateData,
                    ML::ImporterPreferences& ioPreferences, bool inNumberedStills = false) {
    Import import;
    import.mResult = mFactory->CreateMediaInfo(
        inPath, ZNK::kFrameRate_VideoPAL, ZNK::FrameRate(48000.0), {0, 0, 640, 480},
        MF::kPixelAspectRatio_Square, inNumberedStills, import.mFlag, import.mImporter,
        ioPrivateData, ioPreferences, false);
    return import;
  }
  // For tests that do not care about private data or preferences: both start empty and their
  // results are dropped.
  Import ImportPath(const UTF16String& inPath, bool inNumberedStills = false) {
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    return ImportPath(inPath, privateData, preferences, inNumberedStills);
  }

  static int32_t UniqueIDOf(const BE::MediaInfoRef& inImporter) {
    return ML::ImporterPrivateRef(inImporter)->GetUniqueID();
  }

  // Declared before the factory so that it is destroyed after it; the registered modules hold a
  // reference to this log.
  CallLog mLog;
  ZNK::InterfaceRef<ML::ImporterFactory> mFactory;
  ZNK::InterfaceRef<ML::ImporterPool> mPool;
};

using Calls = std::vector<std::string>;

TEST_F(ImporterFactoryTest, ItIsOneObjectBehindItsInterfacesItsGetterAndItsClassID) {
  ML::ImporterFactory* factory = mFactory.Get();
  EXPECT_EQ(factory, ML::ImporterFactory::Create().Get());
  // The factory has several interface bases, each possibly at its own address, so the expected
  // pointers are cast per base. The class id and the plain unknown interface both have to give the
  // plug-in factory base, which keeps object identity the same for each query.
  const struct {
    ZNK::Guid mIID;
    void* mExpected;
  } answers[] = {
      {ML::IPluginModuleFactory::kIID, static_cast<ML::IPluginModuleFactory*>(factory)},
      {ML::kImporterPluginModuleFactoryID, static_cast<ML::IPluginModuleFactory*>(factory)},
      {ZNKUnknown::kIID, static_cast<ML::IPluginModuleFactory*>(factory)},
      {ML::IImporterFactory::kIID, static_cast<ML::IImporterFactory*>(factory)},
      {ML::IMediaInfoFactory::kIID, static_cast<ML::IMediaInfoFactory*>(factory)},
  };
  for (const auto& answer : answers) {
    void* out = nullptr;
    EXPECT_EQ(ZNK::kSuccess, factory->QueryInterface(answer.mIID, &out));
    EXPECT_EQ(answer.mExpected, out);
    // A successful query hands over a reference. Without this release the factory would outlive
    // the test, and later tests would meet its modules and id counter.
    if (out) factory->Release();
  }
  // Starts as a non-null value so that the check below proves a failed query clears the pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(ML::kMLResult_InterfaceNotFound, factory->QueryInterface(BE::IMediaInfo::kIID, &out));
  EXPECT_EQ(nullptr, out);

  // What start-up registers: the class creator answers the same singleton.
  ZNK::ClassFactory::RegisterZNKClass(
      ML::kImporterFactoryClassID, "kImporterFactoryClassID", "ImporterFactory",
      ML::Ostravin::CreateImporterFactoryInstance, ZNKGetClassCategories);
  ZNK::InterfaceRef<ML::IMediaInfoFactory> created(
      ZNK::CreateClassInstanceRef(ML::kImporterFactoryClassID));
  EXPECT_EQ(static_cast<ML::IMediaInfoFactory*>(factory), created.Get());
}

// The module is kept by its own reference, so it survives the factory. What must go is the
// factory's knowledge of it: the module list and the extension table.
TEST_F(ImporterFactoryTest, TheLastReleaseDestroysItAndTheNextUseBuildsAnEmptyOne) {
  FakeModuleRef module = AddModule("A", 1, {Format(kABCD, u"*.abc")});
  // Works as the last release because SetUp's reference is the one the test holds; another holder
  // would keep the old factory alive.
  mFactory.Reset();
  EXPECT_LT(ML::OstravinSingleton<ML::ImporterFactory>::GetCount(), 0);
  // A module described now has nowhere to register.
  ML::RegisterFormatExtensions(kABCD, u"*.abc");
  // Both registrations come while no factory exists. They must neither build one nor be kept for
  // the next, which the empty module list and the failed import confirm.
  ML::AddFormatCrossReference(kABCD, 1, 0, ML::MediaModuleRef(module));
  mFactory = ML::ImporterFactory::Create();
  ML::MediaModuleList modules;
  mFactory->GetModules(modules);
  EXPECT_TRUE(modules.empty());
  EXPECT_EQ(ML::kMLResult_NoImporterForFile, ImportPath(u"/m/x.abc").mResult);
}

// The distinct failures serve two ends: no module stops the search early, and the result tells
// whose answer was kept. B leads with 9. Among the fives, C has type 0x5A595857, above 0x44434241,
// so it comes next; D was registered after A, so A is last and its -11 is returned.
TEST_F(ImporterFactoryTest,
       ClaimingModulesAreTriedHighestPriorityFirstAndEqualsLastRegisteredFirst) {
  // Priority 5 comes from two file types: the higher type first, within a type the later
  // module first.
  AddModule("A", 5, {Format(kABCD, u"*.abc")})->mAnswer = -11;
  AddModule("B", 9, {Format(kABCD, u"*.abc")})->mAnswer = -12;
  AddModule("C", 5, {Format(kWXYZ, u"*.abc")})->mAnswer = -13;
  AddModule("D", 5, {Format(kABCD, u"*.abc")})->mAnswer = -14;
  // Has the highest priority of all but claims another extension, so it shows that priority counts
  // only among modules that claim the path.
  AddModule("Other", 50, {Format(kABCD, u"*.xyz")});

  const Import import = ImportPath(u"/media/clip.abc");
  EXPECT_EQ((Calls{"B", "C", "D", "A"}), mLog.Modules());
  // Every module failed: the last one's answer, no importer.
  EXPECT_EQ(-11, import.mResult);
  EXPECT_FALSE(import.mImporter);
  EXPECT_EQ(kABCD, mLog.Last().mFileType);
  EXPECT_TRUE(mLog.Last().mByPath);
  EXPECT_FALSE(mLog.Last().mNoSetup);

  // The list an import walks can also be had without calling a module. C stands at index 1, paired
  // with the type it claimed the path by.
  std::vector<ML::ImporterFactory::TypedModule> candidates;
  mFactory->GetPriorityOrderedModulesByFilePath(u"/media/clip.abc", candidates);
  ASSERT_EQ(4u, candidates.size());
  EXPECT_EQ(kWXYZ, candidates[1].first);
}

// Low would succeed if it were asked, so its absence from the log and the missing importer both
// show that the search ended at High.
TEST_F(ImporterFactoryTest, AModuleThatStopsTheSearchEndsItWithNoImporter) {
  AddModule("Low", 1, {Format(kABCD, u"*.abc")});
  AddModule("High", 9, {Format(kABCD, u"*.abc")})->mAnswer = ML::kMLResult_ImporterStopSearch;
  const Import import = ImportPath(u"/media/clip.abc");
  EXPECT_EQ(ML::kMLResult_ImporterStopSearch, import.mResult);
  EXPECT_FALSE(import.mImporter);
  EXPECT_EQ(Calls{"High"}, mLog.Modules());
}

TEST_F(ImporterFactoryTest, APathNoModuleClaimsCallsNoModule) {
  AddModule("A", 1, {Format(kABCD, u"*.abc")});
  // An empty filter must not turn a module into one that takes any path, or those without an
  // extension.
  AddModule("Empty filter", 1, {Format(kWXYZ, u"")});
  // Three ways to have no match: an unknown extension, no extension, and a name whose sole dot
  // comes first, which counts as a name without extension even though abc is registered.
  for (const char16_t* path : {u"/media/clip.qqq", u"/media/noextension", u"/media/.abc"}) {
    EXPECT_EQ(ML::kMLResult_NoImporterForFile, ImportPath(path).mResult);
  }
  EXPECT_TRUE(mLog.Modules().empty());
}

// The first two imports make the factory look the extension up before Later exists. If that result
// were kept unchanged, the third import would miss Later.
TEST_F(ImporterFactoryTest, ExtensionsMatchWithoutCaseAndALaterModuleIsFoundAfterALookup) {
  AddModule("First", 1, {Format(kABCD, u"*.Abc")})->mAnswer = -1;
  EXPECT_EQ(-1, ImportPath(u"/media/clip.ABC").mResult);
  EXPECT_EQ(-1, ImportPath(u"/media/clip.abc").mResult);

  // Registered after the extension was looked up: an import of it is offered to it.
  AddModule("Later", 7, {Format(kWXYZ, u"*.aBC")})->mAnswer = -2;
  mLog.mCalls.clear();
  // Later comes first with priority 7 and answers -2, then First answers -1; the last answer is
  // the one returned.
  EXPECT_EQ(-1, ImportPath(u"/media/clip.aBc").mResult);
  EXPECT_EQ((Calls{"Later", "First"}), mLog.Modules());
}

// Blanks and tabs around a part, empty parts and a missing star or dot are all tolerated. The
// parts * and *.* name no extension and so claim nothing, which leaves the last row without a
// first extension.
TEST_F(ImporterFactoryTest, FilterTextsFromModulesAreReadAsAUserReadsThem) {
  const struct {
    UTF16String mFilter;
    std::vector<UTF16String> mClaimed;
    UTF16String mFirstExtension;
  } cases[] = {
      {u"*.avi;*.mov", {u"x.avi", u"x.MOV"}, u".AVI"},
      {u"*.avi; *.mov", {u"x.avi", u"x.mov"}, u".AVI"},
      {u" *.jpg ;\t*.jpeg ", {u"x.JPG", u"x.jpeg"}, u".JPG"},
      {u";;*.mpg;", {u"x.mpg"}, u".MPG"},
      {u"wav;.aif", {u"x.wav", u"x.aif"}, u".WAV"},
      {u"*;*.*;;", {}, u""},
  };
  int32_t fileType = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(Pilvart::UTF16to8(c.mFilter));
    // Each row gets a higher type than the one before, from 101 on. Modules of earlier rows stay
    // registered, and avi appears twice; at equal priority the higher type goes first, so the new
    // row's module is the one called.
    ++fileType;
    const std::string name = "M" + std::to_string(fileType);
    AddModule(name, 1, {Format(fileType, c.mFilter, ML::kFileDescFlag_Still)});
    EXPECT_EQ(c.mFirstExtension, mFactory->FindExtensionFromFileType(fileType));
    // Every extension it registered is routed to it, not only known as a still.
    for (const UTF16String& path : c.mClaimed) {
      SCOPED_TRACE(Pilvart::UTF16to8(path));
      EXPECT_TRUE(mFactory->IsStillFilePath(path));
      mLog.mCalls.clear();
      // The module name is part of the folder, so an x.avi from an earlier row is a different path
      // and its pooled importer cannot answer in place of the module.
      EXPECT_EQ(0, ImportPath(Pilvart::UTF8to16("/media/" + name + "/") + path).mResult);
      ASSERT_EQ(Calls{name}, mLog.Modules());
      EXPECT_EQ(fileType, mLog.Last().mFileType);
    }
  }
  // No empty extension was registered: a path without one is of no file type.
  EXPECT_FALSE(mFactory->IsStillFilePath(u"/media/noextension"));
}

TEST_F(ImporterFactoryTest, ASecondImportOfAPathSharesThePooledImporterWithoutAModuleCall) {
  FakeModuleRef module = AddModule("A", 1, {Format(kABCD, u"*.abc")});
  // Differs from the default, so the second import, which calls no module, can have the value only
  // from what was stored with the importer.
  module->mFlag = true;
  const Import first = ImportPath(u"/media/clip.abc");
  ASSERT_EQ(ZNK::kSuccess, first.mResult);
  ASSERT_TRUE(first.mImporter);
  EXPECT_TRUE(first.mFlag);

  const Import second = ImportPath(u"/media/clip.abc");
  EXPECT_EQ(ZNK::kSuccess, second.mResult);
  EXPECT_EQ(first.mImporter.Get(), second.mImporter.Get());
  EXPECT_TRUE(second.mFlag);  // the flag the creating module gave
  EXPECT_EQ(1u, mLog.Modules().size());

  // A request for a numbered still sequence does not take a single file's importer.
  const Import stills = ImportPath(u"/media/clip.abc", true);
  EXPECT_EQ(ZNK::kSuccess, stills.mResult);
  EXPECT_NE(first.mImporter.Get(), stills.mImporter.Get());
  EXPECT_TRUE(mLog.Last().mNumberedStills);
  EXPECT_EQ(2u, mLog.Modules().size());
}

// The pool entry agrees with the request in path and private data, and is refused for being a
// still sequence. Its stored values, "setup" and "pooled", must not leak into the request on the
// way: the module has to see "in" and "mine".
TEST_F(ImporterFactoryTest, APooledImporterThatIsNotTakenLeavesTheRequestAsItCame) {
  AddModule("A", 1, {Format(kABCD, u"*.abc")});
  // Pooled as a numbered still sequence, made from the private data "in".
  auto pooled = StubImporter::Create(u"/media/clip.abc", 77);
  pooled->SetStillSequence(true);
  mPool->AddImporter(pooled->AsMediaInfo(), Blob("setup"), Blob("in"), {{u"k", u"pooled"}}, true);

  MF::BinaryData privateData = Blob("in");
  ML::ImporterPreferences preferences{{u"k", u"mine"}};
  const Import import = ImportPath(u"/media/clip.abc", privateData, preferences, false);
  EXPECT_EQ(ZNK::kSuccess, import.mResult);
  EXPECT_NE(static_cast<BE::IMediaInfo*>(pooled.Get()), import.mImporter.Get());
  const ModuleCall call = mLog.Last();
  EXPECT_EQ(Blob("in"), call.mPrivateData);
  EXPECT_EQ(u"mine", call.mPreferences.at(u"k"));
}

// The lower module would succeed, so a single entry per round shows that declining ends the
// search. The second round calls A again, which shows that the refusal is not remembered as a
// result for the path.
TEST_F(ImporterFactoryTest, ADeclinedImportGivesNoImporterAndPoolsNothing) {
  FakeModuleRef module = AddModule("A", 9, {Format(kABCD, u"*.abc")});
  AddModule("Never", 1, {Format(kABCD, u"*.abc")});
  module->mAnswer = ML::kMLResult_ImporterDeclined;
  module->mCreates = false;

  for (int round = 0; round < 2; ++round) {
    const Import import = ImportPath(u"/media/clip.abc");
    EXPECT_EQ(ML::kMLResult_ImporterDeclined, import.mResult);
    EXPECT_FALSE(import.mImporter);
  }
  EXPECT_EQ((Calls{"A", "A"}), mLog.Modules());
  EXPECT_EQ(0u, mPool->GetEntryCounts().mByPath);
}

// The module turns empty private data into "setup" and makes a new importer, and the factory then
// searches the pool again with that data. The pooled importer is found and replaces the new one,
// bringing its preferences and flag along.
TEST_F(ImporterFactoryTest, AnImporterPooledWithTheSetupResultIsSharedOnceASetupProducedIt) {
  FakeModuleRef module = AddModule("A", 1, {Format(kABCD, u"*.abc")});
  module->mSetupPrivateData = "setup";
  auto pooled = StubImporter::Create(u"/media/clip.abc", 5);
  mPool->AddImporter(pooled->AsMediaInfo(), Blob("setup"), MF::BinaryData(), {{u"k", u"v"}}, true);
  // Counted with the pooled importer alive, so an equal count afterwards means that the one the
  // module made was released.
  const int liveBefore = StubImporter::LiveCount();

  // Empty private data finds nothing at first; the setup's result then finds the pooled one.
  MF::BinaryData privateData;
  ML::ImporterPreferences preferences;
  const Import import = ImportPath(u"/media/clip.abc", privateData, preferences);
  EXPECT_EQ(ZNK::kSuccess, import.mResult);
  EXPECT_EQ(static_cast<BE::IMediaInfo*>(pooled.Get()), import.mImporter.Get());
  EXPECT_EQ(Blob("setup"), privateData);
  EXPECT_EQ(u"v", preferences.at(u"k"));
  // The fake module's own flag is false, so true comes from the last argument given to
  // AddImporter.
  EXPECT_TRUE(import.mFlag);
  EXPECT_EQ(1u, mLog.Modules().size());
  EXPECT_EQ(liveBefore, StubImporter::LiveCount());  // the new importer went again
  EXPECT_EQ(1u, mPool->GetEntryCounts().mByPath);

  // A setup that ends in a failure gives the failure, not the pooled importer.
  module->mAnswer = -7;
  MF::BinaryData again;
  const Import failed = ImportPath(u"/media/clip.abc", again, preferences);
  EXPECT_EQ(-7, failed.mResult);
  EXPECT_FALSE(failed.mImporter);
}

// The first import runs alone to pin the starting id at 1. The parallel ones then check that no id
// is given twice and that the pool finds each importer by its own id.
TEST_F(ImporterFactoryTest, UniqueIDsAreDistinctAcrossThreadsAndTheImportersArePooledUnderThem) {
  AddModule("A", 1, {Format(kABCD, u"*.abc")});
  const Import first = ImportPath(u"/media/first.abc");
  EXPECT_EQ(1, UniqueIDOf(first.mImporter));

  constexpr int kThreads = 8, kPerThread = 25;
  // Sized before the threads start and never resized. Each thread appends to its own inner vector,
  // so no lock is needed.
  std::vector<std::vector<BE::MediaInfoRef>> made(kThreads);
  // Releases all eight threads together, to make their requests for an id overlap as much as
  // possible.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kPerThread; ++i) {
        // Thread and round number make each path unique, such as /media/3-7.abc. A repeated path
        // could share a pooled importer and with it an id.
        const UTF16String path =
            Pilvart::UTF8to16("/media/" + std::to_string(t) + "-" + std::to_string(i) + ".abc");
        Import import = ImportPath(path);
        // A failed import just leaves the list short; the size check after the join reports it
        // from the main thread.
        if (import.mResult == ZNK::kSuccess) made[t].push_back(import.mImporter);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  // Starts with the id of the first import, so a thread that was given 1 again would count as a
  // duplicate.
  std::set<int32_t> ids{1};
  for (const auto& importers : made) {
    ASSERT_EQ(size_t(kPerThread), importers.size());
    for (const BE::MediaInfoRef& importer : importers) {
      const int32_t id = UniqueIDOf(importer);
      EXPECT_TRUE(ids.insert(id).second) << id;
      EXPECT_EQ(importer.Get(), mPool->FindImporterByUniqueID(id).Get());
    }
  }
  // Eight threads times 25 imports plus the first one makes 201.
  EXPECT_EQ(size_t(kThreads * kPerThread + 1), ids.size());
}

// Ids are still counted when nothing is pooled: the second importer gets 2, and the pool's count
// by path stays at zero.
TEST_F(ImporterFactoryTest, AfterSetDoNotPoolEveryImportMakesItsOwnImporter) {
  AddModule("A", 1, {Format(kABCD, u"*.abc")});
  mFactory->SetDoNotPool();
  const Import first = ImportPath(u"/media/clip.abc");
  const Import second = ImportPath(u"/media/clip.abc");
  ASSERT_TRUE(first.mImporter && second.mImporter);
  EXPECT_NE(first.mImporter.Get(), second.mImporter.Get());
  EXPECT_EQ(0u, mPool->GetEntryCounts().mByPath);
  EXPECT_EQ(2, UniqueIDOf(second.mImporter));
}

// Adds the two routes that make an importer without a search by path: one is given the module
// itself, the other finds it by match name. Both take the file type from the instance string.
class ImporterCreation : public ImporterFactoryTest {
 protected:
  ZNK::Result CreateFor(const ML::MediaModuleRef& inModule, const UTF16String& inInstanceString,
                        BE::MediaInfoRef& outImporter) {
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    return mFactory->CreateImporter(inModule, inInstanceString, u"/media/clip.abc",
                                    ZNK::kFrameRate_VideoPAL, ZNK::FrameRate(48000.0), {},
                                    MF::kPixelAspectRatio_Square, privateData, preferences,
                                    outImporter);
  }
  // The instance string is kABCD in decimal, so the type a module receives can be compared with
  // that constant.
  ZNK::Result CreateByMatchName(const UTF16String& inMatchName, BE::MediaInfoRef& outImporter) {
    MF::BinaryData privateData;
    ML::ImporterPreferences preferences;
    return mFactory->CreateImporterForInstanceString(
        inMatchName, u"1145258561", ZNK::kFrameRate_VideoPAL, ZNK::FrameRate(48000.0), {},
        MF::kPixelAspectRatio_Square, privateData, preferences, outImporter, u"/media/clip.abc");
  }
};

// The instance string is read as a decimal number up to the first other character, so 12abc gives
// 12. Text without leading digits gives 0, as does 99999999999, which does not fit 32 bits; the
// smallest 32-bit value still does.
TEST_F(ImporterCreation, AModuleMakesAnUnpooledImporterWithAnIDForTheInstanceStringsType) {
  FakeModuleRef module = AddModule("A", 1, {Format(kABCD, u"*.abc")});
  const struct {
    UTF16String mInstanceString;
    int32_t mFileType;
  } cases[] = {{u"1145258561", kABCD}, {u"-2", -2},
               {u"12abc", 12},         {u"abc", 0},
               {u"99999999999", 0},    {u"-2147483648", INT32_MIN}};
  int32_t expectedID = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Pilvart::UTF16to8(c.mInstanceString));
    BE::MediaInfoRef importer;
    EXPECT_EQ(ZNK::kSuccess, CreateFor(ML::MediaModuleRef(module), c.mInstanceString, importer));
    ASSERT_TRUE(importer);
    // The ids run from 1 to 6 without a gap although the path is the same each time, so each call
    // made its own importer.
    EXPECT_EQ(++expectedID, UniqueIDOf(importer));
    const ModuleCall call = mLog.Last();
    EXPECT_EQ(c.mFileType, call.mFileType);
    EXPECT_FALSE(call.mByPath);
    EXPECT_FALSE(call.mNumberedStills);
    EXPECT_FALSE(call.mNoSetup);
  }
  EXPECT_EQ(0u, mPool->GetEntryCounts().mByPath);

  // This route turns a declined answer into the general error, unlike the creation by match name,
  // which passes it on unchanged.
  module->mAnswer = ML::kMLResult_ImporterDeclined;
  BE::MediaInfoRef declined;
  EXPECT_EQ(ML::kMLResult_ImporterGeneralError,
            CreateFor(ML::MediaModuleRef(module), u"1", declined));
  EXPECT_FALSE(declined);

  OstravinTest::ContractCapture contracts;
  BE::MediaInfoRef none;
  // A null module and an empty instance string break the caller's side of the contract. The
  // capture compares the text of the failed condition and the component it is reported under.
  contracts.ExpectInputContract([&] { CreateFor({}, u"1", none); }, "inMediaModule != NULL",
                                "ImporterFactory");
  contracts.ExpectInputContract([&] { CreateFor(ML::MediaModuleRef(module), u"", none); },
                                "inInstanceString.empty() == false", "ImporterFactory");
}

// Importer.Vid begins two names of equal priority, and the one registered first is asked. This is
// the reverse of an import by path, where the later of two equals goes first.
TEST_F(ImporterCreation, ByMatchNameTheFirstModuleWhoseNameBeginsSoIsAsked) {
  AddModule("Other", 1, {Format(kWXYZ, u"*.xyz")});
  FakeModuleRef first = AddModule("Importer.Video", 1, {Format(kABCD, u"*.abc")});
  AddModule("Importer.Video2", 1, {Format(kABCD, u"*.abc")});

  BE::MediaInfoRef importer;
  EXPECT_EQ(ZNK::kSuccess, CreateByMatchName(u"Importer.Vid", importer));
  EXPECT_EQ(Calls{"Importer.Video"}, mLog.Modules());
  EXPECT_EQ(kABCD, mLog.Last().mFileType);
  EXPECT_EQ(1, UniqueIDOf(importer));
  EXPECT_EQ(0u, mPool->GetEntryCounts().mByPath);

  BE::MediaInfoRef none;
  // Video occurs inside two names but begins neither, so no module matches.
  EXPECT_EQ(ML::kMLResult_NoImporterForFile, CreateByMatchName(u"Video", none));

  // Importer.Video2 also begins with this name and would succeed, so getting the answer back
  // unchanged shows that the search does not move on to it.
  for (ZNK::Result answer : {ML::kMLResult_Cancelled, ML::kMLResult_ImporterDeclined}) {
    first->mAnswer = answer;
    BE::MediaInfoRef emptied;
    EXPECT_EQ(answer, CreateByMatchName(u"Importer.Video", emptied));
    EXPECT_FALSE(emptied);
  }

  OstravinTest::ContractCapture contracts;
  contracts.ExpectInputContract(
      [&] {
        MF::BinaryData privateData;
        ML::ImporterPreferences preferences;
        mFactory->CreateImporterForInstanceString(
            u"Other", u"", ZNK::kFrameRate_VideoPAL, ZNK::FrameRate(48000.0), {},
            MF::kPixelAspectRatio_Square, privateData, preferences, none, u"/media/clip.abc");
      },
      "inInstanceString.empty() == false", "ImporterFactory");
}

// Importer id and file type of the still module differ, so each number below can match by one of
// them alone. Some lookups try the number again with its bytes reversed and others must not; both
// kinds are checked.
TEST_F(ImporterFactoryTest, LookupsByTypeAndInstanceStringRetryByteReversedWhereTheyShould) {
  FakeModuleRef still =
      AddModule("Still", 3, {Format(kABCD, u"*.abc", ML::kFileDescFlag_Still)}, kWXYZ);
  FakeModuleRef synthetic = AddModule("Synthetic", 1, {Format(77, u"")}, 77);
  // Set after registration, so the factory has to ask the module at the lookup and not rely on an
  // answer from when it was registered.
  synthetic->mNoFile = true;
  const ML::MediaModuleRef stillRef(still), syntheticRef(synthetic);

  // By importer ID, as given or byte-reversed; else by file type.
  EXPECT_EQ(stillRef, mFactory->FindModuleForInstanceString(u"1515804759"));  // kWXYZ
  EXPECT_EQ(stillRef, mFactory->FindModuleForInstanceString(u"1465407834"));  // reversed
  EXPECT_EQ(stillRef, mFactory->FindModuleForInstanceString(u"1094861636"));  // kDCBA type
  EXPECT_EQ(syntheticRef, mFactory->FindModuleForInstanceString(u"77"));
  EXPECT_FALSE(mFactory->FindModuleForInstanceString(u"not a number"));

  EXPECT_EQ(stillRef, mFactory->FindImporterModule(kDCBA));
  EXPECT_TRUE(mFactory->IsStillFileType(kDCBA));
  EXPECT_TRUE(mFactory->IsStillFilePath(u"/media/x.ABC"));
  EXPECT_FALSE(mFactory->IsStillFilePath(u"/media/x.xyz"));
  EXPECT_EQ(u".ABC", mFactory->FindExtensionFromFileType(kABCD));
  // No second try here: the extension is known for the type as registered, and the reversed type
  // gives an empty text.
  EXPECT_EQ(u"", mFactory->FindExtensionFromFileType(kDCBA));

  EXPECT_TRUE(mFactory->IsSyntheticInstanceString(u"77"));
  // The reversed number would lead to 77 if it were tried, so false shows that this lookup takes
  // the number as it stands.
  EXPECT_FALSE(mFactory->IsSyntheticInstanceString(u"1291845632"));  // 77 byte-reversed
  EXPECT_FALSE(mFactory->IsSyntheticInstanceString(u"1515804759"));
}

// Stills has two still formats and is registered twice. The full list repeats it, one entry per
// registration, while the list of still modules names it once.
TEST_F(ImporterFactoryTest, ModuleListsHoldTheModulesOfEachKindInOrder) {
  FakeModuleRef video = AddModule("Video", 1, {Format(1, u"*.mov", ML::kFileDescFlag_AudioVideo)});
  FakeModuleRef stills = AddModule(
      "Stills", 1,
      {Format(2, u"*.png", ML::kFileDescFlag_Still), Format(3, u"*.jpg", ML::kFileDescFlag_Still)});
  FakeModuleRef audio =
      AddModule("Audio", 1,
                {Format(4, u"*.wav",
                        ML::kFileDescFlag_AudioOnly | ML::kFileDescFlag_ImporterWritesMetaData)});
  FakeModuleRef synthetic = AddModule("Synthetic", 1, {Format(5, u"")});
  synthetic->mNoFile = true;
  mFactory->RegisterModule(ML::MediaModuleRef(stills));  // listed twice

  auto names = [](const ML::MediaModuleList& inModules) {
    std::vector<UTF16String> result;
    for (const auto& module : inModules) {
      UTF16String name;
      module->GetMatchName(name);
      result.push_back(name);
    }
    return result;
  };
  // Pointers to the getters let one loop check all five lists against the names expected in order.
  const struct {
    void (ML::ImporterFactory::*mGet)(ML::MediaModuleList&);
    std::vector<UTF16String> mExpected;
  } lists[] = {
      {&ML::ImporterFactory::GetModules, {u"Video", u"Stills", u"Audio", u"Synthetic", u"Stills"}},
      {&ML::ImporterFactory::GetStillModules, {u"Stills"}},
      {&ML::ImporterFactory::GetAudioOnlyModules, {u"Audio"}},
      {&ML::ImporterFactory::GetAudioVideoModules, {u"Video"}},
      {&ML::ImporterFactory::GetSyntheticModules, {u"Synthetic"}},
  };
  for (const auto& list : lists) {
    // Starts with an entry, so a getter that cleared or replaced the list would lose it. For
    // GetModules, Video is therefore expected twice in a row.
    ML::MediaModuleList modules{ML::MediaModuleRef(video)};  // appended to
    (mFactory.Get()->*list.mGet)(modules);
    std::vector<UTF16String> expected{u"Video"};
    expected.insert(expected.end(), list.mExpected.begin(), list.mExpected.end());
    EXPECT_EQ(expected, names(modules));
  }
  // Type 4 carries the metadata flag together with the audio-only one, so the flag has to be
  // tested as a bit and not by comparing the whole value.
  EXPECT_TRUE(mFactory->ImporterCanWriteMetaData(4));
  EXPECT_FALSE(mFactory->ImporterCanWriteMetaData(1));
}

}  // namespace
