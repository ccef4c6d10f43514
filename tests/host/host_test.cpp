// The installed print-dialog host, run as a separate process with the tests' recorder
// plug-in found in the installed plug-in folder, as a user's session would run it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CoreFoundation.h"
#include "QVTestFolder.h"

// The tests give the installed host a command line, mostly with a script of dialog steps, and
// check what it leaves behind. Run starts the process with its files in the test's own folder,
// waits for it, and gathers the exit status, both output streams and the plug-in's call log into a
// Result. The log shows in what order the host spoke to the plug-in, the output what the user
// would have seen, and Settings parses the property list printed in between. Runs within one test
// reuse the same file names, so Run reads them back before it returns.
extern char** environ;

namespace {

// Empty lines are kept, but a final newline adds no entry: "a\nb\n" gives two lines and an empty
// text gives none, so an empty log yields an empty call list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// A status still at -1 also covers a host that could not be started or that Run had to kill.
struct Result {
  int status = -1;  // exit status, or -1 when the process did not exit by itself
  std::string out;
  std::string err;
  std::vector<std::string> calls;  // what the recorder was told
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qvhost.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // No bundle path is among these, so the host looks in the installed folder below QUARVEL_ROOT; a
  // test that wants particular bundles appends their paths.
  std::vector<std::string> Base() const {
    return {"--ppd", QV_TEST_PPD, "--printer-id", "ZPX540_1", "--device-uri", "lpd://127.0.0.1/secure"};
  }

  // Runs the installed host with the arguments (and a script, when given) and the
  // environment entries added (as the user nobody when asked and root runs the tests);
  // kills it by its pid when it does not end within the time (a minute by default).
  Result Run(std::vector<std::string> args, const std::string& script = std::string(),
             const std::vector<std::string>& env = {}, bool asNobody = false, int seconds = 60) {
    // An empty script leaves out --script altogether, and the host then behaves as if the user
    // printed at once. The option goes in front, so bundle paths that a caller appended stay last.
    if (!script.empty()) {
      qvtest::WriteTextFile(Path("steps.txt"), script);
      args.insert(args.begin(), {"--script", Path("steps.txt")});
    }
    std::string log = Path("calls.log");
    // The plug-in appends to its log, so calls of an earlier Run in the same test would be counted
    // again if the file stayed.
    unlink(log.c_str());
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      // The tester's own settings must not decide the result. "LANG=" does not match "LANGUAGE=",
      // so both are listed; "QV_RECORDER" has no equals sign and so drops the log path and the
      // two-panel switch alike.
      for (const char* drop : {"LANG=", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "QUARVEL_ROOT=", "QV_RECORDER"})
        if (v.rfind(drop, 0) == 0) v.clear();
      if (!v.empty()) envs.push_back(v);
    }
    // A caller's entry takes the place of the default, since with a name given twice it is unclear
    // which value a program finds. "QUARVEL_ROOT=" with nothing after it counts as the caller's
    // own, which is how a test runs with an empty root.
    bool ownRoot = false;
    for (const std::string& e : env) ownRoot = ownRoot || e.rfind("QUARVEL_ROOT=", 0) == 0;
    if (!ownRoot) envs.push_back(std::string("QUARVEL_ROOT=") + QV_TEST_ROOT);
    envs.push_back("QV_RECORDER_LOG=" + log);
    // LANGUAGE= alone does not count here, so LANG=C.UTF-8 still goes in beside it.
    bool ownLanguage = false;
    for (const std::string& e : env) ownLanguage = ownLanguage || e.rfind("LANG=", 0) == 0;
    if (!ownLanguage) envs.push_back("LANG=C.UTF-8");
    for (const std::string& e : env) envs.push_back(e);

    std::vector<std::string> argv = {QV_TEST_HOST};
    // setpriv changes the ids and then executes the host in its own place, so the pid below is the
    // host's and the kill reaches it.
    if (asNobody) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QV_TEST_HOST};
    argv.insert(argv.end(), args.begin(), args.end());
    // These arrays point into the strings of argv and envs, so neither vector may change before
    // the spawn. Both arrays must end in a null pointer.
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string outPath = Path("out.txt"), errPath = Path("err.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncating keeps the text of an earlier run out of this one. The files are opened before
    // setpriv gives up root, so a host running as nobody can still write to them.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Result r;
    // posix_spawn returns the error number itself instead of setting errno. ADD_FAILURE is used
    // because the fatal ASSERT macros need a function that returns void.
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << QV_TEST_HOST << ": " << std::strerror(rc);
      return r;
    }
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      // With WNOHANG a result of 0 means that the host still runs; the loop then sleeps 10 ms and
      // asks again until the deadline.
      pid_t done = waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // The second wait blocks until the killed process is reaped. Its status then tells of a
        // signal and not of an exit, so the result's status becomes -1.
        waitpid(pid, &wstatus, 0);
        ADD_FAILURE() << "the host did not end within " << seconds << " s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = qvtest::ReadTextFile(outPath);
    r.err = qvtest::ReadTextFile(errPath);
    r.calls = Lines(qvtest::ReadTextFile(log));
    return r;
  }

  // The print settings that the host wrote on Print, as a dictionary.
  static CFRef<CFDictionaryRef> Settings(const Result& r) {
    size_t start = r.out.find("Print settings:\n");
    size_t end = r.out.find("</plist>");
    if (start == std::string::npos || end == std::string::npos) return CFRef<CFDictionaryRef>();
    start += std::strlen("Print settings:\n");
    // The cut runs from just after the heading through the closing tag, whose length is the 8
    // added to its position. What the host prints around it, such as the summary or "Job
    // printed.", would not parse.
    std::string xml = r.out.substr(start, end + 8 - start);
    CFRef<CFDataRef> data(
        CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(xml.data()), static_cast<CFIndex>(xml.size())));
    CFRef<CFPropertyListRef> p(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), 0, nullptr));
    if (!p || CFGetTypeID(p.get()) != CFDictionaryGetTypeID()) return CFRef<CFDictionaryRef>();
    // The type was checked just above, so the cast holds; release hands the one reference over to
    // the returned holder.
    return CFRef<CFDictionaryRef>(static_cast<CFDictionaryRef>(p.release()));
  }

  // Failures come back as marker texts, so a failed comparison shows what was found. A null
  // dictionary reads as "(missing)", and a number goes through a stream, so that 2.0 gives "2".
  static std::string Value(CFDictionaryRef d, const char* key) {
    CFTypeRef v = d ? CFDictionaryGetValue(d, QVCFConstantString(key)) : nullptr;
    if (!v) return "(missing)";
    if (CFGetTypeID(v) == CFNumberGetTypeID()) {
      double n = 0;
      CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberDoubleType, &n);
      std::ostringstream s;
      s << n;
      return s.str();
    }
    if (CFGetTypeID(v) != CFStringGetTypeID()) return "(not a string)";
    char buf[1024];
    return CFStringGetCString(static_cast<CFStringRef>(v), buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "(long)";
  }

  std::string dir_;
};

// The panel type that the host is expected to ask for, spelled as the plug-in logs it.
const char kType[] = "BDB091F4-E57F-11D3-B5CC-0050E4603277";

// A script names a choice as the PPD writes it, though libcups opens "Custom" renamed.
TEST_F(HostTest, APPDStepTakesTheChoiceAsThePPDWritesIt) {
  Result r = Run(Base(), "ppd QVQuickColor Custom\nprint\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(std::find(r.calls.begin(), r.calls.end(), "PPDOptionKeyValueDidChange QVQuickColor Custom"), r.calls.end());
}

TEST_F(HostTest, DrivesTheInstalledPlugInInDialogOrderAndPrintsWhatTheDriverGets) {
  // The alert and open lines do nothing by themselves: they queue an answer for the next alert or
  // open panel, so they must stand before the press that brings it up. The quotes keep "Secure
  // Print" and "a b.icc" together as one value.
  Result r = Run(Base(),
                 "# a user's session\n"
                 "type NoteField \"hello world\"\n"
                 "toggle FlagBox\n"
                 "choose ModePopup \"Secure Print\"\n"
                 "alert OK\n"
                 "press AlertButton\n"
                 "open \"/tmp/profiles/a b.icc\"\n"
                 "press BrowseButton\n"
                 "ppd QVEconoMode True\n"
                 "paper A5 420 595 landscape\n"
                 "scale-to-paper Letter 612 792\n"
                 "print\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole list is compared, so an extra call fails the test as much as a missing or misplaced
  // one. The paper step leaves the size at 420x595 although it turns the page, because the plug-in
  // logs the unadjusted rectangle beside the orientation. The scale-to-paper step sends the same
  // notification again: the document stays A5 and just the destination turns from none to Letter.
  const std::vector<std::string> expected = {
      "initWithBundle com.quarvel.test.pde.Recorder",
      std::string("PDEPanelsForType ") + kType,
      "created",
      "panelName Call Recorder",
      "panelKind",
      "supportedPPDOptionKeys",
      "restoreValuesAndReturnError note= flag=False mode=Normal",
      "panelView ppd same QVQuickColor=Standard",
      "willShow",
      "act type NoteField hello world",
      "act toggle FlagBox",
      "act choose ModePopup Secure Print",
      "act press AlertButton",
      "alert answered OK",
      "act press BrowseButton",
      "open chose /tmp/profiles/a b.icc",
      "PPDOptionKeyValueDidChange QVEconoMode True",
      "PMPrintDestinationPaperDidChangeNotification document A5 420x595 orientation 2 destination none",
      "PMPrintDestinationPaperDidChangeNotification document A5 420x595 orientation 2 destination Letter",
      "saveValuesAndReturnError printer=ZPX540_1 uri=lpd://127.0.0.1/secure",
      "shouldPrint YES",
      "summaryInfo",
      "released",
      "plug-in released",
  };
  EXPECT_EQ(r.calls, expected);

  // The alert as the dialog showed it, before the job's summary.
  EXPECT_EQ(r.out.rfind("Alert: The mode changed.\n"
                        "  The job prints as\n"
                        "  Normal Print.\n"
                        "  buttons: OK, Cancel\n"
                        "  pressed: OK\n"
                        "Summary of Call Recorder:\n",
                        0),
            0u)
      << r.out;
  EXPECT_TRUE(Contains(r.out,
                       "Summary of Call Recorder:\n"
                       "  Note: hello world\n"
                       "  Flag: On\n"
                       "  Print \"Mode\": Secure Print\n"
                       "  Untranslated Key: -\n"
                       "Print settings:\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "</plist>\nJob printed.\n")) << r.out;
  CFRef<CFDictionaryRef> settings = Settings(r);
  ASSERT_TRUE(settings) << r.out;
  EXPECT_EQ(Value(settings.get(), "com.quarvel.test.Note"), "hello world");
  EXPECT_EQ(Value(settings.get(), "com.quarvel.test.Flag"), "True");
  // The settings carry the PPD's keyword, SecurePrint, while the script and the summary use the
  // text shown to the user, Secure Print.
  EXPECT_EQ(Value(settings.get(), "com.quarvel.test.Mode"), "SecurePrint");
  EXPECT_EQ(Value(settings.get(), "com.quarvel.test.PrinterID"), "ZPX540_1");
  EXPECT_EQ(Value(settings.get(), "com.quarvel.test.DeviceURI"), "lpd://127.0.0.1/secure");
  EXPECT_EQ(Value(settings.get(), "com.apple.print.PageToPaperMappingType"), "2");
  EXPECT_EQ(Value(settings.get(), "PMPaperName"), "Letter");
}

TEST_F(HostTest, RestoresFromGivenSettingsAndKeepsWhatItDoesNotKnow) {
  // The nested ZPX540-1 dictionary is under no key that the recorder reads or writes, so it shows
  // whether the host passes foreign settings through.
  qvtest::WriteTextFile(Path("settings.plist"), Plist("<dict>\n"
                                         "<key>com.quarvel.test.Note</key><string>kept</string>\n"
                                         "<key>com.quarvel.test.Flag</key><string>True</string>\n"
                                         "<key>com.quarvel.test.Mode</key><string>HoldPrint</string>\n"
                                         "<key>ZPX540-1</key><dict><key>ZPX540_1</key><dict>"
                                         "<key>QVEconoMode</key><string>True</string></dict></dict>\n"
                                         "</dict>"));
  std::vector<std::string> args = Base();
  args.insert(args.end(), {"--settings", Path("settings.plist")});
  Result r = Run(args);  // no steps: the user just prints
  ASSERT_EQ(r.status, 0) << r.err;
  // The restore call is the seventh entry, after the bundle, type, creation, name, kind and
  // option-key calls. The size is asserted first, as indexing a shorter list would be undefined.
  ASSERT_GE(r.calls.size(), 7u);
  EXPECT_EQ(r.calls[6], "restoreValuesAndReturnError note=kept flag=True mode=HoldPrint");
  EXPECT_TRUE(Contains(r.out, "  Print \"Mode\": Hold Print\n")) << r.out;
  CFRef<CFDictionaryRef> settings = Settings(r);
  ASSERT_TRUE(settings);
  // Checking the type at both levels keeps the casts below valid, and a missing level stops the
  // test here.
  CFTypeRef model = CFDictionaryGetValue(settings.get(), CFSTR("ZPX540-1"));
  ASSERT_TRUE(model && CFGetTypeID(model) == CFDictionaryGetTypeID());
  CFTypeRef printer = CFDictionaryGetValue(static_cast<CFDictionaryRef>(model), CFSTR("ZPX540_1"));
  ASSERT_TRUE(printer && CFGetTypeID(printer) == CFDictionaryGetTypeID());
  EXPECT_EQ(Value(static_cast<CFDictionaryRef>(printer), "QVEconoMode"), "True");
}

TEST_F(HostTest, PlugInFindsTheTextsOfTheUsersLanguage) {
  struct Case {
    std::vector<std::string> env;
    const char* panelName;
    const char* summary;
    const char* logged;  // a system-log line that must be there, or nullptr
  };
  // "Normal Print" stays English in the Japanese case because that text comes from the PPD and not
  // from the strings table. "Untranslated Key" shows that a key without an entry is displayed as
  // it is.
  const Case cases[] = {
      {{}, "Call Recorder", "  Note: n\n  Flag: Off\n  Print \"Mode\": Normal Print\n  Untranslated Key: -\n", nullptr},
      // UTF-16 table with a \U escape.
      {{"LANG=ja_JP.UTF-8"}, "記録係", "  メモ: n\n  旗: オフ\n  印刷モード: Normal Print\n  Untranslated Key: -\n",
       nullptr},
      {{"LANGUAGE=ja:en"}, "記録係", "  メモ: n\n", nullptr},
      {{"LANG=ja"}, "記録係", "  メモ: n\n", nullptr},
      // A localisation without a table of its own falls back to the development region.
      {{"LANG=fr_FR.UTF-8"}, "Call Recorder", "  Note: n\n", nullptr},
      // A malformed table is refused whole, with the reason in the system log.
      {{"LANG=de_DE.UTF-8"}, "Call Recorder", "  Note: n\n  Flag: Off\n",
       "de.lproj/Localizable.strings refused: line 3: expected ';' after the value of the key on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "C" : c.env[0]);
    std::string capture = Path("syslog.txt");
    // The cases share one capture file, so a refusal logged for one must be gone before the next
    // is checked for its absence.
    unlink(capture.c_str());
    std::vector<std::string> env = c.env;
    env.push_back("QUARVEL_LOG_CAPTURE=" + capture);
    // The script has no print step, and the host still prints when the steps run out.
    Result r = Run(Base(), "type NoteField n\n", env);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.calls.size(), 4u);
    EXPECT_EQ(r.calls[3], std::string("panelName ") + c.panelName);
    EXPECT_TRUE(Contains(r.out, std::string("Summary of ") + c.panelName + ":\n" + c.summary)) << r.out;
    std::string logged = qvtest::ReadTextFile(capture);
    if (c.logged) {
      EXPECT_TRUE(Contains(logged, c.logged)) << logged;
    } else {
      EXPECT_FALSE(Contains(logged, "refused")) << logged;
    }
  }
}

TEST_F(HostTest, WithoutPPDOrPrinterThePlugInSeesNone) {
  // The popup's items come from the PPD. With none given, choosing "Secure Print" finds no item,
  // and the failed step makes the exit status 1.
  Result r = Run({}, "choose ModePopup \"Secure Print\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "ModePopup has no item Secure Print")) << r.err;
  Result plain = Run({});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // A job whose security settings would silently go missing.
  EXPECT_TRUE(Contains(plain.err, "pdehost: warning: without --printer-id")) << plain.err;
  EXPECT_TRUE(Contains(plain.err, "the security pane writes nothing")) << plain.err;
  // The plug-in logs "none" for whatever the host could not lend it: the PPD, the printer and the
  // device URI.
  EXPECT_NE(std::find(plain.calls.begin(), plain.calls.end(), "panelView ppd none"), plain.calls.end());
  EXPECT_NE(std::find(plain.calls.begin(), plain.calls.end(), "saveValuesAndReturnError printer=none uri=none"),
            plain.calls.end());
  CFRef<CFDictionaryRef> settings = Settings(plain);
  EXPECT_EQ(Value(settings.get(), "com.quarvel.test.PrinterID"), "(missing)");
}

TEST_F(HostTest, SwitchingPanelsAsksTheShownPanelFirst) {
  // The second show is refused because HoldButton made panel 2 answer NO. That is reported on the
  // error stream but does not fail the run, and the note typed afterwards goes to panel 2, the one
  // still shown.
  Result r = Run(Base(),
                 "show \"Call Recorder 2\"\n"
                 "press HoldButton\n"
                 "show \"Call Recorder\"\n"
                 "type NoteField second\n"
                 "print\n",
                 {"QV_RECORDER_TWO_PANELS=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "Call Recorder 2 keeps itself shown")) << r.err;
  std::vector<std::string> switching;
  for (const std::string& c : r.calls)
    if (Contains(c, "shouldHide") || Contains(c, "willShow") || Contains(c, "act ") || Contains(c, "saveValues"))
      switching.push_back(c);
  // The panel that goes is saved before the next one is shown, so that the next one's
  // refresh sees its choices; one that stays is not.
  const std::vector<std::string> expected = {
      "willShow",
      "shouldHide YES",
      "saveValuesAndReturnError printer=ZPX540_1 uri=lpd://127.0.0.1/secure",
      "[2] willShow",
      "[2] act press HoldButton",
      "[2] shouldHide NO",
      "[2] act type NoteField second",
      "saveValuesAndReturnError printer=ZPX540_1 uri=lpd://127.0.0.1/secure",
      "[2] saveValuesAndReturnError printer=ZPX540_1 uri=lpd://127.0.0.1/secure",
  };
  EXPECT_EQ(switching, expected);
  EXPECT_TRUE(Contains(r.out, "Summary of Call Recorder:\n  Note: \n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Summary of Call Recorder 2:\n  Note: second\n")) << r.out;
}

TEST_F(HostTest, RefusedPrintKeepsTheDialogOpen) {
  struct Case {
    const char* script;
    bool printed;
    int saves;
  };
  // The save counts follow from the order on print, which is save first and shouldPrint after it.
  // A refused print has therefore saved once already, and a second, allowed one makes two. The
  // first script also shows that a refused print at the end is not tried again.
  const Case cases[] = {
      // Refused, and nothing more: the dialog is cancelled at the end.
      {"press RefusePrintButton\nprint\n", false, 1},
      // Refused, then allowed again: the second print goes through.
      {"press RefusePrintButton\nprint\npress RefusePrintButton\nprint\n", true, 2},
      // Cancelled: nothing saved, nothing printed.
      {"type NoteField x\ncancel\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result r = Run(Base(), c.script);
    ASSERT_EQ(r.status, 0) << r.err;
    // A refused job shows no summary: nothing goes to the printer.
    EXPECT_EQ(Contains(r.out, "Summary of"), c.printed) << r.out;
    EXPECT_EQ(Contains(r.out, "Job printed.\n"), c.printed) << r.out;
    EXPECT_EQ(Contains(r.out, "Job cancelled.\n"), !c.printed) << r.out;
    EXPECT_EQ(Contains(r.out, "Print settings:"), c.printed) << r.out;
    int saves = 0;
    // The comparison gives 1 for a line that starts with the call's name and 0 otherwise, so the
    // sum is the number of saves.
    for (const std::string& call : r.calls) saves += call.rfind("saveValuesAndReturnError", 0) == 0;
    EXPECT_EQ(saves, c.saves);
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.back(), "plug-in released");
  }
}

TEST_F(HostTest, FailingStepCancelsTheDialogWithItsLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"toggle FlagBox\npress NoSuchButton\n", "steps.txt:2: press NoSuchButton: no control NoSuchButton"},
      {"show Nobody\n", "steps.txt:1: show Nobody: no panel has that name or kind"},
      {"ppd QVEconoMode Maybe\n", "the option QVEconoMode has no choice Maybe"},
      {"ppd NoSuchOption True\n", "the PPD has no option NoSuchOption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result r = Run(Base(), c.script);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    EXPECT_TRUE(Contains(r.out, "Job cancelled.\n")) << r.out;
    ASSERT_FALSE(r.calls.empty());
    // The last log line shows that a failed step still lets the host take the plug-in down in
    // order.
    EXPECT_EQ(r.calls.back(), "plug-in released");
  }
}

TEST_F(HostTest, MalformedScriptStopsBeforeAnyPlugInIsLoaded) {
  Result r = Run(Base(), "toggle FlagBox\nfrobnicate now\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "steps.txt:2: unknown step \"frobnicate\"")) << r.err;
  EXPECT_TRUE(r.calls.empty());

  std::vector<std::string> args = Base();
  args.insert(args.end(), {"--step", "paper A4 wide 842"});
  r = Run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "--step 1:1: the width and height are positive numbers")) << r.err;

  // A wrong command line exits with 2, where a bad script or PPD exits with 1.
  EXPECT_EQ(Run({"--no-such-option"}).status, 2);
  qvtest::WriteTextFile(Path("broken.ppd"), "not a printer description\n");
  r = Run({"--ppd", Path("broken.ppd")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "cannot open the PPD")) << r.err;
}

TEST_F(HostTest, BadBundlesGiveClearErrorsAndTheGoodOneStillWorks) {
  struct Case {
    const char* name;
    const char* executable;  // "recorder", "noentry", "unresolved", "text", or nullptr for none
    const char* info;        // Info.plist, or nullptr for none
    const char* error;
  };
  // Builds an Info.plist in which a null argument leaves its key out, so that a case can lack
  // exactly one key.
  auto info = [](const char* principal, const char* identifier = "com.quarvel.test.bad",
                 const char* exe = "Bad") {
    std::string s = "<dict>";
    if (identifier) s += std::string("<key>CFBundleIdentifier</key><string>") + identifier + "</string>";
    if (exe) s += std::string("<key>CFBundleExecutable</key><string>") + exe + "</string>";
    if (principal) s += std::string("<key>NSPrincipalClass</key><string>") + principal + "</string>";
    return Plist(s + "</dict>");
  };
  // The cases below keep bare c_str() pointers into these strings, so the strings must live as
  // long as the table and stay unchanged.
  const std::string recorderInfo = info("QVRecorderPlugIn_TEST");
  const std::string notExported = info("QVNoSuchClass_TEST");
  const std::string notPlugIn = info("QVRecorderNotAPlugIn_TEST");
  const std::string notMade = info("QVRecorderPanel_TEST");
  const std::string noIdentifier = info("QVRecorderPlugIn_TEST", nullptr);
  const std::string noPrincipal = info(nullptr);
  const std::string noExecutable = info("QVRecorderPlugIn_TEST", "com.quarvel.test.bad", nullptr);
  const std::string malformed = "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key></plist>";
  // The rows follow a bundle's way through loading: folder, Info.plist, its keys, the library, its
  // entry point, and last the principal class. A row is sound up to the stage it tests, so that
  // its own error is the one reported.
  const Case cases[] = {
      {"Missing", nullptr, nullptr, "no bundle folder at"},
      {"NoInfo", "recorder", nullptr, "has no Contents/Info.plist"},
      {"Malformed", "recorder", malformed.c_str(), "has a malformed Contents/Info.plist"},
      {"NoIdentifier", "recorder", noIdentifier.c_str(), "names no CFBundleIdentifier"},
      {"NoExecutableKey", "recorder", noExecutable.c_str(), "names no CFBundleExecutable"},
      {"ExecutableMissing", nullptr, recorderInfo.c_str(), "is missing"},
      {"NotALibrary", "text", recorderInfo.c_str(), "cannot be loaded"},
      {"Unresolved", "unresolved", recorderInfo.c_str(), "QVFunctionThatNobodyDefines"},
      {"NoEntryPoint", "noentry", recorderInfo.c_str(), "does not export QVBundleExportedClasses"},
      {"NoPrincipal", "recorder", noPrincipal.c_str(), "names no NSPrincipalClass"},
      {"NotExported", "recorder", notExported.c_str(),
       "names the principal class QVNoSuchClass_TEST, which its library does not export"},
      {"NotAPlugIn", "recorder", notPlugIn.c_str(), "QVRecorderNotAPlugIn_TEST"},
      {"NotMadeByName", "recorder", notMade.c_str(), "cannot be made by name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bundle = Path(std::string(c.name) + ".plugin");
    if (std::string(c.name) != "Missing") {
      ASSERT_EQ(std::system(("mkdir -p '" + bundle + "/Contents/MacOS'").c_str()), 0);
      if (c.info) qvtest::WriteTextFile(bundle + "/Contents/Info.plist", c.info);
      std::string exe = bundle + "/Contents/MacOS/Bad";
      std::string from = !c.executable                              ? ""
                         : std::string(c.executable) == "recorder"   ? QV_TEST_RECORDER_LIB
                         : std::string(c.executable) == "noentry"    ? QV_TEST_NOENTRY_LIB
                         : std::string(c.executable) == "unresolved" ? QV_TEST_UNRESOLVED_LIB
                                                                     : "";
      // For a null executable nothing is written, which leaves the MacOS folder without the file
      // that the Info.plist names; "text" gets a file that is no library.
      if (!from.empty()) qvtest::WriteTextFile(exe, qvtest::ReadTextFile(from));
      if (c.executable && std::string(c.executable) == "text") qvtest::WriteTextFile(exe, "not a library\n");
    }
    std::vector<std::string> args = Base();
    // The bad bundle comes first and the good one second. The job must print all the same, but the
    // exit status stays 1, so a caller learns that a pane was missing.
    args.push_back(bundle);
    args.push_back(std::string(QV_TEST_PLUGIN_DIR) + "/QVRecorder.plugin");
    Result r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "pdehost: error: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    EXPECT_TRUE(Contains(r.out, "Job printed.\n")) << r.out;
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.back(), "plug-in released");
  }
}

TEST_F(HostTest, StepsLeftAfterTheDialogClosedAreAnError) {
  struct Case {
    const char* script;
    bool printed;
    const char* error;
  };
  const Case cases[] = {
      {"type NoteField x\ncancel\ntype NoteField y\n", false,
       "steps.txt:3: type NoteField y: the dialog closed at "},
      {"print\ntoggle FlagBox\ntype NoteField y\n", true, "steps.txt:2: toggle FlagBox: the dialog closed at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result r = Run(Base(), c.script);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    EXPECT_TRUE(Contains(r.err, c.printed ? "steps.txt:1 (print); 2 steps were not run"
                                          : "steps.txt:2 (cancel); 1 step was not run"))
        << r.err;
    EXPECT_EQ(Contains(r.out, "Job printed.\n"), c.printed) << r.out;
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "act type NoteField y"), 0);
  }
}

TEST_F(HostTest, AlertsAreWrittenAsShownAndAnAnswerMustNameOneOfTheirButtons) {
  struct Case {
    const char* script;
    int status;
    const char* pressed;  // the alert's last line in the output
    const char* error;    // on the error stream, or nullptr for none
  };
  // An answer that names no button fails the step, but the alert must still close, so the output
  // shows the default OK as pressed. For that reason the "Maybe" row expects both the OK line and
  // an error.
  const Case cases[] = {
      {"alert Cancel\npress AlertButton\n", 0, "  pressed: Cancel\n", nullptr},
      {"press AlertButton\n", 0, "  pressed: OK\n", nullptr},  // the default button
      {"alert Maybe\npress AlertButton\n", 1, "  pressed: OK\n",
       "steps.txt:2: press AlertButton: alert Maybe: the alert \"The mode changed.\" has no button Maybe; "
       "its buttons: OK, Cancel"},
      // An act that fails after its alert: the alert was on the screen all the same.
      {"press AlertThenFailButton\n", 1, "  pressed: OK\n", "steps.txt:1: press AlertThenFailButton: the act failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result r = Run(Base(), c.script);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Contains(r.out, std::string("  buttons: OK, Cancel\n") + c.pressed)) << r.out;
    if (c.error) {
      EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
      EXPECT_TRUE(Contains(r.out, "Job cancelled.\n")) << r.out;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(HostTest, AFileOptionThatNamesNoReadableFileFailsAtOnceWithItsName) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  // Opening a pipe for reading can block until a writer comes, and here none does, so the host has
  // to look at the file's type first.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  qvtest::WriteTextFile(Path("locked"), "print\n");
  ASSERT_EQ(chmod(Path("locked").c_str(), 0), 0);
  // Root reads every file: the unreadable case runs as nobody, who may enter the folder.
  const bool root = geteuid() == 0;
  // mkdtemp makes the folder with mode 0700, which would stop nobody from entering it and would
  // give an error about the folder instead of the file.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  struct Case {
    const char* option;
    const char* what;
  };
  const Case options[] = {{"--script", "the script"}, {"--settings", "the print settings"}, {"--ppd", "the PPD"}};
  const std::pair<const char*, const char*> paths[] = {
      {"folder", "is a directory"}, {"fifo", "is no regular file"}, {"locked", "cannot be opened: Permission denied"}};
  for (const Case& o : options) {
    for (const auto& [name, why] : paths) {
      SCOPED_TRACE(std::string(o.option) + " " + name);
      std::vector<std::string> args = {o.option, Path(name)};
      // Just the locked file needs the other user, and a tester who is not root meets the refusal
      // as himself. The limit of 20 seconds catches a host that hangs on the pipe sooner than the
      // default would.
      Result r = Run(args, std::string(), {}, root && std::string(name) == "locked", 20);
      EXPECT_EQ(r.status, 1);
      // The whole error stream is compared, so one message and no more may appear, such as "the
      // script", the path and "is a directory".
      EXPECT_EQ(r.err, "pdehost: error: " + std::string(o.what) + " " + Path(name) + " " + why + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.calls.empty());
    }
  }
}

TEST_F(HostTest, WithoutAPanelNothingIsPrinted) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string bundle;  // named on the command line, or empty for the installed ones
    const char* error;
  };
  // An empty root makes the host look below /Library itself. In the last row the installed
  // recorder is there to be found, but naming a bundle takes the place of that search, so nothing
  // is printed.
  const Case cases[] = {
      {"root elsewhere", {"QUARVEL_ROOT=" + Path("nowhere")}, "", "no plug-in bundle in "},
      {"root unset", {"QUARVEL_ROOT="}, "", "no plug-in bundle in /Library/Printers/"},
      {"named bundle missing", {}, Path("Missing.plugin"), "no bundle folder at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = Base();
    if (!c.bundle.empty()) args.push_back(c.bundle);
    Result r = Run(args, "print\n", c.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "pdehost: error: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    EXPECT_FALSE(Contains(r.out, "Job printed.")) << r.out;
  }
}

TEST_F(HostTest, AScriptSavedWithAByteOrderMarkRuns) {
  // A hex escape takes in as many hex digits as follow it. It ends here because "t" is none; a
  // script that began with "alert" or "cancel" would need the literal split after the mark.
  Result r = Run(Base(), "\xEF\xBB\xBFtype NoteField marked\nprint\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "  Note: marked\n")) << r.out;
}

}  // namespace
