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

// The backup is made as every file in the shared folder is: the profile file is read
// only when it is the user's own, and the prev file is a new file of the user's own
// renamed into place, never an existing name opened for writing.
static int Backup(const char* profile, const char* prev) {
  if (!profile || !prev) return -1;
  std::string bytes;
  QVFileDescriptor in(QVOpenOwnFile(profile, nullptr));
  // A missing profile file leaves an empty prev file, and the backup counts as failed.
  if (!in) return errno == ENOENT ? (QVWriteFileAtomically(prev, "", 0), -1) : -1;
  if (!QVReadOwnFile(in.get(), &bytes)) return -1;
  return QVWriteFileAtomically(prev, bytes.data(), bytes.size());
}

// Removes the name when what is there is the user's own: a file, a link or an empty
// folder; another user's entry is logged and left.
static bool RemoveOwn(const std::string& path) {
  std::string name;
  QVFileDescriptor folder(QVOpenFolderOf(path, &name));
  struct stat st;
  if (!folder || fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (st.st_uid != geteuid()) {
    QVLogRefusedEntry(path, st, "not the user's own");
    return false;
  }
  if (unlinkat(folder.get(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) return false;
  fsync(folder.get());
  return true;
}

// The prev file replaces the profile file only when both names are the user's own.
static int Restore(const char* profile, const char* prev) {
  if (!profile || !prev) return -1;
  std::string prevName, profileName;
  QVFileDescriptor folder(QVOpenFolderOf(prev, &prevName));
  QVFileDescriptor target(QVOpenFolderOf(profile, &profileName));
  if (!folder || !target) return -1;
  struct stat st;
  bool missing = false;
  if (QVFileDescriptor own(QVOpenOwnFileAt(folder.get(), prevName, prev, &st)); !own) return -1;
  if (QVCheckOwnEntryAt(target.get(), profileName, profile, &st, &missing) != 0) return -1;
  if (renameat(folder.get(), prevName.c_str(), target.get(), profileName.c_str()) != 0) return -1;
  fsync(target.get());
  return 0;
}

int QVPListSwapAt(int code, const char* profile, const char* prev) {
  switch (code) {
    case 2:
      return Backup(profile, prev);
    case 1:
      return prev && RemoveOwn(prev) ? 0 : -1;
    case 0:
      return Restore(profile, prev);
    default:
      return 0;
  }
}

int QVPListExistAt(const char* path) {
  if (!path || !*path) return 0;
  std::string name;
  QVFileDescriptor folder(QVOpenFolderOf(path, &name));
  if (!folder) return 0;
  struct stat st;
  // The user's own folder opens for reading as well.
  if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == geteuid()) {
    QVFileDescriptor dir(openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return dir && fstat(dir.get(), &st) == 0 && st.st_uid == geteuid() ? 1 : 0;
  }
  QVFileDescriptor fd(QVOpenOwnFileAt(folder.get(), name, path, &st));
  return fd ? 1 : 0;
}

int QVPListRemoveAt(const char* path) { return path && *path && RemoveOwn(path) ? 1 : 0; }
