// The file-type registry: module order by priority, the byte-reversed retry, extensions
// without case, the path cache, and the registration of filter texts from plug-ins.

#include <gtest/gtest.h>

#include "Importer/FileTypeServer.h"
#include "Importer/FilterExtensions.h"
#include "Importer/ModuleFormatRegistration.h"
#include "Support/ContractCapture.h"
#include "ZNK/Object.h"

namespace {

using ML::FileTypeServer;
using Pilvart::UTF16String;

// Fakes a media module with a chosen priority and filter text, so that the registry's answers can
// be worked out by hand. Module wraps one in a reference, Register gives a file type its extension
// and then its modules, and Lookup runs a path query whose ordered pairs of file type and module
// the tests compare. The fake counts how often its filter is asked for, which tells a cached
// answer from a fresh one. The last two tests turn filter texts into extensions, first directly
// and then through an installed registrar.
class FakeModule final : public ZNK::Object<ML::IMediaModule> {
 public:
  FakeModule(int32_t inPriority, UTF16String inFilter, bool inNoFile = false)
      : mPriority(inPriority), mFilter(std::move(inFilter)), mNoFile(inNoFile) {}

  void GetMatchName(UTF16String& outName) override { outName = u"Fake"; }
  void GetTitle(UTF16String& outTitle) override { outTitle = u"Fake"; }
  void GetSupportedFileTypes(std::vector<ML::FileDesc>& ioTypes) override {
    ++mFormatQueries;
    ioTypes.push_back({1, u"Fake", mFilter, 0, {}});
  }
  void GetSupportedInstanceStrings(std::vector<UTF16String>&) override {}
  int32_t GetPriority() override { return mPriority; }
  bool CheckPriority(int32_t inPriority) override { return inPriority == mPriority; }
  int32_t GetImporterID() override { return 0; }
  bool HasSetup() override { return false; }
  bool CanValidatePrefs() override { return false; }
  bool IsNoFile() override { return mNoFile; }
  ZNK::Result CreateMediaInfo(ZNK::InterfaceRef<BE::IMediaInfo>&, const UTF16String&, int32_t,
                              MF::BinaryData&, ML::ImporterPreferences&, ZNK::FrameRate,
                              ZNK::FrameRate, const ZNK::ParamRect<ZNK::CRect>&,
                              const MF::PixelAspectRatio&, bool, bool&, bool, bool) const override {
    // The registry tests open no media, so creation simply fails.
    return ZNK::kGenericFailure;
  }

  int mFormatQueries = 0;

 private:
  int32_t mPriority;
  // Patterns separated by semicolons, such as "*.avi;*.mov"; empty for a module that claims
  // nothing.
  UTF16String mFilter;
  bool mNoFile;
};

using ModuleRef = FileTypeServer::ModuleRef;

ModuleRef Module(int32_t inPriority, const UTF16String& inFilter, bool inNoFile = false) {
  return ModuleRef(ZNK::MakeObject<FakeModule>(inPriority, inFilter, inNoFile));
}

// A file type with one extension and its modules, as registration leaves it.
void Register(FileTypeServer& ioServer, int32_t inType, const UTF16String& inExtension,
              std::initializer_list<ModuleRef> inModules, int32_t inFlags = 0) {
  ioServer.AddExtension(inType, inExtension);
  // The order of the list is the order of registration, which decides between modules of equal
  // priority.
  for (const ModuleRef& module : inModules) ioServer.AddCrossReference(inType, 0, inFlags, module);
}

std::vector<FileTypeServer::TypedModule> Lookup(FileTypeServer& ioServer,
                                                const UTF16String& inPath) {
  // The dummy pair would show up in the comparisons if the lookup appended to its output instead
  // of replacing it.
  std::vector<FileTypeServer::TypedModule> modules = {{-1, ModuleRef()}};  // cleared first
  ioServer.GetPriorityOrderedModulesByFilePath(inPath, modules);
  return modules;
}

TEST(FileTypeServer, PathLookupsComeHighestPriorityFirstAndEqualOnesLatestFirst) {
  FileTypeServer server;
  // The filters mix upper and lower case, and b names a second extension, yet a path ending in
  // .avi must reach all five modules.
  ModuleRef low = Module(5, u"*.AVI"), a = Module(10, u"*.AVI"), b = Module(10, u"*.avi;*.mov");
  ModuleRef other = Module(10, u"*.AVI"), high = Module(20, u"*.AVI");
  Register(server, 300, u".avi", {low, a, b});
  Register(server, 100, u".avi", {other});
  Register(server, 200, u".avi", {high});

  using Pairs = std::vector<FileTypeServer::TypedModule>;
  // Equal priorities: the higher file type first, and within one type the later module.
  const Pairs expected = {{200, high}, {300, b}, {300, a}, {100, other}, {300, low}};
  // high has priority 20 and leads although it was registered last. The three with 10 follow: type
  // 300 before type 100, and within 300 b before a because b came later. low, with 5, ends the
  // list although its type is the highest.
  EXPECT_EQ(expected, Lookup(server, u"/clips/take.avi"));
  EXPECT_EQ(expected, Lookup(server, u"/clips/TAKE.AVI"));  // the same cache entry

  // Within one type: the highest, the earliest of equals, the first of a given priority.
  EXPECT_EQ(a, server.FindModuleByPriority(300, -1));
  // Both a and b have priority 10. Here the earlier one wins, the opposite of the path lookup,
  // where b comes before a.
  EXPECT_EQ(a, server.FindModuleByPriority(300, 10));
  EXPECT_EQ(low, server.FindModuleByPriority(300, 5));
  // The priority must match exactly: 7 lies between 5 and 10 and finds nothing.
  EXPECT_FALSE(server.FindModuleByPriority(300, 7));
  // The next module is the best one strictly below the given priority: below 20 that is a with 10,
  // below 10 it is low with 5, and below 5 there is none.
  EXPECT_EQ(a, server.FindNextModuleByPriority(300, 20));
  EXPECT_EQ(low, server.FindNextModuleByPriority(300, 10));
  EXPECT_FALSE(server.FindNextModuleByPriority(300, 5));
  EXPECT_FALSE(server.FindModuleByPriority(400, -1));
}

TEST(FileTypeServer, ExtensionsAreStoredUpperCasedAndFoundWithoutCase) {
  FileTypeServer server;
  ModuleRef module = Module(1, u"*.mpg;*.mpeg");
  Register(server, 0x2047504d, u".mpg", {module});
  server.AddExtension(0x2047504d, u".MpEg");
  server.AddExtension(0x2047504d, u".mpg");  // twice: kept, and changes nothing
  server.AddExtension(7, u".mpg");

  // The lowest type that lists it.
  EXPECT_EQ(7, server.FindFileTypeFromExtension(u".mpg"));
  // Both types list .mpg, and 7 is the lower number; .mpeg is listed by the larger type alone.
  EXPECT_EQ(0x2047504d, server.FindFileTypeFromExtension(u".mPeG"));
  // Of the three extensions entered for this type, the first one comes back, in upper case.
  EXPECT_EQ(u".MPG", server.FindExtensionFromFileType(0x2047504d));
  // This is the registered type with its four bytes in reverse order. The extension query does not
  // try the reversal, so the answer is empty.
  EXPECT_EQ(u"", server.FindExtensionFromFileType(0x4d504720));  // exact type only
  EXPECT_EQ(0, server.FindFileTypeFromExtension(u".wav"));

  // The filter "*.mpg;*.mpeg" claims both; only types that list the extension are asked.
  EXPECT_EQ(1u, Lookup(server, u"/a/b.mpeg").size());
  // Type 7 lists .mpg as well but has no module, so it adds nothing to the count.
  EXPECT_EQ(1u, Lookup(server, u"/a/b.MPG").size());
  // No extension: nothing, and nothing cached.
  EXPECT_TRUE(Lookup(server, u"/a/noextension").empty());
}

TEST(FileTypeServer, AModuleClaimsOnlyWhatItsFilterTextNames) {
  FileTypeServer server;
  ModuleRef silent = Module(3, u""), other = Module(2, u"*.wav"),
            claims = Module(1, u"*.aif;*.aiff");
  // All three modules belong to the type that lists .aiff, so the filter texts alone decide. The
  // empty one matches nothing and "*.wav" names another extension, which leaves the module with
  // the lowest priority.
  Register(server, 1, u".aiff", {silent, other, claims});
  std::vector<FileTypeServer::TypedModule> expected = {{1, claims}};
  EXPECT_EQ(expected, Lookup(server, u"/x/y.aiff"));
}

TEST(FileTypeServer, TypeQuestionsAskTheFirstModuleAndSomeRetryTheReversedType) {
  FileTypeServer server;
  const int32_t type = 0x01020304, reversed = 0x04030201;
  Register(server, type, u".st", {Module(1, u"*.st", true)}, 0x10 | 0x4 | 0x400);
  // This module has the higher priority, 2 against 1, but is registered second. The flag questions
  // below go by registration order, so its 0x8 stays unseen.
  server.AddCrossReference(type, 0, 0x8, Module(2, u"*.st"));

  EXPECT_TRUE(server.ImporterIsStill(type));
  EXPECT_TRUE(server.ImporterIsAudioOnly(type));
  EXPECT_FALSE(server.ImporterIsAudioVideo(type));  // the second module's flag is not asked
  EXPECT_TRUE(server.ImporterCanWriteMetaData(type));
  EXPECT_TRUE(server.ImporterIsSynthetic(type));

  EXPECT_TRUE(server.FindModuleByPriority(reversed, -1));
  EXPECT_TRUE(server.FindNextModuleByPriority(reversed, 5));
  EXPECT_TRUE(server.ImporterIsStill(reversed));
  EXPECT_TRUE(server.ImporterIsAudioOnly(reversed));
  // This question, the next one and the extension query do not retry with the bytes reversed, so
  // they do not know the type.
  EXPECT_FALSE(server.ImporterCanWriteMetaData(reversed));
  EXPECT_FALSE(server.ImporterIsSynthetic(reversed));
  EXPECT_EQ(u"", server.FindExtensionFromFileType(reversed));

  // A type with extensions only has no first module.
  server.AddExtension(99, u".x");
  EXPECT_FALSE(server.ImporterIsStill(99));
  EXPECT_FALSE(server.ImporterIsSynthetic(99));
}

TEST(FileTypeServer, ARegistrationAfterALookupIsFoundByTheNextLookup) {
  FileTypeServer server;
  ModuleRef first = Module(1, u"*.mov");
  Register(server, 1, u".mov", {first});
  // The cast holds because Module makes nothing but FakeModule objects, and first keeps the object
  // alive while fake is in use.
  auto* fake = static_cast<FakeModule*>(first.Get());
  EXPECT_EQ(1u, Lookup(server, u"/a.mov").size());
  // A different path with the same extension: an answer from the cache shows that entries are
  // shared by extension rather than kept per path.
  EXPECT_EQ(1u, Lookup(server, u"/b.mov").size());
  EXPECT_EQ(1, fake->mFormatQueries);  // the second lookup came from the cache

  ModuleRef second = Module(9, u"*.mov");
  // The list for .mov is cached by now. It may not outlive this registration, or the next lookup
  // would miss the new module.
  server.AddCrossReference(1, 0, 0, second);
  auto modules = Lookup(server, u"/a.mov");
  ASSERT_EQ(2u, modules.size());
  EXPECT_EQ(second, modules[0].second);

  // A new file type for the extension counts too.
  ModuleRef third = Module(20, u"*.mov");
  server.AddCrossReference(2, 0, 0, third);
  EXPECT_EQ(2u, Lookup(server, u"/a.mov").size());  // type 2 does not list .mov yet
  server.AddExtension(2, u".mov");
  modules = Lookup(server, u"/a.mov");
  ASSERT_EQ(3u, modules.size());
  EXPECT_EQ(third, modules[0].second);
}

TEST(FileTypeServer, AnEmptyModuleBreaksTheContractAndIsNotAdded) {
  OstravinTest::ContractCapture contracts;
  FileTypeServer server;
  server.AddExtension(1, u".x");
  contracts.ExpectInputContract([&] { server.AddCrossReference(1, 0, 0x10, ModuleRef()); },
                                "inModule != NULL", "FileTypeServer");
  // The type itself exists through its extension, so it is the missing module that makes the
  // answer false.
  EXPECT_FALSE(server.ImporterIsStill(1));
}

TEST(FilterExtensions, PluginFilterTextsAreReadAsAUserWould) {
  struct Case {
    const char16_t* filter;
    std::vector<UTF16String> extensions;
  };
  // Blanks and tabs around a pattern are dropped, and a missing star or dot is made up for, so
  // "avi" gives ".avi". Pieces with nothing after the dot, or with a wildcard in the extension,
  // give no entry. "*.tar.gz" keeps both its dots.
  const Case cases[] = {
      {u"*.avi;*.mov", {u".avi", u".mov"}},
      {u"*.avi; *.mov ;\t*.mpg", {u".avi", u".mov", u".mpg"}},
      {u"avi;.mov;*mpg", {u".avi", u".mov", u".mpg"}},
      {u"", {}},
      {u";;*.;*;.; ;*.*;*.a?c", {}},
      {u"*.tar.gz", {u".tar.gz"}},
  };
  for (const Case& c : cases) {
    // Adds the filter text to a failure message, which would otherwise not tell which case failed.
    SCOPED_TRACE(Pilvart::UTF16to8(c.filter));
    EXPECT_EQ(c.extensions, ML::ExtensionsFromFilterText(c.filter));
  }
}

TEST(FilterExtensions, TheRegistrarEntersEveryExtensionAndNeverAnEmptyOne) {
  FileTypeServer server;
  ZNK::CriticalSection lock;
  // The registrar enters its data into the local server, so the one it replaces is kept and put
  // back before server goes out of scope.
  auto previous = ML::SetModuleFormatRegistrar(ML::MakeModuleFormatRegistrar(server, lock));
  ML::RegisterFormatExtensions(5, u"*.avi; *.mov;;");
  ML::RegisterFormatExtensions(6, u"");
  ModuleRef module = Module(1, u"*.avi;*.mov");
  ML::AddFormatCrossReference(5, 0, 0x8, module);
  ML::SetModuleFormatRegistrar(previous);

  EXPECT_EQ(5, server.FindFileTypeFromExtension(u".MOV"));
  // Neither the trailing semicolons in the text for type 5 nor the empty text for type 6 may leave
  // an empty extension behind, or this query would find one of them.
  EXPECT_EQ(0, server.FindFileTypeFromExtension(u""));
  EXPECT_EQ(u"", server.FindExtensionFromFileType(6));
  EXPECT_TRUE(server.ImporterIsAudioVideo(5));
  EXPECT_EQ(1u, Lookup(server, u"/clip.mov").size());

  // With no registrar installed, registrations go nowhere.
  ML::RegisterFormatExtensions(5, u"*.wav");
  EXPECT_EQ(0, server.FindFileTypeFromExtension(u".WAV"));
}

}  // namespace
