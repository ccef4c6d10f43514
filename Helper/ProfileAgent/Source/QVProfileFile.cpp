// ProfileAgent's file-access layer: the store's operations on the file at the
// process-wide profile path.
#include "QVProfileFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "QVProfileReader.h"
#include "QVSys.h"
#include "QVWriteProbe.h"

#ifndef QV_PROFILE_DIR
#error "QV_PROFILE_DIR must name the profile folder"
#endif

char QV_PLIST_PROFILE_PATH[kQVMaxPathBytes + 2];
char QV_PLIST_PROFILE_PREV_PATH[kQVMaxPathBytes + 2];

int QVPListSetProfilePaths(const char* user, const char* model) {
  if (!user || !model) return -1;
  std::string folder = QVRootPath(QV_PROFILE_DIR);
  std::string current = folder + user + "-" + model + "-profile.plist";
  std::string prev = folder + user + "-" + model + "-profile.prev.plist";
  if (prev.size() > kQVMaxPathBytes || current.size() > kQVMaxPathBytes) return -1;
  std::memcpy(QV_PLIST_PROFILE_PATH, current.c_str(), current.size() + 1);
  std::memcpy(QV_PLIST_PROFILE_PREV_PATH, prev.c_str(), prev.size() + 1);
  return 0;
}

static bool PathUsable(const char* path) {
  size_t n = strnlen(path, kQVMaxPathBytes + 2);
  return n > 0 && n <= kQVMaxPathBytes;
}

int QVPListReadProfile_All(ProfileRecordTable* rgb, ProfileRecordTable* sim, ProfileRecordTable* dst) {
  return QVPListReadProfileAllAt(QV_PLIST_PROFILE_PATH, rgb, sim, dst);
}

int QVPListReadProfile_Dict(ProfileRecordTable* table, int tableNumber) {
  return QVPListReadProfileDictAt(QV_PLIST_PROFILE_PATH, table, tableNumber, false);
}

int QVPListReadProfile_Dict_Pap(ProfileRecordTable* table, int tableNumber) {
  return QVPListReadProfileDictAt(QV_PLIST_PROFILE_PATH, table, tableNumber, true);
}

int QVPListIsAdminProfile() { return PathUsable(QV_PLIST_PROFILE_PATH) ? QVWriteProbe(QV_PLIST_PROFILE_PATH) : 0; }

// Writes three tables as the whole file, after the probe said yes.
static int StoreTables(const ProfileRecordTable* rgb, const ProfileRecordTable* sim, const ProfileRecordTable* dst) {
  CFRef<CFDataRef> xml = QVPListCreateFileData(rgb, sim, dst);
  if (!xml) return -1;
  // A crash or a full disk in the middle must not leave half a file: the user's
  // registered profiles would be lost.
  return QVWriteFileAtomically(QV_PLIST_PROFILE_PATH, CFDataGetBytePtr(xml), static_cast<size_t>(CFDataGetLength(xml)));
}

int QVPListWriteProfile_All(const ProfileRecordTable* rgb, const ProfileRecordTable* sim, const ProfileRecordTable* dst) {
  if (!QVPListIsAdminProfile()) return -1;
  return StoreTables(rgb, sim, dst);
}

int QVPListWriteProfile_Dict(const ProfileRecordTable* table, int tableNumber, ProfileRecordTable* rgbOut,
                             ProfileRecordTable* simOut, ProfileRecordTable* dstOut) {
  static ProfileRecordTable read[3];
  std::memset(read, 0, sizeof read);
  QVPListReadProfile_All(&read[0], &read[1], &read[2]);
  ProfileRecordTable* outs[3] = {rgbOut, simOut, dstOut};
  for (int t = 0; t < 3; ++t)
    if (outs[t]) *outs[t] = read[t];
  if (!QVTableName(tableNumber)) return -1;
  const ProfileRecordTable* tables[3] = {&read[0], &read[1], &read[2]};
  tables[tableNumber] = table;
  int rc = QVPListWriteProfile_All(tables[0], tables[1], tables[2]);
  if (outs[tableNumber]) *outs[tableNumber] = *table;
  return rc;
}

int QVPListMappingGetMainDict_FromPlist(CFDictionaryRef* rgb, CFDictionaryRef* sim, CFDictionaryRef* dst) {
  return QVPListMainDictsAt(QV_PLIST_PROFILE_PATH, rgb, sim, dst);
}

int QVPListMappingProfile_All_Pap(const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                                  const ProfileRecordTable* editedDST, ProfileRecordTable* outRGB,
                                  ProfileRecordTable* outSIM, ProfileRecordTable* outDST,
                                  const ProfileRecordTable* deletedRGB, const ProfileRecordTable* deletedSIM,
                                  const ProfileRecordTable* deletedDST) {
  return QVPListMappingAllAt(QV_PLIST_PROFILE_PATH, editedRGB, editedSIM, editedDST, outRGB, outSIM, outDST, deletedRGB, deletedSIM,
                             deletedDST);
}

int QVPListWriteProfile_All_Pap(const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                                const ProfileRecordTable* editedDST, const ProfileRecordTable* deletedRGB,
                                const ProfileRecordTable* deletedSIM, const ProfileRecordTable* deletedDST) {
  static ProfileRecordTable out[3];
  std::memset(out, 0, sizeof out);
  if (!QVPListIsAdminProfile()) return -1;
  QVPListMappingProfile_All_Pap(editedRGB, editedSIM, editedDST, &out[0], &out[1], &out[2], deletedRGB, deletedSIM,
                                deletedDST);
  return StoreTables(&out[0], &out[1], &out[2]) == 0 ? 0 : -1;
}

int QVPListSwapProfile(int code) {
  if (!QVPListIsAdminProfile()) return 0;
  switch (code) {
    case 2: {
      unlink(QV_PLIST_PROFILE_PREV_PATH);
      int in = open(QV_PLIST_PROFILE_PATH, O_RDONLY | O_CLOEXEC);
      int out = open(QV_PLIST_PROFILE_PREV_PATH, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
      if (in < 0 || out < 0) {
        if (in >= 0) close(in);
        if (out >= 0) close(out);
        return -1;
      }
      char buf[65535];
      while (true) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0) break;
        if (write(out, buf, static_cast<size_t>(n)) != n) break;
      }
      close(in);
      close(out);
      return 0;
    }
    case 1:
      return unlink(QV_PLIST_PROFILE_PREV_PATH) == 0 ? 0 : -1;
    case 0:
      return rename(QV_PLIST_PROFILE_PREV_PATH, QV_PLIST_PROFILE_PATH) == 0 ? 0 : -1;
    default:
      return 0;
  }
}

int QVPListExistProfile() {
  if (!QVPListIsAdminProfile()) return 0;
  int fd = open(QV_PLIST_PROFILE_PATH, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int QVPListRemove(int which) {
  if (!QVPListIsAdminProfile()) return 0;
  const char* path = which == 3 ? QV_PLIST_PROFILE_PATH : which == 2 ? QV_PLIST_PROFILE_PREV_PATH : nullptr;
  if (!path) return 0;
  return remove(path) == 0 ? 1 : 0;
}
