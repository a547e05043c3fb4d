#pragma once
// Named stations that messages are posted to and listeners listen on.

#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace ZNK {

class Listener;

namespace StationRegistry {

// Registers the station (an existing one is kept, with its listeners) and, when given,
// adds the listener to it. Fails for an empty name.
Result RegisterStation(const Pilvart::UTF16String& inName, Listener* inListener = nullptr);

// Registers a station under a new name of its own and answers that name.
Pilvart::UTF16String RegisterUniqueStation(Listener* inListener = nullptr);

// Removes the station and its listeners; messages still waiting for it are dropped.
// Called off the UI thread, it returns only once no listener of the station is being
// called. Fails when no such station is registered.
Result DisposeStation(const Pilvart::UTF16String& inName);

bool IsStationRegistered(const Pilvart::UTF16String& inName);

}  // namespace StationRegistry
}  // namespace ZNK
