#pragma once
// Windows interlocked operations over std::atomic, all sequentially consistent. Increment,
// decrement and add answer the new value; exchange, compare-exchange and exchange-add
// answer the value found before.

#include <atomic>

namespace Win {

template <typename T>
T InterlockedIncrement(std::atomic<T>& ioTarget) {
  return ++ioTarget;
}

template <typename T>
T InterlockedDecrement(std::atomic<T>& ioTarget) {
  return --ioTarget;
}

template <typename T>
T InterlockedAdd(std::atomic<T>& ioTarget, T inValue) {
  return ioTarget.fetch_add(inValue) + inValue;
}

template <typename T>
T InterlockedExchangeAdd(std::atomic<T>& ioTarget, T inValue) {
  return ioTarget.fetch_add(inValue);
}

template <typename T>
T InterlockedExchange(std::atomic<T>& ioTarget, T inValue) {
  return ioTarget.exchange(inValue);
}

// Stores inExchange when the target holds inComparand.
template <typename T>
T InterlockedCompareExchange(std::atomic<T>& ioTarget, T inExchange, T inComparand) {
  ioTarget.compare_exchange_strong(inComparand, inExchange);
  return inComparand;
}

// A read that is ordered like the operations above.
template <typename T>
T InterlockedRead(const std::atomic<T>& inTarget) {
  return inTarget.load();
}

}  // namespace Win
