/*
 * Finds the bench folder from the running executable's own path and runs a command under
 * kestrin_peak, which is expected in that folder. The helper gets the output file and the command
 * as arguments and answers with two numbers on its standard output, which a pipe brings back here.
 * The pipe is read to its end before the child is reaped.
 */
#include "host_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace Bench {

std::string BenchFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no terminating null, so the returned length bounds the string.
  if (length <= 0) return ".";
  std::string executable(path, static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/'));
}

std::string HostFile() {
  std::string folder = BenchFolder();
  // "/b/x/bench" gives "/b/x/kestrin-host"; for ".", npos + 1 wraps to 0 and the bare name
  // remains.
  return folder.substr(0, folder.rfind('/') + 1) + "kestrin-host";
}

bool RunForPeak(const std::vector<std::string>& command, const std::string& out, PeakRun& run,
                std::string& error) {
  const std::string peak = BenchFolder() + "/kestrin_peak";
  std::vector<std::string> args{peak, out};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  // These pointers lead into args, which must stay unchanged until the spawn.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (pipe(report) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], 1);
  posix_spawn_file_actions_addclose(&actions, report[0]);
  pid_t child = 0;
  int spawned = posix_spawn(&child, peak.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the read loop below would never see the end of the pipe.
  close(report[1]);
  if (spawned != 0) {
    close(report[0]);
    error = "cannot start " + peak + ": " + std::strerror(spawned);
    return false;
  }
  std::string said;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  long long ended = -1, bytes = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(said.c_str(), "%lld %lld", &ended, &bytes) != 2) {
    error = "kestrin_peak could not run " + command.front();
    return false;
  }
  run.status = static_cast<int>(ended);
  run.peakBytes = bytes;
  return true;
}

}  // namespace Bench
