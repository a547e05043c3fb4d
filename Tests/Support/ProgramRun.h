#pragma once
// Runs a program from an argument vector (never through a shell) and collects its
// standard output; its standard error goes to the test's.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace OstravinTest {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string output;
};

inline ProgramRun RunProgram(const std::vector<std::string>& inArguments) {
  ProgramRun run;
  if (inArguments.empty()) return run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
  std::vector<char*> argv;
  for (const std::string& argument : inArguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned == 0) {
    char buffer[65536];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
      run.output.append(buffer, size_t(got));
  }
  close(pipeEnds[0]);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// The ffmpeg command line, quiet but for errors, with these arguments.
inline ProgramRun RunFFmpeg(const std::vector<std::string>& inArguments) {
  std::vector<std::string> arguments{"ffmpeg",    "-nostdin", "-hide_banner",
                                     "-loglevel", "error",    "-y"};
  arguments.insert(arguments.end(), inArguments.begin(), inArguments.end());
  return RunProgram(arguments);
}

}  // namespace OstravinTest
