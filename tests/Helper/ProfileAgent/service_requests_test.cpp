// The file requests of the service on their request texts: fields and markers,
// effects on disk and replies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "CoreFoundation.h"
#include "QVXPCRequests.h"
#include "service_fixture.h"

using qvtest::PathExists;
using qvtest::ReadTextFile;
using qvtest::WriteTextFile;

namespace {

// The URL text of a file, as the colour pane makes it.
std::string FileURL(const std::string& path) {
  // CFURLCreateWithFileSystemPath percent-escapes the path, so "profile folder" appears as
  // "profile%20folder" in the text. The false says the path is no folder, which keeps a trailing
  // slash off the URL.
  CFRef<CFStringRef> p(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
  CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, false));
  // The string still belongs to url and is not released here; it has to be copied into buf before
  // url goes out of scope.
  CFStringRef s = CFURLGetString(url);
  char buf[4096];
  EXPECT_TRUE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8));
  return buf;
}

// Each marker closes the field before it. Code 2 with files /a and /b gives
// "2:ARG_iSwapType/a:ARG_cFooCurrentString/b:ARG_cFooPrevString".
std::string SwapText(const std::string& code, const std::string& profile, const std::string& prev) {
  return code + ":ARG_iSwapType" + profile + ":ARG_cFooCurrentString" + prev + ":ARG_cFooPrevString";
}

// Googletest builds a new object for each test, so each one starts in a root of its own. SetUp
// creates the folder alone; the three file paths are just names until a test writes to them.
class Requests : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means that mkdtemp failed. Going on would put the test's files directly under
    // "/".
    ASSERT_FALSE(root_.path().empty());
    // A folder name with a space, so that URLs carry escapes.
    dir_ = root_.Sub("profile folder");
    // In the re-run as nobody the parent has already made this folder. mkdir -p accepts an
    // existing one, so SetUp passes there without write permission on the root.
    ASSERT_TRUE(svctest::MakeFolders(dir_));
    profile_ = dir_ + "/user-ZPX540-1-profile.plist";
    prev_ = dir_ + "/user-ZPX540-1-profile.prev.plist";
    // Uploaded pieces gather under this name until the install request puts them in place of
    // profile_.
    side_ = profile_ + ".dummy";
  }
  svctest::TempRoot root_;
  std::string dir_, profile_, prev_, side_;
};

TEST_F(Requests, ProbeAnswersWhetherThePathCanBeWritten) {
  // The file does not exist yet: the probe must say that it could be created, and still leave
  // nothing behind.
  EXPECT_EQ(QVXPCIsAdminProfile(profile_), "TRUE");
  EXPECT_FALSE(PathExists(profile_));
  // umask returns the mask that was in force before the call, so this checks that the probe left
  // the process with 002. Setting the same value again changes nothing when the check passes.
  EXPECT_EQ(umask(002), 002);

  // With the file in place, the probe must neither truncate nor remove it.
  ASSERT_TRUE(WriteTextFile(profile_, "kept"));
  EXPECT_EQ(QVXPCIsAdminProfile(profile_), "TRUE");
  EXPECT_EQ(ReadTextFile(profile_), "kept");

  EXPECT_EQ(QVXPCIsAdminProfile(dir_ + "/missing/x.plist"), "FALSE");
  EXPECT_EQ(QVXPCIsAdminProfile(""), "FALSE");
  // A NUL would cut the path short at "new" and probe that file instead.
  EXPECT_EQ(QVXPCIsAdminProfile(dir_ + std::string("/new\0.plist", 11)), "FALSE");
  // 260 characters are more than the 255 bytes Linux file systems commonly allow for one name, so
  // such a file cannot be created although its folder is writable.
  EXPECT_EQ(QVXPCIsAdminProfile(dir_ + "/" + std::string(260, 'p')), "FALSE");
}

// One swap request with both files before and after it. In the "after" fields nullptr means that
// the file must not exist, while "" means that it must exist and be empty.
struct SwapCase {
  const char* what;
  const char* code;
  const char* profileBefore;  // nullptr: no file
  const char* prevBefore;
  const char* profileAfter;
  const char* prevAfter;
  // Sends the text "NULL" in place of the path. The real file is still written beforehand, so the
  // case can show that it was left alone.
  bool nullProfilePath = false;
  bool nullPrevPath = false;
};

// Code 2 copies the profile over the prev file, 1 deletes the prev file, and 0 puts the prev file
// in the profile's place, after which no prev file remains.
TEST_F(Requests, SwapBacksUpDropsAndRestores) {
  const SwapCase cases[] = {
      {"backup", "2", "current", "old", "current", "current"},
      {"backup without a profile file leaves an empty prev file", "2", nullptr, "old", nullptr, ""},
      {"backup without either file", "2", nullptr, nullptr, nullptr, ""},
      {"drop the backup", "1", "current", "old", "current", nullptr},
      {"restore", "0", "current", "old", "old", nullptr},
      {"restore without a prev file", "0", "current", nullptr, "current", nullptr},
      {"a code that is no number reads as 0", "NULL", "current", "old", "old", nullptr},
      {"letters read as 0", "abc", "current", "old", "old", nullptr},
      {"leading digits are the number", " 2rest", "current", "old", "current", "current"},
      {"another code does nothing", "3", "current", "old", "current", "old"},
      {"a negative code does nothing", "-2", "current", "old", "current", "old"},
      {"backup to no prev path", "2", "current", "old", "current", "old", false, true},
      {"restore onto no profile path", "0", "current", "old", "current", "old", true, false},
      {"drop with no prev path", "1", "current", "old", "current", "old", false, true},
  };
  for (const SwapCase& c : cases) {
    // The cases share both paths, so what the last one left must go first. The results are ignored
    // because either file may be absent already.
    unlink(profile_.c_str());
    unlink(prev_.c_str());
    if (c.profileBefore) {
      ASSERT_TRUE(WriteTextFile(profile_, c.profileBefore));
    }
    if (c.prevBefore) {
      ASSERT_TRUE(WriteTextFile(prev_, c.prevBefore));
    }
    std::string text = SwapText(c.code, c.nullProfilePath ? "NULL" : profile_, c.nullPrevPath ? "NULL" : prev_);
    // The reply is "TRUE" even for cases that do nothing, so it tells nothing about the effect;
    // the checks on disk below carry the test.
    EXPECT_EQ(QVXPCSwapProfile(text), "TRUE") << c.what;
    EXPECT_EQ(PathExists(profile_), c.profileAfter != nullptr) << c.what;
    // The guard is needed: comparing a std::string with a null const char* is undefined behaviour.
    if (c.profileAfter) {
      EXPECT_EQ(ReadTextFile(profile_), c.profileAfter) << c.what;
    }
    EXPECT_EQ(PathExists(prev_), c.prevAfter != nullptr) << c.what;
    if (c.prevAfter) {
      EXPECT_EQ(ReadTextFile(prev_), c.prevAfter) << c.what;
    }
  }
  // "NULL" named no file in the working folder either.
  EXPECT_FALSE(PathExists("NULL"));
}

TEST_F(Requests, SwapBackupCopiesLargeFilesWhole) {
  std::string big;
  // Counting numbers make the content differ along its length, so a block that is lost, repeated
  // or misplaced in the copy shows in the comparison, which a run of one character would hide.
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + ",";
  ASSERT_TRUE(WriteTextFile(profile_, big));
  ASSERT_TRUE(WriteTextFile(prev_, "old backup that is longer than nothing"));
  EXPECT_EQ(QVXPCSwapProfile(SwapText("2", profile_, prev_)), "TRUE");
  EXPECT_EQ(ReadTextFile(prev_), big);
  struct stat st;
  ASSERT_EQ(stat(prev_.c_str(), &st), 0);
  // The expected mode is 0664 less the process's umask, for example 0644 under umask 022. The mask
  // can be read only by setting it, so the lambda sets 0 and at once puts the old value back.
  EXPECT_EQ(st.st_mode & 0777, 0664u & ~static_cast<unsigned>([] {
              mode_t m = umask(0);
              umask(m);
              return m;
            }()));
}

TEST_F(Requests, SwapWithBrokenMarkersChangesNothing) {
  const std::string cases[] = {
      // A marker missing.
      "0:ARG_iSwapType" + profile_ + ":ARG_cFooCurrentString" + prev_,
      prev_ + ":ARG_cFooPrevString",
      "0" + profile_ + ":ARG_cFooCurrentString" + prev_ + ":ARG_cFooPrevString",
      // Markers out of order.
      "0:ARG_cFooCurrentString" + profile_ + ":ARG_iSwapType" + prev_ + ":ARG_cFooPrevString",
      "0:ARG_iSwapType" + profile_ + ":ARG_cFooPrevString" + prev_ + ":ARG_cFooCurrentString",
      "",
  };
  for (const std::string& text : cases) {
    // Both files are written afresh for each text. Most texts carry code 0, so a request wrongly
    // accepted as a restore would turn "current" into "old" and remove the prev file.
    ASSERT_TRUE(WriteTextFile(profile_, "current"));
    ASSERT_TRUE(WriteTextFile(prev_, "old"));
    EXPECT_EQ(QVXPCSwapProfile(text), "TRUE") << text;
    EXPECT_EQ(ReadTextFile(profile_), "current") << text;
    EXPECT_EQ(ReadTextFile(prev_), "old") << text;
  }
  // What follows the last marker is no part of any field.
  EXPECT_EQ(QVXPCSwapProfile(SwapText("0", profile_, prev_) + "/elsewhere"), "TRUE");
  // The loop's last pass left "current" and "old" in place, so this restore has a visible effect.
  // Had "/elsewhere" been joined to the prev path, no such file would be found and "current" would
  // remain.
  EXPECT_EQ(ReadTextFile(profile_), "old");
}

TEST_F(Requests, ExistenceOpensThePathForReading) {
  ASSERT_TRUE(WriteTextFile(profile_, "x"));
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // In the last case the path holds a NUL after the name of an existing file. Cut at the NUL it
  // would name that file and answer "TRUE".
  const std::pair<std::string, const char*> cases[] = {
      {profile_, "TRUE"},
      {dir_, "TRUE"},  // a folder opens for reading
      {fifo, "FALSE"},  // answered at once, without a writer at the other end: no file of the user's
      {dir_ + "/missing", "FALSE"},
      {"", "FALSE"},
      {profile_ + std::string("\0x", 2), "FALSE"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(QVXPCExistProfile(path), want) << path;
}

TEST_F(Requests, RemovalTakesFilesAndEmptyFolders) {
  ASSERT_TRUE(WriteTextFile(profile_, "x"));
  std::string empty = dir_ + "/empty", full = dir_ + "/full";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
  ASSERT_TRUE(WriteTextFile(full + "/f", "x"));
  // The order matters: the first removal of profile_ succeeds and the second finds nothing. The
  // folder "full" is refused because it still holds a file.
  const std::pair<std::string, const char*> cases[] = {
      {profile_, "TRUE"}, {profile_, "FALSE"}, {empty, "TRUE"}, {full, "FALSE"}, {"", "FALSE"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(QVXPCRemove(path), want) << path;
  EXPECT_FALSE(PathExists(profile_));
  EXPECT_FALSE(PathExists(empty));
  EXPECT_TRUE(PathExists(full + "/f"));
}

TEST_F(Requests, WholeTextIsWrittenOverTheResource) {
  // The old content is longer than the new, so writing over it without dropping the rest would
  // leave a tail behind. The new text also shows that this request does not ask for a property
  // list.
  ASSERT_TRUE(WriteTextFile(profile_, "a much longer old content than the new one"));
  EXPECT_EQ(QVXPCWriteDictionaryToPlistFile(FileURL(profile_) + ":AddURL:END" + "not a property list"), "TRUE");
  EXPECT_EQ(ReadTextFile(profile_), "not a property list");
  // The text is everything after the first marker, later markers included.
  EXPECT_EQ(QVXPCWriteDictionaryToPlistFile(FileURL(profile_) + ":AddURL:END" + "a:AddURL:ENDb"), "TRUE");
  EXPECT_EQ(ReadTextFile(profile_), "a:AddURL:ENDb");

  // In turn: no marker, text that is no URL, an empty URL, a folder that does not exist, and a
  // scheme other than file.
  const std::string failing[] = {
      FileURL(profile_) + "no marker",
      "not a URL:AddURL:ENDtext",
      ":AddURL:ENDtext",
      FileURL(dir_ + "/missing/f") + ":AddURL:ENDtext",
      "http://example.invalid/f:AddURL:ENDtext",
  };
  for (const std::string& text : failing) EXPECT_EQ(QVXPCWriteDictionaryToPlistFile(text), "FALSE") << text;
  EXPECT_EQ(ReadTextFile(profile_), "a:AddURL:ENDb");
}

TEST_F(Requests, WholeTextReplacesWhatIsAtTheNameAndWritesThroughNothing) {
  const std::string outside = root_.Sub("outside");
  ASSERT_TRUE(WriteTextFile(outside, "outside the folder"));
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // A reader, so that a write into the FIFO would not block but go through.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // One link leads to an existing file and the other to a name that does not exist. Writing
  // through the first would change "outside", and through the second would create "missing".
  ASSERT_EQ(symlink(outside.c_str(), profile_.c_str()), 0);
  ASSERT_EQ(symlink((dir_ + "/missing").c_str(), prev_.c_str()), 0);
  for (const std::string& name : {profile_, prev_, fifo}) {
    EXPECT_EQ(QVXPCWriteDictionaryToPlistFile(FileURL(name) + ":AddURL:ENDnew text"), "TRUE") << name;
    struct stat st;
    // lstat looks at the name itself. stat would follow a link left in place and report its target
    // as a regular file.
    ASSERT_EQ(lstat(name.c_str(), &st), 0) << name;
    // (Reading a FIFO left in place would wait for a writer.)
    ASSERT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(ReadTextFile(name), "new text") << name;
  }
  EXPECT_EQ(ReadTextFile(outside), "outside the folder");
  EXPECT_FALSE(PathExists(dir_ + "/missing"));
  char buf[16];
  // A positive count would mean that the text went into the FIFO. With no data, read gives 0 when
  // there is no writer, or -1 when one is still open.
  EXPECT_LE(read(reader, buf, sizeof buf), 0);
  close(reader);
}

TEST_F(Requests, PiecesJoinInTheSideFileAndTheInstallReplacesTheFile) {
  ASSERT_TRUE(WriteTextFile(profile_, "previous"));
  const std::string url = FileURL(profile_);
  // The text holds the marker itself, first at bytes 288 to 298 and so inside the second piece
  // (bytes 40 to 339). Each request must split at its first marker, the one after the URL, and
  // keep this one as text.
  const std::string text = svctest::ProfileText("caf\xC3\xA9 :AddURL:END inside");
  const std::string pieces[] = {text.substr(0, 40), text.substr(40, 300), text.substr(340)};
  for (const std::string& p : pieces) EXPECT_EQ(QVXPCWriteDataToPlistFile(url + ":AddURL:END" + p), "TRUE");
  EXPECT_EQ(ReadTextFile(side_), pieces[0] + pieces[1] + pieces[2]);
  // Until the install, the pieces touch only the side file, and readers of the profile still see
  // the previous content.
  EXPECT_EQ(ReadTextFile(profile_), "previous");
  EXPECT_EQ(QVXPCWriteDataToPlistFileRename(url), "TRUE");
  EXPECT_EQ(ReadTextFile(profile_), pieces[0] + pieces[1] + pieces[2]);
  EXPECT_FALSE(PathExists(side_));
  // No side file left: the install fails and the file stays.
  EXPECT_EQ(QVXPCWriteDataToPlistFileRename(url), "FALSE");
  EXPECT_EQ(ReadTextFile(profile_), pieces[0] + pieces[1] + pieces[2]);
  // Nothing but the side file was ever created in the folder.
  EXPECT_EQ(svctest::Shell("test $(ls -A " + svctest::Quote(dir_) + " | wc -l) -eq 1"), 0);
}

TEST_F(Requests, OnlyAWholeFileOfTheProfileShapeIsInstalled) {
  const std::string url = FileURL(profile_);
  const std::string before = svctest::ProfileText("before"), next = svctest::ProfileText("next");
  ASSERT_TRUE(WriteTextFile(profile_, before));
  // Sends the text in pieces of 200 bytes, each appended to what the side file already holds, and
  // stops at the first one refused.
  auto upload = [&](const std::string& text) {
    for (size_t at = 0; at < text.size(); at += 200)
      if (QVXPCWriteDataToPlistFile(url + ":AddURL:END" + text.substr(at, 200)) != "TRUE") return false;
    return true;
  };
  // Pieces of two uploads mixed in the side file: the install puts nothing in place.
  ASSERT_EQ(QVXPCWriteDataToPlistFile(url + ":AddURL:END" + next.substr(0, 200)), "TRUE");
  // The side file now holds the first 200 bytes of the text followed by the whole text, which is
  // no well-formed property list.
  ASSERT_TRUE(upload(next));
  EXPECT_EQ(QVXPCWriteDataToPlistFileRename(url), "FALSE");
  EXPECT_EQ(ReadTextFile(profile_), before);
  EXPECT_FALSE(PathExists(side_));
  // The retry after it installs the new file whole.
  ASSERT_TRUE(upload(next));
  EXPECT_EQ(QVXPCWriteDataToPlistFileRename(url), "TRUE");
  EXPECT_EQ(ReadTextFile(profile_), next);

  // The third text is a valid property list without the full set of classes, the fourth has an
  // array at its root. The last loses 10 bytes: "</plist>", its newline and the ">" of the
  // "</dict>" before it.
  const std::string refused[] = {
      "",
      "not a property list",
      "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>RGB</key><dict/></dict></plist>\n",
      "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array/></plist>\n",
      next.substr(0, next.size() - 10),
  };
  for (const std::string& text : refused) {
    // Written directly, without the upload request, so that the install alone judges the content.
    ASSERT_TRUE(WriteTextFile(side_, text));
    EXPECT_EQ(QVXPCWriteDataToPlistFileRename(url), "FALSE") << text;
    EXPECT_EQ(ReadTextFile(profile_), next) << text;
    // A refused side file must go, or the next upload would be appended to it and be refused as
    // well.
    EXPECT_FALSE(PathExists(side_)) << text;
  }
}

TEST_F(Requests, SideFileThatIsNoTextIsStartedAgain) {
  // The bytes FF and FE never occur in UTF-8. The piece must replace such content, not follow it.
  ASSERT_TRUE(WriteTextFile(side_, "\xFF\xFEnot UTF-8"));
  EXPECT_EQ(QVXPCWriteDataToPlistFile(FileURL(profile_) + ":AddURL:ENDpiece"), "TRUE");
  EXPECT_EQ(ReadTextFile(side_), "piece");
}

TEST_F(Requests, PiecesGoNowhereButBesideTheirFile) {
  const std::string url = FileURL(profile_);
  const std::string failing[] = {
      url + "no marker",
      "not a URL:AddURL:ENDx",
      // The side file's URL would name the file itself, or some other file.
      url + "?query:AddURL:ENDx",
      url + "#fragment:AddURL:ENDx",
      FileURL(dir_) + "/:AddURL:ENDx",
      "http://example.invalid" + profile_ + ":AddURL:ENDx",
      "file://otherhost" + profile_ + ":AddURL:ENDx",
      FileURL(dir_ + "/missing/f") + ":AddURL:ENDx",
  };
  ASSERT_TRUE(WriteTextFile(profile_, "previous"));
  for (const std::string& text : failing) EXPECT_EQ(QVXPCWriteDataToPlistFile(text), "FALSE") << text;
  const std::string failingInstalls[] = {"", "not a URL", url + "?query", "http://example.invalid" + profile_};
  for (const std::string& text : failingInstalls)
    EXPECT_EQ(QVXPCWriteDataToPlistFileRename(text), "FALSE") << text;
  EXPECT_EQ(ReadTextFile(profile_), "previous");
  // ls -A also counts names that begin with a dot, so a ".dummy" made from the URL that ends in a
  // slash would be noticed. The one entry allowed is the profile.
  EXPECT_EQ(svctest::Shell("test $(ls -A " + svctest::Quote(dir_) + " | wc -l) -eq 1"), 0);
  // A "localhost" authority names this machine.
  EXPECT_EQ(QVXPCWriteDataToPlistFile("file://localhost" + url.substr(7) + ":AddURL:ENDx"), "TRUE");
  EXPECT_EQ(ReadTextFile(side_), "x");
}

// Root may write anywhere, so these run as nobody.
TEST_F(Requests, FolderTheServiceMayNotWrite) {
  // The folder's owner would be let in: the requests run as nobody, which only root can become.
  if (!svctest::InNobodyChild() && geteuid() != 0) GTEST_SKIP() << "needs root to run the requests as nobody";
  // Parent and child form the same names because the child is given the parent's root. The parent
  // creates the files, the child only sends requests against them.
  std::string locked = root_.Sub("locked"), unreadable = root_.Sub("unreadable");
  if (!svctest::InNobodyChild()) {
    ASSERT_TRUE(svctest::MakeFolders(locked));
    ASSERT_TRUE(WriteTextFile(locked + "/profile.plist", "current"));
    ASSERT_TRUE(WriteTextFile(unreadable, "secret"));
    // Only the owner, here root, may read this file.
    ASSERT_EQ(chmod(unreadable.c_str(), 0600), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    int status = svctest::RerunAsNobody(root_.path());
    // The child has run the requests, so the parent just looks at the result and the folder and
    // returns; as root it would pass the permission checks. If setpriv cannot be found, the
    // shell's status 127 fails the test.
    if (status >= 0) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(svctest::Shell("test $(ls -A " + svctest::Quote(locked) + " | wc -l) -eq 1"), 0);
      EXPECT_EQ(ReadTextFile(locked + "/profile.plist"), "current");
      return;
    }
  }
  const std::string profile = locked + "/profile.plist";
  // From here on the requests run as nobody. The folder has mode 0555, so no name in it can be
  // created, replaced or removed.
  EXPECT_EQ(QVXPCIsAdminProfile(locked + "/new.plist"), "FALSE");
  EXPECT_EQ(QVXPCIsAdminProfile(profile), "FALSE");
  EXPECT_EQ(QVXPCWriteDataToPlistFile(FileURL(profile) + ":AddURL:ENDpiece"), "FALSE");
  EXPECT_EQ(QVXPCWriteDictionaryToPlistFile(FileURL(profile) + ":AddURL:ENDtext"), "FALSE");
  // Removing a file needs write permission on its folder; the file's own mode does not decide it.
  EXPECT_EQ(QVXPCRemove(profile), "FALSE");
  EXPECT_EQ(QVXPCExistProfile(unreadable), "FALSE");
  // A swap answers "TRUE" even though the backup could not be written; the missing prev.plist
  // below is what shows the failure.
  EXPECT_EQ(QVXPCSwapProfile(SwapText("2", profile, locked + "/prev.plist")), "TRUE");
  EXPECT_FALSE(PathExists(locked + "/new.plist"));
  EXPECT_FALSE(PathExists(locked + "/prev.plist"));
  EXPECT_FALSE(PathExists(locked + "/profile.plist.dummy"));
}

}  // namespace
