/*
 * Carries out the host's file deletion unless the script answers in its place, and opens or closes
 * a file through a descriptor that the caller owns.
 */
#include "TestImporterFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/locale/encoding_utf.hpp>
#include <cstring>

#include "SDK/ImporterDeleteFile.h"
#include "SDK/ImporterEntry.h"

namespace TestImporter {
namespace {

constexpr std::size_t kMaxPathUnits = 4096;

// Host paths are zero-terminated; a bound all the same.
std::string PathText(const ImpUTF16Char* inPath) {
  std::u16string text;
  // The pointer is tested first, so a null path gives empty text, which DeleteFile does not pass
  // to unlink.
  for (std::size_t i = 0; inPath && i < kMaxPathUnits && inPath[i]; ++i) text += inPath[i];
  return boost::locale::conv::utf_to_utf<char>(text);
}

}  // namespace

std::int32_t DeleteFile(const Script& inScript, void* inP1, void* inP2, LogFields& ioFields) {
  ioFields.emplace_back("record", inP1 ? "set" : "null");
  ioFields.emplace_back("p2", inP2 ? "set" : "null");
  if (!inP1) return kImporterErrorUnsupported;
  ImporterDeleteFileRecord record;
  std::memcpy(&record, inP1, sizeof record);
  const std::string path = PathText(record.filePath);
  ioFields.emplace_back("fileType", std::to_string(record.fileType));
  ioFields.emplace_back("path", path);
  // The fields are logged by now, so a scripted refusal still shows its path.
  if (auto answer = inScript.answers.find(kImporterSelectorDeleteFile);
      answer != inScript.answers.end() && answer->second != 0)
    return answer->second;
  if (path.empty() || unlink(path.c_str()) != 0) return kImporterErrorUnsupportedFileType;
  return kImporterErrorNone;
}

void HoldFile(const std::string& inPath, int& ioDescriptor) {
  // A descriptor already held is kept, so repeated calls do not leak one. A failed open leaves -1,
  // and the next call tries again.
  if (ioDescriptor < 0 && !inPath.empty())
    ioDescriptor = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
}

// Going back to -1 makes a second release do nothing and lets HoldFile open again.
void ReleaseFile(int& ioDescriptor) {
  if (ioDescriptor >= 0) close(ioDescriptor);
  ioDescriptor = -1;
}

}  // namespace TestImporter
