#pragma once
// `ostravin conform FILE... [--rate HZ] [--cache DIR]`: conforms the audio of each file
// through the audio source queue, as a host application does, and shows where the ".cfa"
// and ".pek" are, whether they were there already, and how long it took.

#include <string>
#include <vector>

#include "AR/IAudioSource.h"
#include "Command.h"
#include "ZNK/Time.h"

namespace OstravinTool {

extern const Command kConformCommand;

enum class ConformOutcome { kDone, kFailed, kInterrupted };

// Runs one stream's conformed source on the queue, with a progress bar on stderr named
// inName, until it is finished, failed or interrupted (after CatchInterrupts(true)); an
// interrupted run lets its files go. outFound when the pair was there already.
ConformOutcome ConformAudioSource(const ZNK::InterfaceRef<AR::IAudioSourceFile>& inFile,
                                  const ZNK::Time& inDuration, const std::string& inName,
                                  bool& outFound);

// Ctrl-C and SIGTERM cancel a running ConformAudioSource rather than end the process;
// false restores their default.
void CatchInterrupts(bool inCatch);

// 0 when every file was conformed, 1 when one was not, 2 for bad usage, 130 after Ctrl-C.
int Conform(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
