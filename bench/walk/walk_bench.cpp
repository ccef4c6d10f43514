// Walks a 500-row profile table (3,500 values) served by snmpd through mib_walk and
// through the library's own walk tool (snmpwalk -v1) in the same run, and prints the
// ratio of their times; then times the merge of a full spool into a full file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QVDeviceWalk.h"
#include "QVProfileFile.h"
#include "QVSnmpPeers.h"
#include "QVSpoolMerge.h"
#include "QVTestFolder.h"

extern char** environ;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<std::string> WalkWords(const std::string& program, const std::string& address) {
  return {program, "-Os", "-c", qvtest::kTestCommunity, "-v", "1", address, qvtest::kProfileEntryOid};
}

// The library's tool as a child process, its output discarded; its exit status.
int RunTool(const std::string& address) {
  std::vector<std::string> words = WalkWords(QV_SNMPWALK, address);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, QV_SNMPWALK, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunWalk(const std::string& address) {
  qvtest::ArgvWords words(WalkWords("snmpwalk", address));
  return mib_walk(words.argc(), words.argv());
}

void FullTable(ProfileRecordTable* t, const char* prefix, int state, int klass) {
  *t = ProfileRecordTable{};
  for (int i = 0; i < kQVTableSlots; ++i) {
    ProfileRecord& r = t->litem[i];
    r.iIndexOnDevice = i + 1;
    r.iInMenu = state;
    r.iProfileClass = klass;
    snprintf(r.FileName, sizeof r.FileName, "%s%03d.icc", prefix, i);
    snprintf(r.ProfileName, sizeof r.ProfileName, "Profile %s %d", prefix, i);
    r.iLocation = 4 + i % 2;
  }
  t->iNum = kQVTableSlots;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  qvtest::IsolateSnmpClient();
  qvtest::TempFolder root("qvwalkbench");
  setenv("QUARVEL_ROOT", root.path().c_str(), 1);
  if (root.MakeFolder("Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1").empty() ||
      QVPListSetProfilePaths("bench", "ZPX540-1") != 0) {
    fprintf(stderr, "cannot prepare the profile folder\n");
    return 1;
  }

  std::vector<qvtest::DeviceProfile> rows;
  for (unsigned long r = 1; r <= kQVTableSlots; ++r)
    rows.push_back({r, static_cast<int>(r), 4 + static_cast<int>(r % 2), "Profile " + std::to_string(r),
                    "profile" + std::to_string(r) + ".icc", 1 + static_cast<int>(r % 3), 1});
  qvtest::SnmpdPeer agent(root.Sub("agent"));
  std::string why;
  if (!agent.SetValues(qvtest::DeviceTable(rows)) || !agent.Start(&why)) {
    fprintf(stderr, "snmpd did not start: %s\n", why.c_str());
    return 1;
  }

  // One of each first: the agent starts its table script, the library initialises.
  if (RunWalk(agent.address()) != 0 || PlistForSpool.iNum != kQVTableSlots || RunTool(agent.address()) != 0) {
    fprintf(stderr, "the warm-up walks failed\n");
    return 1;
  }
  std::vector<double> ours, tool;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    const int result = RunWalk(agent.address());
    ours.push_back(Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    const int status = RunTool(agent.address());
    tool.push_back(Seconds(t0));
    if (result != 0 || status != 0) {
      fprintf(stderr, "round %d: mib_walk %d, snmpwalk %d\n", i, result, status);
      return 1;
    }
  }
  // Both walks of a round run back to back, so that a load on the machine weighs on
  // both: the figure is the median of the rounds' ratios.
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / tool[i]);
  printf("walk of %d rows (%d values), median of %d rounds: mib_walk %.3f s (merge included), snmpwalk -v1 %.3f s\n",
         kQVTableSlots, kQVTableSlots * 7, rounds, Median(ours), Median(tool));
  printf("walk time ratio mib_walk / snmpwalk: %.3f (goal <= 1.05) %s\n", Median(ratios),
         Median(ratios) <= 1.05 ? "met" : "NOT met");
  agent.Stop();

  // A full spool into a full file: 500 stored records in each table, 500 new ones.
  static ProfileRecordTable rgb, sim, dst;
  std::vector<double> merges;
  for (int i = 0; i < rounds; ++i) {
    FullTable(&rgb, "rgb", 4, 1);
    FullTable(&sim, "sim", 4, 3);
    FullTable(&dst, "dst", 4, 3);
    if (QVPListWriteProfile_All(&rgb, &sim, &dst) != 0) return 1;
    FullTable(&PlistForSpool, "new", 0, 1);
    auto t0 = std::chrono::steady_clock::now();
    const int written = vRestructPlistSpool2Current(0);
    merges.push_back(Seconds(t0));
    if (written != 0) return 1;
  }
  printf("merge of a full spool into a full file, median of %d: %.1f ms\n", rounds, Median(merges) * 1000.0);
  return 0;
}
