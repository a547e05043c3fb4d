#pragma once
// Thread ids, priorities and the thread wrapper of the core library.

#include <boost/function.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace Pilvart::threads {

// Kernel id of a thread; unique among the process's running threads.
using ThreadID = uint32_t;
ThreadID GetCurrentThreadID();

// Priorities of the core library's threads, lowest first. They set the thread's Windows
// priority value (Win/Threads.h), never its real scheduling.
enum ThreadPriority : int32_t {
  kThreadPriority_Idle = 0,
  kThreadPriority_Lowest = 1,
  kThreadPriority_BelowNormal = 2,
  kThreadPriority_Normal = 3,
  kThreadPriority_AboveNormal = 4,
  kThreadPriority_Highest = 5,
  kThreadPriority_TimeCritical = 6,
};

// The Windows priority value of a core-library priority; out-of-range values count as
// normal.
int32_t ToWindowsPriority(int32_t inPriority);

// A started thread that traces "Begin - <thread id>" and "End - <thread id>" under
// "PLVThreads" around its function, runs at the given priority and carries the name (cut to
// 15 bytes, the kernel's limit) for debuggers. An exception that leaves the function is
// traced and swallowed. Join before destruction; a thread still joinable then is detached.
class Thread {
 public:
  // Throws std::system_error when no thread can be started.
  Thread(const std::string& inName, int32_t inPriority, boost::function<void()> inFunction);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void Join();
  bool IsCurrentThread() const;
  // Lets the thread run on unjoined (for a thread that ends itself).
  void Detach();

 private:
  std::thread mThread;
};

}  // namespace Pilvart::threads
