#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SDK/ImporterSDK.h"
#include "Support/TestEnvironment.h"

namespace {

ImporterEntryFunc LoadEntry() {
  const std::string path = (OstravinTest::ImporterPluginDir() / "AudioFileImporter.so").string();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  return reinterpret_cast<ImporterEntryFunc>(dlsym(library, "xImportEntry"));
}

std::vector<std::string> Extensions(const ImporterFormatRecord& inRecord) {
  std::vector<std::string> out;
  const char* p = inRecord.extensionList;
  const char* end = p + sizeof inRecord.extensionList;
  while (p < end && *p) {
    out.emplace_back(p, strnlen(p, size_t(end - p)));
    p += out.back().size() + 1;
  }
  return out;
}

TEST(AudioFileImporter, DescribesItsFormatsAndEndsTheList) {
  ImporterEntryFunc entry = LoadEntry();
  ASSERT_NE(entry, nullptr) << dlerror();
  ImporterInfoRecord info{};
  ASSERT_EQ(entry(kImporterSelectorInit, nullptr, &info, nullptr), kImporterErrorNone);
  EXPECT_NE(info.canOpen, 0);
  EXPECT_EQ(entry(kImporterSelectorQueryVersion8, nullptr, nullptr, nullptr),
            kImporterAnswerVersion8);

  bool sawWave = false;
  int32_t index = 0;
  for (; index < 100; ++index) {
    ImporterFormatRecord format{};
    int32_t answer = entry(kImporterSelectorGetIndexedFileType, nullptr,
                           reinterpret_cast<void*>(intptr_t(index)), &format);
    if (answer == kImporterErrorNoMoreFormats) break;
    ASSERT_EQ(answer, kImporterErrorNone);
    EXPECT_EQ(format.flags, kImporterFormatFlagAudioOnly);
    EXPECT_FALSE(Extensions(format).empty());
    if (std::memcmp(&format.fileType, "WAVE", 4) == 0) {
      sawWave = true;
      EXPECT_EQ(Extensions(format), (std::vector<std::string>{"wav", "wave"}));
    }
  }
  EXPECT_TRUE(sawWave);
  EXPECT_LT(index, 100);  // the list ends
  EXPECT_EQ(entry(kImporterSelectorGetIndexedFileType, nullptr,
                  reinterpret_cast<void*>(intptr_t(-1)), nullptr),
            kImporterErrorNoMoreFormats);
  EXPECT_EQ(entry(kImporterSelectorShutdown, nullptr, nullptr, nullptr), kImporterErrorNone);
}

}  // namespace
