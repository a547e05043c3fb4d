// The SDK headers as host code includes them on a 64-bit build. Their own static_asserts
// check the widened layouts when this file compiles; what is checked here is how the
// headers behave inside host code, and that host code reads what a plug-in wrote.

#include <gtest/gtest.h>

#include <type_traits>

#include "Importer/AudioImporterStream.h"
#include "Importer/ImporterInstance.h"
#include "Importer/LocalImporterModule.h"
#include "Importer/SDKFileInfoRecord.h"
#include "PluginSupport/PluginImpl.h"
#include "SDK/ImporterSDK.h"
#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"

namespace {

// The records' packing must not leak into code that includes the headers.
struct AfterSDK {
  char c;
  std::int64_t i;
};
static_assert(alignof(AfterSDK) == 8 && sizeof(AfterSDK) == 16, "SDK packing leaked");

static_assert(std::is_same_v<ImpUTF16Char, char16_t>, "UTF-16 text is char16_t in C++");
static_assert(std::is_same_v<ML::ImporterInfoRecord, ImporterInfoRecord>);
static_assert(std::is_same_v<decltype(&xImportEntry), ImporterEntryFunc>);
static_assert(sizeof(void*) == 8, "this suite checks the 64-bit layout");

// The instance's file type: 'TEST'.
constexpr std::int32_t kTestFileType = 0x54534554;

// Records a plug-in wrote, read by the host code that reads them in use: the instance keeps
// the private data the plug-in left in the open record, and stream set-up reads the
// file-info record's packed fields and texts (a 64-bit duration at an odd offset, a float,
// UTF-16 texts without alignment).
TEST(ImporterSDK, HostCodeReadsTheRecordsThePluginWrote) {
  OstravinTest::TestImporterClient plugin;
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
  plugin.Reset();
  ASSERT_EQ(0, plugin.Script("info.hasInstanceString = 1\n"
                             "group.0.hasAudio = 1\ngroup.0.sampleRate = 44100\n"
                             "group.0.channels = 6\ngroup.0.audioDuration = 0x0123456789ab\n"
                             "group.0.instanceString = Take 7\ngroup.0.text = Group text\n"));
  auto module = ML::LocalImporterModule::Create();
  auto library = ML::PluginImpl::Create(Pilvart::UTF8to16(plugin.Path().string()));
  module->AttachPlugin(ZNK::InterfaceRef<ZNKUnknown>(library->GetUnknown()));

  auto instance = ML::ImporterInstance::Create();
  instance->Initialize(ZNK::InterfaceRef<ML::IImporterModulePrivate>(module), kTestFileType, false,
                       0);
  const Pilvart::UTF16String path =
      Pilvart::UTF8to16((OstravinTest::MakeTempDir("sdk") / "clip.wav").string());
  instance->SetFilePath(path);
  intptr_t handle = 0;
  ASSERT_EQ(0, instance->Open(ML::ImporterOpenValues{}, &handle));
  // The plug-in's instance data, from the open record.
  void* const instanceData = instance->GetPrivateData();
  EXPECT_NE(nullptr, instanceData);

  SDKFileInfoRecord record;
  ML::SeedFileInfoRecord(record, ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_Audio48000,
                         {0, 0, 720, 576}, MF::kPixelAspectRatio_Square, false);
  record.privateData = instanceData;
  ASSERT_EQ(0, instance->GetFileInfo(0, 0, record, 0, 0));
  void* const privateData = record.privateData;  // read by value: the field is unaligned
  EXPECT_EQ(instanceData, privateData);
  EXPECT_EQ(u"Take 7", ML::GetFileInfoInstanceString(record));
  EXPECT_EQ(u"Group text", ML::GetFileInfoStreamGroupText(record));
  Pilvart::UTF16String instanceString;
  instance->GetInstanceString(instanceString);
  EXPECT_EQ(u"Take 7", instanceString);

  auto audio = ML::AudioImporterStream::Create();
  audio->Initialize(record, ML::ImporterInstanceRef(instance), false, false, ZNK::kFrameRate_Zero);
  EXPECT_EQ(ZNK::Time(0x0123456789ab, ZNK::kFrameRate_Audio44100), audio->GetDuration());
  EXPECT_EQ(ZNK::kFrameRate_Audio44100, audio->GetFrameRate());
  EXPECT_EQ(6, audio->GetChannelCount());
  const int32_t width = record.imageWidth;
  EXPECT_EQ(720, width);  // the seed, as no plug-in field replaced it
  instance->Close();
}

}  // namespace
