// A second local user for the tests where another user is the threat, and the kernel's
// own guards of shared folders turned off so that they do not hide what the code does.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace qvtest {

// A system user made for one test (useradd, no home, no login) and removed (userdel)
// when the object goes.  Needs root; ok() says whether the user exists.  Tests that run
// at the same time need names of their own (UniqueName).
// The prefix followed by this process's id.
std::string UniqueName(const std::string& prefix);

class TestUser {
 public:
  explicit TestUser(const std::string& name);
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Runs fn in a child process with this user's identity alone; true when fn did.
  bool Run(const std::function<bool()>& fn) const;
  // Starts fn in such a child without waiting; its pid, or -1.
  pid_t Start(const std::function<bool()>& fn) const;

 private:
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool ok_ = false;
};

// fs.protected_symlinks, protected_hardlinks, protected_fifos and protected_regular at 0
// for the object's life, restored after.  off() is false when they could not be set (no
// root, or a read-only /proc/sys) and any of them is on.
class KernelGuardsOff {
 public:
  KernelGuardsOff();
  ~KernelGuardsOff();
  KernelGuardsOff(const KernelGuardsOff&) = delete;
  KernelGuardsOff& operator=(const KernelGuardsOff&) = delete;
  bool off() const { return off_; }

 private:
  std::string saved_[4];
  bool off_ = true;
};

}  // namespace qvtest
