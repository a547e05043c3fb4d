#pragma once
// The sequence the user is working in and the time in it, for plug-ins' setup dialogs.

#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace BE {
struct ISequence;
}

namespace ML {

// This host has no editing session, so there is never an active sequence: answers false
// and leaves both arguments as they are (callers start with an empty sequence and time 0).
bool GetActiveSequenceAndTime(ZNK::InterfaceRef<BE::ISequence>& ioSequence, ZNK::Time& ioTime);

}  // namespace ML
