#include "QVWriteProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "QVFileDescriptor.h"

int QVWriteProbe(const char* path) {
  if (!path || !*path || strlen(path) > 254) return 0;
  struct stat st;
  bool existed = stat(path, &st) == 0;
  umask(002);
  QVFileDescriptor fd(open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0664));
  if (!fd) return 0;
  fd.Reset();
  if (!existed) unlink(path);
  return 1;
}
