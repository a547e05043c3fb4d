/*
 * Holds what several commands need: splitting arguments, fetching the plug-in report with its
 * warnings, and turning file type codes into text. GetSettings and DescribePlugins both pass their
 * report through Warn before returning it, so callers need not print those warnings themselves.
 */
#include "Command.h"

#include <cstdio>

namespace OstravinTool {
namespace {

void Warn(const ML::ImporterPluginReport& inReport) {
  for (const std::string& folder : inReport.mIgnoredFolders)
    std::fprintf(stderr,
                 "ostravin: warning: OSTRAVIN_PLUGIN_PATH: the relative folder '%s' is ignored\n",
                 folder.c_str());
  if (!inReport.mRegistryUsable)
    std::fprintf(stderr,
                 "ostravin: warning: the registry %s cannot be used (%s); plug-ins are loaded "
                 "without caching their descriptions\n",
                 inReport.mRegistryPath.empty() ? "(no location)" : inReport.mRegistryPath.c_str(),
                 inReport.mRegistryError.c_str());
}

}  // namespace

// Options may follow operands. With "--list" allowed, the arguments "--list a -- --list" give one
// option and the operands "a" and "--list". Repeated options collapse in the set. The outputs are
// added to, not cleared, and on false they keep what came before the bad argument.
bool ParseArguments(const char* inCommand, const std::vector<std::string>& inArguments,
                    const std::set<std::string>& inAllowed, std::set<std::string>& outOptions,
                    std::vector<std::string>& outOperands) {
  bool options = true;
  for (const std::string& argument : inArguments) {
    if (options && argument == "--") {
      options = false;
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      if (!inAllowed.count(argument)) {
        std::fprintf(stderr,
                     "ostravin %s: unknown option '%s'\nTry 'ostravin %s --help' for more "
                     "information.\n",
                     inCommand, argument.c_str(), inCommand);
        return false;
      }
      outOptions.insert(argument);
    } else {
      outOperands.push_back(argument);
    }
  }
  return true;
}

ML::ImporterPluginReport GetSettings() {
  ML::ImporterPluginReport report = ML::GetImporterPluginSettings();
  Warn(report);
  return report;
}

ML::ImporterPluginReport DescribePlugins(bool inRescan) {
  ML::ImporterPluginReport report = ML::DescribeImporterPlugins(inRescan);
  Warn(report);
  return report;
}

std::string FileTypeChars(int32_t inFileType) {
  std::string chars;
  // Takes the lowest byte first: 1414743380 is 0x54534554, which gives 54 45 53 54, "TEST".
  for (int shift = 0; shift < 32; shift += 8) {
    char c = char(uint32_t(inFileType) >> shift & 0xff);
    // Bytes from 0x80 up are refused whether char is signed (negative, below 0x20) or unsigned
    // (above 0x7e).
    if (c < 0x20 || c > 0x7e) return {};
    chars += c;
  }
  return chars;
}

std::string FileTypeText(int32_t inFileType) {
  std::string chars = FileTypeChars(inFileType);
  // A code of 0 has no printable characters and gives just "(0)".
  std::string text = chars.empty() ? "" : "'" + chars + "' ";
  return text + "(" + std::to_string(inFileType) + ")";
}

std::string UTF8(const Pilvart::UTF16String& inText) { return Pilvart::UTF16to8(inText); }

}  // namespace OstravinTool
