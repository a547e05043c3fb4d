#pragma once
// Receives the messages posted to the stations it listens on, on the UI thread.

#include "Pilvart/Strings.h"
#include "ZNK/Message.h"

namespace ZNK {

class Listener {
 public:
  Listener() = default;
  Listener(const Listener&) {}
  Listener& operator=(const Listener&) { return *this; }
  // Leaves every station it still listens on, so no station keeps a dangling listener.
  virtual ~Listener();

  // inStation is the name the message was posted to.
  virtual void HandleMessage(const Pilvart::UTF16String& inStation, const Message& inMessage) = 0;
};

}  // namespace ZNK
