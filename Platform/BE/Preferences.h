#pragma once
// The project model's preferences: typed values by key. The host application (or a test)
// sets them; the import host reads them.
//
// Threads: any; one lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

#include "Pilvart/Strings.h"

namespace BE {

// Whether media cache files (".cfa", ".pek") are written beside the media file rather than
// in the media cache folder. A bool; unset means no.
inline constexpr char16_t kPrefsMediaCacheFilesSideBySide[] =
    u"BE.Prefs.MediaCache.FilesSideBySide";

// A preference value of one of the types preferences hold.
class SerializeableValue {
 public:
  enum class Type { kBool, kInt32, kInt64, kDouble, kString };

  SerializeableValue(bool inValue) : mType(Type::kBool), mBool(inValue) {}
  SerializeableValue(int32_t inValue) : mType(Type::kInt32), mInt32(inValue) {}
  SerializeableValue(int64_t inValue) : mType(Type::kInt64), mInt64(inValue) {}
  SerializeableValue(double inValue) : mType(Type::kDouble), mDouble(inValue) {}
  SerializeableValue(Pilvart::UTF16String inValue)
      : mType(Type::kString), mString(std::move(inValue)) {}
  // A literal is text, not the bool its pointer would convert to.
  SerializeableValue(const char16_t* inValue) : SerializeableValue(Pilvart::UTF16String(inValue)) {}
  SerializeableValue(const char*) = delete;

  Type GetType() const { return mType; }
  // The value when it holds that type, else null.
  template <class T>
  const T* GetIf() const {
    if constexpr (std::is_same_v<T, bool>)
      return mType == Type::kBool ? &mBool : nullptr;
    else if constexpr (std::is_same_v<T, int32_t>)
      return mType == Type::kInt32 ? &mInt32 : nullptr;
    else if constexpr (std::is_same_v<T, int64_t>)
      return mType == Type::kInt64 ? &mInt64 : nullptr;
    else if constexpr (std::is_same_v<T, double>)
      return mType == Type::kDouble ? &mDouble : nullptr;
    else if constexpr (std::is_same_v<T, Pilvart::UTF16String>)
      return mType == Type::kString ? &mString : nullptr;
    else
      static_assert(!sizeof(T), "not a preference type");
  }

 private:
  Type mType;
  bool mBool = false;
  int32_t mInt32 = 0;
  int64_t mInt64 = 0;
  double mDouble = 0;
  Pilvart::UTF16String mString;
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
