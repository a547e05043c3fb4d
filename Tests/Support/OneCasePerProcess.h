#pragma once
// A suite whose cases change process-wide state that cannot be undone (separate-process
// mode, the most-recently-used set, singletons that outlive shut-down) says so once, in
// any of its sources. Its binary then refuses to run more than one case per process;
// CTest runs every case in a process of its own.

namespace OstravinTest {

// Records the suite's reason; answers true so it can initialise a static.
bool DeclareOneCasePerProcess(const char* inReason);
// The reason declared, or null when the suite may run its cases together.
const char* OneCasePerProcessReason();
// Installs the check into the test run: called by the test main.
void InstallOneCasePerProcessCheck();

}  // namespace OstravinTest

#define OSTRAVIN_ONE_CASE_PER_PROCESS(inReason)           \
  namespace {                                             \
  [[maybe_unused]] const bool sOneCasePerProcess =        \
      ::OstravinTest::DeclareOneCasePerProcess(inReason); \
  }
