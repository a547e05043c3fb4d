// Numbered still names: stepping, generating and counting runs of numbered files. The
// input is a step, a number and a maximum, then the path as UTF-8.

#include "Importer/NumberedStills.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Support/TestEnvironment.h"
#include "ZNK/PathUtils.h"

namespace {

using OstravinFuzz::Check;
using ML::NumberedStills;
using Pilvart::UTF16String;

// A run of three numbered files to count names against.
std::filesystem::path gRunDir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OstravinTest::PrepareProcessEnvironment();
  gRunDir = OstravinTest::MakeTempDir("stills");
  for (const char* name : {"shot0098.png", "shot0099.png", "shot0100.png"})
    std::ofstream(gRunDir / name) << "x";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  OstravinFuzz::Input input(inData, inSize);
  const int32_t delta = input.Take<int32_t>();
  const int32_t number = input.Take<int32_t>();
  const int32_t maximum = input.Take<int32_t>();
  const UTF16String path = Pilvart::UTF8to16(input.TakeRest());

  NumberedStills::IsIncrementalFilePath(path);
  UTF16String stepped;
  if (NumberedStills::IncrementFilePath(path, stepped, delta)) {
    // Only the number changes: the extension stays last and the text before it stays.
    const UTF16String extension = ZNK::PathUtils::GetExtensionPart(path);
    Check(stepped.ends_with(extension));
    if (delta > 0) Check(stepped.size() >= path.size());
  } else {
    Check(delta == 0 ? stepped == path : stepped.empty());
  }

  UTF16String generated;
  NumberedStills::GenerateNumberedFileName(path, number, maximum, generated);
  Check(generated.ends_with(ZNK::PathUtils::GetExtensionPart(path)));

  const UTF16String inRun = Pilvart::UTF8to16((gRunDir / "x").string());
  const UTF16String named =
      inRun.substr(0, inRun.size() - 1) +
      ZNK::PathUtils::RemoveIllegalFileNameCharacters(ZNK::PathUtils::GetFullFilePart(path));
  const int32_t count = NumberedStills::CountNumberedStillsFrames(named);
  Check(count >= 0 && count <= 3);
  return 0;
}

namespace {

std::string Case(int32_t inDelta, int32_t inNumber, int32_t inMaximum, const std::string& inPath) {
  std::string bytes;
  OstravinFuzz::Put(bytes, inDelta);
  OstravinFuzz::Put(bytes, inNumber);
  OstravinFuzz::Put(bytes, inMaximum);
  return bytes + inPath;
}

}  // namespace

std::vector<std::string> OstravinFuzz::Seeds() {
  return {
      Case(1, 7, 100, "/media/shots/shot0098.png"),
      Case(-1, -5, -1000, "/media/shots/shot0001.png"),
      Case(2147483647, 2147483647, -2147483647 - 1, "a999999999999999999.dpx"),
      Case(0, 0, 0, "/dir.v2/name"),
      Case(1, 12, 9, "shot0100.png"),
      Case(3, 1, 1, "/x/.123"),
  };
}
