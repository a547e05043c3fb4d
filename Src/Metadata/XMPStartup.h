#pragma once
// The XMP toolkit's part of host start-up and shut-down, with the two flags that say which
// toolkit libraries this host started.

#include "Pilvart/Strings.h"

namespace ML {

// The creator-atom schema, registered at start-up under the prefix "creatorAtom"; the project
// path of exported files lives in the same schema.
extern const char kXMP_NS_CreatorAtom[];

namespace Ostravin {

// Starts the core; only when it started: the file handlers, the creator-atom namespace and
// the application name ("Velquist <name> <version>"). All or nothing: a toolkit error is
// thrown as XMP_Error after what this call started was stopped, with both flags clear; a
// library that merely did not start leaves its flag clear. A second call while started does
// nothing.
void InitializeXMPToolkit(const Pilvart::UTF16String& inAppName,
                          const Pilvart::UTF16String& inAppVersion);
// Stops what InitializeXMPToolkit started and clears the flags, so that a later start-up
// starts the toolkit again.
void TerminateXMPToolkit();

bool IsXMPCoreInitialized();
bool AreXMPFileHandlersInitialized();

}  // namespace Ostravin
}  // namespace ML
