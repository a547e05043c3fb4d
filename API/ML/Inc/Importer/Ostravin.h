#pragma once
// Entry points of the import host that a host application calls.

namespace ML::Ostravin {

// The library's version text, "major.minor.patch".
const char* GetVersionString();

}  // namespace ML::Ostravin
