// The commands the colour pane sends, and what it makes of the replies, against a
// fake helper that records them.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <pwd.h>
#include <sys/wait.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "PDECommon.h"
#include "QVResolver.h"
#include "client_fixture.h"

namespace {

using NameList = std::vector<std::string>;

// The result points into one of four static slots, picked by records % 4, so the caller frees
// nothing and a later call with the same remainder clears it: counts 1 and 5 share slot 1.
ProfileRecordTable* Table(int records) {
  static ProfileRecordTable t[4];
  ProfileRecordTable* p = &t[records % 4];
  std::memset(p, 0, sizeof *p);
  for (int i = 0; i < records; ++i) {
    ProfileRecord& r = p->litem[i];
    r.iIndexOnDevice = i + 1;
    r.iInMenu = 4;
    r.iProfileClass = 1;
    snprintf(r.FileName, sizeof r.FileName, "profile%03d.icc", i);
    snprintf(r.ProfileName, sizeof r.ProfileName, "A rather long profile name %d", i);
    r.iLocation = 4;
  }
  p->iNum = records;
  return p;
}

// No helper is installed here. Calls that need it report their failure values, -1 for the write
// and 0 for the others, while the readers open the profile file themselves.
TEST_F(FakeHelperRoot, WithoutTheHelperEveryChangeFailsAndReadsStillWork) {
  ProfileRecordTable* t = Table(1);
  EXPECT_EQ(QVPListIsAdminProfile(), 0);
  EXPECT_EQ(QVPListWriteProfile_All(t, t, t), -1);
  EXPECT_EQ(QVPListExistProfile(), 0);
  EXPECT_EQ(QVPListRemove(3), 0);
  QVPListSwapProfile(2);
  // The swap returns nothing, so only the log can show that it sent no command. A missing log
  // reads as an empty list.
  EXPECT_TRUE(Calls().empty());
  // A file put there by other means reads directly.
  std::string cmd = "/usr/bin/python3 -c \"import plistlib\nd={t:{'iNum':1,'IndexOnDevice':{'IndexOnDevice0000':9},"
                    "'InMenu':{'InMenu0000':4},'ProfileClass':{'ProfileClass0000':1},'Location':{'Location0000':4},"
                    "'FileName':{'FileName0000':'x.icc'},'ProfileName':{}} for t in ('RGB','SIM','DST')}\n"
                    "open('" + ProfilePath() + "','wb').write(plistlib.dumps(d))\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  static ProfileRecordTable a, b, c;
  std::memset(&a, 0, sizeof a);
  ASSERT_EQ(QVPListReadProfile_All(&a, &b, &c), 0);
  EXPECT_EQ(a.litem[0].iIndexOnDevice, 9);
  EXPECT_EQ(QVPListReadProfile_Dict_Pap(&a, 2), 0);
  EXPECT_EQ(a.litem[0].iInMenu, 6);
}

TEST_F(FakeHelperRoot, SuccessIsTheSuccessTextAnywhereInTheOutput) {
  InstallFakeHelper();
  const struct {
    const char* output;
    int want;
  } cases[] = {
      {"qvPListIsAdminProfile_XPC=TRUE", 1},
      {"starting\nqvPListIsAdminProfile_XPC=TRUE\nbye\n", 1},
      {"qvPListIsAdminProfile_XPC=FALSE", 0},
      {"qvPListIsAdminProfile_XPC=true", 0},
      {"", 0},
      {"hex:fffe207176504c697374497341646d696e50726f66696c655f5850433d54525545", 0},  // no UTF-8: no output
  };
  for (const auto& c : cases) {
    std::string json = "{\"qvPListIsAdminProfile_XPC\": ";
    // JSON-escape the few characters the cases use.
    std::string esc;
    // Only newlines are escaped, so a new case with a quote or a backslash would make the
    // configuration invalid JSON.
    for (char ch : std::string(c.output)) {
      if (ch == '\n') esc += "\\n";
      else esc += ch;
    }
    Configure(json + "\"" + esc + "\"}");
    EXPECT_EQ(QVPListIsAdminProfile(), c.want) << c.output;
  }
  EXPECT_EQ(Calls().front(), "[\"qvPListIsAdminProfile_XPC\", \"" + ProfilePath() + "\"]");
}

// Three rounds: all replies succeed, the second piece fails, the probe fails. Deleting the log in
// between makes Names list one round only.
TEST_F(FakeHelperRoot, UploadSendsPiecesThenTheRenameAndStopsAtTheFirstFailure) {
  InstallFakeHelper();
  ProfileRecordTable* full = Table(3);
  for (int i = 0; i < 500; ++i) full->litem[i] = Table(3)->litem[0];
  full->iNum = 500;
  static ProfileRecordTable rgb, sim, dst;
  rgb = *full;
  sim = *full;
  dst = *full;
  ASSERT_EQ(QVPListWriteProfile_All(&rgb, &sim, &dst), 0);
  NameList names = Names();
  ASSERT_GE(names.size(), 5u);  // probe, at least three pieces, rename
  EXPECT_EQ(names.front(), "qvPListIsAdminProfile_XPC");
  EXPECT_EQ(names.back(), "writeDataToPlistFileRename_XPC");
  size_t pieces = names.size() - 2;
  for (size_t i = 1; i <= pieces; ++i) EXPECT_EQ(names[i], "writeDataToPlistFile_XPC");

  std::remove(log_.c_str());
  // The first piece succeeds and the second fails, so the names end there, with no third piece and
  // no rename.
  Configure("{\"writeDataToPlistFile_XPC\": [\"writeDataToPlistFile_XPC=TRUE\", \"writeDataToPlistFile_XPC=FALSE\"]}");
  EXPECT_EQ(QVPListWriteProfile_All(&rgb, &sim, &dst), -1);
  EXPECT_EQ(Names(), (NameList{"qvPListIsAdminProfile_XPC", "writeDataToPlistFile_XPC", "writeDataToPlistFile_XPC"}));

  std::remove(log_.c_str());
  // The reply lacks the success text, so both writes, the swap and the removal each stop after the
  // probe, giving four probes and nothing else.
  Configure("{\"qvPListIsAdminProfile_XPC\": \"no\"}");
  EXPECT_EQ(QVPListWriteProfile_All(&rgb, &sim, &dst), -1);
  EXPECT_EQ(QVPListWriteProfile_All_Pap(&rgb, &sim, &dst, &rgb, &sim, &dst), -1);
  QVPListSwapProfile(2);
  EXPECT_EQ(QVPListRemove(3), 0);
  EXPECT_EQ(Names(), (NameList(4, "qvPListIsAdminProfile_XPC")));
}

TEST_F(FakeHelperRoot, AHelperThatDoesNotEndInTimeIsEndedAndFails) {
  const struct {
    const char* what;
    const char* body;
  } cases[] = {
      {"silent", "exec sleep 60"},
      {"success text, then no end", "echo qvPListIsAdminProfile_XPC=TRUE; exec sleep 60"},
      {"output closed, then no end", "exec >&-; exec sleep 60"},
  };
  std::string helper = QVHelperPath();
  ASSERT_EQ(std::system(("mkdir -p '" + helper.substr(0, helper.rfind('/')) + "'").c_str()), 0);
  const std::string pidFile = root_ + "/helper.pid";
  for (const auto& c : cases) {
    std::ofstream(helper) << "#!/bin/sh\necho $$ > '" << pidFile << "'\n" << c.body << "\n";
    chmod(helper.c_str(), 0755);
    std::string out;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(QVRunHelperCommand({"qvPListIsAdminProfile_XPC", "/p"}, &out, 300)) << c.what;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 0.25) << c.what;
    EXPECT_LT(seconds, 2.0) << c.what;
    std::ifstream f(pidFile);
    pid_t pid = 0;
    f >> pid;
    ASSERT_GT(pid, 0) << c.what;
    EXPECT_NE(kill(pid, 0), 0) << c.what << ": the helper still runs";
  }
  // One that ends within the bound is read as before.
  std::ofstream(helper) << "#!/bin/sh\necho qvPListIsAdminProfile_XPC=TRUE\n";
  std::string out;
  EXPECT_TRUE(QVRunHelperCommand({"qvPListIsAdminProfile_XPC", "/p"}, &out, 5000));
  EXPECT_EQ(out, "qvPListIsAdminProfile_XPC=TRUE\n");
}

TEST_F(FakeHelperRoot, SwapRemoveAndExistSendTheirOperands) {
  InstallFakeHelper();
  std::string p, q;
  ASSERT_TRUE(QVPListClientPaths(&p, &q));
  EXPECT_EQ(p, folder_ + "/" + QVLoginName() + "-ZPX540-1-profile.plist");
  QVPListSwapProfile(2);
  EXPECT_EQ(QVPListRemove(2), 1);
  EXPECT_EQ(QVPListRemove(1), 0);
  EXPECT_EQ(QVPListExistProfile(), 1);
  std::vector<std::string> calls = Calls();
  // Each command is preceded by its own probe. Swap, remove 2 and exist make six calls, and remove
  // 1 adds a probe alone, which makes seven.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[1], "[\"qvPListSwapProfile_XPC\", \"2\", \"" + p + "\", \"" + q + "\"]");
  EXPECT_EQ(calls[3], "[\"qvPListRemove_XPC\", \"" + q + "\"]");
  EXPECT_EQ(calls[4], "[\"qvPListIsAdminProfile_XPC\", \"" + p + "\"]");  // remove 1: only the probe
  EXPECT_EQ(calls[6], "[\"qvPListExistProfile_XPC\", \"" + p + "\"]");
}

// A resolver that answers from a table instead of the network.
class TableResolver : public QVServiceResolver {
 public:
  bool Resolve(const std::string& name, const std::string& type, const std::string& domain, double timeout,
               std::vector<sockaddr_storage>* addresses) override {
    // The parts are logged as the client passes them, already decoded: Office%20Printer arrives as
    // Office Printer.
    asked.push_back(name + "|" + type + "|" + domain);
    EXPECT_EQ(timeout, 1.0);
    addresses->clear();
    if (name == "Office Printer" && type == "_ipp._tcp" && domain == "local") {
      sockaddr_storage v6{};
      v6.ss_family = AF_INET6;
      addresses->push_back(v6);
      sockaddr_storage v4{};
      auto* sin = reinterpret_cast<sockaddr_in*>(&v4);
      sin->sin_family = AF_INET;
      sin->sin_addr.s_addr = htonl(0x7F000005);
      addresses->push_back(v4);
      return true;
    }
    // The lookup succeeds but yields no IPv4 address, which is a different path from a failed
    // lookup and must also end without a walk.
    if (name == "Six Only") {
      sockaddr_storage v6{};
      v6.ss_family = AF_INET6;
      addresses->push_back(v6);
      return true;
    }
    return false;
  }
  std::vector<std::string> asked;
};

TEST_F(FakeHelperRoot, DeviceURIsDecideTheWalk) {
  InstallFakeHelper();
  TableResolver resolver;
  QVSetServiceResolver(&resolver);
  const struct {
    const char* uri;
    SInt16 protocol;
    const char* address;  // nullptr: no walk
  } cases[] = {
      {"lpd://127.0.0.1:5515/queue", 0, "127.0.0.1"},
      {"lpd://192.168.0.20/queue", 0, "192.168.0.20"},
      {"dnssd://Office%20Printer._ipp._tcp.local./?uuid=1", 1, "127.0.0.5"},
      {"mdns://Office%20Printer._ipp._tcp.local./", 1, "127.0.0.5"},
      {"dnssd://Six%20Only._ipp._tcp.local./", 1, nullptr},
      {"dnssd://Office.Printer._ipp._tcp.local./", 1, nullptr},
      {"dnssd://short._ipp._tcp/", 1, nullptr},
      {"usb://Quarvel/ZPX540-1", 3, nullptr},
      {"pap://zone/printer", 2, nullptr},
      {"ipp://127.0.0.1/printers/x", -1, nullptr},
      {"socket://127.0.0.1", -1, nullptr},
      {"LPD://127.0.0.1/queue", -1, nullptr},
      {"x-lpd://127.0.0.1/lpd://", -1, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh log per case keeps the positions fixed: probe at 0, swap at 1 and the walk, if there
    // is one, at 2.
    std::remove(log_.c_str());
    CFRef<CFStringRef> text(CFStringCreateWithCString(nullptr, c.uri, kCFStringEncodingUTF8));
    CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, text, nullptr));
    ASSERT_TRUE(url) << c.uri;
    PMPrinter printer = nullptr;
    ASSERT_EQ(QVPMPrinterCreate(CFSTR("ZPX540_1"), url, &printer), kPMNoError);
    PMPrintSession session = nullptr;
    ASSERT_EQ(PMCreateSession(&session), kPMNoError);
    PMSessionSetCurrentPMPrinter(session, printer);
    EXPECT_EQ(PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commoniGetProtocolByUrl(text), c.protocol) << c.uri;
    EXPECT_EQ(PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commoniGetProtocol(session), c.protocol) << c.uri;
    EXPECT_EQ(PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commonGetProfilesFromMIB(session), 0) << c.uri;
    std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 2u) << c.uri;
    EXPECT_EQ(Names()[1], "qvPListSwapProfile_XPC") << c.uri;
    if (c.address) {
      ASSERT_EQ(calls.size(), 3u) << c.uri;
      EXPECT_EQ(calls[2], "[\"mibwalk_XPC\", \"ZPX540-1\", \"" + QVLoginName() +
                              "\", \"snmpwalk\", \"-Os\", \"-c\", \"glimor\", \"-v\", \"1\", \"" + c.address +
                              "\", \"1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1\"]")
          << c.uri;
    } else {
      // The backup is still made when no address is found, and the call has returned 0 all the
      // same.
      EXPECT_EQ(calls.size(), 2u) << c.uri;
    }
    PMRelease(session);
    PMRelease(printer);
  }
  // The resolver is a local object, so the pointer to it must be withdrawn before the test ends.
  QVSetServiceResolver(nullptr);
  EXPECT_EQ(resolver.asked.front(), "Office Printer|_ipp._tcp|local");
  // No session, or no helper at all: still 0, and nothing runs without the helper.
  EXPECT_EQ(PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commoniGetProtocol(nullptr), -1);
  EXPECT_EQ(PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commoniGetProtocolByUrl(nullptr), -1);
  unlink(QVHelperPath().c_str());
  std::remove(log_.c_str());
  EXPECT_EQ(PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commonGetProfilesFromMIB(nullptr), 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(FakeHelperRoot, AUserWithoutAnAccountEntrySendsNoWalk) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user without an account entry";
  InstallFakeHelper();
  // A user id the password database does not know, as the pane's process would run.
  const uid_t stranger = 54321;
  ASSERT_EQ(getpwuid(stranger), nullptr);
  // mkdtemp makes a folder only its owner can enter. The child runs under another user id and must
  // reach the helper and be able to create the log, or an empty log would prove nothing.
  ASSERT_EQ(chmod(root_.c_str(), 01777), 0);
  ASSERT_EQ(std::system(("chmod -R a+rX '" + root_ + "'").c_str()), 0);
  // Test failures recorded in a child are lost to the parent, so the child reports by exit code: 2
  // for the identity, 3 for the print objects, 4 for the result.
  pid_t pid = fork();
  if (pid == 0) {
    // The groups and the group id go first, because once the user id is dropped the process may no
    // longer change them. An empty login name is the condition under test, so it is checked here
    // too.
    if (setgroups(0, nullptr) != 0 || setresgid(stranger, stranger, stranger) != 0 ||
        setresuid(stranger, stranger, stranger) != 0 || !QVLoginName().empty())
      _exit(2);
    CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, CFSTR("lpd://127.0.0.1:5515/queue"), nullptr));
    PMPrinter printer = nullptr;
    PMPrintSession session = nullptr;
    if (QVPMPrinterCreate(CFSTR("ZPX540_1"), url, &printer) != kPMNoError || PMCreateSession(&session) != kPMNoError)
      _exit(3);
    PMSessionSetCurrentPMPrinter(session, printer);
    int rc = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commonGetProfilesFromMIB(session);
    // _exit leaves out the destructors and exit handlers that the child inherited from the test
    // program.
    _exit(rc == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Neither the backup nor the walk: every request needs the user's login.
  EXPECT_TRUE(Calls().empty()) << Calls().front();
}

TEST_F(FakeHelperRoot, ReadCommunityIsASetting) {
  InstallFakeHelper();
  // The path lies under the temporary root, so the test does not read or change the machine's own
  // preferences.
  std::string prefs = QVRootPath("/Library/Preferences/com.quarvel.printers.ZPX540-1.plist");
  ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/Library/Preferences' && /usr/bin/python3 -c \"import plistlib; "
                         "open('" + prefs + "','wb').write(plistlib.dumps({'SNMPReadCommunity':'office'}))\"")
                            .c_str()),
            0);
  CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, CFSTR("lpd://127.0.0.1/q"), nullptr));
  PMPrinter printer = nullptr;
  QVPMPrinterCreate(CFSTR("p"), url, &printer);
  PMPrintSession session = nullptr;
  PMCreateSession(&session);
  PMSessionSetCurrentPMPrinter(session, printer);
  PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commonGetProfilesFromMIB(session);
  // The walk is the last command sent, so its words are in the final entry.
  EXPECT_NE(Calls().back().find("\"-c\", \"office\""), std::string::npos) << Calls().back();
  PMRelease(session);
  PMRelease(printer);
}

}  // namespace
