#pragma once
// The process-wide lock that serialises every call into the QuickTime media framework: the
// object takes the lock when it is made and gives it up when it goes. A thread may take it
// again while it holds it.

namespace MF {

class QuickTimeLock {
 public:
  QuickTimeLock();
  ~QuickTimeLock();
  QuickTimeLock(const QuickTimeLock&) = delete;
  QuickTimeLock& operator=(const QuickTimeLock&) = delete;

  static bool IsHeldByCurrentThread();
};

}  // namespace MF
