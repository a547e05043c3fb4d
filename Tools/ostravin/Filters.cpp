/*
 * Prints the open-dialog filter and the extensions that ImportableFileTypeUtils gives for one kind
 * of file or for all kinds in a fixed table. The operand picks rows by name, and a row's type
 * value drives both lookups. The filter arrives as one string with embedded NULs, which is split
 * here into pairs of description and patterns.
 */
#include "Filters.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Importer/ImportableFileTypeUtils.h"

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

// One line per entry: "description: patterns".
void PrintFilter(const Pilvart::UTF16String& inFilter) {
  size_t start = 0;
  // The text is a run of pairs, each part ended by a NUL, and an empty description ends the list.
  // "A\0*.a\0\0" gives descriptionEnd 1 and patternsEnd 5; start becomes 6, meets the second NUL
  // and the loop stops.
  while (start < inFilter.size() && inFilter[start] != u'\0') {
    const size_t descriptionEnd = inFilter.find(u'\0', start);
    if (descriptionEnd == Pilvart::UTF16String::npos) break;
    size_t patternsEnd = inFilter.find(u'\0', descriptionEnd + 1);
    // Last patterns without a terminator run to the end of the string; start then lies beyond
    // size(), which ends the loop.
    if (patternsEnd == Pilvart::UTF16String::npos) patternsEnd = inFilter.size();
    const std::u16string_view text(inFilter);
    std::printf("    %s: %s\n",
                UTF8(Pilvart::UTF16String(text.substr(start, descriptionEnd - start))).c_str(),
                UTF8(Pilvart::UTF16String(
                         text.substr(descriptionEnd + 1, patternsEnd - descriptionEnd - 1)))
                    .c_str());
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
  std::set<std::string> options;
  std::vector<std::string> operands;
  if (!ParseArguments("filters", inArguments, {}, options, operands)) return kExitUsage;
  if (operands.size() > 1) {
    std::fprintf(stderr, "ostravin filters: name at most one kind\n");
    return kExitUsage;
  }
  std::vector<Kind> kinds;
  // Keeps the table's order. At most one operand is left here, so an empty result means that it
  // matched no name and that operands[0] exists for the message.
  for (const Kind& kind : kKinds)
    if (operands.empty() || operands[0] == kind.mName) kinds.push_back(kind);
  if (kinds.empty()) {
    std::fprintf(stderr, "ostravin filters: unknown kind '%s' (still, audio, movie or all)\n",
                 operands[0].c_str());
    return kExitUsage;
  }
  DescribePlugins(false);
  for (const Kind& kind : kinds) PrintKind(kind);
  return kExitSuccess;
}

const Command kFiltersCommand = {
    "filters", "[KIND]", "the open-dialog filter and extensions of each kind of file",
    "Shows the open-dialog filter (one line per entry: description and patterns) and the\n"
    "extension set of each KIND of importable file, as the installed plug-ins make them.\n"
    "KIND is still, audio, movie or all; without one every kind is shown.\n"
    "\n"
    "Exit status: 0; 2 for an unknown kind or a further argument.\n",
    Filters};

}  // namespace OstravinTool
