// Reading and writing a full profile file (1,500 occupied records), against Python's
// plistlib loading and dumping the same file in the same run.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QVProfileFile.h"
#include "QVSys.h"

static double Best(int rounds, const auto& fn) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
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
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < kQVTableSlots; ++i) {
      ProfileRecord& r = t[k].litem[i];
      r.iIndexOnDevice = i + 1;
      r.iInMenu = 1 + i % 6;
      r.iProfileClass = k == 0 ? 1 : 3;
      snprintf(r.FileName, sizeof r.FileName, "profile%03d.icc", i);
      snprintf(r.ProfileName, sizeof r.ProfileName, "Profile number %d", i);
      r.iLocation = 4 + i % 2;
    }
    t[k].iNum = kQVTableSlots;
  }
  if (QVPListWriteProfile_All(&t[0], &t[1], &t[2]) != 0) return 1;
  struct stat st;
  stat(QV_PLIST_PROFILE_PATH, &st);

  static ProfileRecordTable r[3];
  double readMs = Best(30, [&] { memset(r, 0, sizeof r); QVPListReadProfile_All(&r[0], &r[1], &r[2]); });
  double writeMs = Best(30, [&] { QVPListWriteProfile_All(&t[0], &t[1], &t[2]); });

  std::string py = "/usr/bin/python3 -c \"import plistlib,timeit,sys\n"
                   "p=sys.argv[1]\n"
                   "b=open(p,'rb').read()\n"
                   "d=plistlib.loads(b)\n"
                   "l=min(timeit.repeat(lambda: plistlib.loads(b),number=1,repeat=15))\n"
                   "w=min(timeit.repeat(lambda: open(p+'.py','wb').write(plistlib.dumps(d,sort_keys=False)),number=1,repeat=15))\n"
                   "print(l*1000, w*1000)\" '" + std::string(QV_PLIST_PROFILE_PATH) + "'";
  FILE* p = popen(py.c_str(), "r");
  double pyLoad = 0, pyDump = 0;
  if (!p || fscanf(p, "%lf %lf", &pyLoad, &pyDump) != 2) {
    fprintf(stderr, "plistlib run failed\n");
    return 1;
  }
  pclose(p);
  printf("profile file: %lld bytes, 1500 occupied records, 9000 cells\n", static_cast<long long>(st.st_size));
  printf("read-all : %7.3f ms   plistlib load: %7.3f ms   ratio %.1fx (goal >= 10x)\n", readMs, pyLoad, pyLoad / readMs);
  printf("write-all: %7.3f ms   plistlib dump: %7.3f ms   ratio %.1fx (goal >= 10x)\n", writeMs, pyDump,
         pyDump / writeMs);
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
