#include <gtest/gtest.h>

#include "Support/TestEnvironment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  OstravinTest::PrepareProcessEnvironment();
  return RUN_ALL_TESTS();
}
