// The pane's table readers keep the last parsed file: they must see every change the
// agent makes (a rename over the file) and every change in place that moves the
// modification time, never hand out kept tables for a file that can no longer be
// read, and give exactly what reading the file itself gives.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

#include "QVProfileReader.h"
#include "client_fixture.h"

namespace {

using TablePtr = std::unique_ptr<ProfileRecordTable>;

// A table whose first slot holds a record with the file name, and a second slot
// that a failed read must leave alone.
TablePtr Table(const char* fileName = "old.icc") {
  TablePtr t(new ProfileRecordTable{});
  ProfileRecord& r = t->litem[0];
  r.iIndexOnDevice = 1;
  r.iInMenu = 4;
  r.iProfileClass = 1;
  strncpy(r.FileName, fileName, sizeof r.FileName - 1);
  r.iLocation = 4;
  t->iNum = 1;
  return t;
}

std::string FileText(const char* fileName) {
  TablePtr t = Table(fileName), empty(new ProfileRecordTable{});
  CFRef<CFDataRef> xml = QVPListCreateFileData(t.get(), empty.get(), empty.get());
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)), static_cast<size_t>(CFDataGetLength(xml)));
}

bool Write(const std::string& path, const std::string& text, int flags) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

void SetTime(const std::string& path, long sec, long nsec) {
  struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The file put in place as the agent does it: a new file renamed over the old one.
void ReplaceByRename(const std::string& path, const std::string& text, long sec = 1700000000, long nsec = 500000000) {
  ASSERT_TRUE(Write(path + ".new", text, O_CREAT | O_TRUNC));
  SetTime(path + ".new", sec, nsec);
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

struct stat Status(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st;
}

std::string FirstFileName() {
  TablePtr a(new ProfileRecordTable{}), b(new ProfileRecordTable{}), c(new ProfileRecordTable{});
  if (QVPListReadProfile_All(a.get(), b.get(), c.get()) != 0) return "<failed>";
  return a->litem[0].FileName;
}

// Runs fn in a child process as the user nobody when this is root (root ignores
// file permissions), else as this user; the child's exit status, or -1.
int InChild(bool asNobody, const std::function<int()>& fn) {
  struct passwd* pw = getpwnam("nobody");
  if (asNobody && !pw) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && (setgroups(0, nullptr) != 0 || setresgid(pw->pw_gid, pw->pw_gid, pw->pw_gid) != 0 ||
                     setresuid(pw->pw_uid, pw->pw_uid, pw->pw_uid) != 0))
      _exit(99);
    _exit(fn());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using PaneCache = FakeHelperRoot;

TEST_F(PaneCache, AChangedFileIsParsedAgainAndAnUnchangedOneIsNot) {
  const std::string path = ProfilePath();
  ReplaceByRename(path, FileText("a.icc"));
  unsigned long parses = QVPListClientParseCount();
  EXPECT_EQ(FirstFileName(), "a.icc");
  EXPECT_EQ(QVPListClientParseCount(), parses + 1);
  // Every reader serves from the one parse while the file stays as it is.
  for (bool editing : {false, true}) {
    TablePtr t(new ProfileRecordTable{});
    ASSERT_EQ(editing ? QVPListReadProfile_Dict_Pap(t.get(), kQVTableRGB) : QVPListReadProfile_Dict(t.get(), kQVTableRGB), 0);
    EXPECT_STREQ(t->litem[0].FileName, "a.icc");
  }
  EXPECT_EQ(FirstFileName(), "a.icc");
  EXPECT_EQ(QVPListClientParseCount(), parses + 1);

  const struct stat before = Status(path);
  const struct {
    const char* what;
    const char* name;  // of the same length, so that the size stays
    std::function<void()> change;
    bool sameInode;
  } changes[] = {
      {"renamed over, same size and modification time", "b.icc", [&] { ReplaceByRename(path, FileText("b.icc")); }, false},
      {"rewritten in place, one nanosecond later", "c.icc",
       [&] {
         ASSERT_TRUE(Write(path, FileText("c.icc"), O_TRUNC));
         SetTime(path, 1700000000, 500000001);
       },
       true},
  };
  for (const auto& c : changes) {
    struct stat was = Status(path);
    c.change();
    struct stat now = Status(path);
    ASSERT_EQ(now.st_size, before.st_size) << c.what;
    ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec) << c.what;
    ASSERT_EQ(now.st_ino == was.st_ino, c.sameInode) << c.what;
    parses = QVPListClientParseCount();
    EXPECT_EQ(FirstFileName(), c.name) << c.what;
    EXPECT_EQ(FirstFileName(), c.name) << c.what;
    EXPECT_EQ(QVPListClientParseCount(), parses + 1) << c.what;
  }
}

TEST_F(PaneCache, AFileThatTurnsBadGivesTheFailureNotTheKeptTables) {
  const std::string path = ProfilePath();
  const std::string good = FileText("a.icc");
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"removed", [&] { ASSERT_EQ(unlink(path.c_str()), 0); }},
      {"garbage renamed over it", [&] { ReplaceByRename(path, std::string(good.size(), 'x')); }},
      {"cut short in place", [&] { ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(good.size() / 2)), 0); }},
      {"a folder in its place", [&] { ASSERT_EQ(unlink(path.c_str()), 0); ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
  };
  for (const auto& c : cases) {
    rmdir(path.c_str());
    ReplaceByRename(path, good);
    ASSERT_EQ(FirstFileName(), "a.icc") << c.what;
    c.spoil();
    TablePtr t = Table(), was = Table();
    TablePtr u = Table(), v = Table();
    EXPECT_EQ(QVPListReadProfile_All(t.get(), u.get(), v.get()), -1) << c.what;
    EXPECT_EQ(QVPListReadProfile_Dict(u.get(), kQVTableRGB), -1) << c.what;
    EXPECT_EQ(QVPListReadProfile_Dict_Pap(v.get(), kQVTableRGB), -1) << c.what;
    EXPECT_EQ(memcmp(t.get(), was.get(), sizeof *t), 0) << c.what;
    EXPECT_EQ(memcmp(u.get(), was.get(), sizeof *u), 0) << c.what;
    EXPECT_EQ(memcmp(v.get(), was.get(), sizeof *v), 0) << c.what;
  }
  rmdir(path.c_str());

  // A file its reader may no longer open, as a user other than root (root ignores
  // the file's permissions).
  const bool asNobody = geteuid() == 0;
  std::string own = path;
  if (asNobody) {
    struct passwd* pw = getpwnam("nobody");
    ASSERT_TRUE(pw);
    own = folder_ + "/nobody-ZPX540-1-profile.plist";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    ReplaceByRename(own, good);
    ASSERT_EQ(chown(own.c_str(), pw->pw_uid, pw->pw_gid), 0);
  } else {
    ReplaceByRename(own, good);
  }
  EXPECT_EQ(InChild(asNobody,
                    [&] {
                      if (ProfilePath() != own) return 1;
                      if (FirstFileName() != "a.icc") return 2;
                      if (chmod(own.c_str(), 0) != 0) return 3;
                      TablePtr t = Table(), was = Table();
                      if (QVPListReadProfile_Dict(t.get(), kQVTableRGB) != -1) return 4;
                      return memcmp(t.get(), was.get(), sizeof *t) == 0 ? 0 : 5;
                    }),
            0);
}

// The kept cells fill tables exactly as reading the file in place does, for the odd
// files too (cells missing or of the wrong type, repeated keys, texts in pieces or
// too long, numbers that are reals or past 32 bits), into tables that held records.
TEST_F(PaneCache, KeptCellsReadAsTheFileDoes) {
  const std::string path = ProfilePath();
  TablePtr rgb = Table("a.icc"), other(new ProfileRecordTable{});
  rgb->litem[1] = rgb->litem[0];
  rgb->litem[1].iInMenu = 2;
  rgb->litem[2] = rgb->litem[0];
  rgb->litem[2].iInMenu = 6;
  rgb->iNum = 3;
  CFRef<CFDataRef> xml = QVPListCreateFileData(rgb.get(), other.get(), rgb.get());
  std::string f(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)), static_cast<size_t>(CFDataGetLength(xml)));
  const struct {
    const char* from;
    const char* to;
  } edits[] = {
      {"<key>IndexOnDevice0000</key>", "<key>IndexOnDevice0000</key><integer>7</integer><key>IndexOnDevice0000</key>"},
      {"<key>ProfileClass0000</key>", "<key>ProfileClass0000</key><real>-3.9</real><key>Junk</key>"},
      {"<key>Location0000</key>", "<key>Location0000</key><integer> 4294967301 </integer><key>Junk</key>"},
      {"<key>FileName0000</key>",
       "<key>FileName0000</key><string>ab<![CDATA[<c&d>]]>e1234567890123456789012\xC3\xA9z</string><key>Junk</key>"},
      {"<key>InMenu0001</key>", "<key>InMenu0001</key><true/><key>Junk</key>"},
      {"<key>ProfileName0002</key>", "<key>ProfileName0002</key><dict/><key>Junk</key>"},
      {"<key>iNum</key>", "<key>iNum</key><real>2.5</real><key>Junk</key>"},
      {"<key>FileName0002</key>", "<key>Gone</key>"},
  };
  for (const auto& e : edits) {
    size_t at = f.find(e.from);
    ASSERT_NE(at, std::string::npos) << e.from;
    f.replace(at, strlen(e.from), e.to);
  }
  ReplaceByRename(path, f);
  auto filled = [] {
    TablePtr t = Table("prior.icc");
    t->litem[1] = t->litem[0];
    t->litem[1].iInMenu = 5;
    t->iNum = 2;
    return t;
  };
  for (int round = 0; round < 2; ++round) {  // parsed, then kept
    TablePtr t[3] = {filled(), filled(), filled()}, want[3] = {filled(), filled(), filled()};
    ASSERT_EQ(QVPListReadProfile_All(t[0].get(), t[1].get(), t[2].get()), 0);
    ASSERT_EQ(QVPListReadProfileAllAt(path.c_str(), want[0].get(), want[1].get(), want[2].get()), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(memcmp(t[k].get(), want[k].get(), sizeof *t[k]), 0) << round << k;
    for (int number = 0; number < 3; ++number)
      for (bool editing : {false, true}) {
        TablePtr one = filled(), direct = filled();
        ASSERT_EQ(editing ? QVPListReadProfile_Dict_Pap(one.get(), number) : QVPListReadProfile_Dict(one.get(), number), 0);
        ASSERT_EQ(QVPListReadProfileDictAt(path.c_str(), direct.get(), number, editing), 0);
        EXPECT_EQ(memcmp(one.get(), direct.get(), sizeof *one), 0) << round << number << editing;
      }
    // The odd cells did count: the later of the repeated keys, the text cut.
    EXPECT_EQ(t[0]->litem[0].iIndexOnDevice, 1);
    EXPECT_STREQ(t[0]->litem[0].FileName, "ab<c&d>e1234567890123456789012");
  }
}

}  // namespace
