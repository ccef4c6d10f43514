// Timing, the full tables and the plistlib peer, shared by the store's benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "QVProfileStore.h"

// Three tables with every slot occupied: the largest profile file there is.
inline void FillFullTables(ProfileRecordTable t[3]) {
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
}

// Printed beside a figure: whether it meets its goal.
inline const char* Met(bool met) { return met ? "met" : "NOT met"; }

// The fastest of `rounds` runs of fn, in milliseconds.
template <class Fn>
double BestMs(int rounds, const Fn& fn) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Python's plistlib on the file at the path, the fastest of 15 runs each: loading
// it, and dumping what it loaded into path.py; false when Python fails.
inline bool PlistlibMs(const std::string& path, double* load, double* dump) {
  std::string py = "/usr/bin/python3 -c \"import plistlib,timeit,sys\n"
                   "p=sys.argv[1]\n"
                   "b=open(p,'rb').read()\n"
                   "d=plistlib.loads(b)\n"
                   "l=min(timeit.repeat(lambda: plistlib.loads(b),number=1,repeat=15))\n"
                   "w=min(timeit.repeat(lambda: open(p+'.py','wb').write(plistlib.dumps(d,sort_keys=False)),number=1,repeat=15))\n"
                   "print(l*1000, w*1000)\" '" + path + "'";
  FILE* p = popen(py.c_str(), "r");
  if (!p) return false;
  bool ok = fscanf(p, "%lf %lf", load, dump) == 2;
  return pclose(p) == 0 && ok;
}
