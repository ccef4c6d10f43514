// A temporary installation root with the real helper application at its installed path
// and the real ProfileAgent started for that root on its socket, stopped by its process
// id when the test ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "QVTestFolder.h"
#include "client_fixture.h"

extern char** environ;

class RealAgentRoot : public FakeHelperRoot {
 protected:
  void SetUp() override {
    FakeHelperRoot::SetUp();
    chmod(root_.c_str(), 0755);
    std::string helper = QVHelperPath();
    std::string dir = helper.substr(0, helper.rfind('/'));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "' && cp '" QV_REAL_HELPER "' '" + helper + "'").c_str()), 0);
    snmpConf_ = root_ + "/agent-snmp";
    ASSERT_EQ(std::system(("mkdir -p '" + snmpConf_ + "'").c_str()), 0);
  }
  void TearDown() override {
    StopAgent();
    FakeHelperRoot::TearDown();
  }

  // Starts ProfileAgent for this root; its SNMP library walks the given port by default.
  void StartAgent(int snmpPort = 0) {
    if (snmpPort) std::ofstream(snmpConf_ + "/snmp.conf") << "defaultPort " << snmpPort << "\n";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back("SNMPCONFPATH=" + snmpConf_);
    env.push_back("SNMP_PERSISTENT_DIR=" + snmpConf_);
    env.push_back("MIBS=");
    env.push_back("MIBDIRS=/dev/null");
    std::vector<char*> e;
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    char* argv[] = {const_cast<char*>(QV_REAL_AGENT), nullptr};
    // The agent writes into a file of the root, not the test's output: should the test
    // die before stopping it, an agent holding the test's output open would keep the
    // test runner waiting.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    std::string log = root_ + "/agent.log";
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    int spawned = posix_spawn(&agent_, QV_REAL_AGENT, &files, nullptr, argv, e.data());
    posix_spawn_file_actions_destroy(&files);
    ASSERT_EQ(spawned, 0);
    std::string sock = root_ + "/run/user/" + std::to_string(getuid()) + "/xpc/ProfileAgent.sock";
    for (int i = 0; i < 100; ++i) {
      if (qvtest::SocketAccepts(sock)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "ProfileAgent did not come up";
  }
  void StopAgent() {
    if (agent_ <= 0) return;
    kill(agent_, SIGTERM);
    int status;
    waitpid(agent_, &status, 0);
    agent_ = -1;
  }

  pid_t agent_ = -1;
  std::string snmpConf_;
};
