/*
 * Stores named values of different types in one process-wide set and reads them back. GetValue
 * returns true and overwrites the caller's value only when the name is present with the same type;
 * otherwise the caller's value stays as the default. The first check needs a process in which the
 * side-by-side preference has not been set.
 */
#include <gtest/gtest.h>

#include "BE/Preferences.h"

namespace {

TEST(Preferences, ValuesAreDeliveredOnlyWithTheAskedType) {
  BE::Preferences& prefs = BE::GetPreferences();
  BE::SerializeableValue sideBySide(false);
  EXPECT_FALSE(prefs.GetValue(BE::kPrefsMediaCacheFilesSideBySide, sideBySide));
  EXPECT_EQ(*sideBySide.GetIf<bool>(), false);

  prefs.SetValue(BE::kPrefsMediaCacheFilesSideBySide, BE::SerializeableValue(true));
  EXPECT_TRUE(prefs.GetValue(BE::kPrefsMediaCacheFilesSideBySide, sideBySide));
  EXPECT_EQ(*sideBySide.GetIf<bool>(), true);

  // A value of another type is not the caller's: its default stays.
  BE::SerializeableValue number(int32_t(7));
  EXPECT_FALSE(prefs.GetValue(BE::kPrefsMediaCacheFilesSideBySide, number));
  EXPECT_EQ(*number.GetIf<int32_t>(), 7);

  prefs.SetValue(u"name", BE::SerializeableValue(u"x"));
  prefs.RemoveValue(BE::kPrefsMediaCacheFilesSideBySide);
  BE::SerializeableValue later(false);
  EXPECT_FALSE(prefs.GetValue(BE::kPrefsMediaCacheFilesSideBySide, later));
  BE::SerializeableValue name(Pilvart::UTF16String(u"default"));
  EXPECT_TRUE(prefs.GetValue(u"name", name));
  EXPECT_EQ(*name.GetIf<Pilvart::UTF16String>(), u"x");
}

}  // namespace
