/*
 * Opens and reads files by path, reporting failure as false plus a one-line reason. QVHostReadFile
 * goes through QVHostOpenFile, so both refuse the same paths.
 */
#include "HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

bool QVHostOpenFile(const std::string& path, const std::string& what, QVFileDescriptor* fd, std::string* why) {
  const std::string named = what + " " + path;
  // O_NOCTTY keeps a terminal named by mistake from becoming the process's controlling terminal.
  QVFileDescriptor f(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!f) {
    *why = named + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // Asks the open descriptor rather than the path, so the checks describe the very file that is
  // handed on.
  if (fstat(f.get(), &st) != 0) {
    *why = named + " cannot be examined: " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *why = named + " is a directory";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = named + " is no regular file";
    return false;
  }
  *fd = std::move(f);
  return true;
}

bool QVHostReadFile(const std::string& path, const std::string& what, std::string* bytes, std::string* why) {
  QVFileDescriptor f;
  if (!QVHostOpenFile(path, what, &f, why)) return false;
  // Cleared only after the open succeeds; a read error later leaves the part read so far.
  bytes->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(f.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = what + " " + path + " cannot be read: " + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    bytes->append(buf, static_cast<size_t>(n));
  }
}
