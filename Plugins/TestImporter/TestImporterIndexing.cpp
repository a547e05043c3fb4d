/*
 * Plays back scripted runs of deferred-processing calls and asks the host to start such runs.
 * ApplyIndexingKey fills an IndexingScript, from which DeferredProcessing picks the progress and
 * answer of each call and AskForIndexing learns how many requests to make. The counters behind
 * both live for the whole process, not in the script, so a new script goes on from the counts
 * reached before.
 */
#include "TestImporterIndexing.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace TestImporter {
namespace {

// outValue changes only on success. The range is strictly signed, so 0xffffffff is refused.
bool ParseInt(const std::string& inText, std::int32_t& outValue) {
  if (inText.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(inText.c_str(), &end, 0);
  if (errno || *end || value < INT32_MIN || value > INT32_MAX) return false;
  outValue = static_cast<std::int32_t>(value);
  return true;
}

// Item inIndex of a comma-separated list of decimals; false past its end or for a bad item.
bool ListItem(const std::string& inList, std::int32_t inIndex, float& outValue) {
  std::size_t start = 0;
  for (std::int32_t i = 0; i < inIndex; ++i) {
    start = inList.find(',', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  // For item 1 of "0.2,0.5,1" start is 4 and the next comma is at 7, which leaves the three
  // characters 0.5. For the last item find gives npos, and substr stops at the end of the text.
  const std::string item = inList.substr(start, inList.find(',', start) - start);
  if (item.empty()) return false;
  char* end = nullptr;
  const float value = std::strtof(item.c_str(), &end);
  if (*end) return false;
  outValue = value;
  return true;
}

// Calls of the runs so far; the host calls one run at a time.
std::int64_t sCalls = 0;
// Atomic, so that overlapping calls each draw a different number.
std::atomic<std::int32_t> sAsked{0};

}  // namespace

bool ApplyIndexingKey(const std::string& inKey, const std::string& inValue,
                      IndexingScript& ioScript) {
  if (inKey == "indexing.progress") {
    ioScript.progress = inValue;
    ioScript.enabled = true;
    return true;
  }
  std::int32_t number = 0;
  if (!ParseInt(inValue, number)) return false;
  // At least one call is required because DeferredProcessing takes a remainder by this number.
  if (inKey == "indexing.calls" && number >= 1)
    ioScript.calls = number;
  else if (inKey == "indexing.refresh")
    ioScript.refresh = number;
  else if (inKey == "indexing.failAt")
    ioScript.failAt = number;
  else if (inKey == "indexing.failAnswer")
    ioScript.failAnswer = number;
  else if (inKey == "indexing.ask")
    ioScript.ask = number;
  else
    return false;
  ioScript.enabled = true;
  return true;
}

std::int32_t DeferredProcessing(const IndexingScript& inScript, void* inP1,
                                std::vector<std::pair<std::string, std::string>>& ioFields) {
  // The record is used in place, since progress, more and refresh are handed back through it.
  auto* record = static_cast<ImporterDeferredProcessingRecord*>(inP1);
  ioFields.emplace_back("record", record ? "set" : "null");
  if (!record) return kImporterErrorUnsupported;
  ioFields.emplace_back("privateData", record->privateData ? "set" : "null");
  // Logged in whole hundredths: 0.25 shows as 25 and the host's -1 as -100.
  ioFields.emplace_back("progress.in", std::to_string(std::lround(record->progress * 100)));
  ioFields.emplace_back("refresh.in", std::to_string(record->refresh));
  ioFields.emplace_back("more.in", std::to_string(record->more));

  // With three calls to a run, counts 0, 1, 2, 3 become calls 1, 2, 3, 1.
  const auto call = static_cast<std::int32_t>(sCalls++ % inScript.calls) + 1;
  ioFields.emplace_back("call", std::to_string(call));
  float progress = 0;
  if (ListItem(inScript.progress, call - 1, progress)) record->progress = progress;
  // The call's progress is already written here, while more and refresh stay as the host set them.
  // Calls are numbered from 1, so the default failAt of 0 matches none.
  if (call == inScript.failAt) return inScript.failAnswer;
  if (call < inScript.calls)
    record->more = 1;
  else
    record->refresh = static_cast<std::uint8_t>(inScript.refresh);
  return kImporterErrorNone;
}

std::int32_t AskForIndexing(const IndexingScript& inScript, const ImporterStandardParms* inStdParms,
                            const void* inFileInfo) {
  // fetch_add gives the count before this call: with ask = 2 the counts 0 and 1 pass and 2 does
  // not. A call without file info is not counted.
  if (!inFileInfo || sAsked.fetch_add(1) >= inScript.ask) return 0;
  if (!inStdParms || !inStdParms->suites || !inStdParms->suites->acquireSuite) return 1;
  const auto* suite =
      static_cast<const ImpDeferredProcessingSuite*>(inStdParms->suites->acquireSuite(
          kImpDeferredProcessingSuiteName, kImpDeferredProcessingSuiteVersion));
  if (!suite) return 1;
  SDKFileInfoRecord info;
  std::memcpy(&info, inFileInfo, sizeof info);
  return suite->QueueDeferredProcessing(info.callbackInstanceID,
                                        static_cast<std::int32_t>(info.streamGroupIndex), 0);
}

}  // namespace TestImporter
