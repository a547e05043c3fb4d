#pragma once
// Debug reports of the core library.

#include <functional>

namespace Pilvart::debug {

// Reports a failed contract; answers whether to break into the debugger. The default
// writes one line to stderr and answers false.
bool BreakAfterContractDialog(const char* inCondition, const char* inSourceName, int inLine);

// Test seam: replaces the report (an empty function restores the default). Returns the
// previous handler.
using ContractDialogHandler = std::function<bool(const char*, const char*, int)>;
ContractDialogHandler SetContractDialogHandler(ContractDialogHandler inHandler);

// Breaks into a debugger when one is attached; otherwise does nothing.
void PLV_DebugBreak();

}  // namespace Pilvart::debug
