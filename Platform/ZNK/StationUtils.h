#pragma once
// Posting messages to stations and listening on them.

#include "Pilvart/Strings.h"
#include "ZNK/Message.h"
#include "ZNK/Result.h"

namespace ZNK {

class Listener;

namespace StationUtils {

// Queues a copy of the message; the UI thread's pump delivers it later to the listeners
// the station has then. Immediate messages are delivered ahead of the ordinary ones
// still waiting; each kind keeps its post order. Fails (and queues nothing) when the
// station is not registered.
Result PostMessageToUIThread(const Pilvart::UTF16String& inStation, const Message& inMessage,
                             bool inImmediate);

// Adding a listener twice keeps one entry. Fails for a null listener or an unregistered
// station.
Result AddListener(const Pilvart::UTF16String& inStation, Listener* inListener);

// A listener removed before a message's delivery does not get it, even while that
// message's delivery to other listeners is under way. Called off the UI thread, it
// returns only once the listener is no longer being called for the station, so the
// caller may destroy it. Fails when the listener was not on the station.
Result RemoveListener(const Pilvart::UTF16String& inStation, Listener* inListener);

}  // namespace StationUtils
}  // namespace ZNK
