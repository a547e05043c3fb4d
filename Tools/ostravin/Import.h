#pragma once
// `ostravin import FILE... [--json]`: opens each file as an import would and shows the
// importer that opened it, the file's identities and the format of every stream group.

#include <cstdint>
#include <string>
#include <vector>

#include "Command.h"
#include "ZNK/FrameRate.h"
#include "ZNK/ParamRect.h"

namespace OstravinTool {

extern const Command kImportCommand;

// The creation settings of a project: PAL frames, 48 kHz audio.
inline const ZNK::FrameRate kProjectVideoRate = ZNK::kFrameRate_VideoPAL;
inline const ZNK::FrameRate kProjectAudioRate = ZNK::kFrameRate_Audio48000;
inline const ZNK::ParamRect<ZNK::CRect> kProjectFrameBounds{0, 0, 1920, 1080};

// A result code in hexadecimal, with its meaning where it has a common one.
std::string ResultText(int32_t inResult);

// 0 when every file was opened, 1 when one was not, 2 for bad usage.
int Import(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
