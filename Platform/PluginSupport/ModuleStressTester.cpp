/*
 * Lets an installed script answer in place of a plug-in call, and returns 0 when there is none. An
 * atomic flag spares unscripted calls the mutex that guards the script.
 */
#include "PluginSupport/ModuleStressTester.h"

#include <atomic>
#include <mutex>

namespace ML {
namespace {

struct StressState {
  std::mutex mutex;
  ModuleStressTester::Script script;
  // Every plug-in call asks; without a script it must not wait for the mutex.
  std::atomic<bool> scripted{false};
};

StressState& State() {
  static StressState* sState = new StressState;
  return *sState;
}

}  // namespace

int32_t ModuleStressTester::DoStressTest(int32_t inSelector, int32_t inStressType,
                                         intptr_t inValue) {
  StressState& state = State();
  if (!state.scripted.load(std::memory_order_acquire)) return 0;
  Script script;
  {
    std::lock_guard lock(state.mutex);
    // Runs as a copy outside the lock, so a script may itself call SetScriptForTesting without
    // deadlock.
    script = state.script;
  }
  // The script may have been cleared between the flag test and the lock, hence the second check.
  return script ? script(inSelector, inStressType, inValue) : 0;
}

ModuleStressTester::Script ModuleStressTester::SetScriptForTesting(Script inScript) {
  StressState& state = State();
  std::lock_guard lock(state.mutex);
  Script previous = std::move(state.script);
  state.script = std::move(inScript);
  state.scripted.store(bool(state.script), std::memory_order_release);
  return previous;
}

}  // namespace ML
