// Reading and writing a full profile file (1,500 occupied records), against Python's
// plistlib loading and dumping the same file in the same run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QVProfileFile.h"
#include "QVProfileReader.h"
#include "QVSys.h"
#include "bench_common.h"

// What the writer's flush costs: a file of the profile file's bytes written fresh beside
// it, then its fsync and the folder's, timed alone; the writer does both in every write,
// so this part is inside the write-all figure.
static double FlushMs(const std::string& folder, const std::string& path) {
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string scratch = folder + "/.flush-bench";
  double total = 0;
  const int rounds = 30;
  for (int i = 0; i < rounds; ++i) {
    int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    total += BestMs(1, [&] {
      fsync(fd);
      fsync(dir);
    });
    close(fd);
    unlink(scratch.c_str());
  }
  close(dir);
  return total / rounds;
}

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
  // The goals are for the writer's own work: the flush, the same in the write and in its
  // floor, is taken out of both and shown beside them.
  double flushMs = FlushMs(folder, QV_PLIST_PROFILE_PATH);
  double ownWriteMs = writeMs - flushMs, ownFloorMs = floorMs - flushMs;
  printf("read-all : %7.3f ms   plistlib load: %7.3f ms   ratio %.1fx (goal >= 25x) %s\n", readMs, pyLoad,
         pyLoad / readMs, Met(pyLoad / readMs >= 25));
  printf("write-all: %7.3f ms with the flush, %7.3f ms without; plistlib dump: %7.3f ms   ratio %.1fx (goal >= 12x) %s\n",
         writeMs, ownWriteMs, pyDump, pyDump / ownWriteMs, Met(pyDump / ownWriteMs >= 12));
  printf("write-all: %7.3f ms   its bytes written atomically: %7.3f ms (both without the flush)   ratio %.2fx (goal <= 4x) %s\n",
         ownWriteMs, ownFloorMs, ownWriteMs / ownFloorMs, Met(ownWriteMs / ownFloorMs <= 4));
  printf("flush    : %7.3f ms   (mean of the file's and the folder's fsync, part of every write)\n", flushMs);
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
