/*
 * Reads the defaults of the process-wide application info, then replaces them and reads the new
 * values back. The default checks hold only as long as nothing in the process has called
 * SetApplicationInfo before.
 */
#include <gtest/gtest.h>

#include "DYM/ApplicationInfo.h"

namespace {

TEST(ApplicationInfo, DefaultsHoldUntilTheApplicationSetsItsOwn) {
  EXPECT_FALSE(DYM::GetApplicationName().empty());
  EXPECT_FALSE(DYM::GetApplicationVersion().empty());
  EXPECT_EQ(DYM::GetApplicationType(), 0);
  EXPECT_FALSE(DYM::IsHeadless());
  EXPECT_TRUE(DYM::IsFeatureEnabled(DYM::Feature::MultipleSequences));

  // Works on a copy, so the getters keep the old values until SetApplicationInfo.
  DYM::ApplicationInfo info = DYM::GetApplicationInfo();
  info.mName = "Host \xC3\xA9";  // UTF-8 kept as given
  info.mVersion = "7.2.1";
  info.mType = 5;
  info.mHeadless = true;
  info.mMultipleSequences = false;
  DYM::SetApplicationInfo(info);
  EXPECT_EQ(DYM::GetApplicationName(), "Host \xC3\xA9");
  EXPECT_EQ(DYM::GetApplicationVersion(), "7.2.1");
  EXPECT_EQ(DYM::GetApplicationType(), 5);
  EXPECT_TRUE(DYM::IsHeadless());
  EXPECT_FALSE(DYM::IsFeatureEnabled(DYM::Feature::MultipleSequences));
}

}  // namespace
