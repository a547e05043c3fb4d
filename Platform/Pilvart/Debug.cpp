/*
 * Passes contract reports and trace lines to a replaceable handler, or to stderr handling of its
 * own when none is set. Each kind has its own slot and mutex. The handler is copied under the lock
 * and called after its release, so a handler may install another one without deadlock.
 */
#include "Pilvart/Debug.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace Pilvart::debug {
namespace {
std::mutex sHandlerMutex;
ContractDialogHandler& Handler() {
  static ContractDialogHandler sHandler;
  return sHandler;
}

std::mutex sTraceMutex;
// Never destroyed: threads that end during static destruction still trace.
TraceHandler& TraceHandlerSlot() {
  static TraceHandler* sHandler = new TraceHandler;
  return *sHandler;
}

// Categories that OSTRAVIN_TRACE asks for; "*" stands for all.
const std::set<std::string, std::less<>>& EnabledCategories() {
  // Filled by the first trace that finds no handler set; later changes to the variable have no
  // effect. Like the trace handler, the set is never destroyed, so late threads can still read it.
  static const auto* sCategories = [] {
    auto* categories = new std::set<std::string, std::less<>>;
    const char* env = std::getenv("OSTRAVIN_TRACE");
    std::string list = env ? env : "";
    size_t from = 0;
    // For "a,,b" the passes start at 0, 2 and 3 and insert "a", nothing and "b"; the next start,
    // 5, is past the size of 4 and ends the loop. Blanks are not trimmed, so "a, b" yields " b".
    while (from <= list.size()) {
      size_t comma = list.find(',', from);
      if (comma == std::string::npos) comma = list.size();
      if (comma > from) categories->insert(list.substr(from, comma - from));
      from = comma + 1;
    }
    return categories;
  }();
  return *sCategories;
}

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Linux writes 0 here when no process is tracing this one. The number starts after the ten
    // characters of the label, and std::stoi skips the white space before it.
    if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) != 0;
  }
  return false;
}
}  // namespace

bool BreakAfterContractDialog(const char* inCondition, const char* inSourceName, int inLine) {
  ContractDialogHandler handler;
  {
    std::lock_guard<std::mutex> lock(sHandlerMutex);
    handler = Handler();
  }
  if (handler) return handler(inCondition, inSourceName, inLine);
  std::fprintf(stderr, "contract failed: %s (%s:%d)\n", inCondition ? inCondition : "",
               inSourceName ? inSourceName : "", inLine);
  return false;
}

ContractDialogHandler SetContractDialogHandler(ContractDialogHandler inHandler) {
  std::lock_guard<std::mutex> lock(sHandlerMutex);
  ContractDialogHandler previous = std::move(Handler());
  Handler() = std::move(inHandler);
  return previous;
}

void Trace(std::string_view inCategory, const UTF16String& inText) {
  TraceHandler handler;
  {
    std::lock_guard<std::mutex> lock(sTraceMutex);
    handler = TraceHandlerSlot();
  }
  if (handler) {
    handler(std::string(inCategory), inText);
    return;
  }
  const auto& enabled = EnabledCategories();
  // The set's transparent comparison accepts the string_view directly, without a temporary string.
  if (enabled.count("*") || enabled.count(inCategory)) {
    std::string line = "[" + std::string(inCategory) + "] " + UTF16to8(inText) + "\n";
    // One call writes the whole line, so lines traced by several threads do not mix within the
    // stream.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void Trace(std::string_view inCategory, std::string_view inUTF8Text) {
  Trace(inCategory, UTF8to16(inUTF8Text));
}

TraceHandler SetTraceHandler(TraceHandler inHandler) {
  std::lock_guard<std::mutex> lock(sTraceMutex);
  TraceHandler previous = std::move(TraceHandlerSlot());
  TraceHandlerSlot() = std::move(inHandler);
  return previous;
}

void PLV_DebugBreak() {
  // Without the test, SIGTRAP would by default end a process that has no debugger.
  if (DebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace Pilvart::debug
