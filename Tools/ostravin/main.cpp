// The command-line host: stands in for a host application and drives the library.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Importer/Ostravin.h"

namespace {

const char kUsage[] =
    "usage: ostravin COMMAND [ARGS...]\n"
    "\n"
    "commands:\n"
    "  info        show the library version and the plug-in folders\n"
    "  --version   print the version\n"
    "  --help      print this text\n";

std::vector<std::string> PluginFolders() {
  std::vector<std::string> folders;
  const char* setting = std::getenv("OSTRAVIN_PLUGIN_PATH");
  std::string path = setting && *setting ? setting
                                         : std::string(OSTRAVIN_BUILD_PLUGIN_DIR) + ":" +
                                               OSTRAVIN_INSTALL_PLUGIN_DIR;
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    if (colon > start) folders.push_back(path.substr(start, colon - start));
    start = colon + 1;
  }
  return folders;
}

int Info() {
  std::printf("ostravin %s (library %s)\n", OSTRAVIN_VERSION, ML::Ostravin::GetVersionString());
  std::printf("plug-in folders:\n");
  for (const auto& f : PluginFolders()) std::printf("  %s\n", f.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "--help";
  if (command == "--version") {
    std::printf("ostravin %s\n", OSTRAVIN_VERSION);
    return 0;
  }
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "info") return Info();
  std::fprintf(stderr, "ostravin: unknown command '%s'\n%s", command.c_str(), kUsage);
  return 2;
}
