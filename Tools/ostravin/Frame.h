#pragma once
// `ostravin frame FILE (--at SECONDS | --frame N) --out FRAME.png [--format FORMAT]`: one
// frame of the file's video through the host's frame delivery, written as a PNG.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kFrameCommand;

// 0 when the frame was written, 1 when the file or the frame could not be had or the PNG
// not written, 2 for bad usage.
int Frame(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
