// Reading and writing a full profile file (1,500 occupied records), against Python's
// plistlib loading and dumping the same file in the same run.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QVProfileFile.h"
#include "QVProfileReader.h"
#include "QVSys.h"
#include "bench_common.h"

int main() {
  char tmpl[] = "/tmp/qvbenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string root = tmpl;
  setenv("QUARVEL_ROOT", root.c_str(), 1);
  std::string folder = QVRootPath("/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1");
  std::system(("mkdir -p '" + folder + "'").c_str());
  QVPListSetProfilePaths("bench", "ZPX540-1");

  static ProfileRecordTable t[3];
  FillFullTables(t);
  if (QVPListWriteProfile_All(&t[0], &t[1], &t[2]) != 0) return 1;
  struct stat st;
  stat(QV_PLIST_PROFILE_PATH, &st);

  static ProfileRecordTable r[3];
  double readMs = BestMs(30, [&] { memset(r, 0, sizeof r); QVPListReadProfile_All(&r[0], &r[1], &r[2]); });
  // The floor under a write: the same bytes, already made, written over the file the
  // way every write of it is.  Round by round with the writes, so that a stall of the
  // disk weighs on both.
  CFRef<CFDataRef> bytes = QVPListCreateFileData(&t[0], &t[1], &t[2]);
  if (!bytes) return 1;
  double writeMs = 1e9, floorMs = 1e9;
  for (int round = 0; round < 30; ++round) {
    writeMs = std::min(writeMs, BestMs(1, [&] { QVPListWriteProfile_All(&t[0], &t[1], &t[2]); }));
    floorMs = std::min(floorMs, BestMs(1, [&] {
                         QVWriteFileAtomically(QV_PLIST_PROFILE_PATH, CFDataGetBytePtr(bytes),
                                               static_cast<size_t>(CFDataGetLength(bytes)));
                       }));
  }

  double pyLoad = 0, pyDump = 0;
  if (!PlistlibMs(QV_PLIST_PROFILE_PATH, &pyLoad, &pyDump)) {
    fprintf(stderr, "plistlib run failed\n");
    return 1;
  }
  printf("profile file: %lld bytes, 1500 occupied records, 9000 cells\n", static_cast<long long>(st.st_size));
  printf("read-all : %7.3f ms   plistlib load: %7.3f ms   ratio %.1fx (goal >= 25x) %s\n", readMs, pyLoad,
         pyLoad / readMs, Met(pyLoad / readMs >= 25));
  printf("write-all: %7.3f ms   plistlib dump: %7.3f ms   ratio %.1fx (goal >= 12x) %s\n", writeMs, pyDump,
         pyDump / writeMs, Met(pyDump / writeMs >= 12));
  printf("write-all: %7.3f ms   its bytes written atomically: %7.3f ms   ratio %.2fx (goal <= 4x) %s\n", writeMs,
         floorMs, writeMs / floorMs, Met(writeMs / floorMs <= 4));
  std::system(("rm -rf '" + root + "'").c_str());
#ifdef QV_PANE_BENCH
  // The pane's readers, which keep the parsed file, in a program of their own: the
  // pane and the agent have file layers of the same names.
  fflush(stdout);
  return std::system(QV_PANE_BENCH) == 0 ? 0 : 1;
#else
  return 0;
#endif
}
