// A temporary installation root for the service's tests, file helpers, and the
// re-run of one test as the user nobody for the cases where permissions matter.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "QVTestFolder.h"

namespace svctest {

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A small file text of the profile file's shape (every class with its six columns), with
// one file-name cell that tells texts apart.
inline std::string ProfileText(const std::string& fileName) {
  std::string columns;
  for (const char* c : {"IndexOnDevice", "InMenu", "ProfileClass", "Location", "ProfileName"})
    columns += std::string("<key>") + c + "</key><dict/>";
  columns += "<key>FileName</key><dict><key>FileName0000</key><string>" + fileName + "</string></dict>";
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  for (const char* t : {"RGB", "SIM", "DST"}) text += std::string("<key>") + t + "</key><dict>" + columns + "</dict>";
  return text + "<key>PlistVersion</key><integer>1</integer></dict></plist>\n";
}

inline bool MakeFolders(const std::string& path) { return Shell("mkdir -p " + Quote(path)) == 0; }

inline const char kNobodyChild[] = "QV_SVC_NOBODY_ROOT";

// Whether this process is the re-run of a test as nobody.
inline bool InNobodyChild() { return std::getenv(kNobodyChild) != nullptr; }

// A fresh root under /tmp that every user may traverse, removed at the end; in the
// re-run as nobody, the parent's root.
class TempRoot {
 public:
  TempRoot() {
    if (const char* given = std::getenv(kNobodyChild)) {
      path_ = given;
      owned_ = false;
      return;
    }
    char tmpl[] = "/tmp/qvsvcXXXXXX";
    if (mkdtemp(tmpl)) {
      path_ = tmpl;
      chmod(path_.c_str(), 0755);
    }
  }
  ~TempRoot() {
    if (owned_ && !path_.empty()) Shell("chmod -R u+rwx " + Quote(path_) + " 2>/dev/null; rm -rf " + Quote(path_));
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return path_; }
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  bool owned_ = true;
};

// Runs the current test again in a child process as nobody, sharing the root, and
// gives the child's exit status (0 when all its checks passed).  Permissions mean
// nothing to root, so a permission case run by root proves nothing in root's own
// process.  Called by a process that is not root, it gives -1: run the case here.
inline int RerunAsNobody(const std::string& root) {
  if (geteuid() != 0) return -1;
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string(t->test_suite_name()) + "." + t->name();
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 127;
  self[n] = 0;
  std::string command = std::string(kNobodyChild) + "=" + Quote(root) +
                        " setpriv --reuid=nobody --regid=nogroup --clear-groups " + Quote(self) +
                        " --gtest_filter=" + Quote(filter) + " >&2";
  int status = Shell(command);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace svctest
