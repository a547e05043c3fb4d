// Capabilities and formats: described once by loading the plug-in and written to the
// registry cache, described again from the cache without calling it; bad plug-in texts and
// bad caches.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Importer/ImporterCapabilityCache.h"
#include "Importer/ResultCodes.h"
#include "MLFoundation/MediaAcceleratorDatabase.h"
#include "ModuleFixture.h"

namespace {

using ML::FileDesc;
using ML::ImporterCapabilityCache;
using OstravinTest::MakeModule;
using OstravinTest::ModuleTest;
using Pilvart::UTF16String;

constexpr int32_t kTypeTEST = 0x54534554;

std::vector<FileDesc> Formats(ML::ImporterModule& inModule) {
  std::vector<FileDesc> formats;
  inModule.GetSupportedFileTypes(formats);
  return formats;
}

std::vector<uint8_t> UTF16LE(std::u16string_view inText) {
  std::vector<uint8_t> bytes;
  for (char16_t c : inText) {
    bytes.push_back(uint8_t(c & 0xff));
    bytes.push_back(uint8_t(c >> 8));
  }
  return bytes;
}

class CapabilityCache : public ModuleTest {
 protected:
  // Describes the test importer by loading it, into the test's key.
  ZNK::InterfaceRef<ML::LocalImporterModule> Write(ZNK::RegistryKey& ioKey) {
    auto module = MakeModule("TestImporter");
    bool answer = true;
    EXPECT_EQ(0, module->WriteCache(ioKey, &answer));
    EXPECT_FALSE(answer);
    return module;
  }

  // A second module, described from the key into a registry of its own.
  ZNK::InterfaceRef<ML::LocalImporterModule> Read(ZNK::RegistryKey& inKey, bool inReadable,
                                                  ML::FileTypeServer& ioServer) {
    ZNK::CriticalSection lock;
    auto previous = ML::SetModuleFormatRegistrar(ML::MakeModuleFormatRegistrar(ioServer, lock));
    auto module = MakeModule("TestImporter");
    EXPECT_EQ(inReadable, module->ReadCache(inKey) >= 0);
    ML::SetModuleFormatRegistrar(previous);
    return module;
  }
};

TEST_F(CapabilityCache, DescribedByLoadingThenFromTheCacheWithoutCallingThePlugin) {
  Script(
      "info.priority = -5\ninfo.canTrim = 1\ninfo.hasSetup = 2\ninfo.canCopy = 1\n"
      "info.avoidAudioConform = 1\ninfo.acceleratorHandler = Accel\n"
      "format = 1\nformat.flags = 16\nformat.name = Sample\nformat.extensions = abc, de\n"
      "format.canWriteMetaData = 1\nformat.importerWritesMetaData = 1\n"
      "format.subtype = 7:Seven\nformat.subtype = 8:Eight\n"
      "format = SMPL\nformat.flags = 4\nformat.name = Bare\nformat.extensions =\n");
  namespace Accelerators = ML::MediaAcceleratorDatabase;
  const size_t registrations = Accelerators::GetRegisterCallCount();

  ZNK::RegistryKey key = FreshKey();
  auto written = Write(key);
  EXPECT_EQ("0,36,14,54,14,54,14", mPlugin.Query("selectors"));
  // Registered after the load and again once the cache was written.
  EXPECT_EQ(registrations + 2, Accelerators::GetRegisterCallCount());
  EXPECT_EQ(static_cast<ML::IMediaAcceleratorCopy*>(written.Get()),
            Accelerators::GetAcceleratorHandler(u"Accel").Get());

  const std::vector<FileDesc> expected = {{1,
                                           u"Sample (*.abc,*.de)",
                                           u"*.ABC;*.DE",
                                           16 | 0x200 | 0x400,
                                           {{7, u"Seven"}, {8, u"Eight"}}},
                                          {0x4c504d53, u"Test Importer", u"", 4, {}}};
  EXPECT_EQ(expected, Formats(*written));
  EXPECT_EQ(1, mServer.FindFileTypeFromExtension(u".abc"));
  EXPECT_EQ(1, mServer.FindFileTypeFromExtension(u".DE"));
  EXPECT_EQ(written.Get(), static_cast<ML::LocalImporterModule*>(
                               mServer.FindModuleByPriority(0x4c504d53, -1).Get()));

  int32_t value = 0;
  EXPECT_EQ(0, key.ReadInt32(u"ImpDrawType", value));
  EXPECT_EQ(kTypeTEST, value);
  EXPECT_EQ(0, key.ReadInt32(u"ImpPriority", value));
  EXPECT_EQ(-5, value);
  EXPECT_EQ(0, key.ReadInt32(u"ImpHasSetup", value));
  EXPECT_EQ(2, value);  // as the plug-in left it
  UTF16String handler;
  EXPECT_EQ(0, key.ReadString(u"ImpAcceleratorHandler", handler, 100));
  EXPECT_EQ(u"Accel", handler);
  EXPECT_LT(key.ReadInt32(u"ImpCanOpen", value), 0);

  // From the cache: nothing is called, and the description is the same.
  mPlugin.Reset();
  ML::FileTypeServer server;
  auto cached = Read(key, true, server);
  EXPECT_EQ("", mPlugin.Query("selectors"));
  EXPECT_FALSE(cached->IsLoaded());
  std::vector<FileDesc> withoutSubtypes = expected;  // subtypes are not cached
  withoutSubtypes[0].mSubTypes.clear();
  EXPECT_EQ(withoutSubtypes, Formats(*cached));
  EXPECT_EQ(registrations + 3, Accelerators::GetRegisterCallCount());
  EXPECT_EQ(static_cast<ML::IMediaAcceleratorCopy*>(cached.Get()),
            Accelerators::GetAcceleratorHandler(u"Accel").Get());
  EXPECT_EQ(1, server.FindFileTypeFromExtension(u".ABC"));
  EXPECT_EQ(cached.Get(),
            static_cast<ML::LocalImporterModule*>(server.FindModuleByPriority(1, -1).Get()));
  EXPECT_EQ(kTypeTEST, cached->GetImporterID());
  EXPECT_EQ(-5, cached->GetPriority());
  EXPECT_TRUE(cached->CanTrim());
  EXPECT_TRUE(cached->HasSetup());
  EXPECT_TRUE(cached->CanCopy());
  EXPECT_TRUE(cached->AvoidAudioConform());
  EXPECT_FALSE(cached->CanSave());
  Pilvart::UTF16String name;
  cached->GetAcceleratorHandlerName(name);
  EXPECT_EQ(u"Accel", name);

  // The first call loads it with the cached record: the type byte-reversed, booleans 0 or 1.
  EXPECT_EQ(3, cached->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_NE(std::string::npos,
            mPlugin.Query("log").find("info.importerType=1413829460 info.keepLoaded=1"))
      << mPlugin.Query("log");
}

TEST_F(CapabilityCache, TheFormatTextHoldsFiveLinesPerFormat) {
  Script("format = 1\nformat.flags = 16\nformat.name = Sample\nformat.extensions = abc\n");
  ZNK::RegistryKey key = FreshKey();
  Write(key);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(0, key.ReadBinary(u"ImpDesc", bytes, 1000));
  EXPECT_EQ(UTF16LE(u"1\nSample (*.abc)\n*.ABC\n1\n16\n"), bytes);
  int32_t hasDescription = 0;
  EXPECT_EQ(0, key.ReadInt32(u"ImpHasDescription", hasDescription));
  EXPECT_EQ(1, hasDescription);
}

TEST_F(CapabilityCache, AFailedInitialisationIsSuccessWithOnlyTheDrawTypeWritten) {
  Script("version = none\nformat = 1\nformat.extensions = abc\n");
  ZNK::RegistryKey key = FreshKey();
  auto module = MakeModule("TestImporter");
  bool answer = true;
  EXPECT_EQ(ML::kMLResult_Success, module->WriteCache(key, &answer));
  EXPECT_FALSE(answer);
  EXPECT_TRUE(module->GetInitFailed());
  int32_t value = 0;
  EXPECT_EQ(0, key.ReadInt32(u"ImpDrawType", value));
  EXPECT_EQ(ZNK::kRegistryResult_NotFound, key.ReadInt32(u"ImpCanAsync", value));
  EXPECT_TRUE(Formats(*module).empty());
  EXPECT_EQ(0, mServer.FindFileTypeFromExtension(u".ABC"));
}

TEST_F(CapabilityCache, AFailedWriteEndsTheCacheButKeepsTheFormatsRegistered) {
  Script("format = 1\nformat.extensions = abc\nformat = 2\nformat.extensions = de\n");
  ZNK::RegistryKey key = FreshKey();
  // The key disappears while the formats are registered: the next write fails.
  auto registrar = ML::MakeModuleFormatRegistrar(mServer, mServerLock);
  auto addCrossReference = registrar.mAddCrossReference;
  registrar.mAddCrossReference = [&](int32_t inType, int32_t inID, int32_t inFlags,
                                     const ZNK::InterfaceRef<ML::IMediaModule>& inModule) {
    ZNK::RegistryKey::DeleteKey(key.GetPath());
    addCrossReference(inType, inID, inFlags, inModule);
  };
  ML::SetModuleFormatRegistrar(registrar);
  auto module = MakeModule("TestImporter");
  bool answer = true;
  EXPECT_EQ(ZNK::kRegistryResult_NotFound, module->WriteCache(key, &answer));
  EXPECT_TRUE(answer);  // left as it was
  EXPECT_EQ(2u, Formats(*module).size());
  EXPECT_EQ(2, mServer.FindFileTypeFromExtension(u".DE"));
}

TEST_F(CapabilityCache, FormatsAreBuiltFromBoundedTextsAndSubtypeBlocks) {
  const std::string longName(300, 'n');
  std::string manyExtensions;  // 60 items of 5 bytes overflow the 256-byte list
  for (int i = 0; i < 60; ++i) manyExtensions += (i ? "," : "") + std::string("abcd");
  Script("format = 1\nformat.name = " + longName + "\nformat.extensions = " + manyExtensions +
         "\nformat.subtype = 1:" + std::string(300, 's') + "\nformat.subtype = 2:Two\n" +
         "format = 2\nformat.extensions = x\nformat.subtype = 1:One\nformat.subtypeBytes = 516\n" +
         "format = 3\nformat.extensions = y\nformat.subtype = 1:One\nformat.subtype = 2:Two\n" +
         "format.subtypeBytes = 1100\n" +
         "format = 4\nformat.name = Two\\r\\nLines\nformat.extensions = z\n" +
         "format = 5\nformat.name = Caf\xe9\nformat.extensions = w\n");
  ZNK::RegistryKey key = FreshKey();
  auto module = Write(key);
  const auto formats = Formats(*module);
  ASSERT_EQ(5u, formats.size());

  // The name fills its field unterminated; 51 whole extensions and a cut one fit the list.
  const UTF16String& description = formats[0].mDescription;
  EXPECT_EQ(UTF16String(256, u'n') + u" (*.abcd", description.substr(0, 264));
  EXPECT_EQ(u",*.a)", description.substr(description.size() - 5));
  EXPECT_EQ(52, std::count(formats[0].mFilter.begin(), formats[0].mFilter.end(), u'*'));
  ASSERT_EQ(2u, formats[0].mSubTypes.size());
  EXPECT_EQ(UTF16String(256, u's'), formats[0].mSubTypes[0].second);

  // A block of one entry gives no subtypes; a partial entry at the end is ignored.
  EXPECT_TRUE(formats[1].mSubTypes.empty());
  EXPECT_EQ(2u, formats[2].mSubTypes.size());

  // Line breaks in a name cannot shift the cached lines of later formats.
  EXPECT_EQ(u"TwoLines (*.z)", formats[3].mDescription);
  // 8-bit text that is not UTF-8 reads one character per byte.
  EXPECT_EQ(u"Caf\u00e9 (*.w)", formats[4].mDescription);
  // Subtypes are not cached; everything else reads back the same.
  std::vector<FileDesc> withoutSubtypes = formats;
  for (FileDesc& format : withoutSubtypes) format.mSubTypes.clear();
  ML::FileTypeServer server;
  EXPECT_EQ(withoutSubtypes, Formats(*Read(key, true, server)));
}

TEST_F(CapabilityCache, TheFormatListEndsOnlyWithSelector14sEndAnswer) {
  // Index 1 is no format (an error, then a zero type); index 2's subtypes answer 301.
  Script(
      "format = 1\nformat.extensions = a\n"
      "format = 9\nformat.answer = 6\n"
      "format = 0\n"
      "format = 3\nformat.extensions = c\nformat.subtypesAnswer = 301\n"
      "format = 4\nformat.extensions = d\n");
  ZNK::RegistryKey key = FreshKey();
  auto module = Write(key);
  std::vector<int32_t> types;
  for (const FileDesc& format : Formats(*module)) types.push_back(format.mFileType);
  EXPECT_EQ(std::vector<int32_t>({1, 3, 4}), types);
  FileDesc format;
  EXPECT_EQ(6, module->GetFileDesc(1, format));
  EXPECT_EQ(301, module->GetFileDesc(3, format));
  EXPECT_EQ(3, format.mFileType);
  EXPECT_EQ(301, module->GetFileDesc(5, format));
}

TEST_F(CapabilityCache, APluginThatNeverEndsItsFormatListStopsAtTheCap) {
  Script("format = 7\nformat.extensions = abc\nformats.pastEnd = repeat\n");
  ZNK::RegistryKey key = FreshKey();
  auto module = Write(key);
  EXPECT_EQ(size_t(ML::LocalImporterModule::kMaxFormatIndexes), Formats(*module).size());
  // And the cache of that many formats reads back.
  ML::FileTypeServer server;
  EXPECT_EQ(size_t(ML::LocalImporterModule::kMaxFormatIndexes),
            Formats(*Read(key, true, server)).size());
}

TEST_F(CapabilityCache, CachedValuesReadBackAsTheyWereMeant) {
  // A cache written by hand: booleans other than 0 and 1, a negative priority, a group cut
  // short, and no accelerator handler (not an error).
  ZNK::RegistryKey key = FreshKey();
  const char16_t* zeros[] = {u"ImpCanAsync",
                             u"ImpHasSetup",
                             u"ImpCanCreate",
                             u"ImpCanSave",
                             u"ImpCanDelete",
                             u"ImpCanCalcSizes",
                             u"ImpCanResize",
                             u"ImpNoFile",
                             u"ImpCanDoSubsize",
                             u"ImpCanDoContinuousTime",
                             u"ImpCanSetupOnDblClick",
                             u"ImpAvoidAudioConform",
                             u"ImpCanCopy",
                             u"ImpCanValidatePrefs"};
  for (const char16_t* name : zeros) ASSERT_EQ(0, key.WriteInt32(name, 0));
  ASSERT_EQ(0, key.WriteInt32(u"ImpDrawType", 0x04030201));
  ASSERT_EQ(0, key.WriteInt32(u"ImpKeepLoaded", 7));
  ASSERT_EQ(0, key.WriteInt32(u"ImpCanTrim", 2));
  ASSERT_EQ(0, key.WriteInt32(u"ImpPriority", -5));
  ASSERT_EQ(0, key.WriteInt32(u"ImpHasDescription", 1));
  auto text = UTF16LE(u"5\nCut (*.q)\n*.Q\n6\n32\n8\nShort");
  ASSERT_EQ(0, key.WriteBinary(u"ImpDesc", text.data(), text.size()));

  ML::FileTypeServer server;
  auto module = Read(key, true, server);
  EXPECT_TRUE(module->CanTrim());
  EXPECT_EQ(-5, module->GetPriority());
  const std::vector<FileDesc> expected = {{5, u"Cut (*.q)", u"*.Q", 32, {}},
                                          {8, u"Short", u"", 0, {}}};
  EXPECT_EQ(expected, Formats(*module));
  // Extensions under the first type, the module under the second (0 when cut off).
  EXPECT_EQ(5, server.FindFileTypeFromExtension(u".Q"));
  EXPECT_TRUE(server.FindModuleByPriority(6, -1));
  EXPECT_TRUE(server.FindModuleByPriority(0, -1));
  EXPECT_FALSE(server.FindModuleByPriority(5, -1));

  // The record the plug-in gets on loading: bytes 1, 2, 3, 4 of the type reversed, and the
  // boolean read as 1.
  EXPECT_EQ(3, module->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_NE(std::string::npos,
            mPlugin.Query("log").find("info.importerType=16909060 info.keepLoaded=1"));

  // Without a description nothing is registered.
  ASSERT_EQ(0, key.WriteInt32(u"ImpHasDescription", 0));
  ML::FileTypeServer emptyServer;
  EXPECT_TRUE(Formats(*Read(key, true, emptyServer)).empty());
  EXPECT_EQ(0, emptyServer.FindFileTypeFromExtension(u".Q"));
}

TEST_F(CapabilityCache, ABadCacheLeavesTheModuleAsItWas) {
  Script("format = 1\nformat.extensions = abc\nformat = 2\nformat.extensions = de\n");
  const std::vector<uint8_t> odd = {'1', 0, '\n'};
  UTF16String tooMany;
  for (size_t i = 0; i <= ImporterCapabilityCache::kMaxFormats; ++i)
    tooMany += u"1\nA\n*.A\n1\n0\n";
  const std::vector<uint8_t> tooManyBytes = UTF16LE(tooMany);

  struct Damage {
    const char* what;
    std::function<void(ZNK::RegistryKey&)> apply;
  };
  const Damage damages[] = {
      {"draw type of another type",
       [](ZNK::RegistryKey& k) { k.WriteString(u"ImpDrawType", u"x"); }},
      {"priority missing", [](ZNK::RegistryKey& k) { k.DeleteValue(u"ImpPriority"); }},
      {"description flag missing",
       [](ZNK::RegistryKey& k) { k.DeleteValue(u"ImpHasDescription"); }},
      {"format text missing", [](ZNK::RegistryKey& k) { k.DeleteValue(u"ImpDesc"); }},
      {"format text of odd length",
       [&](ZNK::RegistryKey& k) { k.WriteBinary(u"ImpDesc", odd.data(), odd.size()); }},
      {"too many formats",
       [&](ZNK::RegistryKey& k) {
         k.WriteBinary(u"ImpDesc", tooManyBytes.data(), tooManyBytes.size());
       }},
      {"last value of another type",
       [](ZNK::RegistryKey& k) { k.WriteBinary(u"ImpCanValidatePrefs", "\1", 1); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    ZNK::RegistryKey key = FreshKey();
    Write(key);
    damage.apply(key);
    mPlugin.Reset();
    Script("format = 1\nformat.extensions = abc\nformat = 2\nformat.extensions = de\n");

    ML::FileTypeServer server;
    auto module = Read(key, false, server);
    EXPECT_TRUE(Formats(*module).empty());
    EXPECT_EQ(0, server.FindFileTypeFromExtension(u".ABC"));
    EXPECT_EQ(0, module->GetImporterID());
    EXPECT_EQ("", mPlugin.Query("selectors"));

    // Described by loading instead, on the same module: each format once.
    ZNK::RegistryKey fresh = FreshKey("Fresh");
    bool answer = true;
    EXPECT_EQ(0, module->WriteCache(fresh, &answer));
    EXPECT_EQ(2u, Formats(*module).size());
  }
}

TEST_F(CapabilityCache, ACachedModuleLearnsItsVersionsByLoadingWhenFirstAsked) {
  Script("version = 7\nformat = 1\nformat.extensions = abc\n");
  ZNK::RegistryKey key = FreshKey();
  Write(key);
  mPlugin.Reset();
  Script("version = 7\n");
  ML::FileTypeServer server;
  auto cached = Read(key, true, server);
  EXPECT_FALSE(cached->IsLoaded());
  EXPECT_TRUE(cached->GetSupportsVersion7());
  EXPECT_FALSE(cached->GetSupportsVersion8());
  EXPECT_TRUE(cached->IsLoaded());
  EXPECT_EQ("0,36,28", mPlugin.Query("selectors"));
  // Known from then on: no further load or probe.
  EXPECT_TRUE(cached->GetSupportsVersion7());
  EXPECT_EQ("0,36,28", mPlugin.Query("selectors"));
}

}  // namespace

TEST_F(CapabilityCache, ALazyLoadPublishesThePluginsAnswersOnlyOnceItAccepts) {
  Script("info.priority = -5\nformat = 1\nformat.extensions = abc\n");
  ZNK::RegistryKey key = FreshKey();
  Write(key);
  mPlugin.Reset();
  ML::FileTypeServer server;
  auto cached = Read(key, true, server);

  // A plug-in that writes its record and then refuses: what routing reads stays as cached.
  Script("info.priority = 77\ninfo.noFile = 1\ninfo.hasSetup = 1\nanswer.0 = 6\n");
  EXPECT_EQ(6, cached->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_FALSE(cached->IsLoaded());
  EXPECT_EQ(-5, cached->GetPriority());
  EXPECT_FALSE(cached->IsNoFile());
  EXPECT_FALSE(cached->HasSetup());

  // Accepted: its own answers replace the cached ones.
  Script("answer.0 = 0\n");
  EXPECT_EQ(3, cached->CallSelector(kImporterSelectorPathCall, nullptr, nullptr));
  EXPECT_EQ(77, cached->GetPriority());
  EXPECT_TRUE(cached->IsNoFile());
  EXPECT_TRUE(cached->HasSetup());
}
