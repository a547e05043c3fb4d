/*
 * Reports a failed check through the debug functions, then raises it as a config::Error. Input and
 * output failures share Fail and differ in their key and minor number.
 */
#include "Pilvart/Contract.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Pilvart/Config.h"
#include "Pilvart/Debug.h"

namespace Pilvart::contract {
namespace {

const char16_t kInputKey[] =
    u"$$$/plv/utility/Error/Contract/InputContractViolation=An input contract violation has occurred!";
const char16_t kOutputKey[] =
    u"$$$/plv/utility/Error/Contract/OutputContractViolation=An output contract violation has occurred!";

[[noreturn]] void Fail(const char16_t* inKey, int32_t inMinor, const char* inCondition,
                       const char* inSourceName, int inLine) {
  // The report comes before the throw, while the stack of the failed check is still intact.
  // PLV_DebugBreak can return, so the error is raised whatever the answer was.
  if (debug::BreakAfterContractDialog(inCondition, inSourceName, inLine)) debug::PLV_DebugBreak();
  config::ThrowError(inKey, 0, 105, inMinor, {UTF16String(), UTF16String(), UTF16String(), UTF16String()});
}

}  // namespace

void InputContractFailed(const char* inCondition, const char* inSourceName, int inLine) {
  Fail(kInputKey, 25, inCondition, inSourceName, inLine);
}

void OutputContractFailed(const char* inCondition, const char* inSourceName, int inLine) {
  Fail(kOutputKey, 26, inCondition, inSourceName, inLine);
}

const char* SourceNameFromPath(const char* inPath) {
  // Names are interned so the pointer stays valid for the process.
  static std::mutex sMutex;
  static std::set<std::string> sNames;
  std::string path(inPath ? inPath : "");
  auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Cuts at the first dot, not the last: "/a/Foo.test.cpp" gives "Foo". A null path ends up as an
  // empty name.
  auto dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  std::lock_guard<std::mutex> lock(sMutex);
  // Elements of a std::set do not move when others are inserted, so earlier pointers stay good. A
  // repeated name gets the pointer already handed out.
  return sNames.insert(name).first->c_str();
}

}  // namespace Pilvart::contract
