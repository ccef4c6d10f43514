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
#include <sys/random.h>
#include <sys/stat.h>
#include <cerrno>

static std::string OwnerName(uid_t uid) {
  long sz = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(sz > 0 ? static_cast<size_t>(sz) : 16384);
  struct passwd pw;
  struct passwd* res = nullptr;
  std::string name = getpwuid_r(uid, &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name ? res->pw_name : "";
  return name + (name.empty() ? "" : " ") + "(uid " + std::to_string(uid) + ")";
}

static const char* KindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return "a file";
    case S_IFDIR: return "a folder";
    case S_IFLNK: return "a symbolic link";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    default: return "an unknown entry";
  }
}

void QVLogRefusedEntry(const std::string& path, const struct stat& st, const char* why) {
  QVSysLog(LOG_WARNING, "refused %s: %s of %s, %s", path.c_str(), KindOf(st.st_mode), OwnerName(st.st_uid).c_str(),
           why);
}

int QVOpenFolderOf(const std::string& path, std::string* name) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name->empty() || *name == "." || *name == ".." || path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

static_assert(kQVOwnFileMaxBytes == 4ll * 1024 * 1024, "the refusal's text names the bound");

// Why what was opened or looked at does not count as the caller's file; none when it does.
static const char* NotOwn(const struct stat& st, int* err) {
  *err = EPERM;
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != geteuid()) return "not the user's own";
  if (st.st_nlink != 1) return "a file of more than one link";
  if (st.st_size > kQVOwnFileMaxBytes) {
    *err = EFBIG;
    return "larger than the 4 MiB that such a file may have";
  }
  return nullptr;
}

int QVOpenOwnFileAt(int folder, const std::string& name, const std::string& path, struct stat* st) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOFOLLOW: a link fails
  // here (ELOOP) and is then looked at, not followed.
  int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat own;
  if (!st) st = &own;
  if (fd < 0) {
    int saved = errno;
    int err = 0;
    const char* why = nullptr;
    if (saved != ENOENT && fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (why = S_ISLNK(st->st_mode) ? "not followed" : NotOwn(*st, &err))) {
      QVLogRefusedEntry(path, *st, why);
      saved = err ? err : EPERM;
    }
    errno = saved;
    return -1;
  }
  int err = 0;
  const char* why = fstat(fd, st) != 0 ? "its status unknown" : NotOwn(*st, &err);
  if (why) {
    QVLogRefusedEntry(path, *st, why);
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int QVOpenOwnFile(const std::string& path, struct stat* st) {
  std::string name;
  QVFileDescriptor folder(QVOpenFolderOf(path, &name));
  if (!folder) return -1;
  return QVOpenOwnFileAt(folder.get(), name, path, st);
}

int QVCheckOwnEntryAt(int folder, const std::string& name, const std::string& path, struct stat* st, bool* missing) {
  struct stat own;
  if (!st) st = &own;
  *missing = false;
  if (fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return -1;
    *missing = true;
    return 0;
  }
  // A rename over the name or its removal acts on the entry itself, never on what a link
  // there names, so the user's own entry of any kind may go; another user's may not.
  if (st->st_uid != geteuid()) {
    QVLogRefusedEntry(path, *st, "not the user's own");
    errno = EPERM;
    return -1;
  }
  return 0;
}

bool QVReadOwnFile(int fd, std::string* out) {
  out->clear();
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  const off_t bound = kQVOwnFileMaxBytes;
  out->reserve(static_cast<size_t>(st.st_size < bound ? st.st_size : bound) + 1);
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    if (n < 0 || out->size() + static_cast<size_t>(n) > static_cast<size_t>(kQVOwnFileMaxBytes)) {
      out->clear();
      if (n > 0) errno = EFBIG;
      return false;
    }
    out->append(buf, static_cast<size_t>(n));
  }
}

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
static void RemoveStaleTemporaries(int folder, const std::string& base) {
  std::string prefix = "." + base + ".";
  int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listed >= 0 ? fdopendir(listed) : nullptr;
  if (!d) {
    if (listed >= 0) close(listed);
    return;
  }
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

// A new file of the caller's own beside the target: O_EXCL makes sure that nothing
// anyone planted under the chosen name is opened instead.
static int CreateTemporary(int folder, const std::string& base, std::string* name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char r[6];
    if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) return -1;
    *name = "." + base + ".";
    for (unsigned char c : r) *name += kLetters[c % (sizeof kLetters - 1)];
    int fd = openat(folder, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The temporary is flushed before the rename and the folder after it: without that a
// crash soon after can leave a file of zero bytes under the path on file systems that
// do not order a rename after the data it replaces.
int QVWriteFileAtomically(const std::string& path, const void* bytes, size_t length) {
  std::string base;
  QVFileDescriptor folder(QVOpenFolderOf(path, &base));
  if (!folder) return -1;
  struct stat st;
  bool missing = false;
  if (QVCheckOwnEntryAt(folder.get(), base, path, &st, &missing) != 0) return -1;
  RemoveStaleTemporaries(folder.get(), base);
  std::string name;
  // A folder that cannot take the new file fails the write: writing over the file in
  // place could leave half of it.
  QVFileDescriptor fd(CreateTemporary(folder.get(), base, &name));
  if (!fd) return -1;
  // Held until the descriptor closes: this temporary file is not stale.
  flock(fd.get(), LOCK_EX);
  mode_t mode;
  if (!missing && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int rc = fchmod(fd.get(), mode);
  if (rc == 0) rc = WriteAll(fd.get(), bytes, length);
  if (rc == 0) rc = fsync(fd.get());
  int saved = errno;
  if (rc == 0 && renameat(folder.get(), name.c_str(), folder.get(), base.c_str()) != 0) {
    rc = -1;
    saved = errno;
  }
  if (rc != 0) {
    unlinkat(folder.get(), name.c_str(), 0);
    errno = saved;
    return -1;
  }
  fd.Close();
  if (fsync(folder.get()) != 0) return -1;
  return 0;
}
