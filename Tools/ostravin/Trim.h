#pragma once
// `ostravin trim SRC DST --in TIME --out TIME`: writes a range of a media file into a new
// file through its importer.

#include <optional>
#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kTrimCommand;

// A time argument: seconds ("1.5", "1.5s") or frames ("36f"), at most a day.
struct TimeArgument {
  double mValue = 0;
  bool mFrames = false;
};
std::optional<TimeArgument> ParseTimeArgument(const std::string& inText);

// 0 when trimmed, 1 when it could not be, 2 for bad usage.
int Trim(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
