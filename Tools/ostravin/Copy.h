#pragma once
// `ostravin copy SRC DST`: copies a media file as its importer does it.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kCopyCommand;

// 0 when copied, 1 when it could not be, 2 for bad usage.
int Copy(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
