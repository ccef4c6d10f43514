// ProfileAgent's file-access layer against real files, with Python's plistlib as an
// independent reader and writer of the profile file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "QVProfileReader.h"
#include "store_fixture.h"

namespace {

using ProfileFile = ProfileFolder;

// The names in a folder, "." and ".." left out.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Compares the raw bytes, so unused records and the bytes behind a name's terminator count too.
// Two tables that merely show the same text can therefore differ here.
bool SameTable(const ProfileRecordTable& a, const ProfileRecordTable& b) { return memcmp(&a, &b, sizeof a) == 0; }

// The text with its first `from` replaced; the text must hold it.
std::string Edit(std::string s, const std::string& from, const std::string& to) {
  // A missing text is reported with EXPECT because ASSERT cannot be used in a function that
  // returns a value. The text then comes back unchanged and the test goes on, already marked as
  // failed.
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

TEST_F(ProfileFile, EmptyTablesStillWriteEveryCell) {
  TablePtr rgb = NewTable(), sim = NewTable(), dst = NewTable();
  // Even with no records the file holds all cells: 3 tables with 6 columns of 500 cells make the
  // 9000 that the script counts, numbers as 0 and names as empty strings.
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  EXPECT_EQ(Python("import plistlib,sys\n"
                   "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                   "assert d['PlistVersion']==1\n"
                   "cells=0\n"
                   "for t in ('RGB','SIM','DST'):\n"
                   "  c=d[t]; assert c['iNum']==0\n"
                   "  for col in ('IndexOnDevice','InMenu','ProfileClass','Location'):\n"
                   "    assert sorted(c[col])==['%s%04d'%(col,i) for i in range(500)]\n"
                   "    assert set(c[col].values())=={0}; cells+=500\n"
                   "  for col in ('FileName','ProfileName'):\n"
                   "    assert set(c[col].values())=={''}; cells+=len(c[col])\n"
                   "assert cells==9000, cells\n"),
            0);
  struct stat st;
  ASSERT_EQ(stat(Profile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST_F(ProfileFile, TablesRoundTripThroughTheFileAndPlistlib) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "a.icc", "Alpha", 4), Rec(-2, 6, 2, "b.icc", "Be\xC3\xA9ta", 5)});
  TablePtr sim = NewTable({Rec(3, 3, 3, "s.icc", "Sim", 4)});
  TablePtr dst = NewTable();
  // iDriver has no column in the file. It is set here to show that it is lost: the table reads
  // back with 0, and the source is set to 0 as well before the byte comparison.
  rgb->litem[0].iDriver = 7;
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  EXPECT_EQ(Python("import plistlib,sys\n"
                   "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                   "r=d['RGB']; assert r['iNum']==2\n"
                   "assert r['IndexOnDevice']['IndexOnDevice0001']==-2\n"
                   "assert r['ProfileName']['ProfileName0001']=='Be\\u00e9ta'\n"
                   "assert d['SIM']['InMenu']['InMenu0000']==3\n"),
            0);
  TablePtr a = NewTable(), b = NewTable(), c = NewTable();
  ASSERT_EQ(QVPListReadProfile_All(a.get(), b.get(), c.get()), 0);
  EXPECT_EQ(a->litem[0].iDriver, 0);
  rgb->litem[0].iDriver = 0;
  EXPECT_TRUE(SameTable(*a, *rgb));
  EXPECT_TRUE(SameTable(*b, *sim));
  EXPECT_TRUE(SameTable(*c, *dst));

  // A file that plistlib writes, keys sorted or not, reads the same.
  for (const char* sortKeys : {"True", "False"}) {
    // DST is replaced with SIM's content, so the table read back as DST must equal sim. sortKeys
    // is pasted into the script as a Python literal, which is why the loop runs over the texts
    // True and False.
    ASSERT_EQ(Python(std::string("import plistlib,sys\n"
                                 "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                 "d['DST']=d['SIM']\n"
                                 "open(sys.argv[1],'wb').write(plistlib.dumps(d,sort_keys=") +
                     sortKeys + "))\n"),
              0);
    TablePtr x = NewTable(), y = NewTable(), z = NewTable();
    ASSERT_EQ(QVPListReadProfile_All(x.get(), y.get(), z.get()), 0);
    EXPECT_TRUE(SameTable(*x, *rgb));
    EXPECT_TRUE(SameTable(*z, *sim));
  }
}

TEST_F(ProfileFile, CountComesFromTheRecordsWhenAbsentOrWrong) {
  TablePtr rgb = NewTable();
  for (int i = 0; i < 5; ++i) rgb->litem[i] = Rec(i + 1, 4, 1, "x.icc");
  // The stored count claims 7 while five records are filled in. SIM loses its count altogether in
  // the script below. Both tables must come back with the number of records that have a nonzero
  // menu value, 5 and 1.
  rgb->iNum = 7;
  TablePtr sim = NewTable({Rec(1, 2, 3, "s.icc")});
  TablePtr dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  ASSERT_EQ(Python("import plistlib,sys\n"
                   "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                   "del d['SIM']['iNum']\n"
                   "open(sys.argv[1],'wb').write(plistlib.dumps(d))\n"),
            0);
  TablePtr a = NewTable(), b = NewTable(), c = NewTable();
  ASSERT_EQ(QVPListReadProfile_All(a.get(), b.get(), c.get()), 0);
  EXPECT_EQ(a->iNum, 5);
  EXPECT_EQ(b->iNum, 1);
  // ASSERT stops at the first wrong record instead of reporting up to 495 of them.
  for (int i = 5; i < 500; ++i) ASSERT_EQ(a->litem[i].iInMenu, 0);
}

TEST_F(ProfileFile, BadFilesFailAndLeaveTheTablesAlone) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "a.icc")}), sim = NewTable(), dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  const std::string good = qvtest::ReadTextFile(Profile());
  const struct {
    const char* what;
    std::string script;  // edits the good file with plistlib, or empty for a raw text
    std::string raw;
  } cases[] = {
      {"missing", "", "<missing>"},
      {"empty", "", ""},
      {"truncated", "", good.substr(0, good.size() / 2)},
      {"garbage", "", "\x7f" "ELF garbage"},
      {"root is an array", "", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
      {"integer that is no number", "", [&] {
         std::string s = good;
         size_t at = s.find("<integer>0</integer>");
         return s.replace(at, 20, "<integer>abc</integer>");
       }()},
      // Well-formed XML that breaks the property-list rules only inside a column or a
      // dictionary the reader never looks at: the whole file is refused all the same.
      {"stray text in a column", "", Edit(good, "<key>Location0499</key>", "<key>Location0499</key>oops")},
      {"DST column key without value", "",
       Edit(good, "</dict>\n\t</dict>\n\t<key>PlistVersion</key>", "<key>x</key></dict></dict><key>PlistVersion</key>")},
      {"name that is not UTF-8", "", Edit(good, "<string>a.icc</string>", "<string>a\xC3(.icc</string>")},
      {"unknown element beside the tables", "", Edit(good, "<key>PlistVersion</key>", "<key>x</key><thing/><key>PlistVersion</key>")},
      {"malformed real in an unread cell", "", Edit(good, "<key>Location0499</key>\n\t\t\t<integer>0</integer>", "<key>Location0499</key><real>1..</real>")},
      {"class is not a dictionary", "d['DST']=[1]\n", ""},
      {"column is not a dictionary", "d['RGB']['InMenu']='x'\n", ""},
      {"SIM lacks Location", "del d['SIM']['Location']\n", ""},
  };
  for (const auto& c : cases) {
    if (!c.script.empty()) {
      qvtest::WriteTextFile(Profile(), good);
      ASSERT_EQ(Python("import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\n" + c.script +
                       "open(sys.argv[1],'wb').write(plistlib.dumps(d))\n"),
                0)
          << c.what;
    } else if (c.raw == "<missing>") {
      unlink(Profile().c_str());
    } else {
      qvtest::WriteTextFile(Profile(), c.raw);
    }
    TablePtr a = NewTable({Rec(9, 6, 1, "keep.icc")}), b = NewTable({Rec(8, 6, 3, "keep2.icc")}), z = NewTable();
    TablePtr a0 = NewTable({Rec(9, 6, 1, "keep.icc")});
    EXPECT_EQ(QVPListReadProfile_All(a.get(), b.get(), z.get()), -1) << c.what;
    EXPECT_TRUE(SameTable(*a, *a0)) << c.what;
    EXPECT_EQ(b->litem[0].iIndexOnDevice, 8) << c.what;
    if (c.script.empty()) {  // a file no reader accepts: not even one table of it reads
      for (bool editing : {false, true}) {
        EXPECT_EQ(editing ? QVPListReadProfile_Dict_Pap(a.get(), kQVTableRGB) : QVPListReadProfile_Dict(a.get(), kQVTableRGB),
                  -1)
            << c.what;
        EXPECT_TRUE(SameTable(*a, *a0)) << c.what;
      }
    }
  }
  // Lacking only SIM's Location, the RGB table alone still reads.
  TablePtr one = NewTable();
  EXPECT_EQ(QVPListReadProfile_Dict(one.get(), kQVTableRGB), 0);
  EXPECT_EQ(one->iNum, 1);
  EXPECT_EQ(QVPListReadProfile_Dict(one.get(), kQVTableSIM), -1);
  for (int bad : {3, -1}) {
    EXPECT_EQ(QVPListReadProfile_Dict(one.get(), bad), -1);
    EXPECT_EQ(QVPListWriteProfile_Dict(one.get(), bad), -1);
  }
}

TEST_F(ProfileFile, CellsOfTheWrongTypeOrSizeAreSkippedOrCut) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "a.icc")}), sim = NewTable(), dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  ASSERT_EQ(Python("import plistlib,sys\n"
                   "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                   "r=d['RGB']\n"
                   "r['IndexOnDevice']['IndexOnDevice0000']='7'\n"
                   "r['ProfileClass']['ProfileClass0000']=2**32+2\n"
                   "r['FileName']['FileName0000']='f'*40\n"
                   "r['ProfileName']['ProfileName0000']=5\n"
                   "open(sys.argv[1],'wb').write(plistlib.dumps(d))\n"),
            0);
  TablePtr a = NewTable(), b = NewTable(), c = NewTable();
  ASSERT_EQ(QVPListReadProfile_All(a.get(), b.get(), c.get()), 0);
  EXPECT_EQ(a->litem[0].iIndexOnDevice, 0);  // a string where an integer belongs: left as it was
  // 2^32 + 2 does not fit in 32 bits. The low 32 bits are kept, which gives 2.
  EXPECT_EQ(a->litem[0].iProfileClass, 2);
  // Of the 40 characters 31 are kept, and a terminator follows them.
  EXPECT_EQ(std::string(a->litem[0].FileName), std::string(31, 'f'));
  // A number where a text belongs is skipped, so the name stays empty as in the new table.
  EXPECT_EQ(a->litem[0].ProfileName[0], 0);
}

// The tables are read from the checked document in place; they must come out as
// the parsed tree gives them, for the odd files as well as the plain ones.
TEST_F(ProfileFile, ReadingInPlaceAgreesWithTheParsedTree) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "a.icc", "Alpha"), Rec(2, 2, 1, "b.icc"), Rec(3, 3, 1, "c.icc")});
  TablePtr sim = NewTable({Rec(4, 6, 3, "s.icc")}), dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  std::string f = qvtest::ReadTextFile(Profile());
  // A repeated key: the later value counts.
  f = Edit(f, "<key>IndexOnDevice0000</key>", "<key>IndexOnDevice0000</key><integer>7</integer><key>IndexOnDevice0000</key>");
  // Numbers: a real is truncated, an integer past 32 bits keeps its low bits.
  f = Edit(f, "<key>ProfileClass0000</key>", "<key>ProfileClass0000</key><real>-3.9</real><key>Junk</key>");
  f = Edit(f, "<key>Location0000</key>", "<key>Location0000</key><integer> 4294967301 </integer><key>Junk</key>");
  // Texts and keys in several pieces; a long text cut before a character.
  f = Edit(f, "<key>FileName0000</key>",
           "<key>FileName0000</key><string>ab<![CDATA[<c&d>]]><!-- note -->e1234567890123456789012\xC3\xA9z</string>"
           "<key>Junk</key>");
  f = Edit(f, "<key>ProfileName0000</key>", "<key>Profile<![CDATA[Name0000]]></key><string>Be&amp;ta</string><key>Junk</key>");
  // Cells of the wrong type leave the fields alone.
  f = Edit(f, "<key>InMenu0001</key>", "<key>InMenu0001</key><true/><key>Junk</key>");
  f = Edit(f, "<key>ProfileName0002</key>", "<key>ProfileName0002</key><dict/><key>Junk</key>");
  f = Edit(f, "<key>iNum</key>", "<key>iNum</key><real>2.5</real><key>Junk</key>");
  qvtest::WriteTextFile(Profile(), f);

  CFRef<CFPropertyListRef> tree = QVPListLoadRoot(Profile().c_str());
  ASSERT_TRUE(tree);
  auto filled = [] { return NewTable({Rec(9, 5, 9, "old.icc", "Old", 9), Rec(8, 1, 8, "old2.icc")}); };
  TablePtr t[3] = {filled(), filled(), filled()}, want[3] = {filled(), filled(), filled()};
  ASSERT_EQ(QVPListReadProfile_All(t[0].get(), t[1].get(), t[2].get()), 0);
  ASSERT_EQ(QVPListTablesFromRoot(tree, want[0].get(), want[1].get(), want[2].get()), 0);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameTable(*t[k], *want[k])) << k;
  const ProfileRecord& r = t[0]->litem[0];
  EXPECT_EQ(r.iIndexOnDevice, 1);
  EXPECT_EQ(r.iProfileClass, -3);
  EXPECT_EQ(r.iLocation, 5);
  EXPECT_STREQ(r.FileName, "ab<c&d>e1234567890123456789012");
  EXPECT_STREQ(r.ProfileName, "Be&ta");
  EXPECT_EQ(t[0]->litem[1].iInMenu, 1);  // left as the table had it
  EXPECT_EQ(t[0]->iNum, 3);

  for (int number = 0; number < 3; ++number)
    for (bool editing : {false, true}) {
      TablePtr one = filled(), other = filled();
      ASSERT_EQ(editing ? QVPListReadProfile_Dict_Pap(one.get(), number) : QVPListReadProfile_Dict(one.get(), number), 0);
      ASSERT_EQ(QVPListTableFromRoot(tree, number, other.get(), editing), 0);
      EXPECT_TRUE(SameTable(*one, *other)) << number << editing;
    }
}

TEST_F(ProfileFile, ReplacingOneTableKeepsTheOthers) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "a.icc")}), sim = NewTable({Rec(2, 4, 3, "s.icc")}), dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  TablePtr replacement = NewTable({Rec(5, 6, 3, "d.icc"), Rec(6, 6, 3, "e.icc")});
  TablePtr outR = NewTable(), outS = NewTable(), outD = NewTable();
  // Besides writing the file, the call fills the three optional tables with the new state: RGB as
  // it was and DST replaced.
  EXPECT_EQ(QVPListWriteProfile_Dict(replacement.get(), kQVTableDST, outR.get(), outS.get(), outD.get()), 0);
  EXPECT_EQ(outR->iNum, 1);
  EXPECT_EQ(outD->iNum, 2);
  TablePtr a = NewTable(), b = NewTable(), c = NewTable();
  ASSERT_EQ(QVPListReadProfile_All(a.get(), b.get(), c.get()), 0);
  EXPECT_EQ(a->iNum, 1);
  EXPECT_EQ(b->iNum, 1);
  EXPECT_EQ(c->iNum, 2);
  // Looks at the dictionaries in the file itself. The table readers work out the count from the
  // records, so they would not notice a wrong stored iNum; here DST's entry must already say 2.
  CFDictionaryRef r = nullptr, s = nullptr, d = nullptr;
  ASSERT_EQ(QVPListMappingGetMainDict_FromPlist(&r, &s, &d), 0);
  CFRef<CFDictionaryRef> rr(r), ss(s), dd(d);
  EXPECT_FALSE(QVCFIsMutable(r));
  int32_t n = 0;
  ReadDictionaryIntEntry(d, "iNum", &n);
  EXPECT_EQ(n, 2);
}

TEST_F(ProfileFile, AFailedWriteLeavesTheOldFileWhole) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "keep.icc", "Keep")}), sim = NewTable(), dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  const std::string before = qvtest::ReadTextFile(Profile());
  // A child whose files may not grow past 4 KiB fails part-way through the write,
  // as a full disk would.
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    TablePtr other = NewTable({Rec(2, 4, 1, "new.icc", "New")});
    _exit(QVPListWriteProfile_All(other.get(), sim.get(), dst.get()) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(qvtest::ReadTextFile(Profile()), before);
  // and no temporary file is left beside it
  int entries = 0;
  std::string listing;
  FILE* ls = popen(("ls -A '" + folder_ + "'").c_str(), "r");
  char line[512];
  while (fgets(line, sizeof line, ls)) {
    ++entries;
    listing += line;
  }
  pclose(ls);
  EXPECT_EQ(entries, 1) << listing;
}

TEST_F(ProfileFile, TheNextWriteRemovesTheTemporaryFilesOfAKilledOne) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "keep.icc", "Keep")}), empty = NewTable();
  const std::string base = Profile().substr(folder_.size());
  const std::string stale[] = {folder_ + "." + base + ".Ab12Cd", folder_ + "." + base + ".zzzzzz"};
  for (const std::string& p : stale) qvtest::WriteTextFile(p, "<?xml half a file");
  // Not this file's temporaries, or not stale: a writer still holds it.
  const std::string kept[] = {folder_ + "." + base + ".dummy.Ab12Cd", folder_ + ".other.plist.Ab12Cd",
                              folder_ + "." + base + ".short", folder_ + "." + base + ".InUse1"};
  for (const std::string& p : kept) qvtest::WriteTextFile(p, "x");
  int busy = open(kept[3].c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  // A real writer killed while it writes: a child that writes the file over and over.
  pid_t pid = fork();
  if (pid == 0) {
    for (;;) QVPListWriteProfile_All(rgb.get(), empty.get(), empty.get());
  }
  // Killed while stopped with a temporary file of its own there, so that the kill leaves
  // that file behind: a writer killed between two writes would leave nothing to remove.
  auto own = [&] {
    for (const std::string& name : Listing(folder_)) {
      std::string path = folder_ + name;
      bool planted = path == stale[0] || path == stale[1] || path == kept[3];
      if (!planted && name.size() == base.size() + 8 && name.compare(0, base.size() + 2, "." + base + ".") == 0)
        return path;
    }
    return std::string();
  };
  int status = 0;
  std::string left;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (left.empty() && std::chrono::steady_clock::now() < deadline) {
    std::string seen = own();
    if (seen.empty()) continue;
    kill(pid, SIGSTOP);
    waitpid(pid, &status, WUNTRACED);
    if (Exists(seen)) {
      left = seen;
    } else {
      kill(pid, SIGCONT);
    }
  }
  kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(left.empty()) << "the writer was never caught with a temporary file of its own";

  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), empty.get(), empty.get()), 0);
  for (const std::string& p : stale) EXPECT_FALSE(Exists(p)) << p;
  for (const std::string& p : kept) EXPECT_TRUE(Exists(p)) << p;
  close(busy);
  std::string listing;
  FILE* ls = popen(("ls -A '" + folder_ + "'").c_str(), "r");
  char line[512];
  int entries = 0;
  while (fgets(line, sizeof line, ls)) {
    ++entries;
    listing += line;
  }
  pclose(ls);
  // The profile file and the four kept names, nothing the killed writer left.
  EXPECT_EQ(entries, 5) << listing;
}

TEST_F(ProfileFile, WriteProbe) {
  std::string fresh = folder_ + "fresh.plist";
  EXPECT_EQ(QVWriteProbe(fresh.c_str()), 1);
  EXPECT_FALSE(Exists(fresh));
  qvtest::WriteTextFile(fresh, "kept");
  EXPECT_EQ(QVWriteProbe(fresh.c_str()), 1);
  EXPECT_EQ(qvtest::ReadTextFile(fresh), "kept");
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(mask, 002u);

  // A folder only root may write: no for nobody, and nothing left behind.  Only root
  // can become nobody; the folder's owner would be let in.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to probe as nobody";
  std::string locked = root_ + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  chmod(root_.c_str(), 0755);
  std::string target = locked + "/probe.plist";
  EXPECT_EQ(RunAsNobody([&] { return QVWriteProbe(target.c_str()); }), 0);
  EXPECT_FALSE(Exists(target));
  std::string open = root_ + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  chmod(open.c_str(), 0777);
  std::string target2 = open + "/probe.plist";
  EXPECT_EQ(RunAsNobody([&] { return QVWriteProbe(target2.c_str()); }), 1);
  EXPECT_FALSE(Exists(target2));
}

TEST_F(ProfileFile, PathsOverTheLimitAreNotUsed) {
  std::string longUser(254, 'u');
  // The name takes 254 bytes by itself, so the full path is over the limit once the folder and the
  // model are added. The call must fail without touching either path.
  EXPECT_EQ(QVPListSetProfilePaths(longUser.c_str(), "ZPX540-1"), -1);
  EXPECT_EQ(Profile(), folder_ + "user-ZPX540-1-profile.plist");  // unchanged
  EXPECT_EQ(Prev(), folder_ + "user-ZPX540-1-profile.prev.plist");
  std::string p255(255, 'p');
  p255[0] = '/';
  // One byte over the 254 that are accepted. It is an absolute path, so its length is what rules
  // it out.
  EXPECT_EQ(QVWriteProbe(p255.c_str()), 0);
  // A path of exactly 255 bytes in the process-wide slot is refused by every operation.
  memcpy(QV_PLIST_PROFILE_PATH, p255.c_str(), 256);
  // One table can stand in for all three below, because the calls fail on the path.
  TablePtr t = NewTable();
  EXPECT_EQ(QVPListIsAdminProfile(), 0);
  EXPECT_EQ(QVPListReadProfile_All(t.get(), t.get(), t.get()), -1);
  EXPECT_EQ(QVPListWriteProfile_All(t.get(), t.get(), t.get()), -1);
}

TEST_F(ProfileFile, AFifoAtTheProfilePathIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(Profile().c_str(), 0664), 0);
  // In a child with an alarm: a read that blocks ends it by the signal.
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    static ProfileRecordTable t[3];
    bool ok = QVPListReadProfile_All(&t[0], &t[1], &t[2]) == -1 && QVPListReadProfile_Dict(&t[0], 1) == -1 &&
              QVPListReadProfile_Dict_Pap(&t[0], 2) == -1 && QVPListSwapProfile(2) == -1 &&
              QVPListExistProfile() == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(ProfileFile, AFileOverTheBoundIsRefusedBeforeItIsRead) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "a.icc")}), sim = NewTable(), dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  const std::string text = qvtest::ReadTextFile(Profile());
  struct Case {
    off_t size;  // the file's text padded with blanks after its end to this size
    int want;
  } cases[] = {{4 << 20, 0}, {(4 << 20) + 1, -1}, {64ll << 30, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    {
      std::ofstream(Profile(), std::ios::binary | std::ios::trunc) << text;
      ASSERT_EQ(truncate(Profile().c_str(), c.size), 0);
      // A sparse tail reads as zero bytes; blanks, where they fit, keep the text a property list.
      if (c.size < (16 << 20)) {
        std::string blanks(static_cast<size_t>(c.size) - text.size(), ' ');
        std::ofstream(Profile(), std::ios::binary | std::ios::trunc) << text << blanks;
      }
    }
    // A backup that copied what it should have refused ends at this limit, not with a full disk.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = {64 << 20, saved.rlim_max};  // the soft limit alone, so that it can be raised again
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    static ProfileRecordTable t[3];
    QVPListCachedReader cached;
    CFDictionaryRef d[3] = {};
    EXPECT_EQ(QVPListReadProfile_All(&t[0], &t[1], &t[2]), c.want);
    EXPECT_EQ(QVPListReadProfile_Dict(&t[0], 0), c.want);
    EXPECT_EQ(cached.ReadAll(Profile().c_str(), &t[0], &t[1], &t[2]), c.want);
    EXPECT_EQ(QVPListMappingGetMainDict_FromPlist(&d[0], &d[1], &d[2]), c.want);
    for (CFDictionaryRef x : d)
      if (x) CFRelease(x);
    EXPECT_EQ(QVPListSwapProfile(2), c.want);
    EXPECT_EQ(QVPListExistProfile(), c.want == 0 ? 1 : 0);
    getrusage(RUSAGE_SELF, &after);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
  }
}

TEST_F(ProfileFile, SwapExistAndRemove) {
  TablePtr rgb = NewTable({Rec(1, 4, 1, "a.icc")}), sim = NewTable(), dst = NewTable();
  // No profile file: a backup fails, the existence test says no.
  EXPECT_EQ(QVPListSwapProfile(2), -1);
  EXPECT_EQ(QVPListExistProfile(), 0);
  EXPECT_TRUE(Exists(Prev()));  // the backup was opened before the profile file was found missing
  EXPECT_EQ(QVPListSwapProfile(1), 0);
  EXPECT_EQ(QVPListSwapProfile(0), -1);  // no prev file: nothing to restore
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  const std::string original = qvtest::ReadTextFile(Profile());
  EXPECT_EQ(QVPListExistProfile(), 1);
  EXPECT_EQ(QVPListSwapProfile(2), 0);
  EXPECT_EQ(qvtest::ReadTextFile(Prev()), original);
  qvtest::WriteTextFile(Profile(), "changed");
  EXPECT_EQ(QVPListSwapProfile(0), 0);
  EXPECT_EQ(qvtest::ReadTextFile(Profile()), original);
  EXPECT_FALSE(Exists(Prev()));
  EXPECT_EQ(QVPListSwapProfile(1), -1);
  EXPECT_EQ(QVPListSwapProfile(7), 0);
  EXPECT_EQ(QVPListRemove(2), 0);
  EXPECT_EQ(QVPListRemove(5), 0);
  EXPECT_EQ(QVPListRemove(3), 1);
  EXPECT_FALSE(Exists(Profile()));
}

TEST_F(ProfileFile, ReadingForEditingHidesUnlistedPrinterProfiles) {
  TablePtr rgb = NewTable({Rec(1, 2, 1, "two.icc"), Rec(2, 4, 1, "four.icc"), Rec(3, 5, 1, "five.icc")});
  TablePtr sim = NewTable(), dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  TablePtr t = NewTable();
  // Reading for editing leaves out the record with menu value 2, turns 4 into 6 and keeps 5. The
  // remaining records move up, so "four.icc" is now first and "five.icc" second.
  ASSERT_EQ(QVPListReadProfile_Dict_Pap(t.get(), kQVTableRGB), 0);
  EXPECT_EQ(t->iNum, 2);
  EXPECT_EQ(t->litem[0].iInMenu, 6);
  EXPECT_STREQ(t->litem[0].FileName, "four.icc");
  EXPECT_EQ(t->litem[1].iInMenu, 5);
  // The slot freed by moving the records up has to be cleared, or "five.icc" would still appear a
  // second time behind the count.
  EXPECT_EQ(t->litem[2].iInMenu, 0);
  EXPECT_EQ(t->litem[2].FileName[0], 0);
  EXPECT_EQ(QVPListReadProfile_Dict_Pap(t.get(), 3), -1);
}

TEST_F(ProfileFile, WritingMergedListsKeepsPrinterEntries) {
  TablePtr rgb = NewTable({Rec(1, 2, 1, "A", "", 4), Rec(2, 1, 1, "gone", "", 4)});
  TablePtr sim = NewTable(), dst = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All(rgb.get(), sim.get(), dst.get()), 0);
  // The edited list names neither record of the file, just as an editor that was never shown the
  // record with menu value 2 would send it.
  TablePtr edited = NewTable({Rec(501, 6, 1, "mine.icc", "", 4)}), empty = NewTable();
  ASSERT_EQ(QVPListWriteProfile_All_Pap(edited.get(), empty.get(), empty.get(), empty.get(), empty.get(), empty.get()),
            0);
  TablePtr a = NewTable(), b = NewTable(), c = NewTable();
  ASSERT_EQ(QVPListReadProfile_All(a.get(), b.get(), c.get()), 0);
  // Record A has menu value 2, so it is carried over from the file and comes first. "gone" has
  // menu value 1 and is missing from the edited list, so it is dropped. The new entry follows,
  // which makes 2.
  ASSERT_EQ(a->iNum, 2);
  EXPECT_STREQ(a->litem[0].FileName, "A");
  EXPECT_STREQ(a->litem[1].FileName, "mine.icc");
}

}  // namespace
