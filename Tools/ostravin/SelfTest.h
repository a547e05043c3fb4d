#pragma once
// `ostravin selftest [--list] [SUITE[/CASE]...]`: runs the host's built-in self-tests and
// prints what they traced, then one line per case with its outcome.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kSelfTestCommand;
// 0 when every case that ran passed, 1 when one failed (or nothing matched), 2 for bad
// usage.
int SelfTest(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
