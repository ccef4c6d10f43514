// The installed colour pane in the print-dialog host, from loading to printing: the
// installed tree (host, bundle, helper, ProfileAgent) under a temporary root, the
// fixture PPD, snmpd on 127.0.0.1 as the printer with its profile table, ProfileAgent
// on its socket, and the print settings read back with Python's plistlib.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "QVNibblePath.h"
#include "QVProfileStore.h"
#include "QVSnmpPeers.h"
#include "QVTestFolder.h"
#include "QVTestUser.h"

// Each test works on its own copy of the installed tree and runs the print dialog as a separate
// process, fed by a script file. What happened is judged from outside: the exit status, the
// output, the captured log, the user's profile file and the print settings taken from the output.
// StartPrinter has to come before StartAgent, because the agent's SNMP configuration names the
// printer's port. SeedProfiles puts a profile file in place before a dialog reads it, and Host can
// then run several times in one test, with later dialogs seeing what earlier ones saved.
extern char** environ;

namespace {

// The user id as text, because it becomes part of the socket path. The setpriv options and chown
// calls below spell out the same number, so they have to change together with it.
const char kNobody[] = "65534";

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The result of one dialog. The status stays -1 when the host did not exit by itself, for instance
// when a signal ended it, so it cannot be mistaken for the 0 or 1 that the tests expect.
struct HostRun {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> model, top;
  // The text has to reach the end of an output line but may start in the middle of one, so a value
  // with something after it does not match.
  bool Has(const std::string& line) const { return out.find(line + "\n") != std::string::npos; }
};

class InstalledPane : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog and the agent may run as nobody, who must be able to pass through this folder to
    // reach the tree, the PPD and the script.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    root = tmp.Sub("root");
    // With -l the files are hard links to the installed ones while the folders are new. Changing
    // the mode of a folder here or adding files leaves the installed tree alone, but writing into
    // an existing file would change it there too.
    ASSERT_EQ(std::system(("cp -al " + Quote(QV_PANE_ROOT) + " " + Quote(root)).c_str()), 0);
    ppd = tmp.Sub("ZPX540-1.ppd");
    ASSERT_TRUE(qvtest::WriteTextFile(ppd, qvtest::ReadTextFile(QV_TEST_PPD)));
    chmod(ppd.c_str(), 0644);
    // Both variables are set in the test's own process, and the host and the agent inherit them.
    // They must therefore be set before either is started.
    setenv("QUARVEL_ROOT", root.c_str(), 1);
    setenv("QUARVEL_LOG_CAPTURE", tmp.Sub("syslog.txt").c_str(), 1);
  }
  void TearDown() override {
    // The id is -1 until an agent was started, and kill(-1) would signal every process the user
    // may reach. The wait afterwards reaps the child, so it is gone before the next test starts
    // its own.
    if (agent > 0) {
      kill(agent, SIGTERM);
      int status;
      waitpid(agent, &status, 0);
    }
    unsetenv("QUARVEL_ROOT");
    unsetenv("QUARVEL_LOG_CAPTURE");
  }

  std::string Folder() const { return root + "/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1"; }
  // Without a login the file is that of the user running the test. Tests that run the dialog as
  // nobody pass "nobody", which gives nobody-ZPX540-1-profile.plist in the same folder.
  std::string ProfileFile(const std::string& login = "") const {
    return Folder() + "/" + (login.empty() ? Login() : login) + "-ZPX540-1-profile.plist";
  }
  // Asks the id command for the name of the effective user. USER is only the fallback when that
  // prints nothing, since it may be unset or still name someone else after a change of user.
  static std::string Login() {
    const char* user = std::getenv("USER");
    std::string out;
    FILE* p = popen("id -un", "r");
    char buf[128] = "";
    if (p && fgets(buf, sizeof buf, p)) out = buf;
    if (p) pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out.empty() && user ? user : out;
  }

  void StartPrinter(const std::vector<qvtest::DeviceProfile>& rows) {
    // The peer keeps its files in a subfolder of the test's folder. The profile table is handed
    // over before the start, so the printer has its rows from the first request on.
    printer = std::make_unique<qvtest::SnmpdPeer>(tmp.Sub("printer"));
    ASSERT_TRUE(printer->SetValues(qvtest::DeviceTable(rows)));
    std::string why;
    ASSERT_TRUE(printer->Start(&why)) << why;
  }

  // ProfileAgent for the root, as the running user or as nobody; its SNMP library walks
  // the printer's port by default.
  void StartAgent(bool asNobody = false) {
    std::string conf = tmp.Sub("agent-snmp");
    ASSERT_FALSE(tmp.MakeFolder("agent-snmp").empty());
    // An agent running as nobody must be able to write here, because the same folder is also given
    // to the SNMP library as its persistent directory.
    chmod(conf.c_str(), 0777);
    // The port is read from the running peer, so a printer started after this point would not be
    // found. Without a printer the agent is pointed at port 9.
    std::ofstream(conf + "/snmp.conf") << "defaultPort " << (printer ? printer->port() : 9) << "\n";
    std::string uid = asNobody ? kNobody : std::to_string(getuid());
    if (asNobody) {
      // The agent's socket lies below this folder, named by user id. Nobody could not create it in
      // a tree owned by the test's user, so it is made and given away here, which needs root.
      std::string run = root + "/run/user/" + uid;
      ASSERT_EQ(std::system(("mkdir -p " + Quote(run) + " && chown 65534:65534 " + Quote(run)).c_str()), 0);
    }
    std::string exe = root + "/Library/Printers/QUARVEL/ZPX540-1/Agent/ProfileAgent";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const char* s : {"SNMPCONFPATH=", "SNMP_PERSISTENT_DIR="}) env.push_back(s + conf);
    env.push_back("MIBS=");
    env.push_back("MIBDIRS=/dev/null");
    std::vector<std::string> words;
    // setpriv replaces itself with the agent instead of starting a child, so the process id from
    // the spawn is the agent's own and the SIGTERM in TearDown reaches it.
    if (asNobody) words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    words.push_back(exe);
    // The pointers are taken only once both lists are complete. Another push_back could move the
    // strings and leave the earlier pointers dangling.
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&agent, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    std::string sock = root + "/run/user/" + uid + "/xpc/ProfileAgent.sock";
    // The spawn returns before the agent listens, so the socket is tried up to 100 times with 50
    // ms between, about 5 seconds in all. A dialog started earlier could find no agent and switch
    // profile management off.
    for (int i = 0; i < 100; ++i) {
      if (qvtest::SocketAccepts(sock)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "ProfileAgent did not come up";
  }

  // The user's profile file as the store writes it.
  void SeedProfiles(const std::vector<std::pair<const char*, int32_t>>& rgbInMenu, int32_t location,
                    const std::string& login = "", const char* profileName = "Mine") {
    // Three tables go into the property list, but only the first, the RGB one, gets records. The
    // other two stay zeroed and so have a count of 0. They are on the heap as one block.
    auto t = std::make_unique<ProfileRecordTable[]>(3);
    std::memset(t.get(), 0, 3 * sizeof(ProfileRecordTable));
    for (size_t i = 0; i < rgbInMenu.size(); ++i) {
      ProfileRecord& r = t[0].litem[i];
      // Numbers the records from 500 up, so that each has a different index, away from the small
      // ones the tests give to the printer's own rows.
      r.iIndexOnDevice = static_cast<int32_t>(500 + i);
      r.iInMenu = rgbInMenu[i].second;
      r.iProfileClass = 2;
      std::snprintf(r.FileName, sizeof r.FileName, "%s", rgbInMenu[i].first);
      std::snprintf(r.ProfileName, sizeof r.ProfileName, "%s", profileName);
      r.iLocation = location;
    }
    // The count is set from the list after the records are filled in. The list must fit into the
    // table's litem array, which is not checked here.
    t[0].iNum = static_cast<int32_t>(rgbInMenu.size());
    CFRef<CFMutableDictionaryRef> plist(QVPListCreateRootDictionary(&t[0], &t[1], &t[2]));
    CFRef<CFDataRef> xml(CFPropertyListCreateXMLData(nullptr, plist.get()));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // Callers can change its owner or start a dialog right away.
    std::ofstream(ProfileFile(login), std::ios::binary)
        .write(reinterpret_cast<const char*>(CFDataGetBytePtr(xml.get())), CFDataGetLength(xml.get()));
  }

  // Returns one line per record with the list, the file name, the menu value and the location. A
  // record seeded with 6 at location 4 reads "RGB mine.icc 6 4". If the script fails before
  // printing anything, the result is empty, as its errors are dropped.
  std::string Profiles() {
    std::string list = tmp.Sub("profiles.txt");
    std::system(("/usr/bin/python3 " QV_PANE_SCRIPTS "/profiles.py " + Quote(ProfileFile()) + " > " + Quote(list) +
                 " 2>/dev/null")
                    .c_str());
    return qvtest::ReadTextFile(list);
  }

  // The script runs on the colour pane: other installed panes may be shown first.
  HostRun Host(const std::string& script, const std::vector<std::string>& args, bool asNobody = false) {
    // The counter goes into the name of each file of the run, so a second dialog in the same test
    // does not overwrite the output or settings of the first.
    std::string scriptFile = tmp.Sub("script" + std::to_string(++runs) + ".txt");
    qvtest::WriteTextFile(scriptFile, "show \"Color Options\"\n" + script);
    chmod(scriptFile.c_str(), 0644);
    std::string cmd = asNobody ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    cmd += Quote(root + QV_PANE_HOST) + " --printer-id Queue_1 --script " + Quote(scriptFile);
    for (const std::string& a : args) cmd += " " + Quote(a);
    // The shell of the test's user opens these files before setpriv changes the user. The output
    // can thus be collected even for nobody, who may not create files in this folder.
    std::string out = tmp.Sub("out" + std::to_string(runs)), err = tmp.Sub("err" + std::to_string(runs));
    HostRun run;
    int rc = std::system((cmd + " > " + Quote(out) + " 2> " + Quote(err)).c_str());
    // Turns the wait status into the host's exit code.
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.out = qvtest::ReadTextFile(out);
    run.err = qvtest::ReadTextFile(err);
    // Points to the settings of the latest run. A test hands them to the next dialog with
    // --settings; the argument list copies the path before Host replaces it here.
    settings = tmp.Sub("settings" + std::to_string(runs) + ".plist");
    std::string list = tmp.Sub("list" + std::to_string(runs));
    std::system(("/usr/bin/python3 " QV_PANE_SCRIPTS "/settings.py " + Quote(out) + " " + Quote(settings) +
                 " Queue_1 > " + Quote(list) + " 2>/dev/null")
                    .c_str());
    std::istringstream lines(qvtest::ReadTextFile(list));
    for (std::string line; std::getline(lines, line);) {
      // A line such as "model QVImageHalftone=Fine" has its space at 5 and its equals sign at 21,
      // so the key is the 15 characters from 6 on. Lines with another first word go into top, and
      // lines without either separator are skipped.
      size_t sp = line.find(' '), eq = line.find('=');
      if (sp == std::string::npos || eq == std::string::npos) continue;
      (line.substr(0, sp) == "model" ? run.model : run.top)[line.substr(sp + 1, eq - sp - 1)] = line.substr(eq + 1);
    }
    return run;
  }

  // Counts the walks logged since the test began, not those of the last dialog, because all runs
  // of a test share one log. Moving on by one after a hit keeps the search from finding the same
  // place again.
  int WalkLines() {
    std::string log = qvtest::ReadTextFile(tmp.Sub("syslog.txt"));
    int n = 0;
    for (size_t at = 0; (at = log.find("xpc - mibwalk_XPC - iRet=", at)) != std::string::npos; ++at) ++n;
    return n;
  }

  // Declared before the printer and so destroyed after it: the peer goes away while the folder
  // holding its files still exists.
  qvtest::TempFolder tmp{"chroma-installed"};
  std::string root, ppd, settings;
  std::unique_ptr<qvtest::SnmpdPeer> printer;
  pid_t agent = -1;
  int runs = 0;
};

// The order matters, because the advanced view can only be entered once the quick colour is
// Custom. The closing line break lets a test append its own steps directly.
const char kOpenAdvanced[] = "choose QuickColorPopup Custom\npress GoToAdvancedOptionsButton\n";

TEST_F(InstalledPane, ARegisteredProfileIsPrintedAndRestoredByASecondDialog) {
  StartPrinter({{1, 1, 4, "Office", "office.icc", 1}, {2, 2, 5, "Press", "press.icc", 3}});
  // Only office.icc is also in the printer's table. mine.icc is known to the user's file alone,
  // which shows below what the walk does with each kind.
  SeedProfiles({{"mine.icc", 6}, {"office.icc", 6}}, 4);
  StartAgent();
  // The host finds the installed bundle by itself.
  HostRun first = Host(std::string(kOpenAdvanced) + "choose ImageRGBSourcePopup \"mine.icc(Mine)Disk\"\nprint\n",
                       {"--ppd", ppd, "--device-uri", "lpd://127.0.0.1/queue"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(first.Has("Summary of Color Options:"));
  EXPECT_TRUE(first.Has("  Image RGB Source: mine.icc(Mine)Disk"));
  EXPECT_TRUE(first.Has("Job printed."));
  // The PPD keyword stays at None and the choice is carried by two companions: a flag, and the
  // path of the file in nibble encoding. A text source that was left alone has the flag at False
  // and no file name.
  EXPECT_EQ(first.model["QVImageRGBSource"], "None");
  EXPECT_EQ(first.model["QVImageRGBSourceCustom"], "True");
  EXPECT_EQ(first.model["QVImageRGBSourceCustomFilename"], QVNibbleEncode("/ata1a/data/USfiles/Profiles/mine.icc"));
  EXPECT_EQ(first.top["QVImageRGBSourceCustomFilename"], first.model["QVImageRGBSourceCustomFilename"]);
  EXPECT_EQ(first.top["QVTextRGBSourceCustom"], "False");
  // Asked with count, because indexing the map would insert an empty entry and hide the difference
  // between a missing and an empty value.
  EXPECT_EQ(first.model.count("QVTextRGBSourceCustomFilename"), 0u);
  EXPECT_TRUE(first.Has("  Quick Color: Custom"));
  // The walk ran when the pane was shown: the printer's profiles are in the file, the
  // reported one of the user's kept in the menus, the new ones not yet.
  EXPECT_EQ(WalkLines(), 1);
  // office.icc, which the printer reported, went from 6 to 4, while mine.icc, which it did not,
  // kept its 6. press.icc was new and went into two lists, with its location 5 from the printer's
  // row.
  EXPECT_EQ(Profiles(), "RGB mine.icc 6 4\nRGB office.icc 4 4\nSIM press.icc 2 5\nDST press.icc 2 5\n");

  // The script only prints, so whatever custom source shows up here can only have come from the
  // settings file of the first run.
  HostRun second = Host("print\n", {"--ppd", ppd, "--device-uri", "lpd://127.0.0.1/queue", "--settings", settings});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(second.Has("  Quick Color: Custom"));
  EXPECT_TRUE(second.Has("  Image RGB Source: mine.icc(Mine)Disk"));
  EXPECT_EQ(second.model["QVImageRGBSourceCustomFilename"], QVNibbleEncode("/ata1a/data/USfiles/Profiles/mine.icc"));
  // The next opening lists the user's profile that the walk confirmed, after the PPD's.
  HostRun third = Host(std::string(kOpenAdvanced) +
                           "choose ColorTabs Text\nchoose TextRGBSourcePopup \"office.icc(Mine)Disk\"\nprint\n",
                       {"--ppd", ppd, "--device-uri", "lpd://127.0.0.1/queue"});
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(third.model["QVTextRGBSourceCustomFilename"], QVNibbleEncode("/ata1a/data/USfiles/Profiles/office.icc"));
}

TEST_F(InstalledPane, TheManagementWindowAddsAProfileThatTheMenusThenOffer) {
  StartPrinter({});
  // The new profile has to be offered in the same dialog that added it: the pop-up is used right
  // after the window closes, without a restart.
  StartAgent();
  // The window's steps run while it is open; OK writes the lists through ProfileAgent.
  HostRun run = Host(std::string(kOpenAdvanced) +
                         "press ManageProfileButton\npress AddButton\ntype FileNameEdit new.icc\n"
                         "type ProfileNameEdit New\npress LocalOK\npress ProfileWindowOK\n"
                         "choose ImageRGBSourcePopup \"new.icc(New)Disk\"\nprint\n",
                     {"--ppd", ppd, "--device-uri", "lpd://127.0.0.1/queue"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Profiles(), "RGB new.icc 6 4\n");
  EXPECT_EQ(run.model["QVImageRGBSourceCustom"], "True");
  EXPECT_EQ(run.model["QVImageRGBSourceCustomFilename"], QVNibbleEncode("/ata1a/data/USfiles/Profiles/new.icc"));
}

TEST_F(InstalledPane, TheManagementWindowEditsDeletesAndTogglesListedProfiles) {
  StartPrinter({});
  SeedProfiles({{"mine.icc", 6}, {"office.icc", 6}, {"old.icc", 6}}, 4);
  StartAgent();
  // Rows by the text they show and by index, the menu check box by row and column.
  HostRun run = Host(std::string(kOpenAdvanced) +
                         "press ManageProfileButton\n"
                         "select-row ProfileTable mine.icc\npress EditButton\n"
                         "type ProfileNameEdit Renamed\npress LocalOK\n"
                         "select-row ProfileTable 2\npress DeleteButton\n"
                         "toggle-cell ProfileTable office.icc inmenu\n"
                         "press ProfileWindowOK\n"
                         "choose ImageRGBSourcePopup \"mine.icc(Renamed)Disk\"\nprint\n",
                     {"--ppd", ppd});
  ASSERT_EQ(run.status, 0) << run.err;
  // The deleted record is gone, and the toggle took office.icc from 6 to 5. Its record stays in
  // the file even though the menus drop it.
  EXPECT_EQ(Profiles(), "RGB mine.icc 6 4\nRGB office.icc 5 4\n");
  EXPECT_EQ(run.model["QVImageRGBSourceCustomFilename"], QVNibbleEncode("/ata1a/data/USfiles/Profiles/mine.icc"));
  // Out of the menus: the next dialog no longer offers it.
  HostRun next =
      Host(std::string(kOpenAdvanced) + "choose ImageRGBSourcePopup \"office.icc(Mine)Disk\"\n", {"--ppd", ppd});
  EXPECT_EQ(next.status, 1);
  EXPECT_NE(next.err.find("ImageRGBSourcePopup has no item office.icc(Mine)Disk"), std::string::npos) << next.err;

  // A row that is not there, and a column without a check box.
  const std::pair<const char*, const char*> refused[] = {
      {"select-row ProfileTable 7\n", "ProfileTable has no row 7 (it has 2 rows, counted from 0)"},
      {"select-row ProfileTable gone.icc\n", "no row of ProfileTable shows gone.icc"},
      {"toggle-cell ProfileTable 0 filename\n", "the column filename of ProfileTable has no check box"},
  };
  for (const auto& [step, error] : refused) {
    SCOPED_TRACE(step);
    HostRun bad = Host(std::string(kOpenAdvanced) + "press ManageProfileButton\n" + step, {"--ppd", ppd});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(error), std::string::npos) << bad.err;
  }
  // The refused scripts ended before the window's OK, so the file must be the same as before them.
  EXPECT_EQ(Profiles(), "RGB mine.icc 6 4\nRGB office.icc 5 4\n");
}

TEST_F(InstalledPane, StepsOutsideTheOpenManagementWindowAreRefused) {
  StartPrinter({});
  StartAgent();
  // The refusal is checked by its full text, since a status of 1 alone would also come from a
  // misspelt step or a disabled button.
  const std::string outside = "the window \"Color Profile Management\" is open in front; the step lies outside it";
  const std::pair<const char*, std::string> cases[] = {
      {"print\n", outside},
      {"cancel\n", outside},
      {"show Security\n", outside},
      {"ppd QVEconoMode True\n", outside},
      {"paper A5 420 595\n", outside},
      {"choose QuickColorPopup Photo\n",
       "QuickColorPopup lies outside the window \"Color Profile Management\", which is open in front"},
      // While a profile is being added, too.
      {"press AddButton\ntype FileNameEdit a.icc\nprint\n", outside},
  };
  for (const auto& [steps, error] : cases) {
    SCOPED_TRACE(steps);
    // Every case gets a new dialog, because the first refused step ends the run.
    HostRun run = Host(std::string(kOpenAdvanced) + "press ManageProfileButton\n" + steps, {"--ppd", ppd});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
    EXPECT_FALSE(run.Has("Job printed.")) << run.out;
    // No case confirms the window, so there may be no file at all. If there is one, the
    // half-entered a.icc must not have reached it.
    if (qvtest::PathExists(ProfileFile())) {
      EXPECT_EQ(Profiles().find("a.icc"), std::string::npos);
    }
  }
  // Once the window is closed, the dialog takes the steps again.
  HostRun closed = Host(std::string(kOpenAdvanced) + "press ManageProfileButton\npress ProfileWindowCancel\n"
                                                     "show Security\nprint\n",
                        {"--ppd", ppd});
  EXPECT_EQ(closed.status, 0) << closed.err;
  EXPECT_TRUE(closed.Has("Job printed."));
  // The window's controls, once it is closed, are named as being in it.
  HostRun after = Host(std::string(kOpenAdvanced) + "press ManageProfileButton\npress ProfileWindowCancel\n"
                                                    "press AddButton\n",
                       {"--ppd", ppd});
  EXPECT_EQ(after.status, 1);
  EXPECT_NE(after.err.find("AddButton is in the window \"Color Profile Management\", which is not open"),
            std::string::npos)
      << after.err;
}

TEST_F(InstalledPane, APresetGoesIntoTheAdvancedViewWhenThePrintIsMade) {
  StartPrinter({});
  StartAgent();
  // The advanced view is never opened here, so the values checked below must have been filled in
  // by the preset at printing.
  HostRun run = Host("choose QuickColorPopup Presentation\ntoggle EconoModeCheckBox\nprint\n",
                     {"--ppd", ppd, "--device-uri", "lpd://127.0.0.1/queue"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.model["QVImageHalftone"], "Fine");
  EXPECT_EQ(run.model["QVImageEdgeEnhance"], "Off");
  EXPECT_EQ(run.model["QVTextEdgeEnhance"], "On");
  EXPECT_EQ(run.model["QVGraphicsEdgeEnhance"], "Off");
  EXPECT_EQ(run.model["QVEconoMode"], "True");
  EXPECT_EQ(run.top["QVImageHalftone"], "Fine");
  EXPECT_TRUE(run.Has("  Image EdgeEnhance: Off"));
  EXPECT_TRUE(run.Has("  Text EdgeEnhance: On"));
  size_t items = 0;
  // Reads from the summary's heading on, drops the heading itself and counts the indented lines up
  // to the first one that is not. Other indented output further down is thus left out.
  std::istringstream in(run.out.substr(run.out.find("Summary of Color Options:")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.rfind("  ", 0) == 0) ++items;
  EXPECT_EQ(items, 26u);
}

// libcups opens the PPD's "Custom" choice under another name; the print settings hold the
// PPD's own keyword both ways.
TEST_F(InstalledPane, TheCustomQuickColorIsStoredAndRestoredAsThePPDWritesIt) {
  StartPrinter({});
  StartAgent();
  const std::vector<std::string> args = {"--ppd", ppd, "--device-uri", "lpd://127.0.0.1/queue"};
  // This run also supplies the settings file that the script below changes, so it has to print
  // before the second half can start.
  HostRun chosen = Host(std::string(kOpenAdvanced) + "choose ImageHalftonePopup Fine\nprint\n", args);
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.model["QVQuickColor"], "Custom");
  EXPECT_EQ(chosen.top["QVQuickColor"], "Custom");
  EXPECT_EQ(chosen.model["QVImageHalftone"], "Fine");

  // Advanced values that the Standard preset would change, written by another program.
  const std::map<std::string, std::string> advanced = {
      {"QVImageHalftone", "Smooth"}, {"QVImageEdgeEnhance", "On"}, {"QVTextHalftone", "Detail"}};
  std::string written = tmp.Sub("custom.plist");
  // Writes a changed copy and leaves the original as it is. Each value goes in as key=value after
  // the queue's name.
  std::string command = "/usr/bin/python3 " QV_PANE_SCRIPTS "/set_settings.py " + Quote(settings) + " " +
                        Quote(written) + " Queue_1 QVQuickColor=Custom";
  for (const auto& [key, value] : advanced) command += " " + key + "=" + value;
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The advanced view opens only for the custom setting.
  HostRun restored = Host("press GoToAdvancedOptionsButton\nprint\n",
                          {"--ppd", ppd, "--device-uri", "lpd://127.0.0.1/queue", "--settings", written});
  // Success already says much: the button is pressed without choosing Custom first, so the dialog
  // must have taken that setting from the file.
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(restored.Has("  Quick Color: Custom"));
  EXPECT_TRUE(restored.Has("  Image Halftone: Smooth"));
  EXPECT_EQ(restored.model["QVQuickColor"], "Custom");
  for (const auto& [key, value] : advanced) {
    EXPECT_EQ(restored.model[key], value) << key;
    EXPECT_EQ(restored.top[key], value) << key;
  }
}

TEST_F(InstalledPane, NoWalkWithoutAnAddressTheAgentOrAPPD) {
  // The printer has a row to report, so a walk that did take place would find something.
  StartPrinter({{1, 1, 4, "Office", "office.icc", 1}});
  struct Case {
    const char* name;
    bool agentRunning;
    std::vector<std::string> args;
  } cases[] = {
      {"a device URI without a host", true, {"--ppd", ppd, "--device-uri", "lpd:///queue"}},
      {"an unknown scheme", true, {"--ppd", ppd, "--device-uri", "socket://127.0.0.1:9100"}},
      {"a Bonjour name that does not resolve", true,
       {"--ppd", ppd, "--device-uri", "dnssd://Nowhere%20Printer._printer._tcp.local./"}},
  };
  StartAgent();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun run = Host("print\n", c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The count covers the whole test, so one walk in any case would also fail the cases after it.
    EXPECT_EQ(WalkLines(), 0);
    EXPECT_EQ(run.model["QVQuickColor"], "Standard");
  }
  // No PPD: empty pop-ups, and nothing is stored for them.
  HostRun noPPD = Host("print\n", {"--device-uri", "lpd://127.0.0.1/queue"});
  ASSERT_EQ(noPPD.status, 0) << noPPD.err;
  EXPECT_TRUE(noPPD.model.empty());
  EXPECT_TRUE(noPPD.Has("Summary of Color Options:"));
}

TEST_F(InstalledPane, ManagementProfileIsOffWhenTheUserMayNotWriteTheProfileFolder) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run the dialog as nobody";
  StartPrinter({});
  // The agent runs as the same user as the dialog, because its socket is looked up under that
  // user's id.
  StartAgent(true);
  std::string script = std::string(kOpenAdvanced) + "press ManageProfileButton\npress ProfileWindowCancel\nprint\n";
  // Both dialogs run the same script with the same agent, so the folder's mode is the only thing
  // that can turn the button on or off. The folder belongs to this test's copy of the tree.
  ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);  // root's alone
  HostRun denied = Host(script, {"--ppd", ppd}, true);
  EXPECT_EQ(denied.status, 1);
  EXPECT_NE(denied.err.find("ManageProfileButton is disabled"), std::string::npos) << denied.err;

  // The sticky bit lets nobody create a file here without being able to remove or rename those of
  // other users.
  ASSERT_EQ(chmod(Folder().c_str(), 01777), 0);  // as installed: every user makes a file of their own
  HostRun allowed = Host(script, {"--ppd", ppd}, true);
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_TRUE(allowed.Has("Job printed."));
}

TEST_F(InstalledPane, WithoutProfileAgentNothingIsWalkedAndManagementIsOff) {
  StartPrinter({{1, 1, 4, "Office", "office.icc", 1}});
  // The printer is up and its address is valid, which leaves the missing agent as the only reason
  // for the disabled button and the missing walk.
  HostRun run = Host(std::string(kOpenAdvanced) + "press ManageProfileButton\n",
                     {"--ppd", ppd, "--device-uri", "lpd://127.0.0.1/queue"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ManageProfileButton is disabled"), std::string::npos) << run.err;
  EXPECT_EQ(WalkLines(), 0);
  EXPECT_FALSE(qvtest::PathExists(ProfileFile()));
}

TEST_F(InstalledPane, AnotherUsersFilesAtTheUsersNamesAreNotShownAndALostSaveIsTold) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run the dialog as nobody beside a second user";
  // Lives until the end of the test, since the planted files below must be met by the program's
  // own checks and not be stopped by the kernel first.
  qvtest::KernelGuardsOff guards;
  if (!guards.off()) GTEST_SKIP() << "the kernel's guards of shared folders cannot be turned off here";
  qvtest::TestUser other(qvtest::UniqueName("qvsfp"));
  ASSERT_TRUE(other.ok());
  // The log of the dialog and the agent, both nobody's.
  std::string log = tmp.Sub("syslog.txt");
  // Created in advance and opened to everybody, because the test's folder belongs to root and
  // nobody could not make a file in it.
  ASSERT_TRUE(qvtest::WriteTextFile(log, ""));
  ASSERT_EQ(chmod(log.c_str(), 0666), 0);
  StartPrinter({});
  StartAgent(true);
  const std::string own = ProfileFile("nobody"), side = own + ".dummy";
  // Stops before the number, so the expected log text depends on the owner's name but not on the
  // id the account happened to get.
  const std::string refusedBy = " of " + other.name() + " (uid ";

  // The other user's profile file at the user's name: none of its records reach the menus.
  SeedProfiles({{"Evil.icc", 6}}, 4, "nobody", "Planted by A");
  // root writes the file and then gives it away. It stays readable for everybody, so only its
  // owner can be the reason for refusing it.
  ASSERT_EQ(chown(own.c_str(), other.uid(), other.gid()), 0);
  ASSERT_EQ(chmod(own.c_str(), 0644), 0);
  HostRun planted = Host(std::string(kOpenAdvanced) + "choose ImageRGBSourcePopup \"Evil.icc(Planted by A)Disk\"\n"
                                                      "print\n",
                         {"--ppd", ppd}, true);
  // The pop-up has no such item, which ends the script before it can print.
  EXPECT_NE(planted.status, 0) << planted.out;
  EXPECT_FALSE(planted.Has("Job printed."));
  std::string lines = qvtest::ReadTextFile(log);
  EXPECT_NE(lines.find("refused " + own + ": a file" + refusedBy), std::string::npos) << lines;

  // The user's own file, and the other user's folder at the side file's name: the save
  // cannot happen, and the window says so and stays open instead of closing as if saved.
  ASSERT_EQ(unlink(own.c_str()), 0);
  SeedProfiles({{"mine.icc", 6}}, 4, "nobody");
  ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
  const std::string before = qvtest::ReadTextFile(own);
  // Made under the other user's identity so that the folder belongs to that user, and under
  // exactly the name the save needs for its side file.
  ASSERT_TRUE(other.Run([&] { return mkdir(side.c_str(), 0777) == 0; }));
  // The answer to the alert is given before the press of ProfileWindowOK that raises it. The
  // Cancel afterwards would be refused if the window had closed, so a status of 0 also shows that
  // it stayed open.
  HostRun lost = Host(std::string(kOpenAdvanced) +
                          "press ManageProfileButton\npress AddButton\ntype FileNameEdit new.icc\n"
                          "type ProfileNameEdit New\npress LocalOK\nalert OK\npress ProfileWindowOK\n"
                          "press ProfileWindowCancel\nprint\n",
                      {"--ppd", ppd}, true);
  EXPECT_EQ(lost.status, 0) << lost.err;
  EXPECT_TRUE(lost.Has("Job printed."));
  // Compares the whole content, so a partly written or emptied file would be noticed as well as a
  // changed record.
  EXPECT_EQ(qvtest::ReadTextFile(own), before);
  lines = qvtest::ReadTextFile(log);
  EXPECT_NE(lines.find("refused " + side + ": a folder" + refusedBy), std::string::npos) << lines;
  struct stat st;
  // lstat does not follow links, so a link put in the folder's place would not pass. The folder
  // must still be there and still be the other user's: the failed save may neither remove it nor
  // take it over.
  EXPECT_TRUE(lstat(side.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == other.uid());
  rmdir(side.c_str());
}

}  // namespace
