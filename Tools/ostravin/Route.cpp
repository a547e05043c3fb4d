#include "Route.h"

#include <cstdio>

#include "Importer/ImporterFactory.h"
#include "ImporterPlugins.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {
namespace {

std::string UTF8(const Pilvart::UTF16String& inText) { return Pilvart::UTF16to8(inText); }

// Prints the candidates of one file; false when there are none.
bool PrintRoute(ML::ImporterFactory& inFactory, const std::string& inArgument) {
  const Pilvart::UTF16String path =
      ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(inArgument));
  std::vector<ML::ImporterFactory::TypedModule> candidates;
  inFactory.GetPriorityOrderedModulesByFilePath(path, candidates);
  std::printf("%s\n", UTF8(path).c_str());
  if (candidates.empty()) {
    const Pilvart::UTF16String extension = ZNK::PathUtils::GetExtensionPart(path);
    if (extension.empty())
      std::printf("  no importer claims it: it has no extension\n");
    else
      std::printf("  no importer claims it: none reads the extension %s\n",
                  UTF8(extension).c_str());
    return false;
  }
  int rank = 0;
  for (const auto& [fileType, module] : candidates) {
    Pilvart::UTF16String title, matchName;
    module->GetTitle(title);
    module->GetMatchName(matchName);
    std::printf("  %d. %s  match name: %s  file type: %s  priority: %d\n", ++rank,
                UTF8(title).c_str(), UTF8(matchName).c_str(), FileTypeText(fileType).c_str(),
                module->GetPriority());
  }
  return true;
}

}  // namespace

int Route(const std::vector<std::string>& inArguments) {
  if (inArguments.empty()) {
    std::fprintf(stderr, "ostravin route: name at least one file\n");
    return 2;
  }
  DescribeImporterPlugins(false);
  ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::ImporterFactory::Create();
  bool allClaimed = true;
  for (const std::string& argument : inArguments)
    allClaimed = PrintRoute(*factory, argument) && allClaimed;
  return allClaimed ? 0 : 1;
}

}  // namespace OstravinTool
