#include "QVTestFolder.h"

#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qvtest {

// mkdtemp overwrites the X's in place, hence the writable, null-terminated copy. On failure path_
// stays empty, and the destructor then removes nothing.
TempFolder::TempFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + (prefix ? prefix : "qvtest") + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data())) path_ = buffer.data();
}

TempFolder::~TempFolder() {
  if (!path_.empty()) RemoveTree(path_);
}

std::string TempFolder::MakeFolder(const std::string& name) const {
  std::string full = Sub(name);
  std::string partial;
  size_t from = 0;
  // Each pass creates a longer prefix: for "/tmp/q/a/b" the empty one is skipped, then "/tmp",
  // "/tmp/q", "/tmp/q/a" and the whole path follow. EEXIST lets existing parents pass.
  while (from <= full.size()) {
    size_t slash = full.find('/', from);
    if (slash == std::string::npos) slash = full.size();
    partial = full.substr(0, slash);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return "";
    from = slash + 1;
  }
  return full;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing first brings buffered write errors into the result; a failed open also yields false.
  return static_cast<bool>(out.flush());
}

bool ReplaceTextFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  if (!WriteTextFile(temporary, text)) return false;
  return rename(temporary.c_str(), path.c_str()) == 0;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool PathExists(const std::string& path) {
  // lstat counts a dangling symbolic link as present.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A test may have left folders without write or search permission.
static int OpenUp(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_D || type == FTW_DNR) chmod(path, (st->st_mode & 07777) | 0700);
  return 0;
}

static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

bool RemoveTree(const std::string& path) {
  if (!PathExists(path)) return true;
  nftw(path.c_str(), OpenUp, 16, FTW_PHYS);
  // Depth-first order empties a folder before remove() reaches it, and FTW_PHYS keeps links from
  // being followed out of the tree.
  nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  return !PathExists(path);
}

bool SocketAccepts(const std::string& path) {
  struct sockaddr_un addr = {};
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

ArgvWords::ArgvWords(std::initializer_list<std::string> words) : words_(words) { Point(); }
ArgvWords::ArgvWords(const std::vector<std::string>& words) : words_(words) { Point(); }

void ArgvWords::Point() {
  pointers_.clear();
  for (std::string& w : words_) pointers_.push_back(w.data());
  // The closing null is not counted by argc().
  pointers_.push_back(nullptr);
}

}  // namespace qvtest
