#include <gtest/gtest.h>

#include <fstream>

#include "Importer/NumberedStills.h"
#include "Support/TestEnvironment.h"

using ML::NumberedStills;
using Pilvart::UTF16String;

TEST(NumberedStills, IncrementFilePathCases) {
  struct Case {
    const char16_t* path;
    int32_t delta;
    bool ok;
    const char16_t* out;
  } cases[] = {
      {u"/m/shot0009.png", 1, true, u"/m/shot0010.png"},
      {u"/m/shot0009.png", 991, true, u"/m/shot1000.png"},
      {u"/m/shot9999.png", 1, true, u"/m/shot10000.png"},  // grows past the digit count
      {u"/m/shot9.png", 1, true, u"/m/shot10.png"},
      {u"/m/shot0010.png", -3, true, u"/m/shot0007.png"},
      {u"/m/0001.png", 1, true, u"/m/0002.png"},   // the separator is the non-digit
      {u"0001.png", 1, false, u""},                // only digits before the extension
      {u"7.png", 1, false, u""},                   // a one-character base
      {u"/m/shot.png", 5, true, u"/m/shot5.png"},  // no digits: the delta is appended
      {u"/m/shot0001.png", 0, false, u"/m/shot0001.png"},
      // Eleven digits step exactly instead of wrapping to 0.
      {u"/m/f12345678901.dpx", 1, true, u"/m/f12345678902.dpx"},
      // A negative result keeps the padding in front of the sign, as stored names have it.
      {u"/m/shot0003.png", -5, true, u"/m/shot00-2.png"},
      // A dot in a folder name starts no extension.
      {u"/m/take.2/shot0009", 1, true, u"/m/take.2/shot0010"},
      // Too many digits to step without loss.
      {u"/m/f1234567890123456789.png", 1, false, u""},
  };
  for (const auto& c : cases) {
    UTF16String out = u"junk";
    EXPECT_EQ(NumberedStills::IncrementFilePath(c.path, out, c.delta), c.ok)
        << Pilvart::UTF16to8(c.path);
    EXPECT_EQ(out, c.out) << Pilvart::UTF16to8(c.path);
  }
}

TEST(NumberedStills, IsIncrementalFilePathCases) {
  struct Case {
    const char16_t* path;
    bool incremental;
  } cases[] = {
      {u"/m/shot0001.png", true},   {u"0001.png", true},  {u"/m/shot.png", false},
      {u"/m/shot0001", false},      {u"/m/.0001", false}, {u"/m/take.2/shot", false},
      {u"/m/take.2/shot01", false}, {u"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberedStills::IsIncrementalFilePath(c.path), c.incremental)
        << Pilvart::UTF16to8(c.path);
}

TEST(NumberedStills, GenerateNumberedFileNamePadsToTheMaximumsWidth) {
  UTF16String out;
  NumberedStills::GenerateNumberedFileName(u"/m/shot.png", 7, 250, out);
  EXPECT_EQ(out, u"/m/shot007.png");
  NumberedStills::GenerateNumberedFileName(u"/m/shot.png", 7, 0, out);
  EXPECT_EQ(out, u"/m/shot7.png");
  NumberedStills::GenerateNumberedFileName(u"/m/shot.png", 12, -1000, out);
  EXPECT_EQ(out, u"/m/shot0012.png");
}

TEST(NumberedStills, CountNumberedStillsFramesCountsForwardToTheFirstGap) {
  auto dir = OstravinTest::MakeTempDir("stills");
  for (int n : {1, 2, 3, 4, 5, 7}) {
    char name[32];
    std::snprintf(name, sizeof name, "shot%04d.png", n);
    std::ofstream(dir / name) << "x";
  }
  std::ofstream(dir / "plain.png") << "x";
  auto path = [&](const char* name) { return Pilvart::UTF8to16((dir / name).string()); };
  EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(path("shot0001.png")), 5);
  EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(path("shot0003.png")), 3);
  EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(path("shot0007.png")), 1);
  EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(path("plain.png")), 1);
  EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(path("missing0001.png")), 0);
}
