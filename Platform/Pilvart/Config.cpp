#include "Pilvart/Config.h"

namespace Pilvart::config {

Error::Error(UTF16String inKey, int32_t inLevel, int32_t inMajor, int32_t inMinor,
             std::vector<UTF16String> inReplacements)
    : mKey(std::move(inKey)),
      mLevel(inLevel),
      mMajor(inMajor),
      mMinor(inMinor),
      mReplacements(std::move(inReplacements)),
      mWhat(UTF16to8(Localizer::Get(mKey))) {}

void ThrowError(const UTF16String& inKey, int32_t inLevel, int32_t inMajor, int32_t inMinor,
                const std::vector<UTF16String>& inReplacements) {
  throw Error(inKey, inLevel, inMajor, inMinor, inReplacements);
}

UTF16String Localizer::Get(const UTF16String& inKey) {
  if (inKey.rfind(u"$$$/", 0) != 0) return inKey;
  auto eq = inKey.find(u'=');
  return eq == UTF16String::npos ? UTF16String() : inKey.substr(eq + 1);
}

}  // namespace Pilvart::config
