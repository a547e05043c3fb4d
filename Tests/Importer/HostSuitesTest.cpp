// The host suites as a plug-in reaches them: acquired through the plug-in suites record, and
// every function called with good arguments, null arguments and ids that name nothing or the
// wrong object, from several threads at once.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BE/PluginDependencyRegistry.h"
#include "HostSuites.h"
#include "Importer/ImporterFactorySingleton.h"
#include "Importer/LocalImporterModule.h"
#include "Importer/Ostravin.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PluginSuites.h"
#include "Plugins/SuiteCaller/SuiteCaller.h"
#include "Support/StubImporter.h"
#include "Support/TestEnvironment.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Object.h"

namespace {

// Calls the host suites as a plug-in does and checks the result codes and outputs. Registry is an
// in-memory store of dependencies. The fixture registers the suites, acquires their four tables,
// and gives a Registry and a stub importer ids, by which the suite functions find them.
// CallEveryFunction covers bad arguments, unknown ids and ids of the wrong object, first on one
// thread and then on eight. The other tests check buffer sizes, a failure inside the host, and a
// plug-in library loaded at run time.
class Registry final : public ZNK::Object<BE::IPluginDependencyRegistry> {
 public:
  void SetDependency(const Pilvart::UTF16String& inKey,
                     const Pilvart::UTF16String& inValue) override {
    std::lock_guard lock(mMutex);
    mValues[inKey] = inValue;
  }
  Pilvart::UTF16String GetDependency(const Pilvart::UTF16String& inKey) override {
    std::lock_guard lock(mMutex);
    auto it = mValues.find(inKey);
    // An absent key and a key stored with an empty value both give an empty string, so a caller
    // cannot tell them apart; the round-trip test expects a failure for both.
    return it == mValues.end() ? Pilvart::UTF16String() : it->second;
  }
  void DeleteDependency(const Pilvart::UTF16String& inKey) override {
    std::lock_guard lock(mMutex);
    mValues.erase(inKey);
  }

 private:
  // Guards mValues, which the thread test reads and writes from eight threads at once.
  std::mutex mMutex;
  std::map<Pilvart::UTF16String, Pilvart::UTF16String> mValues;
};

// The table comes back as an untyped pointer and the cast checks nothing, so the caller must pair
// Suite with the matching name and version.
template <class Suite>
const Suite* Acquire(const char* inName, int32_t inVersion) {
  return static_cast<const Suite*>(ML::GetPluginSuitePtr()->acquireSuite(inName, inVersion));
}

class HostSuites : public testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the acquisitions below, which look the tables up by name and version.
    ASSERT_EQ(0, ML::HostSuites::RegisterSuites());
    mDeferred = Acquire<ImpDeferredProcessingSuite>(kImpDeferredProcessingSuiteName,
                                                    kImpDeferredProcessingSuiteVersion);
    mRegistration = Acquire<ImpFileRegistrationSuite>(kImpFileRegistrationSuiteName,
                                                      kImpFileRegistrationSuiteVersion);
    mFile = Acquire<ImpFileSuite>(kImpFileSuiteName, kImpFileSuiteVersion);
    mFileManager = Acquire<ImpImporterFileManagerSuite>(kImpImporterFileManagerSuiteName,
                                                        kImpImporterFileManagerSuiteVersion);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the tables
    // without checking them again.
    ASSERT_TRUE(mDeferred && mRegistration && mFile && mFileManager);

    mRegistry = ZNK::MakeObject<Registry>();
    mRegistryID = ML::CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>(mRegistry));
    mImporter = OstravinTest::StubImporter::Create(u"/media/stub.abc");
    mImporterID =
        ML::CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>(mImporter->GetUnknown()));
  }
  void TearDown() override {
    // The ids are kept outside the fixture and would stay behind after the test if they were not
    // removed.
    ML::RemoveIDFromInstanceIDMap(mRegistryID);
    ML::RemoveIDFromInstanceIDMap(mImporterID);
  }

  // Lets the host create the importer factory, which it needs to build a file filter. Tests call
  // this themselves instead of leaving it to SetUp, because one of them checks the failure without
  // the class.
  static void RegisterFactoryClass() {
    ZNK::ClassFactory::RegisterZNKClass(
        ML::kImporterFactoryClassID, "kImporterFactoryClassID", "ImporterFactory",
        ML::Ostravin::CreateImporterFactoryInstance, ZNKGetClassCategories);
  }

  // Every argument check and lookup of every function; what a plug-in gets back.
  void CallEveryFunction() {
    // Stands for an id that was not handed out. It is not 0, because 0 is refused as a bad
    // argument.
    constexpr int32_t kUnknownID = 0x7ffffff0;
    const ImpDeferredProcessingSuite& dp = *mDeferred;
    EXPECT_EQ(kImpSuiteErrorBadArgument, dp.QueueDeferredProcessing(0, 0, 0));
    // The suites differ on an id that names nothing or the wrong kind of object: this one reports
    // success, the registration suite reports Failed, and the file manager suite reports
    // BadArgument.
    EXPECT_EQ(kImpSuiteErrorNone, dp.QueueDeferredProcessing(kUnknownID, 0, 0));
    EXPECT_EQ(kImpSuiteErrorNone, dp.QueueDeferredProcessing(mRegistryID, 0, 0));
    // The stub has no instance and so no lock: the exception becomes -1.
    EXPECT_EQ(kImpSuiteErrorCaught, dp.QueueDeferredProcessing(mImporterID, 0, 0));
    EXPECT_EQ(kImpSuiteErrorBadArgument, dp.SetIsPending(0, 1));
    EXPECT_EQ(kImpSuiteErrorNone, dp.SetIsPending(kUnknownID, 1));
    EXPECT_EQ(kImpSuiteErrorNone, dp.SetIsPending(mImporterID, 1));

    const ImpFileRegistrationSuite& fr = *mRegistration;
    char buffer[16] = "unchanged";
    EXPECT_EQ(kImpSuiteErrorBadArgument, fr.SetDependency(0, "k", "v"));
    EXPECT_EQ(kImpSuiteErrorBadArgument, fr.SetDependency(mRegistryID, nullptr, "v"));
    EXPECT_EQ(kImpSuiteErrorBadArgument, fr.SetDependency(mRegistryID, "k", nullptr));
    EXPECT_EQ(kImpSuiteErrorFailed, fr.SetDependency(kUnknownID, "k", "v"));
    EXPECT_EQ(kImpSuiteErrorFailed, fr.SetDependency(mImporterID, "k", "v"));
    EXPECT_EQ(kImpSuiteErrorBadArgument, fr.GetDependency(mRegistryID, "k", nullptr, 16));
    EXPECT_EQ(kImpSuiteErrorBadArgument, fr.GetDependency(mRegistryID, "k", buffer, 0));
    EXPECT_EQ(kImpSuiteErrorBadArgument, fr.GetDependency(0, "k", buffer, 16));
    EXPECT_EQ(kImpSuiteErrorFailed, fr.GetDependency(kUnknownID, "k", buffer, 16));
    EXPECT_EQ(kImpSuiteErrorFailed, fr.GetDependency(mRegistryID, "missing", buffer, 16));
    EXPECT_EQ(kImpSuiteErrorBadArgument, fr.DeleteDependency(mRegistryID, nullptr));
    EXPECT_EQ(kImpSuiteErrorFailed, fr.DeleteDependency(kUnknownID, "k"));
    // None of the failed GetDependency calls above may have written to the buffer.
    EXPECT_STREQ("unchanged", buffer);

    const ImpFileSuite& file = *mFile;
    // Starts at 99 so that the 0 expected below must come from the call, which clears the length
    // even when it fails on an unknown kind.
    int32_t length = 99;
    EXPECT_EQ(kImpSuiteErrorBadArgument, file.GetImportableFileFilterLength(0, nullptr));
    EXPECT_EQ(kImpSuiteErrorUnknownFileType, file.GetImportableFileFilterLength(4, &length));
    EXPECT_EQ(0, length);
    // Kind 4 is a bad argument here, while the length function reports it as an unknown file type.
    EXPECT_EQ(kImpSuiteErrorBadArgument, file.GetImportableFileFilter(4, 16, buffer));
    EXPECT_EQ(kImpSuiteErrorBadArgument, file.GetImportableFileFilter(0, 16, nullptr));
    EXPECT_EQ(kImpSuiteErrorBadArgument, file.GetImportableFileFilter(0, 0, buffer));

    const ImpImporterFileManagerSuite& fm = *mFileManager;
    EXPECT_EQ(kImpSuiteErrorBadArgument, fm.SetStreamFileCount(0, 0, 1));
    EXPECT_EQ(kImpSuiteErrorBadArgument, fm.SetStreamFileCount(kUnknownID, 0, 1));
    EXPECT_EQ(kImpSuiteErrorBadArgument, fm.SetStreamFileCount(mRegistryID, 0, 1));
    // The stub has no instance for the group.
    EXPECT_EQ(kImpSuiteErrorFailed, fm.SetStreamFileCount(mImporterID, 0, 1));
  }

  const ImpDeferredProcessingSuite* mDeferred = nullptr;
  const ImpFileRegistrationSuite* mRegistration = nullptr;
  const ImpFileSuite* mFile = nullptr;
  const ImpImporterFileManagerSuite* mFileManager = nullptr;
  ZNK::InterfaceRef<Registry> mRegistry;
  int32_t mRegistryID = 0;
  ZNK::InterfaceRef<OstravinTest::StubImporter> mImporter;
  int32_t mImporterID = 0;
};

TEST_F(HostSuites, OnlyTheirOwnNamesAndVersionsAcquireThem) {
  EXPECT_EQ(&ML::HostSuites::FileSuite(), mFile);
  const piSuites* suites = ML::GetPluginSuitePtr();
  EXPECT_EQ(nullptr, suites->acquireSuite(kImpFileSuiteName, 2));
  EXPECT_EQ(nullptr, suites->acquireSuite("Draymor File", kImpFileSuiteVersion));
  EXPECT_EQ(nullptr, suites->acquireSuite(nullptr, kImpFileSuiteVersion));
  // Registering again, as a restarted host does, keeps the same tables.
  EXPECT_EQ(0, ML::HostSuites::RegisterSuites());
  EXPECT_EQ(mFile, Acquire<ImpFileSuite>(kImpFileSuiteName, kImpFileSuiteVersion));
}

TEST_F(HostSuites, EveryFunctionAnswersItsArgumentsAndIdsAlsoFromManyThreads) {
  RegisterFactoryClass();
  // A first run on this thread alone separates plainly wrong answers from errors that need several
  // threads to show.
  CallEveryFunction();
  // Set by the SetIsPending call inside CallEveryFunction, which shows that the id led to this
  // very object.
  EXPECT_TRUE(mImporter->GetIsPending());

  constexpr int kThreads = 8;
  // Holds the threads back until all eight have arrived, so that their calls overlap rather than
  // run one thread after another.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  // The lambda copies i because the loop goes on changing it. The rest is captured by reference
  // and stays valid, since the threads are joined before the test returns.
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int round = 0; round < 20; ++round) {
        CallEveryFunction();
        // The registry is shared, so each thread uses its own key; with a common one, another
        // thread could change the value between the set and the get.
        const std::string key = "key" + std::to_string(i);
        const std::string value = "value " + std::to_string(round);
        EXPECT_EQ(kImpSuiteErrorNone,
                  mRegistration->SetDependency(mRegistryID, key.c_str(), value.c_str()));
        char buffer[32] = {};
        EXPECT_EQ(kImpSuiteErrorNone,
                  mRegistration->GetDependency(mRegistryID, key.c_str(), buffer, sizeof buffer));
        EXPECT_EQ(value, buffer);
        int32_t length = 0;
        // round % 4 goes through the kinds 0 to 3; CallEveryFunction checks that 4 is refused.
        EXPECT_EQ(kImpSuiteErrorNone, mFile->GetImportableFileFilterLength(round % 4, &length));
        // The length includes the terminator, so 1 would mean an empty filter.
        EXPECT_GT(length, 1);
      }
    });
  for (std::thread& thread : threads) thread.join();
}

TEST_F(HostSuites, DependenciesRoundTripAndNeedRoomForTheirEnd) {
  // The escapes are one accented letter, two bytes in UTF-8. With 3 bytes before it and 4 after it
  // the value takes 9, so the buffer size counts bytes, not characters.
  EXPECT_EQ(kImpSuiteErrorNone,
            mRegistration->SetDependency(mRegistryID, "proxy", "/m/\xc3\xa9.mov"));
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // 9 bytes and the terminator.
  EXPECT_EQ(kImpSuiteErrorFailed, mRegistration->GetDependency(mRegistryID, "proxy", buffer, 9));
  // A buffer that is too small is left alone from its first byte on, so the caller never sees a
  // shortened value.
  EXPECT_EQ('x', buffer[0]);
  EXPECT_EQ(kImpSuiteErrorNone, mRegistration->GetDependency(mRegistryID, "proxy", buffer, 10));
  EXPECT_STREQ("/m/\xc3\xa9.mov", buffer);
  EXPECT_EQ(kImpSuiteErrorNone, mRegistration->DeleteDependency(mRegistryID, "proxy"));
  EXPECT_EQ(kImpSuiteErrorFailed, mRegistration->GetDependency(mRegistryID, "proxy", buffer, 16));
  EXPECT_EQ(kImpSuiteErrorNone, mRegistration->SetDependency(mRegistryID, "empty", ""));
  EXPECT_EQ(kImpSuiteErrorFailed, mRegistration->GetDependency(mRegistryID, "empty", buffer, 16));
}

TEST_F(HostSuites, TheFileSuiteCopiesTheFilterOnlyWithRoomForItsTerminator) {
  RegisterFactoryClass();
  // No still importer is registered: the head entry and the closing zeros, 20 bytes.
  int32_t length = 0;
  ASSERT_EQ(kImpSuiteErrorNone, mFile->GetImportableFileFilterLength(kImpFileKindStill, &length));
  // The 17 characters of "Still Image Files" and 3 zeros make the 20 bytes. The terminator brings
  // the length to 21, the smallest buffer that the copy below accepts.
  EXPECT_EQ(21, length);
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(kImpSuiteErrorBufferTooSmall,
            mFile->GetImportableFileFilter(kImpFileKindStill, 20, buffer));
  EXPECT_EQ(kImpSuiteErrorNone, mFile->GetImportableFileFilter(kImpFileKindStill, 21, buffer));
  // Both strings are built with an explicit length because the text contains zeros. The x is byte
  // 22, which a copy of 21 bytes must not touch.
  EXPECT_EQ(std::string("Still Image Files\0\0\0\0x", 22), std::string(buffer, 22));
}

TEST_F(HostSuites, AHostFailureBecomesAResultCode) {
  // Without the importer factory's class the filter cannot be built.
  int32_t length = 5;
  char buffer[8];
  // Holds while the class is unregistered, which is why this test does not call
  // RegisterFactoryClass.
  EXPECT_EQ(kImpSuiteErrorFailed, mFile->GetImportableFileFilterLength(kImpFileKindMovie, &length));
  EXPECT_EQ(kImpSuiteErrorFailed, mFile->GetImportableFileFilter(kImpFileKindMovie, 8, buffer));
}

TEST_F(HostSuites, APluginInCAcquiresAndCallsThemFromItsOwnThreads) {
  RegisterFactoryClass();
  const std::string path = (OstravinTest::PluginDir() / "SuiteCaller.so").string();
  // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here and
  // not in the middle of a call. RTLD_LOCAL keeps its symbols out of the lookups of libraries
  // loaded later.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  // dlsym gives an untyped pointer, so the function types named here must match what the library
  // exports.
  auto entry = reinterpret_cast<ImporterEntryFunc>(dlsym(library, "xImportEntry"));
  auto run = reinterpret_cast<SuiteCallerRunFunc>(dlsym(library, "SuiteCaller_Run"));
  ASSERT_TRUE(entry && run);
  // 0x7ffffff0 is the same unknown id that CallEveryFunction uses.
  const SuiteCallerIDs ids = {mImporterID, mRegistryID, 0x7ffffff0, 8, 25};
  char first[256] = "";
  // The plug-in is handed the standard parameters by the init call below; a run before that must
  // report failure.
  EXPECT_EQ(-1, run(&ids, first, sizeof first));  // not initialised yet
  ASSERT_EQ(0, entry(kImporterSelectorInit, ML::LocalImporterModule::GetStandardParms(), nullptr,
                     nullptr));
  // The text left in the buffer is printed if the run fails.
  EXPECT_EQ(0, run(&ids, first, sizeof first)) << first;
  EXPECT_TRUE(mImporter->GetIsPending());
}

}  // namespace
