// A temporary installation root holding the profile folder, with the process-wide
// profile paths pointed at it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "QVProfileFile.h"
#include "QVSys.h"
#include "QVTestFolder.h"
#include "QVWriteProbe.h"

class ProfileFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvstoreXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    setenv("QUARVEL_ROOT", root_.c_str(), 1);
    folder_ = QVRootPath("/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1/");
    ASSERT_EQ(std::system(("mkdir -p '" + folder_ + "'").c_str()), 0);
    ASSERT_EQ(QVPListSetProfilePaths("user", "ZPX540-1"), 0);
  }
  void TearDown() override {
    std::system(("chmod -R u+w '" + root_ + "'; rm -rf '" + root_ + "'").c_str());
    unsetenv("QUARVEL_ROOT");
  }
  std::string Profile() const { return QV_PLIST_PROFILE_PATH; }
  std::string Prev() const { return QV_PLIST_PROFILE_PREV_PATH; }
  static bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
  }
  // Runs a Python script with the profile path as its argument; its exit status.
  int Python(const std::string& script) {
    std::string py = root_ + "/check.py";
    qvtest::WriteTextFile(py, script);
    return std::system(("/usr/bin/python3 '" + py + "' '" + Profile() + "'").c_str());
  }
  std::string root_, folder_;
};

inline ProfileRecord Rec(int index, int state, int klass, const char* file, const char* name = "", int location = 4) {
  ProfileRecord r{};
  r.iIndexOnDevice = index;
  r.iInMenu = state;
  r.iProfileClass = klass;
  strncpy(r.FileName, file, sizeof r.FileName - 1);
  strncpy(r.ProfileName, name, sizeof r.ProfileName - 1);
  r.iLocation = location;
  return r;
}

// A zeroed table holding the records in its first slots.
using TablePtr = std::unique_ptr<ProfileRecordTable>;
inline TablePtr NewTable(std::initializer_list<ProfileRecord> recs = {}) {
  TablePtr t(new ProfileRecordTable{});
  int i = 0;
  for (const auto& r : recs) t->litem[i++] = r;
  t->iNum = i;
  return t;
}

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs fn in a child process as the user nobody (root ignores permissions, so a
// permission case proves nothing as root); the child's exit status, or -1.
inline int RunAsNobody(const std::function<int()>& fn) {
  struct passwd* pw = getpwnam("nobody");
  if (!pw) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (getuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(pw->pw_gid, pw->pw_gid, pw->pw_gid) != 0 ||
          setresuid(pw->pw_uid, pw->pw_uid, pw->pw_uid) != 0)
        _exit(99);
    }
    _exit(fn());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
