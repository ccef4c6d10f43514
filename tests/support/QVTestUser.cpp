#include "QVTestUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace qvtest {

namespace {

const char* const kGuards[4] = {"/proc/sys/fs/protected_symlinks", "/proc/sys/fs/protected_hardlinks",
                                "/proc/sys/fs/protected_fifos", "/proc/sys/fs/protected_regular"};

std::string ReadLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool WriteLine(const char* path, const std::string& value) {
  std::ofstream out(path);
  out << value << "\n";
  out.close();
  return static_cast<bool>(out);
}

bool LookUp(const std::string& name, uid_t* uid, gid_t* gid) {
  struct passwd* pw = getpwnam(name.c_str());
  if (!pw) return false;
  *uid = pw->pw_uid;
  *gid = pw->pw_gid;
  return true;
}

}  // namespace

std::string UniqueName(const std::string& prefix) { return prefix + std::to_string(getpid()); }

TestUser::TestUser(const std::string& name) : name_(name) {
  if (geteuid() != 0) return;
  // A user left by a test that was killed goes first.
  std::string quiet = " >/dev/null 2>&1";
  std::system(("/usr/sbin/userdel " + name_ + quiet).c_str());
  // The account files are locked while another test adds or removes its own user.
  std::string add = "/usr/sbin/useradd --system --no-create-home --user-group --shell /usr/sbin/nologin " + name_ + quiet;
  for (int attempt = 0; attempt < 20 && !ok_; ++attempt) {
    if (attempt) usleep(200000);
    ok_ = std::system(add.c_str()) == 0 && LookUp(name_, &uid_, &gid_);
  }
}

TestUser::~TestUser() {
  if (!ok_) return;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (std::system(("/usr/sbin/userdel " + name_ + " >/dev/null 2>&1").c_str()) == 0) return;
    usleep(200000);
  }
}

pid_t TestUser::Start(const std::function<bool()>& fn) const {
  if (!ok_) return -1;
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (setgroups(0, nullptr) != 0 || setresgid(gid_, gid_, gid_) != 0 || setresuid(uid_, uid_, uid_) != 0) _exit(2);
  _exit(fn() ? 0 : 1);
}

bool TestUser::Run(const std::function<bool()>& fn) const {
  pid_t pid = Start(fn);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

KernelGuardsOff::KernelGuardsOff() {
  for (int i = 0; i < 4; ++i) {
    saved_[i] = ReadLine(kGuards[i]);
    if (saved_[i].empty() || saved_[i] == "0") continue;
    if (!WriteLine(kGuards[i], "0") || ReadLine(kGuards[i]) != "0") off_ = false;
  }
}

KernelGuardsOff::~KernelGuardsOff() {
  for (int i = 0; i < 4; ++i)
    if (!saved_[i].empty() && saved_[i] != "0") WriteLine(kGuards[i], saved_[i]);
}

}  // namespace qvtest
