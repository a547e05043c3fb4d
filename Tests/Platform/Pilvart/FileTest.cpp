#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Pilvart/File.h"
#include "Support/TestEnvironment.h"

using Pilvart::filesupport::File;

namespace {

TEST(FileSupport, FullPathMultiByteIsAbsoluteAndClean) {
  auto dir = OstravinTest::MakeTempDir("full path");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string base = std::filesystem::current_path().string();

  EXPECT_EQ(File(u"/media//clips/./a/../take 1.wav").FullPathMultiByte(),
            "/media/clips/take 1.wav");
  EXPECT_EQ(File(u"sub/\u00e9t\u00e9.mov").FullPathMultiByte(),
            base + "/sub/\xC3\xA9t\xC3\xA9.mov");
  EXPECT_EQ(File(u"../x").FullPathMultiByte(),
            std::filesystem::path(base).parent_path().string() + "/x");
  EXPECT_EQ(File(u"/").FullPathMultiByte(), "/");
  EXPECT_EQ(File(u"").FullPathMultiByte(), "");
  const char16_t bad[] = {u'a', char16_t(0xD800), 0};
  EXPECT_EQ(File(bad).FullPathMultiByte(), "");
  // A name that is not UTF-8 keeps its bytes.
  EXPECT_EQ(File(u"/media/caf\xdce9.wav").FullPathMultiByte(), "/media/caf\xe9.wav");
}

}  // namespace
