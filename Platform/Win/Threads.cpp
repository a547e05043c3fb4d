/*
 * Keeps a priority per thread in a thread-local variable, reached through a pseudo handle that is
 * the same pointer in every thread, and asks the system for thread and process ids.
 */
#include "Win/Threads.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Win {
namespace {

thread_local int32_t tPriority = kThreadPriorityNormal;

// Any distinct non-null value; it is never dereferenced.
char sCurrentThreadTag;

}  // namespace

ThreadHandle GetCurrentThread() { return &sCurrentThreadTag; }

int32_t GetThreadPriority(ThreadHandle inThread) {
  return inThread == GetCurrentThread() ? tPriority : kThreadPriorityErrorReturn;
}

bool SetThreadPriority(ThreadHandle inThread, int32_t inPriority) {
  if (inThread != GetCurrentThread()) return false;
  // Accepts -15, 15 and the range -2 to 2; a value between, such as 3, is refused.
  bool known = inPriority == kThreadPriorityIdle || inPriority == kThreadPriorityTimeCritical ||
               (inPriority >= kThreadPriorityLowest && inPriority <= kThreadPriorityHighest);
  if (!known) return false;
  tPriority = inPriority;
  return true;
}

uint32_t GetCurrentThreadId() { return uint32_t(::syscall(SYS_gettid)); }

uint32_t GetCurrentProcessId() { return uint32_t(::getpid()); }

}  // namespace Win
