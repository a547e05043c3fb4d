#include "Filters.h"

#include <cstdio>

#include "Importer/ImportableFileTypeUtils.h"
#include "ImporterPlugins.h"

namespace OstravinTool {
namespace {

namespace Utils = ML::ImportableFileTypeUtils;

struct Kind {
  const char* mName;
  Utils::ImportableFileType mType;
};
const Kind kKinds[] = {{"still", Utils::kImportableStillFiles},
                       {"audio", Utils::kImportableAudioFiles},
                       {"movie", Utils::kImportableMovieFiles},
                       {"all", Utils::kImportableAllSupportedFiles}};

std::string UTF8(std::u16string_view inText) { return Pilvart::UTF16to8(inText); }

// One line per entry: "description: patterns".
void PrintFilter(const Pilvart::UTF16String& inFilter) {
  size_t start = 0;
  while (start < inFilter.size() && inFilter[start] != u'\0') {
    const size_t descriptionEnd = inFilter.find(u'\0', start);
    if (descriptionEnd == Pilvart::UTF16String::npos) break;
    size_t patternsEnd = inFilter.find(u'\0', descriptionEnd + 1);
    if (patternsEnd == Pilvart::UTF16String::npos) patternsEnd = inFilter.size();
    const std::u16string_view text(inFilter);
    std::printf("    %s: %s\n", UTF8(text.substr(start, descriptionEnd - start)).c_str(),
                UTF8(text.substr(descriptionEnd + 1, patternsEnd - descriptionEnd - 1)).c_str());
    start = patternsEnd + 1;
  }
}

void PrintKind(const Kind& inKind) {
  Pilvart::UTF16String filter;
  Utils::GetImportableFileFilter(inKind.mType, false, filter);
  Utils::ExtensionSet extensions;
  Utils::GetImportableFileExtensions(inKind.mType, extensions);
  std::printf("%s\n  filter:\n", inKind.mName);
  PrintFilter(filter);
  std::printf("  extensions:");
  for (const Pilvart::UTF16String& extension : extensions)
    std::printf(" %s", UTF8(extension).c_str());
  std::printf("%s\n", extensions.empty() ? " none" : "");
}

}  // namespace

int Filters(const std::vector<std::string>& inArguments) {
  if (inArguments.size() > 1) {
    std::fprintf(stderr, "ostravin filters: name at most one kind\n");
    return 2;
  }
  std::vector<Kind> kinds;
  for (const Kind& kind : kKinds)
    if (inArguments.empty() || inArguments[0] == kind.mName) kinds.push_back(kind);
  if (kinds.empty()) {
    std::fprintf(stderr, "ostravin filters: unknown kind '%s' (still, audio, movie or all)\n",
                 inArguments[0].c_str());
    return 2;
  }
  DescribeImporterPlugins(false);
  for (const Kind& kind : kinds) PrintKind(kind);
  return 0;
}

}  // namespace OstravinTool
