#pragma once
// Console commands: named commands that a console (the command-line host, a test) runs with
// their argument text and an output stream.

#include <functional>
#include <memory>
#include <vector>

#include "Pilvart/Strings.h"
#include "Pilvart/UTF16Stream.h"

namespace Pilvart::console {

class Command {
 public:
  Command(UTF16String inName, UTF16String inHelpText)
      : mName(std::move(inName)), mHelpText(std::move(inHelpText)) {}
  virtual ~Command() = default;

  // Runs the command. The console writes nothing itself; the command ends its lines.
  virtual void Execute(const UTF16String& inArguments, UTF16OStream& inOutput) = 0;

  const UTF16String& GetName() const { return mName; }
  const UTF16String& GetHelpText() const { return mHelpText; }

 private:
  UTF16String mName;
  UTF16String mHelpText;
};

// Makes a new command from the name and help text it was registered with.
using CommandFactory =
    std::function<Command*(const UTF16String& inName, const UTF16String& inHelpText)>;

class CommandRegistry {
 public:
  struct Entry {
    UTF16String name;
    UTF16String helpText;
  };

  // Registering a name again replaces the earlier registration. An empty name or factory
  // breaks the input contract.
  static void RegisterCommand(const UTF16String& inName, const UTF16String& inHelpText,
                              CommandFactory inFactory);
  static bool IsRegistered(const UTF16String& inName);
  // Registered commands in name order.
  static std::vector<Entry> GetCommands();

  // Makes the command named inName, runs it once with the argument text and destroys it.
  // False when no such command is registered (or its factory made none). What the command
  // throws passes to the caller.
  static bool RunCommand(const UTF16String& inName, const UTF16String& inArguments,
                         UTF16OStream& inOutput);
  // A console line: the command name up to the first blank, the rest (leading blanks
  // dropped) as its argument text.
  static bool RunCommandLine(const UTF16String& inLine, UTF16OStream& inOutput);
};

}  // namespace Pilvart::console
