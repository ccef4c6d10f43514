/*
 * Carries out the profile file's operations on paths handed in as arguments, keeping no state
 * between calls. The path builder supplies a profile path and a prev path, which the swap moves
 * data between: a backup copies through two descriptors, a restore renames. Storing turns three
 * tables into XML bytes and passes them to the atomic writer, while the text check runs the same
 * table reader that ordinary reads use.
 */
#include "QVProfilePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <memory>

#include "QVFileDescriptor.h"
#include "QVPropertyListDocument.h"
#include "QVProfileReader.h"
#include "QVSys.h"
#include "QVWriteProbe.h"

#ifndef QV_PROFILE_DIR
#error "QV_PROFILE_DIR must name the installed profile folder"
#endif

bool QVPListProfilePaths(const char* user, const char* model, std::string* profile, std::string* prev) {
  if (!user || !model) return false;
  std::string folder = QVRootPath(QV_PROFILE_DIR "/");
  std::string p = folder + user + "-" + model + "-profile.plist";
  std::string q = folder + user + "-" + model + "-profile.prev.plist";
  if (p.size() > kQVMaxProfilePathBytes || q.size() > kQVMaxProfilePathBytes) return false;
  *profile = p;
  *prev = q;
  return true;
}

int QVPListProbeAt(const char* path) {
  if (!path) return 0;
  // The scan stops at 255 bytes, so an overlong path yields 255 and is refused without being
  // measured to its end.
  size_t n = strnlen(path, kQVMaxProfilePathBytes + 1);
  return n > 0 && n <= kQVMaxProfilePathBytes ? QVWriteProbe(path) : 0;
}

int QVPListStoreTablesAt(const char* path, const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                         const ProfileRecordTable* dst) {
  CFRef<CFDataRef> xml = QVPListCreateFileData(rgb, sim, dst);
  if (!path || !xml) return -1;
  return QVWriteFileAtomically(path, CFDataGetBytePtr(xml), static_cast<size_t>(CFDataGetLength(xml)));
}

bool QVPListIsProfileFileText(const std::string& bytes) {
  QVPListDocument doc;
  if (!doc.Load(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size())) return false;
  // The tables are scratch space: only the reader's result counts, and they go when the check
  // returns.
  auto tables = std::make_unique<ProfileRecordTable[]>(3);
  return QVPListTablesFromDocument(doc.Root(), &tables[0], &tables[1], &tables[2]) == 0;
}

static bool WriteAll(int fd, const char* p, size_t n) {
  // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
  // interrupted call is simply repeated.
  while (n) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int QVPListSwapAt(int code, const char* profile, const char* prev) {
  switch (code) {
    case 2: {
      // The old backup must go first: the new one is opened with O_APPEND and without O_TRUNC, so
      // leftover bytes would stay in front of the copy.
      if (prev) remove(prev);
      // O_NONBLOCK: a FIFO at the path must not hold the service up.
      QVFileDescriptor in(profile ? open(profile, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY) : -1);
      QVFileDescriptor out(prev ? open(prev, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0664) : -1);
      struct stat st;
      // Only a regular file is copied: anything else at the path is no profile file.
      if (!in || !out || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
      char buf[65535];
      for (;;) {
        ssize_t n = read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !WriteAll(out.get(), buf, static_cast<size_t>(n))) break;
      }
      return 0;
    }
    case 1:
      return prev && remove(prev) == 0 ? 0 : -1;
    case 0:
      // The rename replaces the profile file in one step and uses up the backup.
      return profile && prev && rename(prev, profile) == 0 ? 0 : -1;
    default:
      return 0;
  }
}

int QVPListExistAt(const char* path) {
  if (!path || !*path) return 0;
  QVFileDescriptor fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  return fd ? 1 : 0;
}

int QVPListRemoveAt(const char* path) { return path && *path && remove(path) == 0 ? 1 : 0; }
