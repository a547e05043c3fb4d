#pragma once
// The error and warning texts that the host leaves for the plug-in SDK to report: the last
// one set of each kind, process-wide.

#include "Pilvart/Strings.h"

namespace ML::SDKErrors {

void SetSDKErrorString(const Pilvart::UTF16String& inText);
void SetSDKWarningString(const Pilvart::UTF16String& inText);
// Empty when none was set since the last clear.
Pilvart::UTF16String GetSDKErrorString();
Pilvart::UTF16String GetSDKWarningString();
void ClearSDKStrings();

}  // namespace ML::SDKErrors
