// The colour pane's two costly requests end to end, through the real helper and the
// real ProfileAgent: the upload of a full profile file (n pieces, n + 2 helper runs)
// and one device walk request against a local 500-row agent.  Each is set against
// the bare cost of starting as many trivial processes, measured in the same run.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PDECommon.h"
#include "QVHelperCommand.h"
#include "QVPListClient.h"
#include "QVProfileReader.h"
#include "QVSnmpPeers.h"
#include "QVSys.h"
#include "QVTestFolder.h"

extern char** environ;

namespace {

// Milliseconds on the steady clock, which clock adjustments during a run do not shift; only
// differences between two readings mean anything.
double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Runs the processes one after another, each waited for before the next starts, so the result is
// the sum of n start-ups and exits.
double BareSpawns(int n) {
  double t0 = Now();
  for (int i = 0; i < n; ++i) {
    pid_t pid;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
  }
  return Now() - t0;
}

}  // namespace

int main() {
  qvtest::TempFolder root("qvclientbench");
  chmod(root.path().c_str(), 0755);
  // Set before the paths below are built and before the agent is spawned, since the agent gets its
  // root through the environment it inherits.
  setenv("QUARVEL_ROOT", root.path().c_str(), 1);
  std::string folder = QVRootPath("/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1");
  std::string helper = QVHelperPath();
  // The helper is copied to its place below the root because ProfileAgent accepts only a peer
  // running from the helper's path there.
  std::system(("mkdir -p '" + folder + "' '" + helper.substr(0, helper.rfind('/')) + "' && cp '" QV_REAL_HELPER "' '" +
               helper + "'").c_str());

  qvtest::TempFolder snmpFolder("qvclientbenchsnmp");
  qvtest::SnmpdPeer snmpd(snmpFolder.path());
  std::vector<qvtest::DeviceProfile> rows;
  // Indexes run from 1 to 500; odd rows get class 1 and even rows class 3, so each class has 250
  // rows.
  for (unsigned long r = 1; r <= 500; ++r)
    rows.push_back({r, static_cast<int>(r), 4, "Profile " + std::to_string(r), "p" + std::to_string(r) + ".icc",
                    r % 2 ? 1 : 3});
  snmpd.SetValues(qvtest::DeviceTable(rows));
  std::string why;
  if (!snmpd.Start(&why)) {
    fprintf(stderr, "snmpd: %s\n", why.c_str());
    return 1;
  }
  std::string conf = root.Sub("agent-snmp");
  std::system(("mkdir -p '" + conf + "'").c_str());
  // The stream is a temporary, closed at the end of this statement, so the port is on disk before
  // the agent starts and can read it.
  std::ofstream(conf + "/snmp.conf") << "defaultPort " << snmpd.port() << "\n";
  setenv("SNMPCONFPATH", conf.c_str(), 1);
  setenv("SNMP_PERSISTENT_DIR", conf.c_str(), 1);
  setenv("MIBS", "", 1);
  setenv("MIBDIRS", "/dev/null", 1);
  pid_t agent;
  char* argv[] = {const_cast<char*>(QV_REAL_AGENT), nullptr};
  // Spawned only after all the setenv calls: a process receives its environment at start and would
  // not see later changes.
  posix_spawn(&agent, QV_REAL_AGENT, nullptr, nullptr, argv, environ);
  std::string sock = root.path() + "/run/user/" + std::to_string(getuid()) + "/xpc/ProfileAgent.sock";
  // Polls for the agent's socket every 50 ms, for 100 tries or about 5 s at most.
  for (int i = 0; i < 100 && !qvtest::PathExists(sock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

  static ProfileRecordTable t[3];
  // Fills all 500 slots of the three tables, the first with class 1 and the other two with class
  // 3. iInMenu cycles through 1 to 6.
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 500; ++i) {
      ProfileRecord& r = t[k].litem[i];
      r.iIndexOnDevice = i + 1;
      r.iInMenu = 1 + i % 6;
      r.iProfileClass = k ? 3 : 1;
      snprintf(r.FileName, sizeof r.FileName, "profile%03d.icc", i);
      snprintf(r.ProfileName, sizeof r.ProfileName, "Profile number %d", i);
      r.iLocation = 4;
    }
    t[k].iNum = 500;
  }
  CFRef<CFDataRef> text = QVPListCreateFileData(&t[0], &t[1], &t[2]);
  CFRef<CFStringRef> s(CFStringCreateWithBytes(nullptr, CFDataGetBytePtr(text), CFDataGetLength(text),
                                               kCFStringEncodingUTF8, false));
  // Rounds up, so a partial last piece counts. With pieces of 1000 units, a text of 2001 gives
  // (2001 + 999) / 1000 = 3. The length is in UTF-16 units, as CFStringGetLength counts them, not
  // in bytes.
  int pieces = static_cast<int>((CFStringGetLength(s) + kQVUploadPieceUnits - 1) / kQVUploadPieceUnits);

  const int rounds = 5;
  // Start values above any real timing, so the first round replaces them. The minimum is kept
  // because other load on the machine can only lengthen a round.
  double upload = 1e9, walk = 1e9;
  for (int i = 0; i < rounds; ++i) {
    double t0 = Now();
    int rc = QVPListWriteProfile_All(&t[0], &t[1], &t[2]);
    upload = std::min(upload, Now() - t0);
    if (rc != 0) fprintf(stderr, "upload failed\n");
  }
  // The loopback address leads the walk to the local snmpd; the port comes from the snmp.conf
  // written above.
  CFRef<CFStringRef> uri(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("lpd://127.0.0.1/queue")));
  CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, uri, nullptr));
  PMPrinter printer = nullptr;
  QVPMPrinterCreate(CFSTR("ZPX540_1"), url, &printer);
  PMPrintSession session = nullptr;
  PMCreateSession(&session);
  PMSessionSetCurrentPMPrinter(session, printer);
  for (int i = 0; i < rounds; ++i) {
    double t0 = Now();
    PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commonGetProfilesFromMIB(session);
    walk = std::min(walk, Now() - t0);
  }
  double bareUpload = 1e9, bareWalk = 1e9;
  for (int i = 0; i < rounds; ++i) {
    // The yardsticks must start as many processes as the requests do: pieces + 2 for an upload, 3
    // for a walk. A change in the number of helper runs has to be made here and in the printed
    // text too.
    bareUpload = std::min(bareUpload, BareSpawns(pieces + 2));
    bareWalk = std::min(bareWalk, BareSpawns(3));
  }
  printf("file text: %ld bytes, %d pieces of at most %d UTF-16 units\n", static_cast<long>(CFDataGetLength(text)),
         pieces, kQVUploadPieceUnits);
  // The percentage is the share of the request that bare process start-up accounts for: 20 ms bare
  // in an 80 ms upload prints 25%.
  printf("upload of a full profile file: %8.2f ms, %d helper runs; bare start-up of as many processes %6.2f ms (%.0f%%)\n",
         upload, pieces + 2, bareUpload, 100 * bareUpload / upload);
  printf("walk request, 500-row agent:   %8.2f ms, 3 helper runs (probe, backup, walk); bare start-up %6.2f ms (%.0f%%)\n",
         walk, bareWalk, 100 * bareWalk / walk);
  PMRelease(session);
  PMRelease(printer);
  // The agent is ended and reaped before the return, so it no longer runs when the temporary
  // folders' destructors do.
  kill(agent, SIGTERM);
  waitpid(agent, nullptr, 0);
  return 0;
}
