#pragma once
// The manifest beside a plug-in library ("Name.plugin"): key = value lines that stand for
// the library's property list and resources.
//
//   kind = IMPT                   four characters
//   title = Test Importer
//   match_name = TestImporter
//   version = 1
//   category = Importers
//   entry = xImportEntry
//   resource.IMPT.1000 = 54 45 53 54     hexadecimal bytes
//
// Blank lines and lines starting with '#' are skipped; unknown keys are kept out of the
// way. A manifest that breaks these rules anywhere is rejected as a whole.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ML {

struct PluginManifest {
  // Longest manifest read; a longer file is not a manifest.
  static constexpr size_t kMaxBytes = 64 * 1024;

  std::string mKind;
  std::string mTitle;
  std::string mMatchName;
  int32_t mVersion = 0;
  std::string mCategory;
  std::string mEntry;
  std::map<std::pair<std::string, int32_t>, std::vector<uint8_t>> mResources;

  // Empty when the text is not a well-formed manifest: a line without '=', an empty key,
  // a key given twice, a missing or malformed kind, a version that is not a number, a
  // resource key or value that cannot be read, text that is not UTF-8. outError then says
  // what is wrong, naming the line ("line 3: ...").
  static std::optional<PluginManifest> Parse(std::string_view inText,
                                             std::string* outError = nullptr);
  // Empty when the file is missing, unreadable, longer than kMaxBytes or malformed; outError
  // then says which (kMissing for a file that does not exist).
  static std::optional<PluginManifest> ReadFile(const std::string& inOSPath,
                                                std::string* outError = nullptr);
  static constexpr const char* kMissing = "it does not exist";
};

}  // namespace ML
