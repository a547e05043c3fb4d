#pragma once
// `ostravin analyze FILE`: the analysis text of a media file, each stream group's lines.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kAnalyzeCommand;

// 0 when the file was analysed, 1 when it could not be opened, 2 for bad usage.
int Analyze(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
