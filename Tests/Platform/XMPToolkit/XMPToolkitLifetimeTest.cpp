/*
 * Checks starting and stopping the toolkit, injecting faults into file operations, and using it
 * from several threads. The first test does its own starts and stops, while the others rely on the
 * shared fixture and a small sidecar file in a temporary directory. Their fault hook is called
 * with the name of the entry point, and can let the call go on, make it fail, or hold it up while
 * another thread works.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <thread>

#include "Metadata/TXMPFiles.h"
#include "Metadata/TXMPMeta.h"
#include "Support/TestEnvironment.h"
#include "Support/XMPTestSupport.h"

namespace {

using OstravinTest::XMPErrorNumber;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const std::filesystem::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XMPToolkitLifetime, StartsAreCountedAndObjectsOutliveTheLastStop) {
  EXPECT_EQ(XMPErrorNumber([] { SXMPMeta meta; }), XMPToolkit::kErrUnavailable);
  EXPECT_FALSE(SXMPFiles::Initialize());  // the file handlers need the core
  // Before a start, asking for a namespace gives an empty string, whereas creating an object
  // raises an error.
  EXPECT_STREQ(XMPSchema::DynamicMedia(), "");

  ASSERT_TRUE(SXMPMeta::Initialize());
  ASSERT_TRUE(SXMPMeta::Initialize());
  ASSERT_TRUE(SXMPFiles::Initialize());
  // Two core starts need two stops, so the toolkit is still running after this first one.
  SXMPMeta::Terminate();
  SXMPMeta kept;  // one start is left
  kept.SetProperty(XMPSchema::DublinCore(), "format", std::string("audio/wav"));
  SXMPMeta::Terminate();
  SXMPFiles::Terminate();
  // With the counts back at zero, new objects are refused again, just as before the first start.
  EXPECT_EQ(XMPErrorNumber([] { SXMPMeta meta; }), XMPToolkit::kErrUnavailable);
  EXPECT_EQ(XMPErrorNumber([] { SXMPFiles files; }), XMPToolkit::kErrUnavailable);

  // A tree made before the stop is still usable and freed safely.
  std::string value;
  EXPECT_TRUE(kept.GetProperty(XMPSchema::DublinCore(), "format", &value, nullptr));
  EXPECT_EQ(value, "audio/wav");

  // A start after a complete stop must work again. Both trees are destroyed at the end of the
  // test, after this last stop, so their cleanup must not need a running toolkit.
  ASSERT_TRUE(SXMPMeta::Initialize());
  SXMPMeta fresh;
  fresh.SetProperty(XMPSchema::DublinCore(), "format", std::string("image/png"));
  SXMPMeta::Terminate();
}

class XMPToolkitSeam : public OstravinTest::XMPToolkitTest {
 protected:
  void SetUp() override {
    mPath = OstravinTest::MakeTempDir("seam") / "note.xmp";
    // The temporary stream creates the file empty and closes it at the end of the statement,
    // before the toolkit opens it.
    std::ofstream(mPath) << "";
  }
  std::filesystem::path mPath;
};

TEST_F(XMPToolkitSeam, InjectedErrorsReachTheCallerAndWriteNothing) {
  struct Case {
    const char* entryPoint;
    int32_t number;
    const char* message;
  } cases[] = {{"Files_CloseFile", 11, "External failure"},
               {"Files_OpenFile", 5, "Bad RIFF offset"},
               {"Files_PutXMP", 5, "RIFF tag exceeds maximum length"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entryPoint);
    XMPToolkit::SetFaultHook(
        [&](const XMPToolkit::FaultContext& call) -> std::optional<XMPToolkit::Fault> {
          // Returning no fault lets the other entry points run normally, so each case fails
          // exactly at the step it names.
          if (std::strcmp(call.mEntryPoint, c.entryPoint) != 0) return std::nullopt;
          EXPECT_STREQ(call.mPath, mPath.c_str());
          return XMPToolkit::Fault{c.number, c.message};
        });
    std::string message;
    int32_t number = XMPErrorNumber(
        [&] {
          SXMPMeta meta;
          meta.SetProperty(XMPSchema::DublinCore(), "format", std::string("text/plain"));
          SXMPFiles file(mPath.c_str(), XMPToolkit::kUnknownFileFormat, 0x22);
          file.PutXMP(meta);
          file.CloseFile();
        },
        &message);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(message, c.message);
    // In the close case PutXMP has already succeeded, yet the file is still empty. The new packet
    // reaches the disk only in CloseFile, and destroying the file object after the error does not
    // write it either.
    EXPECT_EQ(ReadAll(mPath), "");
  }
}

// The two flags form a handshake under one mutex: the writer announces that it is inside the close
// call, then waits there until the main thread lets it go.
TEST_F(XMPToolkitSeam, AWriteHeldInsideTheToolkitDoesNotHoldOtherCallers) {
  std::mutex lock;
  std::condition_variable changed;
  bool writing = false, release = false;
  XMPToolkit::SetFaultHook(
      [&](const XMPToolkit::FaultContext& call) -> std::optional<XMPToolkit::Fault> {
        if (std::strcmp(call.mEntryPoint, "Files_CloseFile") == 0) {
          std::unique_lock<std::mutex> held(lock);
          writing = true;
          changed.notify_all();
          // The predicate guards against spurious wake-ups, and against a release that was set
          // before the wait began.
          changed.wait(held, [&] { return release; });
        }
        return std::nullopt;
      });
  std::thread writer([&] {
    SXMPMeta meta;
    meta.SetProperty(XMPSchema::DublinCore(), "format", std::string("text/plain"));
    SXMPFiles file(mPath.c_str(), XMPToolkit::kUnknownFileFormat, 0x22);
    file.PutXMP(meta);
    file.CloseFile();
  });
  {
    std::unique_lock<std::mutex> held(lock);
    // Without this wait the main thread could finish its calls before the write had begun, and the
    // test would prove nothing.
    changed.wait(held, [&] { return writing; });
  }
  // While the write is held, this thread still parses, reads and checks files.
  SXMPMeta other;
  other.SetProperty(XMPSchema::DublinCore(), "format", std::string("image/png"));
  std::string packet;
  other.SerializeToBuffer(&packet);
  SXMPMeta reread(packet.data(), packet.size());
  EXPECT_EQ(SXMPFiles::CheckFileFormat(mPath.c_str()), XMPToolkit::kXMPSidecarFileFormat);
  EXPECT_EQ(ReadAll(mPath), "");
  {
    std::lock_guard<std::mutex> held(lock);
    // Setting the flag under the mutex keeps the change from falling between the writer's check
    // and its sleep, where the notification would be lost.
    release = true;
  }
  changed.notify_all();
  writer.join();
  // The hook refers to local variables of this test, so it is removed once the writer has finished
  // and before they go out of scope.
  XMPToolkit::SetFaultHook({});
  SXMPFiles file(mPath.c_str(), XMPToolkit::kUnknownFileFormat, 0x21);
  SXMPMeta meta;
  file.GetXMP(&meta);
  std::string format;
  EXPECT_TRUE(meta.GetProperty(XMPSchema::DublinCore(), "format", &format, nullptr));
  EXPECT_EQ(format, "text/plain");
}

TEST_F(XMPToolkitSeam, CallsFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 100; ++i) {
        // Each text is unique to one thread and one round, such as "3-42", so data mixed up
        // between threads shows as a mismatch.
        std::string expected = std::to_string(t) + "-" + std::to_string(i);
        SXMPMeta meta;
        meta.SetProperty(XMPSchema::DublinCore(), "identifier", expected);
        meta.SetProperty_Float(XMPSchema::DynamicMedia(), "audioSampleRate", 48000 + i);
        std::string packet, value;
        meta.SerializeToBuffer(&packet);
        SXMPMeta reread(packet.data(), packet.size());
        double rate = 0;
        // Threads count failures in an atomic, the only test variable they share, and the main
        // thread checks the total after joining them.
        if (!reread.GetProperty(XMPSchema::DublinCore(), "identifier", &value, nullptr) ||
            value != expected ||
            !reread.GetProperty_Float(XMPSchema::DynamicMedia(), "audioSampleRate", &rate,
                                      nullptr) ||
            rate != 48000 + i)
          ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
