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
#include <string>
#include <thread>
#include <vector>

#include "QVSnmpPeers.h"
#include "QVTestFolder.h"

extern char** environ;

namespace {

const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;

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
                                    "SNMP_PERSISTENT_DIR=" + snmp_, "MIBDIRS=" + snmp_, "MIBS="};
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

  std::string Helper(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {root_ + QV_TEST_HELPER_EXE};
    argv.insert(argv.end(), words.begin(), words.end());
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

  void StartAgent() {
    agent_ = AsNobody({root_ + QV_TEST_AGENT_EXE}, nullptr);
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

  std::string root_, folder_, snmp_;
  pid_t agent_ = -1;
};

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
  // A whole file of the profile file's shape, small enough for one command word.
  std::string columns;
  for (const char* c : {"IndexOnDevice", "InMenu", "ProfileClass", "Location", "ProfileName", "FileName"})
    columns += std::string("<key>") + c + "</key><dict/>";
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  for (const char* t : {"RGB", "SIM", "DST"}) text += std::string("<key>") + t + "</key><dict>" + columns + "</dict>";
  text += "</dict></plist>\n";
  EXPECT_EQ(Helper({"writeDataToPlistFile_XPC", url, text}), "writeDataToPlistFile_XPC=TRUE\n");
  EXPECT_EQ(Helper({"writeDataToPlistFileRename_XPC", url}), "writeDataToPlistFileRename_XPC=FALSE\n");
  EXPECT_EQ(Helper({"qvPListRemove_XPC", other}), "qvPListRemove_XPC=FALSE\n");
  EXPECT_EQ(qvtest::ReadTextFile(other), "daemon's own");
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1u);
  (void)kNogroup;
}

}  // namespace
