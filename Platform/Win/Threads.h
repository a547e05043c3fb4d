#pragma once
// Windows thread services over POSIX. A thread's priority is a value kept per thread: it
// is read and written as Windows would, but never changes how the thread is scheduled.

#include <cstdint>

namespace Win {

// Handle of a thread; GetCurrentThread's pseudo handle stands for the calling thread.
using ThreadHandle = void*;

constexpr int32_t kThreadPriorityIdle = -15;
constexpr int32_t kThreadPriorityLowest = -2;
constexpr int32_t kThreadPriorityBelowNormal = -1;
constexpr int32_t kThreadPriorityNormal = 0;
constexpr int32_t kThreadPriorityAboveNormal = 1;
constexpr int32_t kThreadPriorityHighest = 2;
constexpr int32_t kThreadPriorityTimeCritical = 15;
// What GetThreadPriority answers for a handle it cannot read.
constexpr int32_t kThreadPriorityErrorReturn = 0x7fffffff;

ThreadHandle GetCurrentThread();

// The calling thread's priority; kThreadPriorityNormal until it is set. Any other handle
// answers kThreadPriorityErrorReturn.
int32_t GetThreadPriority(ThreadHandle inThread);

// Sets the calling thread's priority to one of the values above; false (nothing changed)
// for another handle or another value.
bool SetThreadPriority(ThreadHandle inThread, int32_t inPriority);

// Kernel thread id of the calling thread and id of the process.
uint32_t GetCurrentThreadId();
uint32_t GetCurrentProcessId();

}  // namespace Win
