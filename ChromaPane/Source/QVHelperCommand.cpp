/*
 * Starts the helper as a child process with its standard output on a pipe, collects what it
 * prints, and reaps it. One deadline covers both the reading and the wait for the exit, so a
 * helper that closes its output but keeps running is bounded too. The caller's string is cleared
 * first and filled only after every check has passed, so each failure leaves it empty. The success
 * test is built on that run and judges by the printed text alone.
 */
#include "QVHelperCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "CoreFoundation.h"
#include "QVFileDescriptor.h"
#include "QVSys.h"

#ifndef QV_HELPER_EXE
#error "QV_HELPER_EXE must name the installed helper application"
#endif

extern char** environ;

std::string QVHelperPath() { return QVRootPath(QV_HELPER_EXE); }

bool QVHelperExists() {
  struct stat st;
  return stat(QVHelperPath().c_str(), &st) == 0;
}

bool QVRunHelperCommand(const std::vector<std::string>& words, std::string* output, int boundMilliseconds) {
  output->clear();
  if (words.empty() || !QVHelperExists()) return false;
  std::string program = QVHelperPath();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  QVFileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Both pipe ends are close-on-exec, so the child is left with just this duplicate, as its
  // standard output.
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  // The array borrows the characters of program and words, which outlive the spawn call; the null
  // at its end is required.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Only the child keeps the writing end, so that the read below sees the end of output.
  writeEnd.Reset();
  if (rc != 0) return false;
  // Read while it runs, so that a full pipe cannot hold the helper up; the exit
  // status is not looked at.  The print dialog's thread waits here, so a helper that
  // does not end in time is ended and the command fails.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMilliseconds);
  auto left = [&] {
    return static_cast<int>(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  std::string bytes;
  char buf[65536];
  bool late = false;
  while (true) {
    struct pollfd p = {readEnd.get(), POLLIN, 0};
    int ready = poll(&p, 1, left());
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      late = true;
      kill(pid, SIGKILL);
      break;
    }
    if (ready < 0) break;
    // A closed pipe also makes poll report ready; read then returns 0 and the loop ends.
    ssize_t n = read(readEnd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  readEnd.Reset();
  int status = 0;
  // End of output does not mean the process has ended, so its state is polled every 2 ms until the
  // deadline. After a kill the wait blocks instead, which collects the child and leaves no zombie.
  for (;;) {
    pid_t got = waitpid(pid, &status, late ? 0 : WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    if (got != 0) break;
    if (left() == 0) {
      late = true;
      kill(pid, SIGKILL);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (late) return false;
  // The string serves only as the UTF-8 test; the caller gets the raw bytes.
  CFRef<CFStringRef> text(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                                  static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, false));
  if (!text) return false;
  *output = std::move(bytes);
  return true;
}

// Reading words[0] relies on the run having already refused an empty list. For the command
// qvPListRemove_XPC the text sought is "qvPListRemove_XPC=TRUE", anywhere in the output.
bool QVHelperCommandSucceeds(const std::vector<std::string>& words) {
  std::string out;
  if (!QVRunHelperCommand(words, &out) || out.empty()) return false;
  return out.find(words[0] + "=TRUE") != std::string::npos;
}
