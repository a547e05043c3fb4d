/*
 * Runs ParseString over a table of texts with numbered placeholders, checking both the success
 * flag and the resulting text.
 */
#include <gtest/gtest.h>

#include "ZNK/ParseString.h"

namespace {

TEST(ParseString, FillsNumberedPlaceholders) {
  struct Case {
    const char16_t* mText;
    std::vector<Pilvart::UTF16String> mValues;
    bool mFilled;
    const char16_t* mResult;
  };
  // Inserted values are not scanned again: a value of "%2" stays "%2". A percent sign with no
  // number after it is kept as it is.
  const Case kCases[] = {
      {u"The file %1 is busy.", {u"a.wav"}, true, u"The file a.wav is busy."},
      {u"%2 then %1, %1 again", {u"one", u"two"}, true, u"two then one, one again"},
      {u"100%% of %1", {u"it"}, true, u"100% of it"},
      {u"a value with a %1", {u"%2"}, true, u"a value with a %2"},
      {u"%x and % and 50% stay", {}, true, u"%x and % and 50% stay"},
      {u"ends with %", {}, true, u"ends with %"},
      {u"no values for %1", {}, false, u""},
      {u"%1 but not %3", {u"one", u"two"}, false, u""},
  };
  for (const Case& c : kCases) {
    // Starts non-empty so that the failing cases prove the output is cleared, not left stale or
    // half filled.
    Pilvart::UTF16String out = u"left over";
    EXPECT_EQ(ZNK::ParseString(c.mText, c.mValues, out), c.mFilled) << Pilvart::UTF16to8(c.mText);
    EXPECT_EQ(out, c.mResult) << Pilvart::UTF16to8(c.mText);
  }
}

}  // namespace
