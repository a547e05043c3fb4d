#pragma once
// Suite support: the host offers plug-ins named, versioned tables of C functions.

#include <cstddef>
#include <cstdint>

namespace ML::PellunaSupport {

// Longest suite name accepted, in bytes; names come from plug-ins and are read with this
// bound.
constexpr size_t kMaxSuiteNameLength = 255;

// Counted: every Initialize needs its Shutdown. A Shutdown without a matching Initialize
// fails and leaves the count at 0. Registered suites stay registered across shut-downs.
int32_t Initialize();
int32_t Shutdown();
int32_t GetInitializeCount();

// 0 on success; registering a name and version again replaces the table (a host that
// starts again registers its suites again). Fails (negative) for a null or empty name, a
// name longer than kMaxSuiteNameLength or a null table.
int32_t RegisterSuite(const char* inName, int32_t inVersion, const void* inFunctions);

// The table registered under exactly this name and version, or null.
const void* FindSuite(const char* inName, int32_t inVersion);

}  // namespace ML::PellunaSupport
