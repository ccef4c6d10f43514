// The walk against the system's snmpd, which serves the printer's colour-profile
// table through a pass_persist script, as a printer's agent would.
#include <cstdio>

#include "walk_fixture.h"

using namespace qvtest;

namespace {

// Derives the fields from the row number, so a test can recompute what it expects: row 2 gives
// device index 102, location 5, "Profile 2", "file2.icc", class 1 and driver 2.
std::vector<DeviceProfile> RowsNumbered(std::initializer_list<unsigned long> rows) {
  std::vector<DeviceProfile> out;
  for (unsigned long r : rows)
    out.push_back(DeviceProfile{r, static_cast<int>(100 + r), r % 2 ? 4 : 5, "Profile " + std::to_string(r),
                                "file" + std::to_string(r) + ".icc", 1, static_cast<int>(r % 3)});
  return out;
}

std::vector<AgentValue> Plus(std::vector<AgentValue> a, const std::vector<AgentValue>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Holds one agent per test. SetUp only creates it; the first Serve starts it, so a test must call
// Serve before it walks.
class SnmpdWalk : public ProfileRoot {
 protected:
  void SetUp() override {
    ProfileRoot::SetUp();
    agent_ = std::make_unique<SnmpdPeer>(root_.Sub("agent"));
  }
  // The values are set before the start, so the agent has its table by the time it runs. A later
  // call finds it running and only replaces the values. A failed ASSERT leaves just this helper:
  // the calling test records the failure but carries on.
  void Serve(const std::vector<AgentValue>& values) {
    ASSERT_TRUE(agent_->SetValues(values));
    if (!agent_->running()) {
      std::string why;
      ASSERT_TRUE(agent_->Start(&why)) << why;
    }
  }
  std::unique_ptr<SnmpdPeer> agent_;
};

struct RowCase {
  const char* name;
  std::vector<unsigned long> rows;  // rows the agent serves
  std::vector<int> slots;           // spool slots that receive them
  // Expected count, not the highest slot: rows 2, 4 and 6 give 3 although the last filled slot is
  // 5.
  int iNum;
};
// googletest finds this overload by argument-dependent lookup and prints the case's name in
// messages instead of its raw bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class SnmpdRows : public SnmpdWalk, public ::testing::WithParamInterface<RowCase> {};

TEST_P(SnmpdRows, FillTheSpoolSlotOfTheirRow) {
  const RowCase& c = GetParam();
  std::vector<DeviceProfile> rows;
  // An initializer_list cannot be built from a vector at run time, so the rows are made one at a
  // time.
  for (unsigned long r : c.rows) rows.push_back(RowsNumbered({r})[0]);
  Serve(DeviceTable(rows));
  // The table is the last thing in the agent's view: the walk ends with noSuchName.
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 0);
  EXPECT_EQ(PlistForSpool.iNum, c.iNum);
  std::vector<bool> filled(kQVTableSlots, false);
  for (size_t i = 0; i < c.slots.size(); ++i) {
    const int slot = c.slots[i];
    filled[slot] = true;
    // Slots count from 0 and rows from 1: slot 499 holds row 500, hence device index 600, location
    // 5 and driver 2.
    const unsigned long row = static_cast<unsigned long>(slot + 1);
    const ProfileRecord& r = PlistForSpool.litem[slot];
    EXPECT_EQ(r.iIndexOnDevice, static_cast<int>(100 + row)) << slot;
    EXPECT_EQ(r.iLocation, row % 2 ? 4 : 5);
    EXPECT_EQ(std::string(r.ProfileName), "Profile " + std::to_string(row));
    EXPECT_EQ(std::string(r.FileName), "file" + std::to_string(row) + ".icc");
    EXPECT_EQ(r.iProfileClass, 1);
    EXPECT_EQ(r.iDriver, static_cast<int>(row % 3));
    // The walk leaves the menu state at zero in the spool; a state such as 2 shows up only in the
    // tables read back after the merge.
    EXPECT_EQ(r.iInMenu, 0);
  }
  const ProfileRecord zero{};
  for (int slot = 0; slot < kQVTableSlots; ++slot) {
    if (!filled[slot]) {
      // Comparing the whole record catches a stray write to any field of a slot that should have
      // stayed untouched.
      EXPECT_EQ(0, memcmp(&PlistForSpool.litem[slot], &zero, sizeof zero)) << slot;
    }
  }
}

// The slots are the accepted rows minus one. Rows 0 and 501 would land on slots -1 and 500, just
// outside the table, so the last case checks both edges.
const RowCase kRowCases[] = {
    {"OneTwoThree", {1, 2, 3}, {0, 1, 2}, 3},
    {"TwoFourSix", {2, 4, 6}, {1, 3, 5}, 3},
    {"ZeroAndFiveHundredOneIgnored", {0, 1, 500, 501}, {0, 499}, 2},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Walk, SnmpdRows, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnmpdWalk, AFullTableOfFiveHundredRows) {
  std::vector<DeviceProfile> rows;
  for (unsigned long r = 1; r <= 500; ++r) rows.push_back(RowsNumbered({r})[0]);
  Serve(DeviceTable(rows));
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 0);
  EXPECT_EQ(PlistForSpool.iNum, 500);
  EXPECT_STREQ(PlistForSpool.litem[499].FileName, "file500.icc");
  TablesPtr t = ReadBack();
  EXPECT_EQ(t->rgb().iNum, 500);
  EXPECT_EQ(t->rgb().litem[499].iInMenu, 2);
}

// The octets 41 42 00 43 read as "AB" because the string ends at the zero byte. Of the 40 letters
// in the file name 31 remain.
TEST_F(SnmpdWalk, TextsAreCutToTheirField) {
  Serve({{OidText(ProfileValueOid(1, 1)), "integer", "7"},
         {OidText(ProfileValueOid(3, 1)), "octet", "41 42 00 43"},
         {OidText(ProfileValueOid(4, 1)), "string", std::string(40, 'f')}});
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 0);
  EXPECT_STREQ(PlistForSpool.litem[0].ProfileName, "AB");
  EXPECT_EQ(std::string(PlistForSpool.litem[0].FileName), std::string(31, 'f'));
}

// The third argument varies while column and row stay the same, so the later value overwrites the
// earlier one in slot 1. iNum is still 2 with a single slot filled: it follows the index values
// received, not the distinct slots.
TEST_F(SnmpdWalk, ValuesDifferingOnlyInTheIgnoredSubIdentifierShareASlot) {
  Serve({{OidText(ProfileValueOid(1, 2, 1)), "integer", "5"},
         {OidText(ProfileValueOid(1, 2, 9)), "integer", "6"},
         {OidText(ProfileValueOid(4, 2, 1)), "string", "early.icc"},
         {OidText(ProfileValueOid(4, 2, 3)), "string", "late.icc"}});
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 0);
  EXPECT_EQ(PlistForSpool.iNum, 2);
  EXPECT_EQ(PlistForSpool.litem[1].iIndexOnDevice, 6);
  EXPECT_STREQ(PlistForSpool.litem[1].FileName, "late.icc");
}

struct RootCase {
  const char* name;
  std::string root;
  int values;  // values inside the subtree
  int iNum;
  bool classSpooled;
};
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class SnmpdRoots : public SnmpdWalk, public ::testing::WithParamInterface<RootCase> {};

// The walk stays inside its root: the first value past it ends the walk and is
// neither counted nor spooled.
TEST_P(SnmpdRoots, TheWalkStaysUnderItsRoot) {
  const RootCase& c = GetParam();
  // Both extra values come after the table. If the walk ran on, the value count would rise, and
  // "next.icc" in slot 0 would fail the last check.
  Serve(Plus(DeviceTable(RowsNumbered({1, 2})),
             {{"1.3.6.1.4.1.47215.1.1.1.1.6.13.1.2.1.1.1", "integer", "77"},
              {"1.3.6.1.4.1.47215.1.1.1.1.6.14.1.1.4.1.1", "string", "next.icc"}}));
  // numprinted keeps running across walks in the process, so only the difference belongs to this
  // one.
  const int before = numprinted;
  EXPECT_EQ(Walk(PaneWords(agent_->address(), c.root)), 0);
  EXPECT_EQ(numprinted - before, c.values);
  EXPECT_EQ(PlistForSpool.iNum, c.iNum);
  EXPECT_EQ(PlistForSpool.litem[0].iProfileClass, c.classSpooled ? 1 : 0);
  EXPECT_STREQ(PlistForSpool.litem[0].FileName, "file1.icc");
}

// Two rows of seven columns make 14 values. The file-name column alone has two, and without index
// values iNum stays 0.
const RootCase kRootCases[] = {
    {"Entry", kProfileEntryOid, 14, 2, true},
    // Under the file-name column the walk stops at the class column's first value.
    {"FileNameColumn", std::string(kProfileEntryOid) + ".4", 2, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Walk, SnmpdRoots, ::testing::ValuesIn(kRootCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnmpdWalk, TheMergeFilesWhatTheWalkReported) {
  Serve(DeviceTable({
      {1, 11, 4, "Office", "office.icc", 1, 1},
      {2, 12, 5, "Photo", "photo.icc", 2, 1},
      {3, 13, 4, "Press", "press.icc", 3, 1},
      {4, 14, 3, "Elsewhere", "else.icc", 1, 1},   // location 3: not merged
      {5, 15, 4, "Odd class", "odd.icc", 4, 1},    // class 4: no table
      {6, 16, 4, "Spaced", "bad name.icc", 1, 1},  // breaks the file-name rule
  }));
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 0);
  TablesPtr t = ReadBack();
  // Classes 1 and 2 both go to the RGB table, in row order; the three rows marked above are left
  // out.
  ASSERT_EQ(t->rgb().iNum, 2);
  EXPECT_STREQ(t->rgb().litem[0].FileName, "office.icc");
  EXPECT_STREQ(t->rgb().litem[1].FileName, "photo.icc");
  EXPECT_EQ(t->rgb().litem[1].iLocation, 5);
  EXPECT_EQ(t->rgb().litem[1].iIndexOnDevice, 12);
  EXPECT_STREQ(t->rgb().litem[1].ProfileName, "Photo");
  // Class 3 is filed twice, once in each of these tables.
  for (ProfileRecordTable* table : {&t->sim(), &t->dst()}) {
    ASSERT_EQ(table->iNum, 1);
    EXPECT_STREQ(table->litem[0].FileName, "press.icc");
    EXPECT_EQ(table->litem[0].iInMenu, 2);
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(t->rgb().litem[i].iInMenu, 2);
  // The file is the platform's XML property list: a standard reader sees the same.
  const std::string check =
      "import plistlib,sys\n"
      "d=plistlib.load(open(sys.argv[1],'rb'))\n"
      "r=d['RGB']\n"
      "assert r['iNum']==2, r['iNum']\n"
      "assert r['FileName']['FileName0001']=='photo.icc'\n"
      "assert r['InMenu']['InMenu0001']==2\n"
      "assert d['SIM']['FileName']['FileName0000']=='press.icc'\n"
      "assert d['DST']['ProfileClass']['ProfileClass0000']==3\n"
      "assert len(r['InMenu'])==500\n";
  ASSERT_TRUE(WriteTextFile(root_.Sub("check.py"), check));
  // A failed Python assert gives a non-zero exit status, which std::system passes on. The length
  // check of 500 shows that unused slots are written too, not just the two counted by iNum.
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + root_.Sub("check.py") + "' '" + ProfilePath() + "'").c_str()), 0);
}

// The bytes EF BF BE and EF BF BF encode U+FFFE and U+FFFF, which XML 1.0 does not allow. The
// name's key is left out, giving 499 names instead of 500, while the row keeps its file name and
// index.
TEST_F(SnmpdWalk, ANameTheFileCannotCarryLosesOnlyItsCell) {
  Serve(DeviceTable({
      {1, 11, 4, "Office", "office.icc", 1, 1},
      {2, 12, 5, "Ph\xEF\xBF\xBEoto", "photo.icc", 1, 1},
      {3, 13, 4, "Press\xEF\xBF\xBF", "press.icc", 3, 1},
  }));
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 0);
  const std::string check =
      "import plistlib,sys\n"
      "d=plistlib.load(open(sys.argv[1],'rb'))\n"
      "r=d['RGB']\n"
      "assert r['iNum']==2, r['iNum']\n"
      "assert r['ProfileName']['ProfileName0000']=='Office'\n"
      "assert 'ProfileName0001' not in r['ProfileName']\n"
      "assert len(r['ProfileName'])==499\n"
      "assert r['FileName']['FileName0001']=='photo.icc'\n"
      "assert r['IndexOnDevice']['IndexOnDevice0001']==12\n"
      "assert 'ProfileName0000' not in d['SIM']['ProfileName']\n"
      "assert d['SIM']['FileName']['FileName0000']=='press.icc'\n";
  ASSERT_TRUE(WriteTextFile(root_.Sub("check.py"), check));
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + root_.Sub("check.py") + "' '" + ProfilePath() + "'").c_str()), 0);
}

TEST_F(SnmpdWalk, LaterWalksFollowTheTableAndAFailedOneDropsUnconfirmedProfiles) {
  // A user keeps one printer profile in the menus (state 4) beside those the walk
  // maintains.
  Serve(DeviceTable({{1, 1, 4, "A", "a.icc", 1, 1}, {2, 2, 4, "B", "b.icc", 1, 1}, {3, 3, 4, "M", "m.icc", 1, 1}}));
  ASSERT_EQ(Walk(PaneWords(agent_->address())), 0);
  {
    TablesPtr t = ReadBack();
    ASSERT_EQ(t->rgb().iNum, 3);
    // Stored back to the file so that the next walk merges into the edited state.
    t->rgb().litem[2].iInMenu = 4;
    Store(*t);
  }
  // b.icc leaves the printer, which numbers its rows afresh.
  Serve(DeviceTable({{1, 1, 4, "A", "a.icc", 1, 1}, {2, 3, 4, "M", "m.icc", 1, 1}}));
  // m.icc moves from row 3 to row 2 yet keeps slot 2 and state 4, so the merge does not match by
  // row number. b.icc, no longer reported, falls from 2 to 1 but stays listed.
  ASSERT_EQ(Walk(PaneWords(agent_->address())), 0);
  {
    TablesPtr t = ReadBack();
    ASSERT_EQ(t->rgb().iNum, 3);
    EXPECT_STREQ(t->rgb().litem[0].FileName, "a.icc");
    EXPECT_EQ(t->rgb().litem[0].iInMenu, 2);
    EXPECT_STREQ(t->rgb().litem[1].FileName, "b.icc");
    EXPECT_EQ(t->rgb().litem[1].iInMenu, 1);
    EXPECT_STREQ(t->rgb().litem[2].FileName, "m.icc");
    EXPECT_EQ(t->rgb().litem[2].iInMenu, 4);
  }
  // The printer goes away: the walk times out and the merge keeps only what is in
  // the menus.
  agent_->Stop();
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 1);
  TablesPtr t = ReadBack();
  // a.icc in state 2 and b.icc in state 1 are both dropped. m.icc moves up from slot 2 to slot 0
  // and its state goes from 4 to 6.
  ASSERT_EQ(t->rgb().iNum, 1);
  EXPECT_STREQ(t->rgb().litem[0].FileName, "m.icc");
  EXPECT_EQ(t->rgb().litem[0].iInMenu, 6);
}

TEST_F(SnmpdWalk, IncludeRequestedPrintsTheRootWithoutSpoolingIt) {
  Serve(DeviceTable(RowsNumbered({1, 2})));
  const int before = numprinted;
  // The root here is one complete value, not a subtree, so nothing lies beneath it to walk.
  std::vector<std::string> words = PaneWords(agent_->address(), OidText(ProfileValueOid(4, 1)));
  // Inserted after the first word, which is the program name.
  words.insert(words.begin() + 1, {"-C", "i"});
  ::testing::internal::CaptureStdout();
  // The result is kept and checked only after the capture ends, so a failure message is not
  // swallowed with the output.
  const int result = Walk(words);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("file1.icc"), std::string::npos) << out;
  // The root is a value: its GET counts, and the next value lies outside it.
  EXPECT_EQ(numprinted - before, 1);
  EXPECT_EQ(PlistForSpool.litem[0].FileName[0], '\0');
  // The option toggles, so giving it a second time switches it off again for later tests; -h makes
  // the call return -1.
  EXPECT_EQ(Walk({"snmpwalk", "-Ci", "-h"}), -1);  // the flag lives as long as the process
}
