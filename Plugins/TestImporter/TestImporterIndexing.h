#pragma once
// The test importer's deferred indexing (selector 48), and its request for it.
//
// Script keys:
//   indexing.calls = n        each run takes n calls: calls 1 to n-1 ask for more (default 1)
//   indexing.progress = a,b   the progress written by call 1, 2, ... of a run; calls past
//                             the list leave the host's -1
//   indexing.refresh = n      the refresh byte written by the last call of a run
//   indexing.failAt = k       call k of a run answers indexing.failAnswer (default 3)
//   indexing.ask = n          the first n calls of selector 37 ask the host, through the
//                             deferred-processing suite, to index the group they describe
//                             (an importer's first request makes the importer that indexes,
//                             whose own set-up asks again: 2 asks for one run)
// Without any of them selector 48 touches nothing and answers like an unhandled selector.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SDK/ImporterSDK.h"

namespace TestImporter {

struct IndexingScript {
  bool enabled = false;  // some indexing key was given
  std::int32_t calls = 1;
  std::string progress;  // comma-separated
  std::int32_t refresh = 0;
  std::int32_t failAt = 0;
  std::int32_t failAnswer = kImporterErrorUnsupported;
  std::int32_t ask = 0;
};

// False for a key that is not an indexing key or a bad value.
bool ApplyIndexingKey(const std::string& inKey, const std::string& inValue,
                      IndexingScript& ioScript);

// Selector 48: p1 the deferred-processing record. Adds to ioFields what it saw and did.
std::int32_t DeferredProcessing(const IndexingScript& inScript, void* inP1,
                                std::vector<std::pair<std::string, std::string>>& ioFields);

// After selector 37: asks for indexing of the described group when the script says so.
// Answers the suite's result, or 1 when the suite could not be acquired; 0 when not asked.
std::int32_t AskForIndexing(const IndexingScript& inScript, const ImporterStandardParms* inStdParms,
                            const void* inFileInfo);

}  // namespace TestImporter
