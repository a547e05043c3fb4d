/*
 * One process-wide map of typed values, each operation holding its lock throughout.
 */
#include "BE/Preferences.h"

namespace BE {

bool Preferences::GetValue(const Pilvart::UTF16String& inKey, SerializeableValue& ioValue) const {
  std::lock_guard<std::mutex> lock(mLock);
  auto found = mValues.find(inKey);
  // Types must match exactly: a stored int32_t is not delivered to a caller whose default is an
  // int64_t, even though it would fit.
  if (found == mValues.end() || found->second.GetType() != ioValue.GetType()) return false;
  ioValue = found->second;
  return true;
}

void Preferences::SetValue(const Pilvart::UTF16String& inKey, const SerializeableValue& inValue) {
  std::lock_guard<std::mutex> lock(mLock);
  mValues.insert_or_assign(inKey, inValue);
}

void Preferences::RemoveValue(const Pilvart::UTF16String& inKey) {
  std::lock_guard<std::mutex> lock(mLock);
  mValues.erase(inKey);
}

Preferences& GetPreferences() {
  static Preferences sPreferences;
  return sPreferences;
}

}  // namespace BE
