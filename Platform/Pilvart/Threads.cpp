/*
 * Starts named threads whose body sets the name and priority, traces its begin and end, and keeps
 * exceptions from leaving the thread. The owner then joins or detaches; the destructor detaches
 * whatever is left.
 */
#include "Pilvart/Threads.h"

#include <pthread.h>

#include <exception>

#include "Pilvart/Debug.h"
#include "Pilvart/StringUtils.h"
#include "Win/Threads.h"

namespace Pilvart::threads {
namespace {

constexpr char kTraceCategory[] = "PLVThreads";

void TraceThread(const char16_t* inWhat) {
  debug::Trace(kTraceCategory, UTF16String(inWhat) + utility::NumberToString(GetCurrentThreadID()));
}

}  // namespace

ThreadID GetCurrentThreadID() { return Win::GetCurrentThreadId(); }

// kThreadPriority_Normal has no case of its own and takes the default with the unknown values.
int32_t ToWindowsPriority(int32_t inPriority) {
  switch (inPriority) {
    case kThreadPriority_Idle:
      return Win::kThreadPriorityIdle;
    case kThreadPriority_Lowest:
      return Win::kThreadPriorityLowest;
    case kThreadPriority_BelowNormal:
      return Win::kThreadPriorityBelowNormal;
    case kThreadPriority_AboveNormal:
      return Win::kThreadPriorityAboveNormal;
    case kThreadPriority_Highest:
      return Win::kThreadPriorityHighest;
    case kThreadPriority_TimeCritical:
      return Win::kThreadPriorityTimeCritical;
    default:
      return Win::kThreadPriorityNormal;
  }
}

// The body captures copies and never the Thread object, so it can run on after that object is
// destroyed. The name is cut first because pthread_setname_np rejects a longer one instead of
// shortening it.
Thread::Thread(const std::string& inName, int32_t inPriority, boost::function<void()> inFunction)
    : mThread([name = inName.substr(0, 15), inPriority, function = std::move(inFunction)] {
        pthread_setname_np(pthread_self(), name.c_str());
        Win::SetThreadPriority(Win::GetCurrentThread(), ToWindowsPriority(inPriority));
        TraceThread(u"Begin - ");
        try {
          if (function) function();
        } catch (const std::exception& e) {
          // An exception leaving a std::thread function would call std::terminate. Caught here, it
          // also lets the end trace follow.
          debug::Trace(kTraceCategory, "Exception - " + std::string(e.what()));
        } catch (...) {
          debug::Trace(kTraceCategory, std::string_view("Exception - unknown"));
        }
        TraceThread(u"End - ");
      }) {}

Thread::~Thread() {
  // Destroying a std::thread that is still joinable would terminate the process.
  if (mThread.joinable()) mThread.detach();
}

void Thread::Join() {
  // A thread cannot join itself, so a call from inside its own function returns at once and leaves
  // it joinable.
  if (mThread.joinable() && !IsCurrentThread()) mThread.join();
}

bool Thread::IsCurrentThread() const { return mThread.get_id() == std::this_thread::get_id(); }

void Thread::Detach() {
  if (mThread.joinable()) mThread.detach();
}

}  // namespace Pilvart::threads
