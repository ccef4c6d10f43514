// The machine-wide preferences file: the write probe, storing and reading a string.  The
// refused case runs as nobody, since root ignores file permissions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "QVCFUtilities.h"
#include "QVProperty.h"
#include "crypto_TestKeys.h"
#include "QVTestFolder.h"

namespace fs = std::filesystem;

namespace {

// Parses the file directly rather than through QVPropertyGetString, so checks on what was stored
// don't lean on the getter, which is tested here as well. Anything but a dictionary gives an empty
// reference, which callers assert on before use.
CFRef<CFDictionaryRef> ReadPrefs() {
  CFRef<CFStringRef> path(CFStringCreateWithCString(nullptr, QVPropertyFilePath().c_str(), kCFStringEncodingUTF8));
  CFRef<CFPropertyListRef> plist(MyPListCreateDictionaryFromPath(path));
  if (!CFTypeIsValid(plist, CFDictionaryGetTypeID())) return CFRef<CFDictionaryRef>();
  return CFRef<CFDictionaryRef>::Retain(static_cast<CFDictionaryRef>(plist.get()));
}

// The root member is constructed before SetUp runs, so QUARVEL_ROOT already points at a fresh
// folder when the Preferences folder is made inside it. The folder is needed because the probe
// answers no without it.
class Preferences : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root.path() + "/Library/Preferences"); }
  TempRoot root;
};

TEST_F(Preferences, PathIsTheMachineWideFileUnderTheRoot) {
  EXPECT_EQ(root.path() + "/Library/Preferences/com.quarvel.printers.ZPX540-1.plist", QVPropertyFilePath());
}

TEST_F(Preferences, ProbeAnswersYesAndLeavesNoFileBehindOrKeepsTheOldOne) {
  EXPECT_TRUE(QVPropertyIsWritable());
  EXPECT_FALSE(FileExists(QVPropertyFilePath()));
  ASSERT_TRUE(WriteFile(QVPropertyFilePath(), "old content", 0644));
  EXPECT_TRUE(QVPropertyIsWritable());
  EXPECT_EQ("old content", qvtest::ReadTextFile(QVPropertyFilePath()));
}

TEST_F(Preferences, ALongRootStillGetsTheProbeAndTheFile) {
  // Each round adds 44 characters, so a root of 21 characters such as /tmp/qv-access-abc123 grows
  // to 285 after six rounds. The length is spread over several folders because a single name that
  // long would pass the file system's usual limit for one name.
  std::string deep = root.path();
  while (deep.size() < 260) deep += "/a-long-folder-name-of-the-installation-root";
  fs::create_directories(deep + "/Library/Preferences");
  // The path is worked out again from QUARVEL_ROOT on each call, so changing the variable is
  // enough to move the preferences file. The deep folder lies inside the fixture's root and is
  // removed together with it.
  setenv("QUARVEL_ROOT", deep.c_str(), 1);
  ASSERT_GT(QVPropertyFilePath().size(), 254u);
  EXPECT_TRUE(QVPropertyIsWritable());
  EXPECT_FALSE(FileExists(QVPropertyFilePath()));
  EXPECT_TRUE(QVPropertySetString(CFSTR("SNMPReadCommunity"), CFSTR("deep")));
  CFRef<CFDictionaryRef> prefs = ReadPrefs();
  ASSERT_TRUE(prefs);
  setenv("QUARVEL_ROOT", root.path().c_str(), 1);
}

TEST_F(Preferences, ProbeAnswersNoWithoutTheFolder) {
  fs::remove_all(root.path() + "/Library");
  EXPECT_FALSE(QVPropertyIsWritable());
  EXPECT_FALSE(FileExists(root.path() + "/Library"));
}

TEST_F(Preferences, SetCreatesTheFileAndKeepsOtherEntries) {
  ASSERT_TRUE(QVPropertySetString(CFSTR("first"), CFSTR("1")));
  CFRef<CFDictionaryRef> d = ReadPrefs();
  ASSERT_TRUE(d);
  EXPECT_EQ(1, CFDictionaryGetCount(d));
  EXPECT_TRUE(CFEqual(CFSTR("1"), CFDictionaryGetValue(d, CFSTR("first"))));

  ASSERT_TRUE(QVPropertySetString(CFSTR("second"), CFSTR("2")));
  // Writing an existing key replaces its value: the count below stays at two, and "second"
  // survives the rewrite.
  ASSERT_TRUE(QVPropertySetString(CFSTR("first"), CFSTR("one")));
  d = ReadPrefs();
  ASSERT_TRUE(d);
  EXPECT_EQ(2, CFDictionaryGetCount(d));
  EXPECT_TRUE(CFEqual(CFSTR("one"), CFDictionaryGetValue(d, CFSTR("first"))));
  EXPECT_TRUE(CFEqual(CFSTR("2"), CFDictionaryGetValue(d, CFSTR("second"))));

  CFStringRef got = nullptr;
  ASSERT_TRUE(QVPropertyGetString(CFSTR("second"), &got));
  // The getter hands over a reference that the caller has to release, which the wrapper does here.
  CFRef<CFStringRef> owned(got);
  EXPECT_TRUE(CFEqual(CFSTR("2"), got));
}

TEST_F(Preferences, SetRefusesAFileThatIsNoDictionaryAndLeavesItAlone) {
  const char* contents[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><string>x</string></array></plist>\n",
      "not a property list",
  };
  for (const char* content : contents) {
    ASSERT_TRUE(WriteFile(QVPropertyFilePath(), content, 0644));
    EXPECT_FALSE(QVPropertySetString(CFSTR("k"), CFSTR("v"))) << content;
    EXPECT_EQ(content, qvtest::ReadTextFile(QVPropertyFilePath()));
  }
}

TEST_F(Preferences, GetAnswersNoUnlessAStringIsStoredUnderTheKey) {
  // The marker value shows that a failed get leaves the output alone. It is checked once, after
  // the three refusals for a missing file, a number and an absent key.
  CFStringRef got = CFSTR("untouched");
  EXPECT_FALSE(QVPropertyGetString(CFSTR("k"), &got)) << "no file";
  ASSERT_TRUE(WriteFile(QVPropertyFilePath(),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>n</key><integer>3</integer><key>s</key><string>yes</string></dict></plist>\n",
                        0644));
  EXPECT_FALSE(QVPropertyGetString(CFSTR("n"), &got)) << "a number";
  EXPECT_FALSE(QVPropertyGetString(CFSTR("absent"), &got));
  EXPECT_TRUE(CFEqual(CFSTR("untouched"), got));
  ASSERT_TRUE(QVPropertyGetString(CFSTR("s"), &got));
  CFRef<CFStringRef> owned(got);
  EXPECT_TRUE(CFEqual(CFSTR("yes"), got));
  // The same key was readable a moment ago, so the refusal that follows shows the file is read
  // again and not answered from an earlier result.
  ASSERT_TRUE(WriteFile(QVPropertyFilePath(), "garbage", 0644));
  EXPECT_FALSE(QVPropertyGetString(CFSTR("s"), &got));
}

// ---- as nobody, in a folder only root may write ----

const char* kChildMark = "QV_TEST_PREFS_AS_NOBODY";

// The test runs twice. The parent, as root, prepares the folder and starts this same binary as
// nobody, filtered to this one test; the marker in the environment sends that second run into the
// first branch. Failed expectations there come back to the parent through the exit status.
TEST(PreferencesAsNobody, RefusedAndNothingCreated) {
  if (std::getenv(kChildMark)) {
    // The child: runs as nobody with QUARVEL_ROOT set by the parent.
    ASSERT_NE(0u, geteuid());
    EXPECT_FALSE(QVPropertyIsWritable());
    EXPECT_FALSE(QVPropertySetString(CFSTR("k"), CFSTR("v")));
    EXPECT_FALSE(FileExists(QVPropertyFilePath()));
    return;
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  TempRoot root;
  const std::string prefs = root.path() + "/Library/Preferences";
  fs::create_directories(prefs);
  // mkdtemp makes a folder only its owner can enter. With 0755 nobody can reach the Preferences
  // folder but not write in it, so the refusal comes from the missing write permission and not
  // from an unreachable path.
  for (const std::string& d : {root.path(), root.path() + "/Library", prefs}) ASSERT_EQ(0, chmod(d.c_str(), 0755));

  // Resolved to a real path beforehand, since /proc/self/exe would name setpriv once that program
  // is running.
  const std::string self = fs::read_symlink("/proc/self/exe");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv(kChildMark, "1", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self.c_str(),
          "--gtest_filter=PreferencesAsNobody.RefusedAndNothingCreated", static_cast<char*>(nullptr));
    // Reached only when execl fails. The status 127 makes the parent's check fail, and _exit skips
    // the destructors and exit handlers that belong to the parent's copy of the test.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the child's checks failed";
  // Looks at the whole folder, so a leftover under any name is noticed, not just the preferences
  // file itself.
  EXPECT_TRUE(fs::is_empty(prefs)) << "the probe created something";
}

}  // namespace
