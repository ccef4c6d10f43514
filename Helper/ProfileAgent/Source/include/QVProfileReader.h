// Loading the profile file, shared by both deliverables' file-access layers: each
// forms its own path, then reads the file itself through these.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <memory>
#include <mutex>
#include <string>

#include "QVProfileStore.h"

// The parsed root of the property list at the path (at most 254 bytes); none when
// the file is missing, unreadable or not a property list.
CFRef<CFPropertyListRef> QVPListLoadRoot(const char* path);

int QVPListReadProfileAllAt(const char* path, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                            ProfileRecordTable* dst);
int QVPListReadProfileDictAt(const char* path, ProfileRecordTable* table, int tableNumber, bool forEditing);
// Copies, owned by the caller, of the three class dictionaries: 0, or -1 at the first
// missing one, those before it handed out all the same.
int QVPListMainDictsAt(const char* path, CFDictionaryRef* rgb, CFDictionaryRef* sim, CFDictionaryRef* dst);
// Reads the current tables of the file at the path (a failed read gives empty tables)
// and merges each edited list with the printer's entries of its table; 0.
int QVPListMappingAllAt(const char* path, const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                        const ProfileRecordTable* editedDST, ProfileRecordTable* outRGB, ProfileRecordTable* outSIM,
                        ProfileRecordTable* outDST, const ProfileRecordTable* deletedRGB,
                        const ProfileRecordTable* deletedSIM, const ProfileRecordTable* deletedDST);
// The text of the profile file holding three tables (the writer's XML); none when it
// cannot be made.
CFRef<CFDataRef> QVPListCreateFileData(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                                       const ProfileRecordTable* dst);

// The table readers over a file that is read often and changes seldom: the cells of
// the last file parsed are kept with its identity (device, inode, size, modification
// time to the nanosecond), and every read opens the file at the path and parses it
// again only when that identity differs. The profile file's owner replaces it by a
// rename, so each of its changes comes with a new inode. A file that can no longer
// be opened or parsed gives the failure, never the kept cells. Safe to share
// between threads.
class QVPListCachedReader {
 public:
  QVPListCachedReader();
  ~QVPListCachedReader();
  int ReadAll(const char* path, ProfileRecordTable* rgb, ProfileRecordTable* sim, ProfileRecordTable* dst);
  int ReadDict(const char* path, ProfileRecordTable* table, int tableNumber, bool forEditing);
  // How many times a file was parsed.
  unsigned long Parses() const;

  struct Identity {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    bool operator==(const Identity& o) const;
  };

 private:
  // The cells of the file at the path as it is now; none when it cannot be read.
  const ProfileFileCells* Current(const char* path);

  mutable std::mutex lock_;
  std::unique_ptr<ProfileFileCells> cells_;  // valid with identity_ and path_
  bool valid_ = false;
  Identity identity_{};
  std::string path_;
  unsigned long parses_ = 0;
};
