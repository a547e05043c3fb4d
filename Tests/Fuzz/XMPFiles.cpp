/*
 * Puts fuzz input on disk as a media file and has the host's metadata reader look for XMP in it.
 * StartXMP must run first: it sets the scratch folder that NextPath builds on and starts the
 * toolkit the other two functions rely on. ReadXMP then writes, reads and deletes one file per
 * call, while XMPSeeds lets the toolkit update a bare file and returns its bytes before and after.
 */
#include "XMPFiles.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MF/BinaryData.h"
#include "Metadata/MetadataManager.h"
#include "Metadata/TXMPFiles.h"
#include "Metadata/XMPStartup.h"
#include "Support/TestEnvironment.h"

namespace OstravinFuzz {
namespace {

std::filesystem::path gDir;

// A new name for every input: nothing the host keeps about an earlier file applies.
std::filesystem::path NextPath(const char* inExtension) {
  static std::atomic<uint64_t> sCount{0};
  // Gives input-0.jpg, then input-1.jpg and so on; the counter is shared by ReadXMP and XMPSeeds.
  return gDir / ("input-" + std::to_string(sCount++) + inExtension);
}

void WriteFile(const std::filesystem::path& inPath, const char* inData, size_t inSize) {
  std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
  out.write(inData, std::streamsize(inSize));
  if (!out) std::abort();
}

}  // namespace

void StartXMP() {
  OstravinTest::PrepareProcessEnvironment();
  gDir = OstravinTest::MakeTempDir("xmp");
  ML::Ostravin::InitializeXMPToolkit(u"Fuzz", u"1.0");
  if (!ML::Ostravin::AreXMPFileHandlersInitialized()) std::abort();
}

int ReadXMP(const uint8_t* inData, size_t inSize, const char* inExtension) {
  const std::filesystem::path path = NextPath(inExtension);
  WriteFile(path, reinterpret_cast<const char*>(inData), inSize);
  MF::BinaryData packet;
  bool writable = false, unreliable = false;
  // The outcome is ignored, since a file without readable XMP is a normal case; a crash or abort
  // is what counts.
  ML::MetadataManager::ReadMetadataFromPath(Pilvart::UTF8to16(path.string()), false, packet,
                                            &writable, &unreliable);
  // With an error code, a failed removal does not throw and end the run.
  std::error_code error;
  std::filesystem::remove(path, error);
  return 0;
}

std::vector<std::string> XMPSeeds(const std::string& inBareFile, const char* inExtension) {
  const std::filesystem::path path = NextPath(inExtension);
  WriteFile(path, inBareFile.data(), inBareFile.size());
  {
    // The inner scope destroys the file object before the path is read back, and CloseFile is what
    // completes the update begun by PutXMP.
    SXMPFiles file(path.c_str(), XMPToolkit::kUnknownFileFormat,
                   XMPToolkit::kOpenForUpdate | XMPToolkit::kOpenUseSmartHandler);
    SXMPMeta meta;
    file.GetXMP(&meta);
    meta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", "Fuzz");
    meta.SetLocalizedText(XMPSchema::DublinCore(), "title", "", "x-default", "A title");
    meta.SetProperty_Int(XMPSchema::DynamicMedia(), "startTimeScale", 30000);
    file.PutXMP(meta);
    file.CloseFile();
  }
  std::ifstream in(path, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code error;
  std::filesystem::remove(path, error);
  return {inBareFile, written};
}

}  // namespace OstravinFuzz
