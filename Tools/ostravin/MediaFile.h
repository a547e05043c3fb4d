#pragma once
// What the file commands (copy, trim, analyze) share: opening one media file through the
// importers, and showing the progress of long work.

#include <cstdint>
#include <string>

#include "BE/IMediaInfo.h"
#include "Pilvart/Strings.h"

namespace OstravinTool {

// Opens inArgument through the plug-ins. False, after a line on stderr that names the
// command, the file and the reason, when it does not exist or no importer opened it.
bool OpenMediaFile(const char* inCommand, const std::string& inArgument,
                   Pilvart::UTF16String& outPath, BE::MediaInfoRef& outImporter);

// ResultText, naming the refusal to write onto the source itself.
std::string DestinationResultText(int32_t inResult);

// A bar redrawn in place on a terminal; lines at every tenth otherwise (for logs).
class ProgressDisplay {
 public:
  explicit ProgressDisplay(const char* inLabel);
  ~ProgressDisplay();
  // A callback for the importer's operations: the fraction done, this display as the user.
  static bool Report(float inFraction, void* inUser);
  void Show(float inFraction);
  // Ends the bar's line; called once the work is over.
  void Finish();

 private:
  std::string mLabel;
  bool mTerminal;
  int mShown = -1;  // thousandths on a terminal, tenths otherwise
  bool mFinished = false;
};

}  // namespace OstravinTool
