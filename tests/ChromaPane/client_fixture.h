// A temporary installation root with the fake helper at the helper application's
// path, recording the commands the pane sends.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QVHelperCommand.h"
#include "QVPListClient.h"
#include "QVSys.h"

class FakeHelperRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvclientXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    setenv("QUARVEL_ROOT", root_.c_str(), 1);
    folder_ = QVRootPath("/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1");
    ASSERT_EQ(std::system(("mkdir -p '" + folder_ + "'").c_str()), 0);
    log_ = root_ + "/calls.log";
    config_ = root_ + "/config.json";
    setenv("QV_FAKE_HELPER_LOG", log_.c_str(), 1);
    setenv("QV_FAKE_HELPER_CONFIG", config_.c_str(), 1);
    Configure("{}");
  }
  void TearDown() override {
    std::system(("rm -rf '" + root_ + "'").c_str());
    unsetenv("QUARVEL_ROOT");
  }
  void InstallFakeHelper() {
    std::string helper = QVHelperPath();
    std::string dir = helper.substr(0, helper.rfind('/'));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "' && cp '" QV_FAKE_HELPER "' '" + helper + "'").c_str()), 0);
  }
  // Replies by command name: a text, or a list of texts for its first, second... call.
  void Configure(const std::string& json) { std::ofstream(config_) << json; }
  // The commands sent so far, each as the JSON list of its words.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    std::ifstream f(log_);
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
  }
  // Only the command names, in order.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const std::string& c : Calls()) {
      size_t a = c.find('"'), b = c.find('"', a + 1);
      out.push_back(c.substr(a + 1, b - a - 1));
    }
    return out;
  }
  std::string ProfilePath() {
    std::string p, q;
    QVPListClientPaths(&p, &q);
    return p;
  }
  std::string root_, folder_, log_, config_;
};
