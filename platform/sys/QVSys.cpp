#include "QVSys.h"

#include "QVFileDescriptor.h"

#include <fcntl.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string QVRootPath(const std::string& absolutePath) {
  const char* root = std::getenv("QUARVEL_ROOT");
  if (!root || !*root) return absolutePath;
  std::string r(root);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r == "/") return absolutePath;
  return r + absolutePath;
}

static bool PasswdEntry(std::string* login, std::string* gecos) {
  long sz = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(sz > 0 ? static_cast<size_t>(sz) : 16384);
  struct passwd pw;
  struct passwd* res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) != 0 || !res) return false;
  if (login) *login = res->pw_name ? res->pw_name : "";
  if (gecos) *gecos = res->pw_gecos ? res->pw_gecos : "";
  return true;
}

std::string QVLoginName() {
  std::string login;
  PasswdEntry(&login, nullptr);
  return login;
}

std::string QVFullUserName() {
  std::string login, gecos;
  if (!PasswdEntry(&login, &gecos)) return std::string();
  // The comment field may carry office and telephone after commas.
  std::string full = gecos.substr(0, gecos.find(','));
  return full.empty() ? login : full;
}

static std::atomic<QVSysLogHook> gHook{nullptr};

void QVSysLogSetHook(QVSysLogHook hook) { gHook.store(hook); }

void QVSysLog(int priority, const char* format, ...) {
  char line[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  syslog(priority, "%s", line);
  if (QVSysLogHook hook = gHook.load()) hook(priority, line);
  if (const char* capture = std::getenv("QUARVEL_LOG_CAPTURE"); capture && *capture) {
    QVFileDescriptor fd(open(capture, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (fd) {
      char out[2100];
      int n = snprintf(out, sizeof out, "%d %s\n", priority, line);
      if (n > 0) {
        ssize_t w = write(fd.get(), out, static_cast<size_t>(n) < sizeof out ? static_cast<size_t>(n) : sizeof out - 1);
        (void)w;
      }
    }
  }
}

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>

static int WriteAll(int fd, const void* bytes, size_t length) {
  const char* p = static_cast<const char*>(bytes);
  while (length) {
    ssize_t n = write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

// A writer killed between creating its temporary file and the rename leaves the file
// behind.  Each writer holds a lock on its temporary file while it writes, so one that
// this user owns and that nobody holds locked is a dead writer's, and goes.
static void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  std::string prefix = "." + base + ".";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    QVFileDescriptor fd(
        openat(dirfd(d), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) unlinkat(dirfd(d), name.c_str(), 0);
  }
  closedir(d);
}

// No fsync: renaming over the old file already leaves it whole when the process
// dies or the disk fills, and ext4 flushes a file renamed over another before the
// rename itself reaches the disk.
int QVWriteFileAtomically(const std::string& path, const void* bytes, size_t length) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  RemoveStaleTemporaries(dir, base);
  std::string tmpl = dir + "." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  // A folder that cannot take the new file fails the write: writing over the file in
  // place could leave half of it.
  QVFileDescriptor fd(mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return -1;
  // Held until the descriptor closes: this temporary file is not stale.
  flock(fd.get(), LOCK_EX);
  mode_t mode;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int rc = fchmod(fd.get(), mode);
  if (rc == 0) rc = WriteAll(fd.get(), bytes, length);
  int saved = errno;
  if (fd.Close() != 0 && rc == 0) {
    rc = -1;
    saved = errno;
  }
  if (rc == 0 && rename(name.data(), path.c_str()) != 0) {
    rc = -1;
    saved = errno;
  }
  if (rc != 0) {
    unlink(name.data());
    errno = saved;
  }
  return rc;
}
