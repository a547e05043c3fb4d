#pragma once
// The module stress tester: asked before every plug-in call whether it answers in the
// plug-in's place. It never does unless a test scripts it.

#include <cstdint>
#include <functional>

namespace ML {

class ModuleStressTester {
 public:
  // 0: call the plug-in; anything else is the answer to give instead.
  static int32_t DoStressTest(int32_t inSelector, int32_t inStressType, intptr_t inValue);

  // Test seam: answers DoStressTest from now on (an empty function restores the default).
  // Returns the previous script.
  using Script = std::function<int32_t(int32_t inSelector, int32_t inStressType, intptr_t inValue)>;
  static Script SetScriptForTesting(Script inScript);
};

}  // namespace ML
