/*
 * Copies a message text from left to right in one pass, filling in values as it goes.
 */
#include "ZNK/ParseString.h"

namespace ZNK {

bool ParseString(const Pilvart::UTF16String& inText,
                 const std::vector<Pilvart::UTF16String>& inValues, Pilvart::UTF16String& outText) {
  Pilvart::UTF16String result;
  for (size_t i = 0; i < inText.size(); ++i) {
    char16_t c = inText[i];
    char16_t next = i + 1 < inText.size() ? inText[i + 1] : u'\0';
    if (c != u'%' || !(next == u'%' || (next >= u'1' && next <= u'9'))) {
      result += c;
      continue;
    }
    // Consumes the second character too, so "%%1" gives "%1" and not a value.
    ++i;
    if (next == u'%') {
      result += u'%';
      continue;
    }
    size_t index = size_t(next - u'1');
    if (index >= inValues.size()) {
      outText.clear();
      return false;
    }
    result += inValues[index];
  }
  // The result is built apart from outText, so outText may be the same object as inText.
  outText = std::move(result);
  return true;
}

}  // namespace ZNK
