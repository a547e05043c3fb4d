#pragma once
// Debug reports of the core library.

#include <functional>
#include <string>
#include <string_view>

#include "Pilvart/Strings.h"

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

// Trace lines under a category (for example "PLVThreads"). By default a line goes to stderr
// only when the environment variable OSTRAVIN_TRACE names its category (a comma-separated
// list, or "*" for all), read at the first trace of the process.
void Trace(std::string_view inCategory, const UTF16String& inText);
void Trace(std::string_view inCategory, std::string_view inUTF8Text);

// Test seam: receives every trace line, whatever the environment says (an empty function
// restores the default). Returns the previous handler. The handler runs on the tracing
// thread and must not trace itself.
using TraceHandler = std::function<void(const std::string& inCategory, const UTF16String& inText)>;
TraceHandler SetTraceHandler(TraceHandler inHandler);

}  // namespace Pilvart::debug
