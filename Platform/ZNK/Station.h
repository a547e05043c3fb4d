#pragma once
// Internal to the messaging pieces: a registered station and the calls between the
// station registry and the UI-thread queue.

#include <functional>
#include <memory>
#include <vector>

#include "Pilvart/Strings.h"
#include "ZNK/Message.h"
#include "ZNK/Result.h"

namespace ZNK {

class Listener;

// Queued messages hold the station object they were posted to, not its name, so that a
// station disposed before delivery (even one registered again under the same name)
// drops them.
class Station {
 public:
  explicit Station(Pilvart::UTF16String inName) : mName(std::move(inName)) {}
  const Pilvart::UTF16String& GetName() const { return mName; }

 private:
  friend class StationTable;
  const Pilvart::UTF16String mName;
  // Guarded by the station table's lock.
  std::vector<Listener*> mListeners;
  bool mDisposed = false;
};

using StationPtr = std::shared_ptr<Station>;

namespace detail {

// The live station of that name, or null.
StationPtr FindStation(const Pilvart::UTF16String& inName);

// On the UI thread: hands the message to each listener of the station that is still
// registered when its turn comes. False when the station was disposed meanwhile.
bool DeliverToStation(const StationPtr& inStation, const Message& inMessage);

Result AddListener(const Pilvart::UTF16String& inStation, Listener* inListener);
Result RemoveListener(const Pilvart::UTF16String& inStation, Listener* inListener);
void RemoveListenerEverywhere(Listener* inListener);

// Test seam: called (under the station lock; it must not call back into messaging) each
// time a removal off the UI thread starts waiting for a delivery to return.
void SetDeliveryWaitObserver(std::function<void()> inObserver);

// Queues a message for delivery by the UI thread's pump.
void QueueForUIThread(StationPtr inStation, std::unique_ptr<Message> inMessage, bool inImmediate);

// Releases the queued messages of a disposed station now (they may hold references)
// rather than at the next pump.
void DropQueuedMessages(const Station* inStation);

}  // namespace detail
}  // namespace ZNK
