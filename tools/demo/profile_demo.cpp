// Writes a profile file with a few records through the store and reads it back,
// printing the tables: the store at work on an installed tree.  With --show it only
// prints the tables of the file as it is.
#include <cstdio>
#include <cstring>

#include "QVProfileFile.h"
#include "QVSys.h"

static void Add(ProfileRecordTable* t, int index, int state, int klass, const char* file, const char* name, int loc) {
  // Appends at iNum and advances it, so the table must have a free slot; snprintf cuts names that
  // exceed their fields.
  ProfileRecord& r = t->litem[t->iNum++];
  r.iIndexOnDevice = index;
  r.iInMenu = state;
  r.iProfileClass = klass;
  snprintf(r.FileName, sizeof r.FileName, "%s", file);
  snprintf(r.ProfileName, sizeof r.ProfileName, "%s", name);
  r.iLocation = loc;
}

static void Print(const char* title, const ProfileRecordTable& t) {
  printf("  %s: iNum %d\n", title, t.iNum);
  for (int i = 0; i < t.iNum; ++i) {
    const ProfileRecord& r = t.litem[i];
    printf("    [%d] index %-4d state %d class %d location %d  %-20s %s\n", i, r.iIndexOnDevice, r.iInMenu,
           r.iProfileClass, r.iLocation, r.FileName, r.ProfileName);
  }
}

int main(int argc, char** argv) {
  bool showOnly = argc > 1 && strcmp(argv[1], "--show") == 0;
  // showOnly counts as 0 or 1 here, so the user is argv[1] normally and argv[2] after --show;
  // without one it is "demo".
  const char* user = argc > 1 + showOnly ? argv[1 + showOnly] : "demo";
  // Both modes need this to succeed before they touch the store.
  if (QVPListSetProfilePaths(user, "ZPX540-1") != 0) return 1;
  if (showOnly) {
    static ProfileRecordTable a, b, c;
    if (QVPListReadProfile_All(&a, &b, &c) != 0) {
      printf("no readable profile file at %s\n", QV_PLIST_PROFILE_PATH);
      return 1;
    }
    Print("RGB", a);
    Print("SIM", b);
    Print("DST", c);
    return 0;
  }
  // Static storage starts zeroed, so Add begins at slot 0 of each table; the counts end at 2, 1
  // and 2.
  static ProfileRecordTable rgb, sim, dst;
  Add(&rgb, 1, 4, 1, "sRGB.icc", "sRGB Office", 4);
  Add(&rgb, 2, 2, 2, "Photo.icc", "Photo RGB", 5);
  Add(&sim, 3, 4, 3, "Press.icc", "Press Simulation", 4);
  // Index 3 goes into both sim and dst, so the same record should show up in two of the printed
  // tables.
  Add(&dst, 3, 4, 3, "Press.icc", "Press Simulation", 4);
  Add(&dst, 501, 6, 3, "Mine.icc", "My registered profile", 4);
  printf("profile file: %s\n", QV_PLIST_PROFILE_PATH);
  if (QVPListWriteProfile_All(&rgb, &sim, &dst) != 0) {
    printf("write-all failed (the write probe said no?)\n");
    return 1;
  }
  // Fresh tables, separate from those just written, make the printout show what the read delivered
  // and not what Add stored.
  static ProfileRecordTable a, b, c;
  if (QVPListReadProfile_All(&a, &b, &c) != 0) {
    printf("read-all failed\n");
    return 1;
  }
  printf("read back:\n");
  Print("RGB", a);
  Print("SIM", b);
  Print("DST", c);
  return 0;
}
