// ProfileAgent and the helper application as separate processes: the real agent in
// a temporary root, the real helper installed at its path there and run with the
// words the colour pane sends; replies and files on disk are checked.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "XPC.h"
#include "service_fixture.h"

extern char** environ;

using qvtest::PathExists;
using qvtest::ReadTextFile;
using qvtest::WriteTextFile;
using svctest::Quote;

namespace {

// Has to agree with the names nobody and nogroup given to setpriv, because the number builds the
// socket path and sets the owner of the run folder.
const uid_t kNobody = 65534;

struct Outcome {
  int status;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// The file URL text of an absolute path, escaped as URLs require.
std::string FileURL(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  // The bytes are taken as unsigned, since a negative char would give a wrong index into the hex
  // digits below.
  for (unsigned char c : path) {
    if (isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/", c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      // High half first, then low half: a space, 0x20, becomes %20, and the two bytes C3 A9 become
      // %C3%A9.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class Agent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    helper_ = root_.path() + QV_TEST_HELPER_EXE;
    Install(QV_TEST_HELPER);
    // A folder name with a space, so that URLs carry escapes.
    dir_ = root_.Sub("profile folder");
    ASSERT_TRUE(svctest::MakeFolders(dir_));
    log_ = root_.Sub("log");
  }
  // Runs after a failed assertion too, so no agent outlives its test. It also comes before the
  // temporary root is destroyed.
  void TearDown() override { StopAgent(); }

  // Puts a program at the helper's path in one step, as an installer would.
  void Install(const std::string& program) {
    std::string folder = helper_.substr(0, helper_.rfind('/'));
    ASSERT_TRUE(svctest::MakeFolders(folder));
    // Lets other users read the tree and enter its folders, which the tests running as nobody
    // need. The capital X adds the execute right to folders and to files that already have one.
    ASSERT_EQ(svctest::Shell("chmod -R a+rX " + Quote(root_.path() + "/Library")), 0);
    // The copy is completed under another name in the same folder and then renamed. The helper's
    // path thus names either the old program or the whole new one, and a program still running
    // from the old file is not written over.
    ASSERT_EQ(svctest::Shell("cp " + Quote(program) + " " + Quote(folder + "/.new") + " && chmod 755 " +
                             Quote(folder + "/.new") + " && mv " + Quote(folder + "/.new") + " " + Quote(helper_)),
              0);
  }

  std::string SocketPath(uid_t uid) const {
    // The user id is part of the path, so an agent running as nobody listens elsewhere than one
    // running as the test's own user.
    return root_.path() + "/run/user/" + std::to_string(uid) + "/xpc/ProfileAgent.sock";
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      // Drops settings inherited from the caller, which could point the processes at another root
      // or announce a socket that was not handed over. rfind with position 0 tests for a prefix.
      if (v.rfind("QUARVEL_", 0) == 0 || v.rfind("LISTEN_", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("QUARVEL_ROOT=" + root_.path());
    // The log goes to a file inside the root, which Logged reads.
    env.push_back("QUARVEL_LOG_CAPTURE=" + log_);
    return env;
  }

  static std::vector<std::string> AsNobody(std::vector<std::string> argv) {
    // Puts setpriv in front of the command, which then replaces itself with the program, so the
    // process id and exit status stay those of the program. Changing the user needs root.
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    return argv;
  }

  // Starts a program with its output (and its errors) in a pipe when asked for; its
  // process id.
  pid_t Spawn(const std::vector<std::string>& argv, int* outFd, int* errFd = nullptr) const {
    return SpawnIn(Environment(), argv, outFd, errFd);
  }

  static pid_t SpawnIn(const std::vector<std::string>& env, const std::vector<std::string>& argv, int* outFd,
                       int* errFd) {
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int fds[2] = {-1, -1}, efds[2] = {-1, -1};
    if (outFd) {
      if (pipe2(fds, O_CLOEXEC) != 0) return -1;
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    }
    if (errFd) {
      if (pipe2(efds, O_CLOEXEC) != 0) return -1;
      posix_spawn_file_actions_adddup2(&actions, efds[1], 2);
    }
    pid_t pid = -1;
    int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (outFd) {
      close(fds[1]);
      *outFd = fds[0];
    }
    if (errFd) {
      close(efds[1]);
      *errFd = efds[0];
    }
    return rc == 0 ? pid : -1;
  }

  static std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A process ended by SIGTERM, signal 15, gives 143, as a shell would report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  Outcome Start(const std::vector<std::string>& argv) const { return StartIn(Environment(), argv); }

  // The programs here write little, so reading one pipe to its end before the other
  // cannot stall them.
  static Outcome StartIn(const std::vector<std::string>& env, const std::vector<std::string>& argv) {
    int fd = -1, efd = -1;
    pid_t pid = SpawnIn(env, argv, &fd, &efd);
    if (pid < 0) return Outcome{127, "", ""};
    std::string out = ReadAll(fd);
    std::string err = ReadAll(efd);
    return Outcome{Wait(pid), out, err};
  }

  // The installed helper with the colour pane's words.
  Outcome Helper(const std::vector<std::string>& words, bool asNobody = false) const {
    std::vector<std::string> argv = {helper_};
    argv.insert(argv.end(), words.begin(), words.end());
    // Both ways run the same installed path; setpriv changes the user but not the program that
    // connects.
    return Start(asNobody ? AsNobody(argv) : argv);
  }

  // Makes a real connection, because the socket's file can exist before something listens on it.
  static bool Connectable(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // Copies the final zero too. The path and that zero have to fit sun_path, which has 108 bytes
    // on Linux.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    bool ok = connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
  }

  // Runs a program that should end by itself with its outputs in files, so that one
  // that goes on serving is stopped after the bound instead of stalling the test.
  Outcome RunBounded(const std::vector<std::string>& env, const std::vector<std::string>& argv) {
    std::string out = root_.Sub("bounded.out"), err = root_.Sub("bounded.err");
    std::vector<char*> a, e;
    for (const std::string& w : argv) a.push_back(const_cast<char*>(w.c_str()));
    a.push_back(nullptr);
    for (const std::string& v : env) e.push_back(const_cast<char*>(v.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Outcome{127, "", ""};
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      Wait(pid);
      return Outcome{-1, ReadTextFile(out), "still running after 10 s\n" + ReadTextFile(err)};
    }
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadTextFile(out), ReadTextFile(err)};
  }

  // The agent's environment with another root in front of its paths.
  std::vector<std::string> EnvironmentWithRoot(const std::string& root) const {
    std::vector<std::string> env = Environment();
    for (std::string& v : env)
      if (v.rfind("QUARVEL_ROOT=", 0) == 0) v = "QUARVEL_ROOT=" + root;
    return env;
  }

  void StartAgent(bool asNobody = false) {
    if (asNobody) {
      // Made and handed over by root beforehand, so that the agent can create its socket there as
      // nobody.
      std::string runDir = root_.path() + "/run/user/" + std::to_string(kNobody);
      ASSERT_TRUE(svctest::MakeFolders(runDir));
      ASSERT_EQ(chown(runDir.c_str(), kNobody, kNobody), 0);
    }
    std::vector<std::string> argv = {QV_TEST_AGENT};
    agent_ = Spawn(asNobody ? AsNobody(argv) : argv, nullptr);
    ASSERT_GT(agent_, 0);
    std::string socket = SocketPath(asNobody ? kNobody : getuid());
    // Tries up to 2000 times, 10 ms apart, so about 20 s at most. Each successful try is a
    // connection closed without a message, which the agent has to cope with.
    for (int i = 0; i < 2000 && !Connectable(socket); ++i) {
      int status;
      // With WNOHANG the result is 0 while the agent still runs. An agent that ended early is thus
      // reported at once instead of after the full wait.
      ASSERT_EQ(waitpid(agent_, &status, WNOHANG), 0) << "ProfileAgent ended at start";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Connectable(socket)) << "ProfileAgent does not listen on " << socket;
  }

  void StopAgent() {
    // More than a shortcut: kill with -1 would signal every process the user may signal. The reset
    // below also lets TearDown call this again after a test has stopped the agent itself.
    if (agent_ <= 0) return;
    kill(agent_, SIGTERM);
    Wait(agent_);
    agent_ = -1;
  }

  // Whether the agent's log gets the line within 5 s: it is written after the reply.
  bool Logged(const std::string& line) const {
    for (int i = 0; i < 500; ++i) {
      if (ReadTextFile(log_).find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The form in which the helper prints a reply: the word it was given, an equals sign, the reply
  // and a line end.
  static std::string Line(const std::string& name, const std::string& reply) { return name + "=" + reply + "\n"; }

  // What a peer program says first, from its output pipe, which is closed then.  The
  // programs say it at once, or end, which ends the read.
  static std::string FirstWords(int fd) {
    char buf[16] = {};
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf - 1)) < 0 && errno == EINTR) {
    }
    close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

  // The agent's threads: it serves every connection it took on a thread of its own.
  size_t AgentThreads() const {
    size_t n = 0;
    if (DIR* d = opendir(("/proc/" + std::to_string(agent_) + "/task").c_str())) {
      while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
      closedir(d);
    }
    return n;
  }

  // Whether the agent comes to serve `count` connections more than it did with
  // `threadsBefore` threads, within 10 s.
  bool ServesMore(size_t threadsBefore, size_t count) const {
    for (int i = 0; i < 1000; ++i) {
      if (AgentThreads() >= threadsBefore + count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  svctest::TempRoot root_;
  std::string helper_, dir_, log_;
  pid_t agent_ = -1;
};

TEST_F(Agent, ProbeOfANewPathLeavesNoFile) {
  StartAgent();
  std::string path = dir_ + "/user-ZPX540-1-profile.plist";
  Outcome r = Helper({"qvPListIsAdminProfile_XPC", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Line("qvPListIsAdminProfile_XPC", "TRUE"));
  EXPECT_FALSE(PathExists(path));
}

TEST_F(Agent, ProbeInAFolderOnlyRootMayWrite) {
  // Both the change of user and the chown below need root, so the test is skipped without it.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the agent as nobody";
  std::string locked = root_.Sub("locked");
  ASSERT_TRUE(svctest::MakeFolders(locked));
  // Root owns the folder and others may read and enter it but not write, so the reply depends on
  // the user the agent runs as.
  ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
  StartAgent(true);
  Outcome r = Helper({"qvPListIsAdminProfile_XPC", locked + "/user-ZPX540-1-profile.plist"}, true);
  EXPECT_EQ(r.out, Line("qvPListIsAdminProfile_XPC", "FALSE"));
  // The folder has to be empty after the refused probe; ls -A would show hidden files as well.
  EXPECT_EQ(svctest::Shell("test -z \"$(ls -A " + Quote(locked) + ")\""), 0);
  // A folder nobody may write is served to nobody's helper all the same.
  std::string open = root_.Sub("open");
  ASSERT_TRUE(svctest::MakeFolders(open));
  ASSERT_EQ(chown(open.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(Helper({"qvPListIsAdminProfile_XPC", open + "/p.plist"}, true).out,
            Line("qvPListIsAdminProfile_XPC", "TRUE"));
}

// A null pointer stands for a file that does not exist. An empty text stands for one that exists
// with no content, as in the backup without a profile.
struct SwapCase {
  const char* what;
  const char* code;
  const char* profileBefore;
  const char* prevBefore;
  const char* profileAfter;
  const char* prevAfter;
};

TEST_F(Agent, SwapBacksUpAndRestores) {
  StartAgent();
  std::string profile = dir_ + "/user-ZPX540-1-profile.plist", prev = dir_ + "/user-ZPX540-1-profile.prev.plist";
  const SwapCase cases[] = {
      {"backup", "2", "current", "old", "current", "current"},
      {"backup without a profile file", "2", nullptr, "old", nullptr, ""},
      {"restore", "0", "current", "old", "old", nullptr},
      {"restore without a prev file", "0", "current", nullptr, "current", nullptr},
  };
  for (const SwapCase& c : cases) {
    unlink(profile.c_str());
    unlink(prev.c_str());
    if (c.profileBefore) {
      ASSERT_TRUE(WriteTextFile(profile, c.profileBefore));
    }
    if (c.prevBefore) {
      ASSERT_TRUE(WriteTextFile(prev, c.prevBefore));
    }
    EXPECT_EQ(Helper({"qvPListSwapProfile_XPC", c.code, profile, prev}).out, Line("qvPListSwapProfile_XPC", "TRUE"))
        << c.what;
    EXPECT_EQ(PathExists(profile), c.profileAfter != nullptr) << c.what;
    if (c.profileAfter) {
      EXPECT_EQ(ReadTextFile(profile), c.profileAfter) << c.what;
    }
    EXPECT_EQ(PathExists(prev), c.prevAfter != nullptr) << c.what;
    if (c.prevAfter) {
      EXPECT_EQ(ReadTextFile(prev), c.prevAfter) << c.what;
    }
  }
}

TEST_F(Agent, UploadInPiecesThenInstall) {
  StartAgent();
  std::string profile = dir_ + "/user-ZPX540-1-profile.plist";
  ASSERT_TRUE(WriteTextFile(profile, "previous"));
  std::string url = FileURL(profile);
  const std::string text = svctest::ProfileText("caf\xC3\xA9 a b");
  const std::string pieces[] = {text.substr(0, 40), text.substr(40, 300), text.substr(340)};
  for (const std::string& p : pieces)
    EXPECT_EQ(Helper({"writeDataToPlistFile_XPC", url, p}).out, Line("writeDataToPlistFile_XPC", "TRUE"));
  EXPECT_EQ(ReadTextFile(profile), "previous");
  EXPECT_EQ(Helper({"writeDataToPlistFileRename_XPC", url}).out, Line("writeDataToPlistFileRename_XPC", "TRUE"));
  EXPECT_EQ(ReadTextFile(profile), pieces[0] + pieces[1] + pieces[2]);
  EXPECT_FALSE(PathExists(profile + ".dummy"));
  // Without a side file the install fails and the file stays.
  EXPECT_EQ(Helper({"writeDataToPlistFileRename_XPC", url}).out, Line("writeDataToPlistFileRename_XPC", "FALSE"));
  EXPECT_EQ(ReadTextFile(profile), pieces[0] + pieces[1] + pieces[2]);
}

TEST_F(Agent, ARetryRightAfterACutOffUploadInstallsAtOnce) {
  StartAgent();
  std::string profile = dir_ + "/user-ZPX540-1-profile.plist";
  const std::string before = svctest::ProfileText("before"), next = svctest::ProfileText("next");
  std::string url = FileURL(profile);
  auto upload = [&](const std::string& text, size_t pieces) {
    size_t size = (text.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < text.size(); at += size)
      if (Helper({"writeDataToPlistFile_XPC", url, text.substr(at, size)}).out != Line("writeDataToPlistFile_XPC", "TRUE"))
        return false;
    return Helper({"writeDataToPlistFileRename_XPC", url}).out == Line("writeDataToPlistFileRename_XPC", "TRUE");
  };
  const struct {
    const char* what;
    bool inAnotherProcess;  // the cut-off upload came from a dialog that has ended since
  } cases[] = {{"the same dialog retries", false}, {"another dialog retries", true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteTextFile(profile, before));
    // The first upload stops after one piece of three.
    const std::vector<std::string> first = {helper_, "writeDataToPlistFile_XPC", url, next.substr(0, next.size() / 3)};
    Outcome cut = c.inAnotherProcess ? Start({"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?", first[0], first[1], first[2], first[3]})
                                     : Start(first);
    ASSERT_EQ(cut.out, Line("writeDataToPlistFile_XPC", "TRUE")) << c.what;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(upload(next, 3)) << c.what;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0) << c.what;
    EXPECT_EQ(ReadTextFile(profile), next) << c.what;
    EXPECT_FALSE(PathExists(profile + ".dummy")) << c.what;
  }
  // Pieces that continue an upload without its first piece are refused, and installed never.
  ASSERT_TRUE(WriteTextFile(profile, before));
  EXPECT_EQ(Helper({"writeDataToPlistFile_XPC", url, next.substr(next.size() / 2)}).out,
            Line("writeDataToPlistFile_XPC", "FALSE"));
  EXPECT_EQ(Helper({"writeDataToPlistFileRename_XPC", url}).out, Line("writeDataToPlistFileRename_XPC", "FALSE"));
  EXPECT_EQ(ReadTextFile(profile), before);
}

// The helpers of one print dialog each: a shell started for every dialog starts them,
// so that they are told apart as the dialogs' helpers are.
TEST_F(Agent, UploadsOfTwoDialogsAtOnceEachInstallWhole) {
  StartAgent();
  std::string profile = dir_ + "/user-ZPX540-1-profile.plist";
  std::string url = FileURL(profile);
  const int kDialogs = 2, kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> texts;
    std::vector<pid_t> dialogs;
    std::vector<int> outs;
    for (int d = 0; d < kDialogs; ++d) {
      texts.push_back(svctest::ProfileText("dialog " + std::to_string(d) + std::string(3000, 'x')));
      const std::string& t = texts.back();
      // The shell stays the helpers' parent to the end: its last command is no exec.
      std::string script = "set -e; h=\"$0\"; u=\"$1\"; shift 1; for p in \"$@\"; do \"$h\" writeDataToPlistFile_XPC \"$u\" \"$p\"; done; \"$h\" writeDataToPlistFileRename_XPC \"$u\"; exit $?";
      std::vector<std::string> argv = {"/bin/sh", "-c", script, helper_, url};
      for (size_t at = 0; at < t.size(); at += 1000) argv.push_back(t.substr(at, 1000));
      int out = -1;
      dialogs.push_back(Spawn(argv, &out));
      outs.push_back(out);
    }
    for (int d = 0; d < kDialogs; ++d) {
      std::string got;
      char buf[4096];
      for (ssize_t n; (n = read(outs[d], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
      close(outs[d]);
      EXPECT_EQ(Wait(dialogs[d]), 0) << "round " << round << " dialog " << d << ": " << got;
      EXPECT_NE(got.find(Line("writeDataToPlistFileRename_XPC", "TRUE")), std::string::npos) << got;
    }
    std::string onDisk = ReadTextFile(profile);
    EXPECT_TRUE(onDisk == texts[0] || onDisk == texts[1]) << "round " << round << ": " << onDisk.substr(0, 200);
    EXPECT_EQ(svctest::Shell("/usr/bin/python3 -c 'import plistlib,sys; plistlib.load(open(sys.argv[1],\"rb\"))' " +
                             Quote(profile)),
              0);
  }
}

TEST_F(Agent, ExistenceAndRemoval) {
  StartAgent();
  std::string file = dir_ + "/f";
  ASSERT_TRUE(WriteTextFile(file, "x"));
  EXPECT_EQ(Helper({"qvPListExistProfile_XPC", dir_}).out, Line("qvPListExistProfile_XPC", "TRUE"));
  EXPECT_EQ(Helper({"qvPListExistProfile_XPC", file}).out, Line("qvPListExistProfile_XPC", "TRUE"));
  EXPECT_EQ(Helper({"qvPListRemove_XPC", file}).out, Line("qvPListRemove_XPC", "TRUE"));
  EXPECT_FALSE(PathExists(file));
  EXPECT_EQ(Helper({"qvPListExistProfile_XPC", file}).out, Line("qvPListExistProfile_XPC", "FALSE"));
  EXPECT_EQ(Helper({"qvPListRemove_XPC", file}).out, Line("qvPListRemove_XPC", "FALSE"));
}

TEST_F(Agent, WalkOfAnotherUserIsRefusedAndLogged) {
  StartAgent();
  const std::vector<std::string> words = {"mibwalk_XPC", "ZPX540-1", "nosuchuser", "snmpwalk", "-Os", "-c",
                                          "public", "-v", "1", "127.0.0.1:9", "1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1"};
  Outcome r = Helper(words);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Line("mibwalk_XPC", "iRet=-1"));
  EXPECT_TRUE(Logged("3 xpc - mibwalk_XPC - iRet=-1\n")) << ReadTextFile(log_);
}

TEST_F(Agent, OwnWalkReportsTheWalksResult) {
  struct passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  StartAgent();
  // Nothing answers on the discard port: the walk times out.
  Outcome r = Helper({"mibwalk_XPC", "ZPX540-1", pw->pw_name, "snmpwalk", "-Os", "-c", "public", "-v", "1",
                  "127.0.0.1:9", "1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1"});
  ASSERT_EQ(r.out.rfind("mibwalk_XPC=iRet=", 0), 0u) << r.out;
  std::string result = r.out.substr(17, r.out.size() - 18);
#ifdef QV_TEST_WALK_BUILT
  EXPECT_NE(result, "-1");
#else
  // A build without the SNMP walk answers every walk with -1.
  EXPECT_EQ(result, "-1");
#endif
  EXPECT_TRUE(Logged("3 xpc - mibwalk_XPC - iRet=" + result + "\n")) << ReadTextFile(log_);
}

TEST_F(Agent, OnlyTheInstalledHelperIsServed) {
  StartAgent();
  // The same program, even under the same name, elsewhere.
  std::string elsewhere = root_.Sub("other/ZPX540-1Helper");
  ASSERT_TRUE(svctest::MakeFolders(root_.Sub("other")));
  ASSERT_EQ(svctest::Shell("cp " + Quote(helper_) + " " + Quote(elsewhere)), 0);
  std::string path = dir_ + "/p.plist";
  // The copy has the same content and sends a valid request, so its place on disk is what gets it
  // refused.
  Outcome other = Start({elsewhere, "qvPListIsAdminProfile_XPC", path});
  EXPECT_NE(other.status, 0);
  EXPECT_EQ(other.out, "");
  Outcome raw = Start({QV_TEST_RAW_CLIENT, "valid", "qvPListIsAdminProfile_XPC:reply:", path});
  EXPECT_EQ(raw.out, "");
  // Shows that the same request is answered when it comes from the installed path, so the refusals
  // above are not due to the request.
  EXPECT_EQ(Helper({"qvPListIsAdminProfile_XPC", path}).out, Line("qvPListIsAdminProfile_XPC", "TRUE"));
}

TEST_F(Agent, SurvivesMisbehavingClients) {
  // The misbehaving client stands at the helper's path, so the agent reads what it sends.
  Install(QV_TEST_RAW_CLIENT);
  StartAgent();
  const std::string path = dir_ + "/p.plist";
  EXPECT_EQ(Start({helper_, "valid", "qvPListIsAdminProfile_XPC:reply:", path}).out, "TRUE");
  for (const char* mode : {"close", "half", "garbage", "oversized", "unknown"}) {
    Outcome r = Start({helper_, mode});
    EXPECT_EQ(r.status, 0) << mode << ": the agent kept the connection open";
    EXPECT_EQ(r.out.find("TRUE"), std::string::npos) << mode;
    EXPECT_EQ(Start({helper_, "valid", "qvPListExistProfile_XPC:reply:", dir_}).out, "TRUE") << mode;
  }
  // A client stuck inside a message holds only its own connection: the next one is
  // answered while it waits.
  int held = -1;
  pid_t stuck = Spawn({helper_, "hold", "60000"}, &held);
  ASSERT_GT(stuck, 0);
  std::string said = FirstWords(held);
  if (said != "held\n") {
    kill(stuck, SIGTERM);
    Wait(stuck);
  }
  ASSERT_EQ(said, "held\n") << "the stuck client did not connect and send";
  EXPECT_EQ(Start({helper_, "valid", "qvPListIsAdminProfile_XPC:reply:", path}).out, "TRUE");
  kill(stuck, SIGTERM);
  Wait(stuck);
  Install(QV_TEST_HELPER);
  EXPECT_EQ(Helper({"qvPListIsAdminProfile_XPC", path}).out, Line("qvPListIsAdminProfile_XPC", "TRUE"));
}

TEST_F(Agent, SilentPeersHoldTheHelperOnlyForTheReadTimeOut) {
  Install(QV_TEST_RAW_CLIENT);
  StartAgent();
  // Every connection the agent serves at once, taken by peers that say nothing.
  const size_t threads = AgentThreads();
  ASSERT_GT(threads, 0u);
  int out = -1;
  pid_t silent = Spawn({helper_, "silent", std::to_string(kXPCMaxServedConnections), "40000"}, &out);
  ASSERT_GT(silent, 0);
  char buf[16] = {};
  ASSERT_GT(read(out, buf, sizeof buf - 1), 0);
  close(out);
  ASSERT_STREQ(buf, "connected\n");
  // Accepted while the program at the helper's path is theirs: a peer the agent had not
  // judged yet would be refused once the helper is back, and hold nothing.
  bool taken = ServesMore(threads, kXPCMaxServedConnections);
  if (!taken) {
    kill(silent, SIGTERM);
    Wait(silent);
  }
  ASSERT_TRUE(taken) << "the agent did not take the silent peers' connections";
  Install(QV_TEST_HELPER);
  auto start = std::chrono::steady_clock::now();
  Outcome r = Helper({"qvPListIsAdminProfile_XPC", dir_ + "/p.plist"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.out, Line("qvPListIsAdminProfile_XPC", "TRUE"));
  EXPECT_LT(seconds, static_cast<double>(kXPCReadTimeoutSeconds) + 3.0);
  kill(silent, SIGTERM);
  Wait(silent);
}

TEST_F(Agent, TheHelperGivesUpOnAStoppedAgent) {
  StartAgent();
  ASSERT_EQ(kill(agent_, SIGSTOP), 0);
  auto start = std::chrono::steady_clock::now();
  Outcome r = Helper({"qvPListIsAdminProfile_XPC", dir_ + "/p.plist"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(agent_, SIGCONT);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_LT(seconds, static_cast<double>(kXPCReplyTimeoutSeconds) + 3.0);
}

// The agent's resident memory, from the kernel's accounting; -1 when unknown.
long ResidentKiB(pid_t pid) {
  std::string status = ReadTextFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

TEST_F(Agent, AnnouncedFramesHoldNoMemoryAheadOfTheirBytes) {
  Install(QV_TEST_RAW_CLIENT);
  StartAgent();
  const std::string path = dir_ + "/p.plist";
  ASSERT_EQ(Start({helper_, "valid", "qvPListIsAdminProfile_XPC:reply:", path}).out, "TRUE");
  long before = ResidentKiB(agent_);
  ASSERT_GT(before, 0);
  // 100 connections, each announcing a 1 MiB frame and sending 4 KiB of it.
  int out = -1;
  pid_t peers = Spawn({helper_, "announce", "100", "3000"}, &out);
  ASSERT_GT(peers, 0);
  char buf[16] = {};
  ASSERT_GT(read(out, buf, sizeof buf - 1), 0);
  close(out);
  // Said once the agent has read every byte of the connections it serves.
  ASSERT_STREQ(buf, "sent\n");
  long during = ResidentKiB(agent_);
  RecordProperty("resident_growth_kib", static_cast<int>(during - before));
  // The bound: 16 MiB over what the agent held before, a sixth of what the frames announce.
  EXPECT_LT(during - before, 16 * 1024) << "before " << before << " KiB, during " << during << " KiB";
  EXPECT_EQ(Wait(peers), 0);
  // Once the peers have gone, the queued connections are taken and ended, and a request
  // is served again.
  EXPECT_EQ(Start({helper_, "valid", "qvPListIsAdminProfile_XPC:reply:", path}).out, "TRUE");
}

TEST_F(Agent, TwentyHelpersAtOnce) {
  StartAgent();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 20; ++t) {
    threads.emplace_back([this, t, &wrong] {
      std::string profile = dir_ + "/user" + std::to_string(t) + "-ZPX540-1-profile.plist";
      std::string url = FileURL(profile);
      auto expect = [&](const Outcome& r, const std::string& line) {
        if (r.status != 0 || r.out != line) ++wrong;
      };
      expect(Helper({"qvPListIsAdminProfile_XPC", profile}), Line("qvPListIsAdminProfile_XPC", "TRUE"));
      const std::string text = svctest::ProfileText("user" + std::to_string(t));
      for (int i = 0; i < 3; ++i)
        expect(Helper({"writeDataToPlistFile_XPC", url, text.substr(i * 300, i < 2 ? 300 : std::string::npos)}),
               Line("writeDataToPlistFile_XPC", "TRUE"));
      expect(Helper({"writeDataToPlistFileRename_XPC", url}), Line("writeDataToPlistFileRename_XPC", "TRUE"));
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  for (int t = 0; t < 20; ++t) {
    std::string profile = dir_ + "/user" + std::to_string(t) + "-ZPX540-1-profile.plist";
    EXPECT_EQ(ReadTextFile(profile), svctest::ProfileText("user" + std::to_string(t)));
    EXPECT_FALSE(PathExists(profile + ".dummy"));
  }
}

TEST_F(Agent, HelperNeverClaimsSuccessWithoutAReply) {
  // No words at all, words the helper does not serve, and known words with too few or too many
  // arguments. The agent is running meanwhile, so the failure comes from the words.
  const std::vector<std::string> usage[] = {
      {},
      {"bogus_XPC", "/tmp"},
      {"writeDictionaryToPlistFile_XPC", "file:///tmp/x", "text"},
      {"qvPListIsAdminProfile_XPC"},
      {"qvPListIsAdminProfile_XPC", "/tmp/a", "/tmp/b"},
      {"qvPListSwapProfile_XPC", "2", "/tmp/p"},
      {"writeDataToPlistFile_XPC", "file:///tmp/x"},
      {"writeDataToPlistFileRename_XPC"},
      {"mibwalk_XPC", "ZPX540-1"},
  };
  StartAgent();
  for (const auto& words : usage) {
    Outcome r = Helper(words);
    EXPECT_NE(r.status, 0) << (words.empty() ? "" : words[0]);
    EXPECT_EQ(r.out, "") << (words.empty() ? "" : words[0]);
  }
  // The request that follows is well formed, but there is nobody to answer it. The helper must
  // then fail without printing a reply line.
  StopAgent();
  Outcome r = Helper({"qvPListIsAdminProfile_XPC", dir_ + "/p.plist"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(Agent, TakesNoArgumentsAndServesNothingWhenGivenAny) {
  const std::vector<std::string> words[] = {{"--help"}, {"-h"}, {"serve"}, {"--socket", dir_ + "/s"}, {""}};
  for (const auto& w : words) {
    std::vector<std::string> argv = {QV_TEST_AGENT};
    argv.insert(argv.end(), w.begin(), w.end());
    Outcome r = RunBounded(Environment(), argv);
    EXPECT_EQ(r.status, 2) << w[0] << ": " << r.err;
    EXPECT_NE(r.err.find("usage: "), std::string::npos) << w[0] << ": " << r.err;
    EXPECT_EQ(r.out, "") << w[0];
    EXPECT_FALSE(PathExists(SocketPath(getuid()))) << w[0] << ": a socket was bound";
  }
}

TEST_F(Agent, FailsWhenItCannotListen) {
  struct Case {
    const char* what;
    std::string root;
    std::string reason;
  };
  // Its socket's folder cannot be made: a file stands where the folder would be.
  std::string blocked = root_.Sub("blocked");
  ASSERT_TRUE(svctest::MakeFolders(blocked));
  ASSERT_TRUE(WriteTextFile(blocked + "/run", ""));
  const Case cases[] = {
      {"another agent serves the socket", root_.path(), "another process serves it"},
      {"the socket's folder cannot be made", blocked, "cannot create its folder"},
      {"the socket path is too long", root_.Sub(std::string(120, 'r')), "socket path too long"},
  };
  StartAgent();
  for (const Case& c : cases) {
    Outcome r = RunBounded(EnvironmentWithRoot(c.root), {QV_TEST_AGENT});
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("cannot listen on " + c.root), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
  }
  // The agent already serving keeps its socket and goes on answering.
  EXPECT_EQ(Helper({"qvPListExistProfile_XPC", dir_}).out, Line("qvPListExistProfile_XPC", "TRUE"));
}

TEST_F(Agent, StopRemovesTheSocketItBound) {
  for (int sig : {SIGTERM, SIGINT}) {
    StartAgent();
    ASSERT_EQ(kill(agent_, sig), 0);
    EXPECT_EQ(Wait(agent_), 128 + sig) << strsignal(sig);
    agent_ = -1;
    EXPECT_FALSE(PathExists(SocketPath(getuid()))) << strsignal(sig) << " left the socket file";
    // Nothing is left that would let a helper think the service runs.
    Outcome r = Helper({"qvPListExistProfile_XPC", dir_});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("is not running"), std::string::npos) << r.err;
  }
}

TEST_F(Agent, StopLeavesTheSocketOfTheAgentThatReplacedIt) {
  // The first agent's socket file is removed behind its back and a second agent binds
  // the path; stopping the first must not take the second's socket with it.
  StartAgent();
  pid_t first = agent_;
  ASSERT_EQ(unlink(SocketPath(getuid()).c_str()), 0);
  StartAgent();
  struct stat before;
  ASSERT_EQ(stat(SocketPath(getuid()).c_str(), &before), 0);
  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(Wait(first), 128 + SIGTERM);
  struct stat after;
  ASSERT_EQ(stat(SocketPath(getuid()).c_str(), &after), 0) << "the second agent's socket is gone";
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Helper({"qvPListExistProfile_XPC", dir_}).out, Line("qvPListExistProfile_XPC", "TRUE"));
}

TEST_F(Agent, HelperAnswersHelpWithItsUsage) {
  for (const char* word : {"--help", "-h"}) {
    Outcome r = Helper({word});
    EXPECT_EQ(r.status, 0) << word << ": " << r.err;
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << word << ": " << r.out;
    for (const char* request : {"qvPListIsAdminProfile_XPC", "qvPListSwapProfile_XPC", "qvPListExistProfile_XPC",
                                "qvPListRemove_XPC", "writeDataToPlistFile_XPC", "writeDataToPlistFileRename_XPC",
                                "mibwalk_XPC"})
      EXPECT_NE(r.out.find(std::string("  ") + request + " "), std::string::npos) << word << ": " << request;
  }
}

TEST_F(Agent, StartedWithTheSocketOfTheServiceManager) {
  // The socket unit's part: the socket exists before the agent and is handed over as
  // descriptor 3 with LISTEN_FDS and LISTEN_PID.
  std::string path = SocketPath(getuid());
  ASSERT_TRUE(svctest::MakeFolders(path.substr(0, path.rfind('/'))));
  int lfd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(lfd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(lfd, 16), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  std::vector<std::string> env = Environment();
  env.push_back("LISTEN_FDS=1");
  std::vector<char*> e;
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  char pidVar[32] = "LISTEN_PID=";
  e.push_back(pidVar);
  e.push_back(nullptr);
  const char* agent = QV_TEST_AGENT;
  char* const argv[] = {const_cast<char*>(agent), nullptr};
  agent_ = fork();
  ASSERT_GE(agent_, 0);
  if (agent_ == 0) {
    // Only async-signal-safe steps between fork and exec.
    char digits[16];
    int n = 0;
    for (pid_t p = getpid(); p > 0; p /= 10) digits[n++] = static_cast<char>('0' + p % 10);
    char* out = pidVar + 11;
    while (n) *out++ = digits[--n];
    *out = 0;
    if (lfd != 3) {
      dup2(lfd, 3);
    } else {
      fcntl(3, F_SETFD, 0);
    }
    execve(agent, argv, e.data());
    _exit(127);
  }
  close(lfd);
  EXPECT_EQ(Helper({"qvPListExistProfile_XPC", dir_}).out, Line("qvPListExistProfile_XPC", "TRUE"));
  EXPECT_EQ(Helper({"qvPListIsAdminProfile_XPC", dir_ + "/p.plist"}).out, Line("qvPListIsAdminProfile_XPC", "TRUE"));
  // Served on the socket handed over, not on one of its own.
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The socket is the service manager's: it outlives the agent it started.
  ASSERT_EQ(kill(agent_, SIGTERM), 0);
  EXPECT_EQ(Wait(agent_), 128 + SIGTERM);
  agent_ = -1;
  ASSERT_EQ(stat(path.c_str(), &after), 0) << "the handed-over socket's file was removed";
  EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
