#pragma once
// Lets the indexing that plug-ins asked for during the imports finish before a command ends,
// showing its progress: a bar per file on a terminal, plain lines otherwise.

#include <cstdio>

namespace OstravinTool {

// Runs the UI thread's messages until no indexing is queued or running, writing the
// progress to inOutput; answers 0, or 1 when an indexing run failed.
int FinishIndexing(std::FILE* inOutput, bool inProgressBar);

}  // namespace OstravinTool
