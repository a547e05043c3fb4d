#pragma once
// The filter that decides what becomes of an exception raised inside a plug-in call. On
// this platform the frame around the entry call is a catch of every C++ exception; a
// plug-in that crashes the process cannot be caught in-process.

#include <cstdint>

namespace ML {

// What the filter answers.
enum : int32_t {
  kPluginExceptionContinueSearch = 0,  // let the exception through
  kPluginExceptionHandled = 1          // the call answers the host's number 5
};

// Code passed for a C++ exception (the only kind caught here).
inline constexpr uint32_t kPluginCppExceptionCode = 0;

// Traces the exception under "PluginSupport" and answers kPluginExceptionHandled.
int32_t FilterWin32ExceptionThrownWhileCallingPlugin(uint32_t inExceptionCode);

}  // namespace ML
