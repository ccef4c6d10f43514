// One helper request end to end (start the helper, connect, request, reply, exit) as
// the colour pane runs it, against the bare cost of starting a trivial program of the
// same build, measured in the same run.  Goal: at most 3 times the bare start.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The environment of the agent and of every program RunOnce starts. main fills it before the first
// start.
std::vector<std::string> gEnv;

// Starts the program with its output in a pipe, reads it to the end and waits.
std::string RunOnce(const std::vector<std::string>& argv) {
  // posix_spawn wants null-terminated arrays of pointers. These point into the strings of argv and
  // gEnv, which must stay unchanged until the spawn returns.
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : gEnv) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps the child from holding both pipe ends; the copy that adddup2 makes on
  // descriptor 1 does not carry the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid;
  int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end has to go before the read loop, or the loop would never see the end
  // of the output.
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // pid is only set when the spawn succeeded.
  if (rc == 0) waitpid(pid, nullptr, 0);
  return out;
}

// Sorts a copy, so the caller's samples keep their order. For an even count it takes the upper of
// the two middle values: index 100 of 200. The vector must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/qvhelperbenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string root = tmpl;
  std::string helper = root + QV_BENCH_HELPER_EXE;
  std::string folder = helper.substr(0, helper.rfind('/'));
  if (std::system(("mkdir -p '" + folder + "' && cp '" QV_BENCH_HELPER "' '" + helper + "'").c_str()) != 0) return 1;
  // Drops inherited QUARVEL_ and LISTEN_ variables, so that settings of the calling shell or
  // service manager do not reach the agent or the helper. The lengths 8 and 7 are those of the
  // prefixes.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QUARVEL_", 8) != 0 && std::strncmp(*e, "LISTEN_", 7) != 0) gEnv.push_back(*e);
  gEnv.push_back("QUARVEL_ROOT=" + root);
  setenv("QUARVEL_ROOT", root.c_str(), 1);

  std::vector<char*> e;
  for (const std::string& s : gEnv) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  char* agentArgv[] = {const_cast<char*>(QV_BENCH_AGENT), nullptr};
  pid_t agent;
  if (posix_spawn(&agent, QV_BENCH_AGENT, nullptr, nullptr, agentArgv, e.data()) != 0) return 1;

  const std::string probePath = root + "/probe.plist";
  const std::vector<std::string> request = {helper, "qvPListIsAdminProfile_XPC", probePath};
  const std::vector<std::string> trivial = {QV_BENCH_TRIVIAL};
  const std::string socketPath = root + "/run/user/" + std::to_string(getuid()) + "/xpc/ProfileAgent.sock";
  bool up = false;
  // Up to 1000 tries 10 ms apart, about 10 s. A real connect is used because a socket's file can
  // exist before anyone listens on it. Each try takes a new socket, as one whose connect failed is
  // not portably reusable.
  for (int i = 0; i < 1000 && !up; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field; the zeroed struct supplies the terminator.
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    up = connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One whole request before the timing shows that helper and agent work together and takes their
  // first-use costs out of the samples.
  if (!up || RunOnce(request) != "qvPListIsAdminProfile_XPC=TRUE\n") {
    fprintf(stderr, "helper_bench: ProfileAgent does not answer\n");
    kill(agent, SIGTERM);
    return 1;
  }

  const int rounds = 200;
  std::vector<double> bare, full;
  for (int i = 0; i < rounds; ++i) {
    // Alternated, so that both see the same state of the machine.
    auto t0 = std::chrono::steady_clock::now();
    RunOnce(trivial);
    auto t1 = std::chrono::steady_clock::now();
    std::string out = RunOnce(request);
    auto t2 = std::chrono::steady_clock::now();
    // A request that failed early would look fast, so a wrong reply ends the run instead of
    // entering the samples.
    if (out != "qvPListIsAdminProfile_XPC=TRUE\n") {
      fprintf(stderr, "helper_bench: unexpected reply %s\n", out.c_str());
      kill(agent, SIGTERM);
      return 1;
    }
    // t1 both ends the bare sample and starts the full one; the reply check comes after t2 and is
    // in neither.
    bare.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    full.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  // The agent is stopped and reaped before its root folder is removed.
  kill(agent, SIGTERM);
  waitpid(agent, nullptr, 0);
  std::system(("rm -rf '" + root + "'").c_str());

  double b = Median(bare), f = Median(full);
  printf("helper request end to end: %.0f us; bare start of a trivial program: %.0f us (medians of %d)\n", f, b,
         rounds);
  // For example, 600 us against 250 us gives 2.40 and prints "met".
  printf("ratio %.2f (goal: at most 3.00) %s\n", f / b, f / b <= 3.0 ? "met" : "NOT met");
  return 0;
}
