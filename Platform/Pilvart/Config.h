#pragma once
// Localised texts and raised errors of the core library.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Pilvart/Strings.h"

namespace Pilvart::config {

// What ThrowError raises: the localisation key, its level and numbers, and the values
// that fill its placeholders.
class Error : public std::exception {
 public:
  Error(UTF16String inKey, int32_t inLevel, int32_t inMajor, int32_t inMinor,
        std::vector<UTF16String> inReplacements);
  const char* what() const noexcept override { return mWhat.c_str(); }

  const UTF16String& Key() const { return mKey; }
  int32_t Level() const { return mLevel; }
  int32_t Major() const { return mMajor; }
  int32_t Minor() const { return mMinor; }
  const std::vector<UTF16String>& Replacements() const { return mReplacements; }

 private:
  UTF16String mKey;
  int32_t mLevel;
  int32_t mMajor;
  int32_t mMinor;
  std::vector<UTF16String> mReplacements;
  std::string mWhat;
};

[[noreturn]] void ThrowError(const UTF16String& inKey, int32_t inLevel, int32_t inMajor,
                             int32_t inMinor, const std::vector<UTF16String>& inReplacements = {});

class Localizer {
 public:
  // The text of a "$$$/path=default" key: here always its default text. A text that is
  // not a key comes back unchanged.
  static UTF16String Get(const UTF16String& inKey);
  // The same text with its placeholders filled (FillPlaceholders).
  static UTF16String Get(const UTF16String& inKey, const std::vector<UTF16String>& inValues);
};

// Value i replaces the first "^i" of the text (a "^1" followed by a further digit is not
// "^1"); a value whose placeholder does not occur is appended at the end. Only the text's
// own placeholders are filled, never ones that an inserted value brings along.
UTF16String FillPlaceholders(const UTF16String& inText, const std::vector<UTF16String>& inValues);

// The name under which the running program identifies itself to the framework; the
// program's own name until the host sets another.
UTF16String GetClientName();
void SetClientName(const UTF16String& inName);

}  // namespace Pilvart::config
