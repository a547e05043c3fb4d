#include "Route.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Importer/ImporterFactory.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {
namespace {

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

// False, after saying why on stderr, for a path that names no file.
bool IsFile(const std::string& inArgument) {
  struct stat st;
  const char* reason = nullptr;
  if (::stat(inArgument.c_str(), &st) != 0)
    reason = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    reason = std::strerror(EISDIR);
  if (!reason) return true;
  std::fprintf(stderr, "ostravin route: %s: %s\n", inArgument.c_str(), reason);
  return false;
}

int Route(const std::vector<std::string>& inArguments) {
  std::set<std::string> options;
  std::vector<std::string> files;
  if (!ParseArguments("route", inArguments, {}, options, files)) return kExitUsage;
  if (files.empty()) {
    std::fprintf(stderr,
                 "ostravin route: name at least one file\nTry 'ostravin route --help' for more "
                 "information.\n");
    return kExitUsage;
  }
  DescribePlugins(false);
  ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::ImporterFactory::Create();
  bool allClaimed = true;
  for (const std::string& file : files) {
    // Flush first so that what goes to stdout and stderr keeps the files' order.
    std::fflush(stdout);
    allClaimed = IsFile(file) && PrintRoute(*factory, file) && allClaimed;
  }
  return allClaimed ? kExitSuccess : kExitFailure;
}

}  // namespace

const Command kRouteCommand = {
    "route", "[--] FILE...", "the importers that claim each file, in import order",
    "Shows, for each FILE, the importer plug-ins that claim it in the order an import tries\n"
    "them (highest priority first), with their match names, the file type each reads it as\n"
    "and their priorities; or that none does. The plug-ins are described first, from the\n"
    "registry cache where it is current. Files are not opened.\n"
    "\n"
    "Exit status: 0 when every file is claimed; 1 when a file does not exist, is a folder or\n"
    "is claimed by no importer (the other files are still shown).\n",
    Route};

}  // namespace OstravinTool
