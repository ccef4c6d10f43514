// The pane's profile-store client against the real helper application and the real
// ProfileAgent, and its walk request against a real snmpd.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "PDECommon.h"
#include "QVProfileReader.h"
#include "QVSnmpPeers.h"
#include "QVTestFolder.h"
#include "agent_fixture.h"

namespace {

class RealAgent : public RealAgentRoot {
 protected:
  // tableNumber must be 0 to 2. Each number has its own static table, so three can be in use at
  // once, but calling again with the same number refills the table behind an earlier pointer.
  static ProfileRecordTable* Full(int tableNumber) {
    static ProfileRecordTable t[3];
    ProfileRecordTable* p = &t[tableNumber];
    std::memset(p, 0, sizeof *p);
    for (int i = 0; i < 500; ++i) {
      ProfileRecord& r = p->litem[i];
      r.iIndexOnDevice = i + 1;
      // The menu value runs through 1 to 6 and starts over: record 5 gets 6, record 6 gets 1.
      r.iInMenu = 1 + i % 6;
      r.iProfileClass = tableNumber == 0 ? 1 : 3;
      snprintf(r.FileName, sizeof r.FileName, "p%03d-\xE6\x97\xA5.icc", i);  // not ASCII: pieces cut in UTF-16
      // The & and the angle brackets are special in XML, so they have to survive escaping on the
      // way to the file and back.
      snprintf(r.ProfileName, sizeof r.ProfileName, "Profile %d & <co>", i);
      r.iLocation = 4 + i % 2;
    }
    p->iNum = 500;
    return p;
  }

  // Runs the steps in a child that has at most the given seconds; whether they all held
  // in time.  A step that blocks fails the test instead of hanging it.
  static bool WithinSeconds(int seconds, const std::function<bool()>& steps) {
    // The steps run in a copy of the process. What they do to files stays, what they do to memory
    // is lost, and a failed expectation would go unseen, so they report through their return
    // value.
    pid_t pid = fork();
    if (pid == 0) _exit(steps() ? 0 : 1);
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        // The killed child still has to be waited for, or it would remain as a zombie.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
      }
      usleep(10000);
    }
    // A child that dies from a signal has not exited normally and counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(RealAgent, AFifoAtTheProfilePathFailsAtOnceAndLaterRequestsAreServed) {
  qvtest::TempFolder snmpFolder("qvpanefifo");
  qvtest::SnmpdPeer snmpd(snmpFolder.path());
  ASSERT_TRUE(snmpd.SetValues(qvtest::DeviceTable({{1, 1, 4, "Office", "office.icc", 1}})));
  std::string why;
  ASSERT_TRUE(snmpd.Start(&why)) << why;
  StartAgent(snmpd.port());
  ASSERT_EQ(mkfifo(ProfilePath().c_str(), 0664), 0);
  // The pane's own reader, then the backup and the existence request through the helper.
  EXPECT_TRUE(WithinSeconds(10, [] {
    static ProfileRecordTable a, b, c;
    CFDictionaryRef d[3] = {};
    return QVPListReadProfile_All(&a, &b, &c) == -1 && QVPListReadProfile_Dict(&a, 0) == -1 &&
           QVPListMappingGetMainDict_FromPlist(&d[0], &d[1], &d[2]) == -1;
  }));
  EXPECT_TRUE(WithinSeconds(10, [] {
    QVPListSwapProfile(2);
    return QVPListExistProfile() == 0;
  }));
  // The walk reads the file it merges into: a FIFO there reads as no file, and the walk
  // writes a new profile file in its place.
  EXPECT_TRUE(WithinSeconds(20, [&] {
    CFRef<CFStringRef> uri(
        CFStringCreateWithFormat(nullptr, nullptr, CFSTR("lpd://127.0.0.1:%d/queue"), snmpd.port()));
    CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, uri, nullptr));
    PMPrinter printer = nullptr;
    if (QVPMPrinterCreate(CFSTR("ZPX540_1"), url, &printer) != kPMNoError) return false;
    PMPrintSession session = nullptr;
    PMCreateSession(&session);
    PMSessionSetCurrentPMPrinter(session, printer);
    PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commonGetProfilesFromMIB(session);
    PMRelease(session);
    PMRelease(printer);
    return true;
  }));
  EXPECT_TRUE(WithinSeconds(10, [] { return QVPListIsAdminProfile() == 1; }));
  struct stat st;
  ASSERT_EQ(lstat(ProfilePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  static ProfileRecordTable a, b, c;
  std::memset(&a, 0, sizeof a);
  ASSERT_EQ(QVPListReadProfile_All(&a, &b, &c), 0);
  EXPECT_STREQ(a.litem[0].FileName, "office.icc");
}

TEST_F(RealAgent, AFullFileGoesUpInPiecesAndLandsWhole) {
  StartAgent();
  ASSERT_EQ(QVPListIsAdminProfile(), 1);
  ProfileRecordTable *rgb = Full(0), *sim = Full(1), *dst = Full(2);
  ASSERT_EQ(QVPListWriteProfile_All(rgb, sim, dst), 0);
  std::string onDisk = qvtest::ReadTextFile(ProfilePath());
  CFRef<CFDataRef> expected = QVPListCreateFileData(rgb, sim, dst);
  ASSERT_GT(CFDataGetLength(expected), 2 * kQVUploadPieceUnits);  // several pieces
  // The file must match byte for byte what the encoder makes of the same tables, so a piece lost,
  // repeated or out of order would show.
  EXPECT_EQ(onDisk, std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(expected)),
                                static_cast<size_t>(CFDataGetLength(expected))));
  EXPECT_FALSE(qvtest::PathExists(ProfilePath() + ".dummy"));
  // A second property list parser reads the file, so an error shared by the project's own writer
  // and reader would be noticed.
  EXPECT_EQ(std::system(("/usr/bin/python3 -c \"import plistlib; d=plistlib.load(open('" + ProfilePath() +
                         "','rb')); assert d['SIM']['iNum']==500 and "
                         "d['RGB']['FileName']['FileName0007']=='p007-\\u65e5.icc'\"")
                            .c_str()),
            0);
  static ProfileRecordTable a, b, c;
  std::memset(&a, 0, sizeof a);
  ASSERT_EQ(QVPListReadProfile_All(&a, &b, &c), 0);
  // memcmp also compares padding and unused bytes, which works because both tables were zeroed
  // before they were filled.
  EXPECT_EQ(std::memcmp(&a, rgb, sizeof a), 0);
}

TEST_F(RealAgent, AnUploadCutShortLeavesTheProfileFileAsItWas) {
  StartAgent();
  ProfileRecordTable* small = Full(0);
  small->iNum = 2;
  for (int i = 2; i < 500; ++i) std::memset(&small->litem[i], 0, sizeof(ProfileRecord));
  ASSERT_EQ(QVPListWriteProfile_All(small, small, small), 0);
  const std::string before = qvtest::ReadTextFile(ProfilePath());
  // The agent goes away after the first piece has gone up: the helper the pane runs
  // for the next piece finds no agent, the pane sends no rename.
  std::string helper = QVHelperPath();
  std::string real = helper + ".real";
  ASSERT_EQ(rename(helper.c_str(), real.c_str()), 0);
  // The wrapper passes each command to the real helper, keeps its exit code, and kills the agent
  // once a piece has been handled. The first piece therefore succeeds and the failure falls on the
  // next one. The temporary stream closes at the end of the statement, so the script is complete
  // before it runs.
  std::ofstream(helper) << "#!/bin/sh\n"
                           "\"$0.real\" \"$@\"; rc=$?\n"
                           "case \"$1\" in writeDataToPlistFile_XPC) kill " << agent_ << " 2>/dev/null;; esac\n"
                           "exit $rc\n";
  chmod(helper.c_str(), 0755);
  ASSERT_EQ(QVPListWriteProfile_All(Full(0), Full(1), Full(2)), -1);
  EXPECT_EQ(qvtest::ReadTextFile(ProfilePath()), before);
}

// Lists as one dialog saves them: every record of each table names the dialog.
void DialogLists(int dialog, int records, ProfileRecordTable t[3]) {
  for (int k = 0; k < 3; ++k) {
    std::memset(&t[k], 0, sizeof t[k]);
    for (int i = 0; i < records; ++i) {
      ProfileRecord& r = t[k].litem[i];
      r.iIndexOnDevice = 0;
      r.iInMenu = 3;
      r.iProfileClass = k == 0 ? 1 : 3;
      snprintf(r.FileName, sizeof r.FileName, "d%02d-%03d\xE6\x97\xA5.icc", dialog % 100, i % 1000);
      snprintf(r.ProfileName, sizeof r.ProfileName, "Dialog %02d %03d", dialog % 100, i % 1000);
      r.iLocation = 5;
    }
    t[k].iNum = records;
  }
}

std::string FileText(const ProfileRecordTable t[3]) {
  CFRef<CFDataRef> d = QVPListCreateFileData(&t[0], &t[1], &t[2]);
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), static_cast<size_t>(CFDataGetLength(d)));
}

// Each dialog a process of its own, as two applications printing are, all saving at
// the same moment.
TEST_F(RealAgent, SavesOfOneUsersDialogsAtOnceEachInstallWhole) {
  StartAgent();
  const struct {
    int dialogs;
    int records;  // per table: 500 makes six pieces, 150 two
  } cases[] = {{2, 500}, {20, 150}};
  for (const auto& c : cases) {
    unlink(ProfilePath().c_str());
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> dialogs;
    for (int d = 0; d < c.dialogs; ++d) {
      pid_t pid = fork();
      if (pid == 0) {
        close(go[1]);
        char byte;
        if (read(go[0], &byte, 1) != 0) _exit(3);
        static ProfileRecordTable t[3];
        DialogLists(d, c.records, t);
        _exit(QVPListWriteProfile_All(&t[0], &t[1], &t[2]) == 0 ? 0 : 1);
      }
      ASSERT_GT(pid, 0);
      dialogs.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int saved = 0;
    for (pid_t pid : dialogs) {
      int status = 0;
      while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) kill(pid, SIGKILL);
        usleep(10000);
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++saved;
    }
    EXPECT_EQ(saved, c.dialogs) << c.dialogs << " dialogs: every save installs";
    const std::string onDisk = qvtest::ReadTextFile(ProfilePath());
    int whole = -1;
    for (int d = 0; d < c.dialogs && whole < 0; ++d) {
      static ProfileRecordTable t[3];
      DialogLists(d, c.records, t);
      if (onDisk == FileText(t)) whole = d;
    }
    EXPECT_GE(whole, 0) << c.dialogs << " dialogs: the file is no dialog's whole list";
    EXPECT_FALSE(qvtest::PathExists(ProfilePath() + ".dummy"));
    EXPECT_EQ(std::system(("/usr/bin/python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                           "n=set(v.split('-')[0] for k in ('RGB','SIM','DST') for v in d[k]['FileName'].values() if v); "
                           "assert len(n)==1 and all(d[k]['iNum']==" +
                           std::to_string(c.records) + " for k in ('RGB','SIM','DST')), n\" '" + ProfilePath() + "'")
                              .c_str()),
              0)
        << c.dialogs << " dialogs";
  }
}

TEST_F(RealAgent, ASaveRightAfterACutOffOneInstallsAtOnce) {
  StartAgent();
  static ProfileRecordTable cut[3], retry[3];
  DialogLists(1, 500, cut);
  DialogLists(2, 500, retry);
  const std::string cutText = FileText(cut);
  std::string url;
  ASSERT_TRUE(QVPListClientFileURL(&url));
  // The first piece of a save, sent as the pane sends it; the rest never comes.
  const std::vector<std::string> firstPiece = {"writeDataToPlistFile_XPC", url,
                                               cutText.substr(0, cutText.rfind('<', 50000))};
  const struct {
    const char* what;
    bool inAnotherDialog;  // the cut-off save came from a dialog that has ended since
  } cases[] = {{"the same dialog saves again", false}, {"another dialog saves", true}};
  for (const auto& c : cases) {
    unlink(ProfilePath().c_str());
    if (c.inAnotherDialog) {
      EXPECT_TRUE(WithinSeconds(30, [&] { return QVHelperCommandSucceeds(firstPiece); })) << c.what;
    } else {
      EXPECT_TRUE(QVHelperCommandSucceeds(firstPiece)) << c.what;
    }
    ASSERT_TRUE(qvtest::PathExists(ProfilePath() + ".dummy")) << c.what << ": the first piece went up";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QVPListWriteProfile_All(&retry[0], &retry[1], &retry[2]), 0) << c.what;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.0) << c.what;
    EXPECT_TRUE(qvtest::ReadTextFile(ProfilePath()) == FileText(retry)) << c.what;
    EXPECT_FALSE(qvtest::PathExists(ProfilePath() + ".dummy")) << c.what;
  }
}

TEST_F(RealAgent, TheWalkRequestFillsTheProfileFileFromTheDevice) {
  qvtest::TempFolder snmpFolder("qvpanesnmp");
  qvtest::SnmpdPeer snmpd(snmpFolder.path());
  ASSERT_TRUE(snmpd.SetValues(qvtest::DeviceTable({
      {1, 1, 4, "Office", "office.icc", 1},
      {2, 2, 5, "Press", "press.icc", 3},
      {3, 3, 4, "Broken", "bad name.icc", 1},
  })));
  std::string why;
  ASSERT_TRUE(snmpd.Start(&why)) << why;
  StartAgent(snmpd.port());
  CFRef<CFStringRef> uri(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("lpd://127.0.0.1:%d/queue"), snmpd.port()));
  CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, uri, nullptr));
  PMPrinter printer = nullptr;
  ASSERT_EQ(QVPMPrinterCreate(CFSTR("ZPX540_1"), url, &printer), kPMNoError);
  PMPrintSession session = nullptr;
  PMCreateSession(&session);
  PMSessionSetCurrentPMPrinter(session, printer);
  EXPECT_EQ(PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commonGetProfilesFromMIB(session), 0);
  PMRelease(session);
  PMRelease(printer);
  static ProfileRecordTable a, b, c;
  std::memset(&a, 0, sizeof a);
  std::memset(&b, 0, sizeof b);
  std::memset(&c, 0, sizeof c);
  ASSERT_EQ(QVPListReadProfile_All(&a, &b, &c), 0);
  // The Office row lands in the first table only and the Press row in the other two. The row whose
  // file name contains a space appears in none, so three device rows leave one record in each
  // table.
  ASSERT_EQ(a.iNum, 1);
  EXPECT_STREQ(a.litem[0].FileName, "office.icc");
  EXPECT_EQ(a.litem[0].iInMenu, 2);
  ASSERT_EQ(b.iNum, 1);
  EXPECT_STREQ(b.litem[0].FileName, "press.icc");
  ASSERT_EQ(c.iNum, 1);
  EXPECT_EQ(c.litem[0].iLocation, 5);
  // The last six characters are .plist, so name-profile.plist becomes name-profile.prev.plist.
  EXPECT_TRUE(qvtest::PathExists(ProfilePath().substr(0, ProfilePath().size() - 6) + ".prev.plist"));
}

}  // namespace
