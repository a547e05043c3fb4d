#pragma once
// The UI thread: whichever thread first pumps the queue of posted messages and calls.
// The host application owns it and pumps it, either with Pump from its own event loop or
// with the blocking Run; tests pump explicitly, so delivery order is deterministic.

#include <cstddef>
#include <functional>

namespace ZNK {

class UIThread {
 public:
  // Delivers what is queued when the call starts (immediate items first, then the
  // others, each in post order) and answers how many messages and calls were delivered;
  // messages of disposed stations are dropped without counting. What handlers post
  // meanwhile waits for the next pump. A pump from inside a handler delivers nothing.
  // Only the UI thread may pump; the first thread that pumps becomes it.
  static size_t Pump();

  // Pumps as items arrive until RequestStop; answers the count delivered. A stop
  // requested before Run makes it return at once.
  static size_t Run();
  static void RequestStop();

  // True on the thread that pumps (false everywhere before the first pump).
  static bool IsUIThread();

  static size_t GetPendingCount();
};

// Runs the function later on the UI thread, in order with posted messages. An empty
// function is ignored.
void AsyncCallFromMainThread(std::function<void()> inCall);

}  // namespace ZNK
