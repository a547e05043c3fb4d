/*
 * Takes the initialise count through 0, 1, 2, 1, 0 and expects a shutdown at zero to fail, so
 * nothing may have initialised audio support earlier in the process.
 */
#include <gtest/gtest.h>

#include "AudioSupport/AudioSupport.h"

namespace {

TEST(AudioSupport, InitializeAndShutdownAreCounted) {
  EXPECT_LT(ML::AudioSupport::Shutdown(), 0);  // nothing to shut down: refused
  EXPECT_EQ(ML::AudioSupport::GetInitializeCount(), 0);
  EXPECT_EQ(ML::AudioSupport::Initialize(), 0);
  EXPECT_EQ(ML::AudioSupport::Initialize(), 0);
  EXPECT_EQ(ML::AudioSupport::Shutdown(), 0);
  EXPECT_EQ(ML::AudioSupport::GetInitializeCount(), 1);
  EXPECT_EQ(ML::AudioSupport::Shutdown(), 0);
  EXPECT_EQ(ML::AudioSupport::GetInitializeCount(), 0);
}

}  // namespace
