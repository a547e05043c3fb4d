/*
 * Gives one answer for every code, so kPluginExceptionContinueSearch is never returned; the code
 * only shows up in the trace.
 */
#include "PluginSupport/PluginExceptionFilter.h"

#include <string>

#include "Pilvart/Debug.h"

namespace ML {

int32_t FilterWin32ExceptionThrownWhileCallingPlugin(uint32_t inExceptionCode) {
  Pilvart::debug::Trace("PluginSupport", "exception inside a plug-in call (code " +
                                             std::to_string(inExceptionCode) + ") handled");
  return kPluginExceptionHandled;
}

}  // namespace ML
