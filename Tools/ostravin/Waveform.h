#pragma once
// `ostravin waveform FILE [--width PIXELS] [--height PIXELS] [--channel N] --out WAVE.png`:
// a picture of the file's audio, one lane per channel, each column the range of the
// samples it covers.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kWaveformCommand;

// 0 when the picture was written, 1 when the file could not be drawn, 2 for bad usage.
int Waveform(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
