/*
 * Maps command names to factories in one mutex-guarded map. RunCommandLine splits a line and hands
 * the parts to RunCommand, which looks the name up under the lock, then makes, runs and destroys
 * the command without it.
 */
#include "Pilvart/CommandRegistry.h"

#include <map>
#include <mutex>

#include "Pilvart/Contract.h"

namespace Pilvart::console {
namespace {

struct Registration {
  UTF16String helpText;
  CommandFactory factory;
};

std::mutex sMutex;
// Built on first use, so a registration made during static initialisation elsewhere finds a live
// map. Callers hold sMutex while they use the reference.
std::map<UTF16String, Registration>& Registry() {
  static std::map<UTF16String, Registration> sRegistry;
  return sRegistry;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

void CommandRegistry::RegisterCommand(const UTF16String& inName, const UTF16String& inHelpText,
                                      CommandFactory inFactory) {
  PLV_INPUT_CONTRACT(!inName.empty());
  PLV_INPUT_CONTRACT(inFactory);
  std::lock_guard<std::mutex> lock(sMutex);
  Registry()[inName] = Registration{inHelpText, std::move(inFactory)};
}

bool CommandRegistry::IsRegistered(const UTF16String& inName) {
  std::lock_guard<std::mutex> lock(sMutex);
  return Registry().count(inName) != 0;
}

std::vector<CommandRegistry::Entry> CommandRegistry::GetCommands() {
  std::lock_guard<std::mutex> lock(sMutex);
  std::vector<Entry> entries;
  for (const auto& [name, registration] : Registry())
    entries.push_back({name, registration.helpText});
  return entries;
}

bool CommandRegistry::RunCommand(const UTF16String& inName, const UTF16String& inArguments,
                                 UTF16OStream& inOutput) {
  Registration registration;
  {
    std::lock_guard<std::mutex> lock(sMutex);
    auto found = Registry().find(inName);
    if (found == Registry().end()) return false;
    // Copied rather than referenced, because another thread may replace the entry once the lock is
    // released.
    registration = found->second;
  }
  // The command runs without the registry's lock: it may register or run others.
  std::unique_ptr<Command> command(registration.factory(inName, registration.helpText));
  if (!command) return false;
  command->Execute(inArguments, inOutput);
  return true;
}

bool CommandRegistry::RunCommandLine(const UTF16String& inLine, UTF16OStream& inOutput) {
  // For "  help  me now " start is 2, end 6 and arguments 8, giving the name "help" and the text
  // "me now " with its trailing blank kept. A blank line gives an empty name, which
  // RegisterCommand refuses, so the result is false.
  size_t start = 0;
  while (start < inLine.size() && IsBlank(inLine[start])) ++start;
  size_t end = start;
  while (end < inLine.size() && !IsBlank(inLine[end])) ++end;
  size_t arguments = end;
  while (arguments < inLine.size() && IsBlank(inLine[arguments])) ++arguments;
  return RunCommand(inLine.substr(start, end - start), inLine.substr(arguments), inOutput);
}

}  // namespace Pilvart::console
