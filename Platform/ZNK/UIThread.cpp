/*
 * Station messages and calls posted from different threads gather in one locked queue, which the
 * UI thread empties as a whole batch and then delivers with the lock released. Handlers can
 * therefore post without deadlock, and what they post lands in a later batch. Pump delivers one
 * batch, while Run sleeps and delivers by turns until a stop is requested. The thread that pumps
 * first is recorded as the UI thread for the rest of the process.
 */
#include "ZNK/UIThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Pilvart/Contract.h"
#include "ZNK/Station.h"

namespace ZNK {
namespace {

// DeliverBatch tests mCall first and otherwise dereferences mMessage, so one of them must be set.
struct Item {
  // Either a message for a station or a call.
  StationPtr mStation;
  std::unique_ptr<Message> mMessage;
  std::function<void()> mCall;
  bool mImmediate = false;
};

class UIQueue {
 public:
  static UIQueue& Get() {
    // Never destroyed: posts may come from threads still running at exit.
    static UIQueue* sQueue = new UIQueue;
    return *sQueue;
  }

  void Push(Item inItem) {
    std::lock_guard lock(mLock);
    (inItem.mImmediate ? mImmediate : mOrdinary).push_back(std::move(inItem));
    mChanged.notify_all();
  }

  std::deque<Item> TakeAll() {
    std::lock_guard lock(mLock);
    std::deque<Item> batch = std::move(mImmediate);
    // A moved-from deque is valid but its contents are unspecified, so it is emptied explicitly
    // before reuse.
    mImmediate.clear();
    for (Item& item : mOrdinary) batch.push_back(std::move(item));
    mOrdinary.clear();
    return batch;
  }

  // Items not delivered because a handler threw go back ahead of later posts.
  void PutBack(std::deque<Item>& ioRest) {
    std::lock_guard lock(mLock);
    // Works from the back with push_front to keep the order: for A, B it first puts B in front and
    // then A ahead of it.
    while (!ioRest.empty()) {
      Item& item = ioRest.back();
      (item.mImmediate ? mImmediate : mOrdinary).push_front(std::move(item));
      ioRest.pop_back();
    }
  }

  // Waits for items or a stop request; answers false (and consumes the request) on stop.
  bool WaitForWork() {
    std::unique_lock lock(mLock);
    mChanged.wait(lock,
                  [&] { return mStopRequested || !mImmediate.empty() || !mOrdinary.empty(); });
    // A stop wins over waiting items, which stay queued for a later pump. Clearing the flag lets
    // the next Run wait again.
    if (!mStopRequested) return true;
    mStopRequested = false;
    return false;
  }

  void RequestStop() {
    std::lock_guard lock(mLock);
    mStopRequested = true;
    mChanged.notify_all();
  }

  // Finds only what is still queued; items that DeliverBatch has already taken into its batch are
  // out of reach here.
  std::deque<Item> TakeFor(const Station* inStation) {
    std::deque<Item> taken;
    std::lock_guard lock(mLock);
    for (std::deque<Item>* lane : {&mImmediate, &mOrdinary}) {
      for (auto it = lane->begin(); it != lane->end();) {
        if (it->mStation.get() == inStation) {
          taken.push_back(std::move(*it));
          it = lane->erase(it);
        } else {
          ++it;
        }
      }
    }
    return taken;
  }

  size_t Count() {
    std::lock_guard lock(mLock);
    return mImmediate.size() + mOrdinary.size();
  }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  std::deque<Item> mImmediate;
  std::deque<Item> mOrdinary;
  bool mStopRequested = false;
};

std::atomic<std::thread::id> sUIThreadID{};
thread_local bool tPumping = false;

// The first thread that pumps becomes the UI thread.
bool ClaimUIThread() {
  std::thread::id none{};
  const std::thread::id self = std::this_thread::get_id();
  // When the exchange fails it writes the recorded id into none, so the second test tells whether
  // that owner is the caller.
  return sUIThreadID.compare_exchange_strong(none, self) || none == self;
}

size_t DeliverBatch() {
  UIQueue& queue = UIQueue::Get();
  std::deque<Item> batch = queue.TakeAll();
  size_t delivered = 0;
  try {
    while (!batch.empty()) {
      // Taken off the batch before it runs, so an item that throws is not delivered again. If B
      // throws in A, B, C, then A is done, B is gone and C goes back to the queue.
      Item item = std::move(batch.front());
      batch.pop_front();
      if (item.mCall) {
        item.mCall();
        ++delivered;
      } else if (detail::DeliverToStation(item.mStation, *item.mMessage)) {
        ++delivered;
      }
    }
  } catch (...) {
    queue.PutBack(batch);
    throw;
  }
  return delivered;
}

// Clears the mark on an exception too; otherwise one throwing handler would make later pumps on
// this thread return 0.
class PumpScope {
 public:
  PumpScope() { tPumping = true; }
  ~PumpScope() { tPumping = false; }
};

}  // namespace

size_t UIThread::Pump() {
  // The condition also has an effect: on the first pump it claims this thread.
  PLV_INPUT_CONTRACT(ClaimUIThread());
  // Must come before the PumpScope, whose destructor would clear the mark of the outer pump still
  // under way.
  if (tPumping) return 0;
  PumpScope scope;
  return DeliverBatch();
}

size_t UIThread::Run() {
  PLV_INPUT_CONTRACT(ClaimUIThread());
  if (tPumping) return 0;
  PumpScope scope;
  size_t delivered = 0;
  while (UIQueue::Get().WaitForWork()) delivered += DeliverBatch();
  return delivered;
}

void UIThread::RequestStop() { UIQueue::Get().RequestStop(); }

bool UIThread::IsUIThread() { return sUIThreadID.load() == std::this_thread::get_id(); }

size_t UIThread::GetPendingCount() { return UIQueue::Get().Count(); }

void AsyncCallFromMainThread(std::function<void()> inCall) {
  // An item with an empty call would be taken for a message, and it has none.
  if (!inCall) return;
  Item item;
  item.mCall = std::move(inCall);
  UIQueue::Get().Push(std::move(item));
}

namespace detail {

void QueueForUIThread(StationPtr inStation, std::unique_ptr<Message> inMessage, bool inImmediate) {
  Item item;
  item.mStation = std::move(inStation);
  item.mMessage = std::move(inMessage);
  item.mImmediate = inImmediate;
  UIQueue::Get().Push(std::move(item));
}

void DropQueuedMessages(const Station* inStation) {
  // Destroyed here, outside the queue's lock: a message's destructor may post or release.
  std::deque<Item> dropped = UIQueue::Get().TakeFor(inStation);
}

}  // namespace detail
}  // namespace ZNK
