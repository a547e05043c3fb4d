#pragma once
// The registry of built-in self-tests, which a console command lists and runs.

#include <vector>

namespace ZNK {
class TestSuite;
}

namespace ML::MLTests {

// Keeps the suite for the life of the process (it is never deleted). Null and a suite
// already added are ignored.
void AddTest(ZNK::TestSuite* inSuite);

// In the order they were added.
std::vector<ZNK::TestSuite*> GetTests();

}  // namespace ML::MLTests
