// ProfileAgent's file-access layer: the store's operations on the file at the
// process-wide profile path.
#include "QVProfileFile.h"

#include <cstring>

#include "QVProfilePaths.h"
#include "QVProfileReader.h"

// Both paths are empty strings until QVPListSetProfilePaths succeeds; the operations below use
// them as they stand, so that call has to come first.
char QV_PLIST_PROFILE_PATH[kQVMaxPathBytes + 2];
char QV_PLIST_PROFILE_PREV_PATH[kQVMaxPathBytes + 2];

namespace qv_agent_file {

// Both paths are formed in local strings before either global is touched, so a failure returns -1
// and leaves the earlier pair in force. The added 1 in each copy carries the terminating zero.
int QVPListSetProfilePaths(const char* user, const char* model) {
  std::string current, prev;
  if (!QVPListProfilePaths(user, model, &current, &prev)) return -1;
  std::memcpy(QV_PLIST_PROFILE_PATH, current.c_str(), current.size() + 1);
  std::memcpy(QV_PLIST_PROFILE_PREV_PATH, prev.c_str(), prev.size() + 1);
  return 0;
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

// The probe's answer is passed on unchanged; the callers below only tell zero from non-zero.
int QVPListIsAdminProfile() { return QVPListProbeAt(QV_PLIST_PROFILE_PATH); }

// Writes three tables as the whole file, after the probe said yes.  A crash or a full
// disk in the middle must not leave half a file (the user's registered profiles would be
// lost): the file is replaced whole or not at all, and a folder that cannot take the new
// file beside it makes the write fail.
static int StoreTables(const ProfileRecordTable* rgb, const ProfileRecordTable* sim, const ProfileRecordTable* dst) {
  return QVPListStoreTablesAt(QV_PLIST_PROFILE_PATH, rgb, sim, dst);
}

int QVPListWriteProfile_All(const ProfileRecordTable* rgb, const ProfileRecordTable* sim, const ProfileRecordTable* dst) {
  if (!QVPListIsAdminProfile()) return -1;
  return StoreTables(rgb, sim, dst);
}

// Replaces one table by rewriting the whole file: the three stored tables are read, the chosen one
// is swapped for the caller's, and all three are written. With tableNumber 1 the file is built
// from read[0], *table and read[2]. The table must not be one of the output tables, because those
// are overwritten before it is used.
int QVPListWriteProfile_Dict(const ProfileRecordTable* table, int tableNumber, ProfileRecordTable* rgbOut,
                             ProfileRecordTable* simOut, ProfileRecordTable* dstOut) {
  static ProfileRecordTable read[3];
  // Static storage keeps the last call's tables, so it is cleared before reading.
  std::memset(read, 0, sizeof read);
  QVPListReadProfile_All(&read[0], &read[1], &read[2]);
  ProfileRecordTable* outs[3] = {rgbOut, simOut, dstOut};
  // Null outputs are skipped. The others get the tables as read, even when the table number is
  // then rejected.
  for (int t = 0; t < 3; ++t)
    if (outs[t]) *outs[t] = read[t];
  // This check has to precede the use of tableNumber as an index into tables and outs.
  if (!QVTableName(tableNumber)) return -1;
  const ProfileRecordTable* tables[3] = {&read[0], &read[1], &read[2]};
  tables[tableNumber] = table;
  int rc = QVPListWriteProfile_All(tables[0], tables[1], tables[2]);
  // Runs whatever the write returned, so this output shows the requested table, not proof that it
  // was stored; only rc tells that.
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

// Merges the edited and deleted entries through QVPListMappingProfile_All_Pap into cleared static
// tables, then stores all three. The probe comes before the merge, so a refusal costs no file
// work. A non-zero store result is reported as -1.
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

// A refused probe gives 0; otherwise the result is whatever QVPListSwapAt returns.
int QVPListSwapProfile(int code) {
  if (!QVPListIsAdminProfile()) return 0;
  return QVPListSwapAt(code, QV_PLIST_PROFILE_PATH, QV_PLIST_PROFILE_PREV_PATH);
}

int QVPListExistProfile() {
  if (!QVPListIsAdminProfile()) return 0;
  return QVPListExistAt(QV_PLIST_PROFILE_PATH);
}

int QVPListRemove(int which) {
  if (!QVPListIsAdminProfile()) return 0;
  // 3 picks the current file and 2 the previous one. Another number picks no path, so nothing is
  // removed and the result is 0.
  const char* path = which == 3 ? QV_PLIST_PROFILE_PATH : which == 2 ? QV_PLIST_PROFILE_PREV_PATH : nullptr;
  return path ? QVPListRemoveAt(path) : 0;
}

}  // namespace qv_agent_file
