/*
 * Prepares the environment before any test runs, after GoogleTest has taken its own arguments.
 */
#include <gtest/gtest.h>

#include "Support/OneCasePerProcess.h"
#include "Support/TestEnvironment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  OstravinTest::PrepareProcessEnvironment();
  OstravinTest::InstallOneCasePerProcessCheck();
  return RUN_ALL_TESTS();
}
