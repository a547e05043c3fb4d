#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Pilvart/Strings.h"
#include "Support/TestEnvironment.h"
#include "Win/CopyFile.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& inPath, const std::string& inBytes) {
  std::ofstream(inPath, std::ios::binary) << inBytes;
}

std::u16string Wide(const fs::path& inPath) { return Pilvart::UTF8to16(inPath.string()); }

TEST(CopyFileW, CopiesBytesAndTimeAndHonoursFailIfExists) {
  auto dir = OstravinTest::MakeTempDir("copy");
  fs::path from = dir / "take 1 44100.pek", to = dir / "copy \xC3\xA9.pek";
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
  WriteAll(from, bytes);
  auto old = fs::file_time_type(std::chrono::seconds(1'000'000'000));
  fs::last_write_time(from, old);

  ASSERT_EQ(Win::CopyFileW(Wide(from).c_str(), Wide(to).c_str(), true), 1);
  EXPECT_EQ(ReadAll(to), bytes);
  EXPECT_EQ(fs::last_write_time(to), old);

  WriteAll(from, "new");
  EXPECT_EQ(Win::CopyFileW(Wide(from).c_str(), Wide(to).c_str(), true), 0);
  EXPECT_EQ(ReadAll(to), bytes);  // left alone
  ASSERT_EQ(Win::CopyFileW(Wide(from).c_str(), Wide(to).c_str(), false), 1);
  EXPECT_EQ(ReadAll(to), "new");

  // Failures leave nothing behind: no destination, no temporary file.
  EXPECT_EQ(Win::CopyFileW(Wide(dir / "missing").c_str(), Wide(dir / "x").c_str(), false), 0);
  EXPECT_EQ(Win::CopyFileW(Wide(dir).c_str(), Wide(dir / "y").c_str(), false), 0);
  EXPECT_EQ(Win::CopyFileW(Wide(from).c_str(), Wide(dir / "no folder" / "z").c_str(), false), 0);
  EXPECT_EQ(Win::CopyFileW(nullptr, Wide(to).c_str(), false), 0);
  const char16_t bad[] = {u'/', char16_t(0xDFFF), 0};
  EXPECT_EQ(Win::CopyFileW(Wide(from).c_str(), bad, false), 0);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
}

}  // namespace
