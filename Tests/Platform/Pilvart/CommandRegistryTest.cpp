#include <gtest/gtest.h>

#include "Pilvart/CommandRegistry.h"
#include "Pilvart/UTF16Stream.h"

using namespace Pilvart;
using namespace Pilvart::console;

namespace {

// Echoes what it was made with and run with, so the test sees the whole path.
class Echo : public Command {
 public:
  using Command::Command;
  void Execute(const UTF16String& inArguments, UTF16OStream& inOutput) override {
    inOutput << GetName() << u" [" << inArguments << u"] " << GetHelpText() << EndLine;
  }
};

Command* MakeEcho(const UTF16String& inName, const UTF16String& inHelp) {
  return new Echo(inName, inHelp);
}

TEST(CommandRegistry, RunsARegisteredCommandByNameOrCommandLine) {
  CommandRegistry::RegisterCommand(u"Test.Echo", u"old help", MakeEcho);
  CommandRegistry::RegisterCommand(u"Test.Echo", u"echoes", MakeEcho);  // replaces
  ASSERT_TRUE(CommandRegistry::IsRegistered(u"Test.Echo"));
  size_t entries = 0;
  for (const auto& entry : CommandRegistry::GetCommands()) {
    if (entry.name != u"Test.Echo") continue;
    ++entries;
    EXPECT_EQ(entry.helpText, u"echoes");
  }
  EXPECT_EQ(entries, 1u);

  UTF16OStringStream out;
  EXPECT_TRUE(CommandRegistry::RunCommand(u"Test.Echo", u"true", out));
  EXPECT_TRUE(CommandRegistry::RunCommandLine(u"  Test.Echo   two words ", out));
  EXPECT_TRUE(CommandRegistry::RunCommandLine(u"Test.Echo", out));
  EXPECT_EQ(out.str(),
            u"Test.Echo [true] echoes\n"
            u"Test.Echo [two words ] echoes\n"
            u"Test.Echo [] echoes\n");
  EXPECT_TRUE(out.good());

  UTF16OStringStream none;
  EXPECT_FALSE(CommandRegistry::RunCommand(u"test.echo", u"", none));  // names are exact
  EXPECT_FALSE(CommandRegistry::RunCommandLine(u"", none));
  EXPECT_TRUE(none.str().empty());
}

TEST(CommandRegistry, ACommandsExceptionReachesTheCaller) {
  struct Failing : Command {
    using Command::Command;
    void Execute(const UTF16String&, UTF16OStream& inOutput) override {
      inOutput << u"partial" << EndLine;
      throw std::runtime_error("no queue");
    }
  };
  CommandRegistry::RegisterCommand(
      u"Test.Fail", u"",
      [](const UTF16String& n, const UTF16String& h) -> Command* { return new Failing(n, h); });
  UTF16OStringStream out;
  EXPECT_THROW(CommandRegistry::RunCommand(u"Test.Fail", u"", out), std::runtime_error);
  EXPECT_EQ(out.str(), u"partial\n");
}

}  // namespace
