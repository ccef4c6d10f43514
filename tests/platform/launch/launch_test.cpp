// Opening an application bundle: its executable runs detached, in a session of its own,
// with no arguments; paths that are no application open nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "QVLaunchServices.h"
#include "QVTestFolder.h"

namespace {

// Polls because the launched program runs detached and this process has nothing to wait on: up to
// 200 reads 25 ms apart, about five seconds. Text counts once it ends in a newline, so a
// half-written marker is read again rather than returned. An empty result means the time ran out.
std::string WaitForLine(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    std::string text = qvtest::ReadTextFile(path);
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::string();
}

// An application whose executable writes its argument count, whether its session is its
// own, and its parent's pid into the marker.
void MakeApp(const qvtest::TempFolder& f, const std::string& app, const std::string& exe, const std::string& plist) {
  // A fatal assertion leaves just this helper, so the calling test goes on to its own checks.
  ASSERT_FALSE(f.MakeFolder(app + "/Contents/MacOS").empty());
  // An empty plist means no Info.plist at all, which leaves the bundle's name as the source of the
  // executable's name.
  if (!plist.empty()) {
    ASSERT_TRUE(qvtest::WriteTextFile(f.Sub(app + "/Contents/Info.plist"), plist));
  }
  std::string path = f.Sub(app + "/Contents/MacOS/" + exe);
  // The sixth field of /proc/PID/stat is the session id; comparing it with the shell's own pid
  // tells a session leader. A good line reads like "0 own 812". The second field is the program's
  // name in parentheses, so exe must hold no blank or the fields shift. The marker path stands in
  // single quotes and may hold blanks.
  ASSERT_TRUE(qvtest::WriteTextFile(
      path, "#!/bin/sh\nread -r _ _ _ _ _ sid _ < /proc/$$/stat\necho \"$# $([ \"$sid\" = \"$$\" ] && echo own) $PPID\" > '" +
                f.Sub("marker") + "'\n"));
  // Without the execute bit the script could not be started by its path.
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

TEST(Launch, OpensTheBundlesExecutableDetachedWithoutArguments) {
  struct Case {
    const char* name;
    const char* plist;
    const char* exe;
  } cases[] = {
      {"named by its bundle", "", "Tool"},
      {"named in Info.plist",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
       "<string>tool-bin</string></dict></plist>",
       "tool-bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempFolder f("launch");
    // The blank in the folder's name would split the path if it went through a shell unquoted.
    MakeApp(f, "Some Folder/Tool.app", c.exe, c.plist);
    FSRef ref;
    Boolean dir = false;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(f.Sub("Some Folder/Tool.app").c_str()), &ref, &dir), noErr);
    EXPECT_TRUE(dir);
    FSRef launched;
    ASSERT_EQ(LSOpenFSRef(&ref, &launched), noErr);
    // What comes back is the bundle itself, not the executable found inside it.
    EXPECT_STREQ(launched.path, ref.path);
    std::istringstream line(WaitForLine(f.Sub("marker")));
    int args = -1;
    std::string own;
    pid_t parent = 0;
    // If no marker came, the stream is empty and args keeps its -1, which cannot pass for a count
    // of zero.
    line >> args >> own >> parent;
    EXPECT_EQ(args, 0);
    EXPECT_EQ(own, "own");
    EXPECT_NE(parent, getpid());  // not the caller's child to reap
  }
}

TEST(Launch, WhatIsNoApplicationOpensNothing) {
  qvtest::TempFolder f("launch");
  FSRef ref;
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(f.Sub("Missing.app").c_str()), &ref, nullptr), fnfErr);
  EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
  std::string tooLong(PATH_MAX + 10, 'a');
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(tooLong.c_str()), &ref, nullptr), fnfErr);

  // A folder with the right layout but no executable still resolves to a reference; the refusal
  // comes at the opening.
  ASSERT_FALSE(f.MakeFolder("Empty.app/Contents/MacOS").empty());
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(f.Sub("Empty.app").c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(LSOpenFSRef(&ref, nullptr), kLSApplicationNotFoundErr);

  // A name in Info.plist that would leave the bundle's Contents/MacOS is not taken.
  MakeApp(f, "Escape.app", "Escape", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                                     "<string>../../../Other/run</string></dict></plist>");
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(f.Sub("Escape.app").c_str()), &ref, nullptr), noErr);
  // The executable was written under the bundle's own name, Escape, so the opening succeeds by
  // falling back to that name.
  EXPECT_EQ(LSOpenFSRef(&ref, nullptr), noErr);
  EXPECT_FALSE(WaitForLine(f.Sub("marker")).empty());  // its own executable ran instead

  ASSERT_TRUE(qvtest::WriteTextFile(f.Sub("plain.txt"), "x"));
  // Making a reference asks just that the path exists; whether it is an application is settled by
  // LSOpenFSRef.
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(f.Sub("plain.txt").c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(LSOpenFSRef(&ref, nullptr), kLSApplicationNotFoundErr);
}

}  // namespace
