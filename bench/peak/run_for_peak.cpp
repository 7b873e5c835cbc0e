// kestrin_peak: runs one command as a child process and prints how it ended and its peak resident
// set, "STATUS BYTES" and a line feed, on standard output.
//
//   kestrin_peak OUT COMMAND [ARG...]
//
// The command reads standard input from /dev/null, writes standard output to the file OUT (made
// or truncated; /dev/null drops it) and standard error to /dev/null. STATUS is its exit status, or
// 128 and the number of the signal that ended it; BYTES is wait4's ru_maxrss in bytes.
//
// Why a process of its own: a child's ru_maxrss counts the resident set of the process that
// started it (the kernel carries the starting address space's peak across exec), so a command
// started by kestrin_bench, which holds the corpus, would be charged for it. This process is small,
// and what it starts is charged for little more than itself.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestrin_peak OUT COMMAND [ARG...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawned = posix_spawn(&child, argv[2], &actions, nullptr, argv + 2, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "kestrin_peak: cannot start %s: %s\n", argv[2], std::strerror(spawned));
    return 2;
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != child) {
    std::fprintf(stderr, "kestrin_peak: cannot wait for %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Linux gives ru_maxrss in KiB.
  const long long bytes = static_cast<long long>(usage.ru_maxrss) * 1024;
  if (std::printf("%d %lld\n", ended, bytes) < 0 || std::fflush(stdout) != 0) return 2;
  return 0;
}
