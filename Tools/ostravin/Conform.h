#pragma once
// `ostravin conform FILE... [--rate HZ] [--cache DIR]`: conforms the audio of each file
// through the audio source queue, as a host application does, and shows where the ".cfa"
// and ".pek" are, whether they were there already, and how long it took.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kConformCommand;

// 0 when every file was conformed, 1 when one was not, 2 for bad usage, 130 after Ctrl-C.
int Conform(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
