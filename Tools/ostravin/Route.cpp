/*
 * Finds out which importers claim each file named on the command line and prints them in import
 * order. The plug-ins are described once, then each argument becomes a Route holding either an
 * error or the candidates, possibly none. All routes are collected before any is printed, since
 * the JSON form is a single document and the exit status covers all the files. The files are only
 * checked with stat and never opened here.
 */
#include "Route.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Importer/ImporterFactory.h"
#include "ZNK/PathUtils.h"

namespace OstravinTool {
namespace {

// null for no text.
nlohmann::ordered_json TextOrNull(const std::string& inText) {
  return inText.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(inText);
}

// What the output needs from a module, copied out of it so that printing does not have to call the
// module again.
struct Candidate {
  Pilvart::UTF16String mTitle;
  Pilvart::UTF16String mMatchName;
  int32_t mFileType = 0;
  int32_t mPriority = 0;
};

// The path as the host names it, and the modules that claim it in the order an import
// tries them.
struct Route {
  std::string mArgument;
  Pilvart::UTF16String mPath;
  std::string mError;  // why the argument names no file
  std::vector<Candidate> mCandidates;
};

// A missing file or a folder does not stop the command: the reason is stored in the route and the
// caller goes on to the next argument.
Route FindRoute(ML::ImporterFactory& inFactory, const std::string& inArgument) {
  Route route;
  route.mArgument = inArgument;
  route.mPath = ZNK::PathUtils::ToNormalizedPath(ZNK::PathUtils::FromOSPath(inArgument));
  struct stat st;
  // The check uses the argument as typed, while the factory gets the normalized path. errno is
  // read at once, before another call can change it.
  if (::stat(inArgument.c_str(), &st) != 0)
    route.mError = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    route.mError = std::strerror(EISDIR);
  // Returning here leaves the candidates empty, which the caller relies on when it works out the
  // exit status.
  if (!route.mError.empty()) return route;
  std::vector<ML::ImporterFactory::TypedModule> modules;
  // The factory delivers the modules already in priority order; the loop below keeps that order
  // and must not sort them again.
  inFactory.GetPriorityOrderedModulesByFilePath(route.mPath, modules);
  for (const auto& [fileType, module] : modules) {
    Candidate candidate;
    module->GetTitle(candidate.mTitle);
    module->GetMatchName(candidate.mMatchName);
    candidate.mFileType = fileType;
    candidate.mPriority = module->GetPriority();
    route.mCandidates.push_back(std::move(candidate));
  }
  return route;
}

void PrintRoute(const Route& inRoute) {
  if (!inRoute.mError.empty()) {
    // Flushed first so that stdout and stderr keep the files' order.
    std::fflush(stdout);
    // An argument that names no file appears only on stderr in the text form, so stdout has no
    // entry for it.
    std::fprintf(stderr, "ostravin route: %s: %s\n", inRoute.mArgument.c_str(),
                 inRoute.mError.c_str());
    return;
  }
  std::printf("%s\n", UTF8(inRoute.mPath).c_str());
  if (inRoute.mCandidates.empty()) {
    // Tells apart two reasons for an empty list: a path without an extension, and one whose
    // extension no module reads.
    const Pilvart::UTF16String extension = ZNK::PathUtils::GetExtensionPart(inRoute.mPath);
    if (extension.empty())
      std::printf("  no importer claims it: it has no extension\n");
    else
      std::printf("  no importer claims it: none reads the extension %s\n",
                  UTF8(extension).c_str());
    return;
  }
  // Raised before it is printed, so the first importer tried is number 1.
  int rank = 0;
  for (const Candidate& candidate : inRoute.mCandidates)
    std::printf("  %d. %s  match name: %s  file type: %s  priority: %d\n", ++rank,
                UTF8(candidate.mTitle).c_str(), UTF8(candidate.mMatchName).c_str(),
                FileTypeText(candidate.mFileType).c_str(), candidate.mPriority);
}

void PrintJSON(const std::vector<Route>& inRoutes) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const Route& route : inRoutes) {
    nlohmann::ordered_json importers = nlohmann::ordered_json::array();
    for (const Candidate& candidate : route.mCandidates)
      importers.push_back({{"title", UTF8(candidate.mTitle)},
                           {"match_name", UTF8(candidate.mMatchName)},
                           {"file_type", candidate.mFileType},
                           {"file_type_chars", TextOrNull(FileTypeChars(candidate.mFileType))},
                           {"priority", candidate.mPriority}});
    // Every argument gets an entry. One that names no file has its reason in error and an empty
    // importers array; an existing file that nobody claims has null and an empty array.
    files.push_back({{"argument", route.mArgument},
                     {"path", UTF8(route.mPath)},
                     {"error", TextOrNull(route.mError)},
                     {"importers", std::move(importers)}});
  }
  // The braces hold one pair that starts with a string, so this becomes an object with the key
  // files, not an array.
  nlohmann::ordered_json document = {{"files", std::move(files)}};
  std::printf("%s\n",
              document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

int RouteFiles(const std::vector<std::string>& inArguments) {
  std::set<std::string> options;
  std::vector<std::string> files;
  if (!ParseArguments("route", inArguments, {"--json"}, options, files)) return kExitUsage;
  if (files.empty()) {
    std::fprintf(stderr,
                 "ostravin route: name at least one file\nTry 'ostravin route --help' for more "
                 "information.\n");
    return kExitUsage;
  }
  // Must come before the lookups, which depend on the plug-ins' formats being known to the
  // factory.
  DescribePlugins(false);
  ZNK::InterfaceRef<ML::ImporterFactory> factory = ML::ImporterFactory::Create();
  std::vector<Route> routes;
  bool allClaimed = true;
  for (const std::string& file : files) {
    routes.push_back(FindRoute(*factory, file));
    // A missing file, a folder and an unclaimed file all leave the candidates empty, so this one
    // test covers them. Once false, the flag stays false, yet the later files are still looked up
    // because FindRoute runs in its own statement.
    allClaimed = allClaimed && !routes.back().mCandidates.empty();
  }
  if (options.count("--json")) {
    // Still on stderr: a script reading stdout sees the errors in the document too.
    for (const Route& route : routes)
      if (!route.mError.empty())
        std::fprintf(stderr, "ostravin route: %s: %s\n", route.mArgument.c_str(),
                     route.mError.c_str());
    PrintJSON(routes);
  } else {
    // The text form writes its errors inside PrintRoute, in step with the other files, so they are
    // not printed separately as for JSON.
    for (const Route& route : routes) PrintRoute(route);
  }
  return allClaimed ? kExitSuccess : kExitFailure;
}

}  // namespace

const Command kRouteCommand = {
    "route", "[--json] [--] FILE...", "the importers that claim each file, in import order",
    "Shows, for each FILE, the importer plug-ins that claim it in the order an import tries\n"
    "them (highest priority first), with their match names, the file type each reads it as\n"
    "and their priorities; or that none does. The plug-ins are described first, from the\n"
    "registry cache where it is current. Files are not opened.\n"
    "\n"
    "Options:\n"
    "  --json      print one JSON document: for each file its argument, path, error (why\n"
    "              it names no file) and importers (title, match_name, file_type,\n"
    "              file_type_chars, priority), in the order an import tries them\n"
    "\n"
    "Exit status: 0 when every file is claimed; 1 when a file does not exist, is a folder or\n"
    "is claimed by no importer (the other files are still shown).\n",
    RouteFiles};

}  // namespace OstravinTool
