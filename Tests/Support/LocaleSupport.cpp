#include "Support/LocaleSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace OstravinTest {
namespace {

bool SetProcessLocale(const std::string& inName) {
#if defined(__SANITIZE_ADDRESS__)
  // The C library keeps the LOCPATH search lists it builds here for good.
  __lsan_disable();
#endif
  bool set = std::setlocale(LC_ALL, inName.c_str()) != nullptr;
  if (set) {
    try {
      std::locale::global(std::locale(inName));
    } catch (const std::runtime_error&) {
      set = false;
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  return set;
}

// "tr_TR.UTF-8" -> localedef -i tr_TR -f UTF-8 <folder>
bool CompileLocale(const std::string& inName, const std::filesystem::path& inTarget) {
  auto dot = inName.find('.');
  if (dot == std::string::npos) return false;
  std::string source = inName.substr(0, dot), charmap = inName.substr(dot + 1);
  std::string target = inTarget.string();
  std::vector<char*> argv = {const_cast<char*>("localedef"),
                             const_cast<char*>("-i"),
                             source.data(),
                             const_cast<char*>("-f"),
                             charmap.data(),
                             target.data(),
                             nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // localedef answers 1 for warnings with a usable result.
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1 && std::filesystem::exists(inTarget);
}

}  // namespace

bool ActivateLocale(const std::string& inName) {
  if (SetProcessLocale(inName)) return true;
  const char* base = std::getenv("OSTRAVIN_TEST_TMP");
  std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
  std::filesystem::path folder = root / "locales";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::filesystem::path target = folder / inName;
  if (!std::filesystem::exists(target)) {
    // Compiled aside and renamed into place, so parallel test processes never see half a
    // locale.
    std::filesystem::path temp = folder / (inName + ".tmp-" + std::to_string(getpid()));
    if (CompileLocale(inName, temp)) std::filesystem::rename(temp, target, error);
    std::filesystem::remove_all(temp, error);
  }
  setenv("LOCPATH", folder.c_str(), 1);
  return SetProcessLocale(inName);
}

}  // namespace OstravinTest
