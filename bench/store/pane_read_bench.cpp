// The colour pane's table readers on a full profile file (1,500 occupied records):
// a read that parses (the file changed since the last one) and a read of the
// unchanged file from the kept cells, against Python's plistlib loading the same
// file in the same run.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QVPListClient.h"
#include "QVProfileReader.h"
#include "QVSys.h"
#include "bench_common.h"

int main() {
  char tmpl[] = "/tmp/qvpanebenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string root = tmpl;
  setenv("QUARVEL_ROOT", root.c_str(), 1);
  std::string folder = QVRootPath("/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1");
  std::system(("mkdir -p '" + folder + "'").c_str());
  std::string path, prev;
  if (!QVPListClientPaths(&path, &prev)) return 1;

  static ProfileRecordTable t[3], r[3];
  FillFullTables(t);
  CFRef<CFDataRef> xml = QVPListCreateFileData(&t[0], &t[1], &t[2]);
  if (!xml || QVWriteFileAtomically(path, CFDataGetBytePtr(xml), static_cast<size_t>(CFDataGetLength(xml))) != 0)
    return 1;

  // A new modification time before every read makes each one parse.
  long nsec = 0;
  double changedMs = BestMs(30, [&] {
    struct timespec times[2] = {{1700000000, ++nsec}, {1700000000, nsec}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    memset(r, 0, sizeof r);
    QVPListReadProfile_All(&r[0], &r[1], &r[2]);
  });
  unsigned long parses = QVPListClientParseCount();
  double keptMs = BestMs(200, [&] {
    memset(r, 0, sizeof r);
    QVPListReadProfile_All(&r[0], &r[1], &r[2]);
  });
  if (QVPListClientParseCount() != parses || r[0].iNum != kQVTableSlots) {
    fprintf(stderr, "the unchanged file was parsed again or read wrong\n");
    return 1;
  }
  // A restore of the pane reads the tables once for each of its seven profile rows.
  double sevenMs = BestMs(30, [&] {
    for (int row = 0; row < 7; ++row) {
      memset(r, 0, sizeof r);
      QVPListReadProfile_Dict(&r[row % 3], row % 3);
    }
  });

  double pyLoad = 0, pyDump = 0;
  if (!PlistlibMs(path, &pyLoad, &pyDump)) {
    fprintf(stderr, "plistlib run failed\n");
    return 1;
  }
  printf("pane read-all, file changed  : %7.3f ms   plistlib load: %7.3f ms   ratio %.1fx (goal >= 10x) %s\n", changedMs,
         pyLoad, pyLoad / changedMs, Met(pyLoad / changedMs >= 10));
  printf("pane read-all, file unchanged: %7.3f ms   (kept cells; ratio %.0fx)\n", keptMs, pyLoad / keptMs);
  printf("pane seven table reads, file unchanged: %7.3f ms\n", sevenMs);
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
