/*
 * Tests a path by actually opening it for reading and writing, then closing it without having
 * written a byte.
 */
#include "QVWriteProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "QVFileDescriptor.h"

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

int QVWriteProbe(const char* path) {
  if (!path || !*path || strlen(path) > 254) return 0;
  return QVWriteProbePath(path);
}
