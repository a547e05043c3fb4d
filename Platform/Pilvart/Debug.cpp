#include "Pilvart/Debug.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

namespace Pilvart::debug {
namespace {
std::mutex sHandlerMutex;
ContractDialogHandler& Handler() {
  static ContractDialogHandler sHandler;
  return sHandler;
}

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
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

void PLV_DebugBreak() {
  if (DebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace Pilvart::debug
