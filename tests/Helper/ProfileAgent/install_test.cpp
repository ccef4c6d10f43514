// The tree as `cmake --install` lays it out, used by a normal user: the real agent and
// the real helper run as nobody, the printer is snmpd on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QVSnmpPeers.h"
#include "QVTestFolder.h"
#include "QVTestUser.h"

extern char** environ;

namespace {

// Programs are started under the account name nobody, while the runtime path and the ownership
// checks use this number, so the system must map nobody to 65534.
const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;

// Makes one shell word of any text. A quote inside closes the word, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to install a tree and run its programs as nobody";
    char tmpl[] = "/tmp/qvinstallXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    std::string install = "DESTDIR=" + Quote(root_) + " " + Quote(QV_TEST_CMAKE) + " --install " +
                          Quote(QV_TEST_BUILD_DIR) + " >" + Quote(root_ + "/install.log") + " 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << qvtest::ReadTextFile(root_ + "/install.log");
    folder_ = root_ + QV_TEST_PROFILE_DIR;
    // What the user's session would have: a runtime folder and an SNMP state folder.
    std::string run = root_ + "/run/user/" + std::to_string(kNobody);
    snmp_ = root_ + "/snmp";
    // What the programs log, for the lines that name what they refused.
    log_ = root_ + "/syslog.txt";
    ASSERT_TRUE(qvtest::WriteTextFile(log_, ""));
    ASSERT_EQ(chmod(log_.c_str(), 0666), 0);
    ASSERT_EQ(std::system(("mkdir -p " + Quote(run) + " " + Quote(snmp_) + " && chown nobody " + Quote(run) + " " +
                           Quote(snmp_))
                              .c_str()),
              0);
  }
  void TearDown() override {
    if (agent_ > 0) {
      kill(agent_, SIGTERM);
      int status;
      waitpid(agent_, &status, 0);
    }
    if (!root_.empty()) std::system(("rm -rf " + Quote(root_)).c_str());
  }

  // Runs an installed program as nobody; its pid.  With out, its output goes there.
  pid_t AsNobody(const std::vector<std::string>& words, int* out) {
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "QUARVEL_ROOT=" + root_, "SNMPCONFPATH=" + snmp_,
                                    "SNMP_PERSISTENT_DIR=" + snmp_, "MIBDIRS=" + snmp_, "MIBS=",
                                    "QUARVEL_LOG_CAPTURE=" + log_};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) env.push_back(std::string("LSAN_OPTIONS=") + lsan);
    std::vector<char*> a, e;
    for (std::string& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (std::string& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int fds[2] = {-1, -1};
    if (out) {
      if (pipe2(fds, O_CLOEXEC) != 0) return -1;
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    }
    pid_t pid = -1;
    int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
      close(fds[1]);
      *out = fds[0];
    }
    return rc == 0 ? pid : -1;
  }

  // The helper's output; with a bound, a helper still running after that many seconds is
  // killed and its output is what it printed until then.
  std::string Helper(const std::vector<std::string>& words, int seconds = 0) {
    std::vector<std::string> argv;
    if (seconds > 0) argv = {"/usr/bin/timeout", "-s", "KILL", std::to_string(seconds)};
    argv.push_back(root_ + QV_TEST_HELPER_EXE);
    argv.insert(argv.end(), words.begin(), words.end());
    return RunAsB(argv);
  }
  std::string RunAsB(const std::vector<std::string>& argv) {
    int fd = -1;
    pid_t pid = AsNobody(argv, &fd);
    if (pid < 0) return "";
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    int status;
    waitpid(pid, &status, 0);
    return text;
  }

  // With a file-size limit, an agent that copies a file it should have refused ends at
  // the limit instead of filling the disk.
  void StartAgent(long long fileSizeLimit = 0) {
    std::vector<std::string> words;
    if (fileSizeLimit > 0) words = {"/usr/bin/prlimit", "--fsize=" + std::to_string(fileSizeLimit)};
    words.push_back(root_ + QV_TEST_AGENT_EXE);
    agent_ = AsNobody(words, nullptr);
    ASSERT_GT(agent_, 0);
    std::string socket = root_ + "/run/user/" + std::to_string(kNobody) + "/xpc/ProfileAgent.sock";
    for (int i = 0; i < 1000; ++i) {
      int fd = socket_fd();
      struct sockaddr_un addr = {};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, socket.c_str(), socket.size() + 1);
      bool up = connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      if (up) return;
      int status;
      ASSERT_EQ(waitpid(agent_, &status, WNOHANG), 0) << "ProfileAgent ended at start";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "ProfileAgent does not listen on " << socket;
  }
  static int socket_fd() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

  std::string root_, folder_, snmp_, log_;
  pid_t agent_ = -1;
};

// A whole file of the profile file's shape, small enough for one command word.
std::string WholeProfileText() {
  std::string columns;
  for (const char* c : {"IndexOnDevice", "InMenu", "ProfileClass", "Location", "ProfileName", "FileName"})
    columns += std::string("<key>") + c + "</key><dict/>";
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  for (const char* t : {"RGB", "SIM", "DST"}) text += std::string("<key>") + t + "</key><dict>" + columns + "</dict>";
  return text + "</dict></plist>\n";
}

TEST_F(InstalledTree, EveryUserGetsAndKeepsOnlyTheirOwnProfileFile) {
  struct stat st;
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  EXPECT_EQ(st.st_uid, 0u);

  // Another user's file in the shared folder.
  const std::string other = folder_ + "/daemon-ZPX540-1-profile.plist";
  ASSERT_TRUE(qvtest::WriteTextFile(other, "daemon's own"));
  ASSERT_EQ(chown(other.c_str(), 1, 1), 0);
  ASSERT_EQ(chmod(other.c_str(), 0644), 0);

  qvtest::TempFolder snmpFolder("qvinstallsnmp");
  qvtest::SnmpdPeer snmpd(snmpFolder.path());
  ASSERT_TRUE(snmpd.SetValues(qvtest::DeviceTable({{1, 11, 4, "Office", "office.icc", 1, 1}})));
  std::string why;
  ASSERT_TRUE(snmpd.Start(&why)) << why;
  StartAgent();

  const std::string own = folder_ + "/nobody-ZPX540-1-profile.plist";
  EXPECT_EQ(Helper({"qvPListIsAdminProfile_XPC", own}), "qvPListIsAdminProfile_XPC=TRUE\n");
  EXPECT_NE(stat(own.c_str(), &st), 0) << "the probe leaves no file";
  EXPECT_EQ(Helper({"mibwalk_XPC", "ZPX540-1", "nobody", "snmpwalk", "-Os", "-c", qvtest::kTestCommunity, "-v", "1",
                    snmpd.address(), qvtest::kProfileEntryOid}),
            "mibwalk_XPC=iRet=0\n");
  ASSERT_EQ(stat(own.c_str(), &st), 0) << "the walk writes the user's file";
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_NE(qvtest::ReadTextFile(own).find("office.icc"), std::string::npos);

  // The other user's file: no probe, no upload over it, no removal.
  EXPECT_EQ(Helper({"qvPListIsAdminProfile_XPC", other}), "qvPListIsAdminProfile_XPC=FALSE\n");
  std::string url = "file://" + other;
  std::string text = WholeProfileText();
  EXPECT_EQ(Helper({"writeDataToPlistFile_XPC", url, text}), "writeDataToPlistFile_XPC=TRUE\n");
  EXPECT_EQ(Helper({"writeDataToPlistFileRename_XPC", url}), "writeDataToPlistFileRename_XPC=FALSE\n");
  EXPECT_EQ(Helper({"qvPListRemove_XPC", other}), "qvPListRemove_XPC=FALSE\n");
  EXPECT_EQ(qvtest::ReadTextFile(other), "daemon's own");
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1u);
  (void)kNogroup;
}

// Two real users on the installed tree: the user B is nobody, whose agent and helper run
// as nobody; the other user A is made by the test and plants what it likes at B's names
// in the shared folder, which A may write as every user may.
class SharedFolder : public InstalledTree {
 protected:
  void SetUp() override {
    InstalledTree::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!guards_.off()) GTEST_SKIP() << "the kernel's guards of shared folders cannot be turned off here";
    ASSERT_TRUE(a_.ok()) << "cannot make the user " << a_.name();
    profile_ = folder_ + "/nobody-ZPX540-1-profile.plist";
    prev_ = folder_ + "/nobody-ZPX540-1-profile.prev.plist";
    side_ = profile_ + ".dummy";
    // B's own files outside the shared folder.
    std::string home = root_ + "/home/nobody";
    ASSERT_EQ(std::system(("mkdir -p " + Quote(home) + " && chown nobody:nogroup " + Quote(home)).c_str()), 0);
    bashrc_ = home + "/.bashrc";
    secret_ = home + "/secret";
    ASSERT_TRUE(OwnedByB(bashrc_, kBashrc, 0644));
    ASSERT_TRUE(OwnedByB(secret_, kSecret, 0600));
  }

  static constexpr const char* kBashrc = "alias ll='ls -l'\n";
  static constexpr const char* kSecret = "B's secret\n";

  // A file of B's, as B would have made it.
  static bool OwnedByB(const std::string& path, const std::string& text, mode_t mode) {
    return qvtest::WriteTextFile(path, text) && chown(path.c_str(), kNobody, kNogroup) == 0 &&
           chmod(path.c_str(), mode) == 0;
  }
  // Whether A can read anything of the text through the path.
  bool AReads(const std::string& path, const std::string& text) {
    return a_.Run([&] {
      // Without blocking on a FIFO A planted.
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      struct stat st;
      bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
      if (fd >= 0) close(fd);
      return regular && qvtest::ReadTextFile(path).find(text) != std::string::npos;
    });
  }
  void ExpectBsFilesUntouched() {
    EXPECT_EQ(qvtest::ReadTextFile(bashrc_), kBashrc);
    EXPECT_EQ(qvtest::ReadTextFile(secret_), kSecret);
    EXPECT_FALSE(AReads(secret_, kSecret));
    for (const std::string& p : {profile_, prev_, side_}) EXPECT_FALSE(AReads(p, kSecret)) << p;
  }
  std::string Swap() { return Helper({"qvPListSwapProfile_XPC", "2", profile_, prev_}, 10); }
  // A whole upload of one piece, as the pane makes it: its two answers.
  // As the print dialog saves: the piece and the install from helpers of one process.
  std::string Upload() {
    std::string url = "file://" + profile_, helper = root_ + QV_TEST_HELPER_EXE;
    return RunAsB({"/usr/bin/timeout", "-s", "KILL", "20", "/bin/sh", "-c",
                   "\"$0\" writeDataToPlistFile_XPC \"$1\" \"$2\"; \"$0\" writeDataToPlistFileRename_XPC \"$1\"",
                   helper, url, WholeProfileText()});
  }
  // The highest resident size the agent has had, in kB.
  long AgentPeakKB() {
    std::ifstream in("/proc/" + std::to_string(agent_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }
  std::string Log() { return qvtest::ReadTextFile(log_); }
  // The log line that names a refused path and A as its owner.
  bool Refused(const std::string& path) {
    return Log().find("refused " + path + ": ") != std::string::npos &&
           Log().find(" of " + a_.name() + " (uid ") != std::string::npos;
  }
  void Clear() {
    for (const std::string& p : {profile_, prev_, side_}) qvtest::RemoveTree(p);
  }

  qvtest::KernelGuardsOff guards_;
  qvtest::TestUser a_{qvtest::UniqueName("qvsfa")};
  std::string profile_, prev_, side_, bashrc_, secret_;
};

TEST_F(SharedFolder, TheBackupFollowsNoLinkThatAnotherUserPlanted) {
  StartAgent();
  std::string aFile = folder_ + "/qvsfa-own.txt";
  ASSERT_TRUE(a_.Run([&] { return qvtest::WriteTextFile(aFile, "echo run by A\n") && chmod(aFile.c_str(), 0666) == 0; }));
  struct Case {
    const char* name;
    std::string profileLink, prevLink;  // what A links B's names to; empty: B's own profile file, no prev
  } cases[] = {
      {"the prev name linked to B's shell start-up file", "", bashrc_},
      {"the profile name linked to A's file, the prev name to B's start-up file", aFile, bashrc_},
      {"the profile name linked to B's secret", secret_, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    if (c.profileLink.empty()) {
      ASSERT_TRUE(OwnedByB(profile_, WholeProfileText(), 0664));
    }
    ASSERT_TRUE(a_.Run([&] {
      return (c.profileLink.empty() || symlink(c.profileLink.c_str(), profile_.c_str()) == 0) &&
             (c.prevLink.empty() || symlink(c.prevLink.c_str(), prev_.c_str()) == 0);
    }));
    EXPECT_EQ(Swap(), "qvPListSwapProfile_XPC=TRUE\n");
    ExpectBsFilesUntouched();
    EXPECT_TRUE(Refused(c.prevLink.empty() ? profile_ : prev_)) << Log();
    struct stat st;
    // B's next view of the pane backs up again: still nothing through A's links.
    EXPECT_EQ(Swap(), "qvPListSwapProfile_XPC=TRUE\n");
    EXPECT_EQ(qvtest::ReadTextFile(bashrc_), kBashrc);
    if (!c.prevLink.empty()) {
      EXPECT_TRUE(lstat(prev_.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    }
  }
  EXPECT_EQ(qvtest::ReadTextFile(aFile), "echo run by A\n");
}

TEST_F(SharedFolder, TheBackupLeavesNoMomentInWhichALinkCanTakeThePrevName) {
  StartAgent();
  ASSERT_TRUE(OwnedByB(profile_, WholeProfileText(), 0664));
  ASSERT_EQ(Swap(), "qvPListSwapProfile_XPC=TRUE\n");
  struct stat st;
  ASSERT_EQ(lstat(prev_.c_str(), &st), 0) << "B has a prev file of its own";
  // A tries, for as long as B backs up, to put a link at the prev name.
  pid_t racer = a_.Start([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end)
      if (symlink(bashrc_.c_str(), prev_.c_str()) == 0) return true;
    return false;
  });
  ASSERT_GT(racer, 0);
  for (int round = 0; round < 10; ++round) EXPECT_EQ(Swap(), "qvPListSwapProfile_XPC=TRUE\n") << round;
  kill(racer, SIGKILL);
  int status;
  waitpid(racer, &status, 0);
  ASSERT_EQ(lstat(prev_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == kNobody) << "A took the prev name";
  EXPECT_EQ(qvtest::ReadTextFile(prev_), WholeProfileText());
  ExpectBsFilesUntouched();
}

TEST_F(SharedFolder, AFifoAtThePrevNameHoldsNoRequestUp) {
  StartAgent();
  // More than a pipe holds, so that a backup written into the FIFO would block.
  ASSERT_TRUE(OwnedByB(profile_, std::string(300000, 'x'), 0664));
  ASSERT_TRUE(a_.Run([&] { return mkfifo(prev_.c_str(), 0666) == 0 && chmod(prev_.c_str(), 0666) == 0; }));
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Swap(), "qvPListSwapProfile_XPC=TRUE\n");
    EXPECT_EQ(Helper({"qvPListExistProfile_XPC", profile_}, 10), "qvPListExistProfile_XPC=TRUE\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  }
  EXPECT_TRUE(Refused(prev_)) << Log();
  struct stat st;
  EXPECT_TRUE(lstat(prev_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(SharedFolder, AHugeSparseFileIsRefusedBeforeItIsRead) {
  qvtest::TempFolder snmpFolder("qvsfsnmp");
  qvtest::SnmpdPeer snmpd(snmpFolder.path());
  ASSERT_TRUE(snmpd.SetValues(qvtest::DeviceTable({{1, 11, 4, "Office", "office.icc", 1}})));
  std::string why;
  ASSERT_TRUE(snmpd.Start(&why)) << why;
  StartAgent(64 << 20);
  long before = AgentPeakKB();
  ASSERT_GT(before, 0);
  // Planted by A before B has a file, and B's own (a file of B's that grew past the bound).
  for (uid_t owner : {a_.uid(), static_cast<uid_t>(kNobody)}) {
    SCOPED_TRACE(owner == kNobody ? "B's own" : "A's");
    Clear();
    {
      int fd = open(profile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(ftruncate(fd, 64ll << 30), 0);
      close(fd);
    }
    ASSERT_EQ(chown(profile_.c_str(), owner, owner), 0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Swap(), "qvPListSwapProfile_XPC=TRUE\n");
    EXPECT_EQ(Helper({"qvPListExistProfile_XPC", profile_}, 10), "qvPListExistProfile_XPC=FALSE\n");
    EXPECT_EQ(Helper({"mibwalk_XPC", "ZPX540-1", "nobody", "snmpwalk", "-Os", "-c", qvtest::kTestCommunity, "-v", "1",
                      snmpd.address(), qvtest::kProfileEntryOid},
                     20)
                  .rfind("mibwalk_XPC=iRet=", 0),
              0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    int status;
    if (waitpid(agent_, &status, WNOHANG) != 0) {
      agent_ = -1;  // reaped: nothing for the tear-down to stop
      FAIL() << "the agent ended";
    }
    EXPECT_LT(AgentPeakKB() - before, 64 * 1024) << "kB more at the peak";
    EXPECT_NE(Log().find("refused " + profile_ + ": a file of "), std::string::npos) << Log();
    EXPECT_FALSE(qvtest::PathExists(prev_) && qvtest::ReadTextFile(prev_).size() > 0);
    struct stat st;
    ASSERT_EQ(stat(profile_.c_str(), &st), 0);
    // B's own oversized file is replaced by the walk's; A's stays A's.
    if (owner == kNobody) {
      EXPECT_LT(st.st_size, 1 << 20);
    } else {
      EXPECT_EQ(st.st_size, 64ll << 30);
    }
  }
}

TEST_F(SharedFolder, AnotherUsersEntriesAtTheUsersNamesAreRefusedAndLogged) {
  StartAgent();
  const std::string aText = WholeProfileText() + "<!-- A's -->";
  struct Kind {
    const char* name;
    std::function<bool(const std::string&)> plant;
    std::function<bool(const struct stat&)> is;
  } kinds[] = {
      {"file", [&](const std::string& p) { return qvtest::WriteTextFile(p, aText) && chmod(p.c_str(), 0666) == 0; },
       [](const struct stat& st) { return S_ISREG(st.st_mode); }},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0777) == 0 && chmod(p.c_str(), 0777) == 0; },
       [](const struct stat& st) { return S_ISDIR(st.st_mode); }},
      {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0 && chmod(p.c_str(), 0666) == 0; },
       [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
  };
  for (const Kind& k : kinds) {
    for (const std::string* name : {&profile_, &prev_, &side_}) {
      SCOPED_TRACE(std::string(k.name) + " at " + *name);
      Clear();
      ASSERT_TRUE(qvtest::WriteTextFile(log_, ""));
      // B's own profile file, except where A was first.
      if (name != &profile_) {
        ASSERT_TRUE(OwnedByB(profile_, WholeProfileText(), 0664));
      }
      ASSERT_TRUE(a_.Run([&] { return k.plant(*name); }));
      auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(Swap(), "qvPListSwapProfile_XPC=TRUE\n");
      std::string upload = Upload();
      std::string exist = Helper({"qvPListExistProfile_XPC", profile_}, 10);
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
      EXPECT_TRUE(Refused(*name)) << Log();
      if (name == &prev_) {
        EXPECT_EQ(upload, "writeDataToPlistFile_XPC=TRUE\nwriteDataToPlistFileRename_XPC=TRUE\n") << Log();
      } else {
        // The save is reported as failed, never as done.
        EXPECT_NE(upload.find("=FALSE\n"), std::string::npos) << upload;
      }
      EXPECT_EQ(exist, name == &profile_ ? "qvPListExistProfile_XPC=FALSE\n" : "qvPListExistProfile_XPC=TRUE\n");
      // A's entry is as A left it, and nothing of A's reached B's files.
      struct stat st;
      ASSERT_EQ(lstat(name->c_str(), &st), 0);
      EXPECT_TRUE(k.is(st) && st.st_uid == a_.uid());
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(qvtest::ReadTextFile(*name), aText);
      }
      if (S_ISDIR(st.st_mode)) {
        EXPECT_TRUE(a_.Run([&] { return rmdir(name->c_str()) == 0; })) << "still empty";
      }
      for (const std::string* other : {&profile_, &prev_, &side_})
        if (other != name && qvtest::PathExists(*other)) {
          EXPECT_EQ(qvtest::ReadTextFile(*other).find("A's"), std::string::npos) << *other;
        }
    }
  }
  ExpectBsFilesUntouched();
}

}  // namespace
