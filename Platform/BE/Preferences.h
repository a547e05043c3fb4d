#pragma once
// The project model's preferences: typed values by key. The host application (or a test)
// sets them; the import host reads them.
//
// Threads: any; one lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <variant>

#include "Pilvart/Strings.h"

namespace BE {

// Whether media cache files (".cfa", ".pek") are written beside the media file rather than
// in the media cache folder. A bool; unset means no.
inline constexpr char16_t kPrefsMediaCacheFilesSideBySide[] =
    u"BE.Prefs.MediaCache.FilesSideBySide";

// A preference value of one of the types preferences hold.
class SerializeableValue {
 public:
  using Value = std::variant<bool, int32_t, int64_t, double, Pilvart::UTF16String>;

  SerializeableValue(Value inValue) : mValue(std::move(inValue)) {}

  const Value& Get() const { return mValue; }
  // The value when it holds that type, else null.
  template <class T>
  const T* GetIf() const {
    return std::get_if<T>(&mValue);
  }
  bool SameTypeAs(const SerializeableValue& inOther) const {
    return mValue.index() == inOther.mValue.index();
  }

 private:
  Value mValue;
};

class Preferences {
 public:
  // Delivers the value of inKey into ioValue when one is set with ioValue's type: true.
  // Otherwise false, and ioValue keeps what it held (the caller's default).
  bool GetValue(const Pilvart::UTF16String& inKey, SerializeableValue& ioValue) const;
  void SetValue(const Pilvart::UTF16String& inKey, const SerializeableValue& inValue);
  void RemoveValue(const Pilvart::UTF16String& inKey);

 private:
  mutable std::mutex mLock;
  std::map<Pilvart::UTF16String, SerializeableValue> mValues;
};

Preferences& GetPreferences();

}  // namespace BE
