#include "QVWriteProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "QVFileDescriptor.h"
#include "QVSys.h"

int QVWriteProbePath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return 0;
  struct stat st;
  // Taken before the open, whose O_CREAT would make an absent file look old.
  bool existed = stat(path.c_str(), &st) == 0;
  umask(002);
  QVFileDescriptor fd(open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0664));
  if (!fd) return 0;
  fd.Reset();
  if (!existed) unlink(path.c_str());
  return 1;
}

// The store's files lie in a folder that every user may write: what another user put at
// the path is not this user's file, and the probe never opens an existing name for
// writing nor follows a link (see QVOpenOwnFile).
int QVWriteProbe(const char* path) {
  if (!path || !*path || strlen(path) > 254) return 0;
  umask(002);
  std::string name;
  QVFileDescriptor folder(QVOpenFolderOf(path, &name));
  if (!folder) return 0;
  struct stat st;
  bool missing = false;
  if (QVCheckOwnEntryAt(folder.get(), name, path, &st, &missing) != 0) return 0;
  if (!missing) return !S_ISDIR(st.st_mode) && faccessat(folder.get(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
  QVFileDescriptor fd(
      openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0664));
  if (!fd) return 0;
  fd.Reset();
  unlinkat(folder.get(), name.c_str(), 0);
  return 1;
}
