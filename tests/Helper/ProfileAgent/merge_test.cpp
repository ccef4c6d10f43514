// The spool merge that ends every walk, and the file-name rule.
#include <functional>

#include "QVSpoolMerge.h"
#include "walk_fixture.h"

using namespace qvtest;

// ---- the file-name rule ----

struct NameCase {
  // Becomes the test's suffix through the name generator below, so it has to be unique and made of
  // letters, digits and underscores.
  const char* name;
  std::string text;
  int pass;
};
// GoogleTest finds this function by argument type; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FileNameRule : public ::testing::TestWithParam<NameCase> {};

// The text is judged as a zero-terminated string, and the result is compared as a number, so a
// pass has to be exactly 1.
TEST_P(FileNameRule, JudgesTheName) {
  EXPECT_EQ(bJudgement8point3Format(GetParam().text.c_str()), GetParam().pass) << GetParam().text;
}

// The first dot splits the name. Up to 27 bytes may stand before it and up to three after it, and
// later dots count as bytes of the extension. So "a.b.c" leaves "b.c", three bytes, and passes,
// while "a.bc.d" leaves "bc.d", four bytes, and fails. The dot itself is optional, but a name may
// not begin with one.
const NameCase kNameCases[] = {
    {"BaseAndThreeByteExtension", "abc.icc", 1},
    {"TwoDotsThreeBytesAfterTheFirst", "a.b.c", 1},
    {"EndsInItsOnlyDot", "abc.", 1},
    {"ExtensionOfOneByte", "a.i", 1},
    {"BeginsWithADot", ".abc", 0},
    {"FourByteExtension", "abcd.icc4", 0},
    {"TwoDotsFourBytesAfterTheFirst", "a.bc.d", 0},
    {"Empty", "", 0},
    {"TwentySevenWithoutDot", std::string(27, 'a'), 1},
    {"TwentyEightWithoutDot", std::string(28, 'a'), 0},
    {"TwentySevenDotThree", std::string(27, 'a') + ".icc", 1},
    {"TwentyEightDotThree", std::string(28, 'a') + ".icc", 0},
    {"Space", "my profile.icc", 0},
    {"Slash", "dir/a.icc", 0},
    {"HighByte", "caf\xc3\xa9.icc", 0},
    {"Byte0x80", "a\x80.icc", 0},
    {"ControlCharacter", "a\tb.icc", 0},
    {"EveryPunctuationAllowed", "!#$%&'()-^_`{}~.icc", 1},
    {"Colon", "a:b.icc", 0},
    {"Backslash", "a\\b.icc", 0},
    {"Star", "a*.icc", 0},
};

INSTANTIATE_TEST_SUITE_P(Merge, FileNameRule, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileNameRuleNull, ANullTextFails) { EXPECT_EQ(bJudgement8point3Format(nullptr), 0); }

// Covers each of the 256 byte values. Where char is signed, 128 to 255 reach the filter as
// negative numbers, so the loop also shows that these are refused.
TEST(FileNameCharacters, AreLettersDigitsAndSixteenMarks) {
  // The dot is one of the sixteen marks, so the filter lets it through; where a dot may stand is
  // decided by the name rule and not by the filter.
  const std::string marks = "!#$%&'()-.^_`{}~";
  ASSERT_EQ(marks.size(), 16u);
  for (int b = 0; b < 256; ++b) {
    const bool expected = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                          (b != 0 && marks.find(static_cast<char>(b)) != std::string::npos);
    EXPECT_EQ(FileNameFilter(static_cast<char>(b)), expected ? 1 : 0) << "byte " << b;
  }
}

// ---- the start transition ----

struct TransitionCase {
  int before;
  // State after a walk result of 0.
  int afterSuccess;
  // State after a walk result other than 0, whether positive or negative.
  int afterFailure;
};
void PrintTo(const TransitionCase& c, std::ostream* os) { *os << "state " << c.before; }

class StartTransition : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(StartTransition, MovesEachStateAsTabled) {
  const TransitionCase& c = GetParam();
  // Zero alone means success. The positive and negative values beside it have to behave alike, so
  // the transition must test for zero and not for a sign.
  for (int walkResult : {0, 1, 2, -1, -2}) {
    TablesPtr t = NewTables();
    ProfileRecord r = Profile(7, c.before, 1, "x.icc", 5, "X");
    // A value other than zero, so that the byte comparison below would notice if the transition
    // cleared this field.
    r.iDriver = 3;
    // Two equal records show that the transition goes through the table and does not stop after
    // the first slot.
    Fill(&t->rgb(), {r, r});
    vDeleteMIBprofilesTemporary(walkResult, &t->rgb());
    const int expected = walkResult == 0 ? c.afterSuccess : c.afterFailure;
    for (int slot = 0; slot < 2; ++slot) {
      ProfileRecord& after = t->rgb().litem[slot];
      EXPECT_EQ(after.iInMenu, expected) << "state " << c.before << " walk " << walkResult;
      // A slot freed by a failed walk keeps its fields; the count stays.
      after.iInMenu = r.iInMenu;
      // With the state put back, the whole record must equal the one stored, so the state is the
      // one field the transition may change.
      EXPECT_EQ(0, memcmp(&after, &r, sizeof r));
    }
    // The count stays at 2 even when both slots drop to state 0. Closing such gaps is left to a
    // later step of the merge.
    EXPECT_EQ(t->rgb().iNum, 2);
  }
}

// Each row is the state before, after success and after failure. Success takes 2 back to 1 and 4
// back to 3, to be raised again if the spool reports the profile. Failure frees 1 and 2 and turns
// 4 into 6. States 0, 3, 5 and 6 are left alone either way.
const TransitionCase kTransitions[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 3, 3}, {4, 3, 6}, {5, 5, 5}, {6, 6, 6}};

INSTANTIATE_TEST_SUITE_P(Merge, StartTransition, ::testing::ValuesIn(kTransitions),
                         [](const auto& info) { return "State" + std::to_string(info.param.before); });

// ---- merging one spool record ----

struct DetailCase {
  const char* name;
  int storedState;
  const char* storedFile;
  int storedLocation;
  int afterState;    // state of the stored slot afterwards
  bool appended;     // the spool record was added in a new slot
};
void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }

class MergeOneRecord : public ::testing::TestWithParam<DetailCase> {};

// A match is decided by file name and location together. The stored and the spooled record differ
// in index, class and profile name, so a comparison that used one of these would append where the
// table expects a mark.
TEST_P(MergeOneRecord, MarksOrAppends) {
  const DetailCase& c = GetParam();
  TablesPtr t = NewTables();
  const ProfileRecord stored = Profile(3, c.storedState, 1, c.storedFile, c.storedLocation, "Stored");
  // The record under test sits in slot 1 behind an unrelated one, so the search has to go past a
  // slot that does not match.
  Fill(&t->rgb(), {Profile(1, 6, 1, "first.icc", 4), stored});
  const ProfileRecord spooled = Profile(9, 0, 2, "a.icc", 4, "From the printer");
  vRestructDetail(&spooled, &t->rgb());

  ProfileRecord after = t->rgb().litem[1];
  EXPECT_EQ(after.iInMenu, c.afterState);
  after.iInMenu = stored.iInMenu;
  // A report changes the state of a known profile and nothing else: its index, class and name are
  // not refreshed from the spool record.
  EXPECT_EQ(0, memcmp(&after, &stored, sizeof stored)) << "the stored fields stay";
  EXPECT_EQ(t->rgb().iNum, c.appended ? 3 : 2);
  if (c.appended) {
    ProfileRecord added = t->rgb().litem[2];
    // A new profile enters in state 2 although the spool record carries 0. Once that is set back,
    // the copy has to be equal byte for byte.
    EXPECT_EQ(added.iInMenu, 2);
    added.iInMenu = 0;
    EXPECT_EQ(0, memcmp(&added, &spooled, sizeof spooled));
  } else {
    EXPECT_EQ(t->rgb().litem[2].iInMenu, 0);
  }
}

// A report moves 1, 2 and 5 to state 2, and 3, 4 and 6 to state 4. In the last two rows the
// location or the name differs, so the stored record keeps its 4 and the spool record becomes a
// new one.
const DetailCase kDetailCases[] = {
    {"State1Reported", 1, "a.icc", 4, 2, false},
    {"State2Stays", 2, "a.icc", 4, 2, false},
    {"State3Reported", 3, "a.icc", 4, 4, false},
    {"State4Stays", 4, "a.icc", 4, 4, false},
    {"State5Reported", 5, "a.icc", 4, 2, false},
    {"State6Reported", 6, "a.icc", 4, 4, false},
    {"OtherLocationIsAnotherProfile", 4, "a.icc", 5, 4, true},
    {"OtherNameIsAnotherProfile", 4, "b.icc", 4, 4, true},
};

INSTANTIATE_TEST_SUITE_P(Merge, MergeOneRecord, ::testing::ValuesIn(kDetailCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MergeOneRecordFreedSlot, IsNoMatchAndTheRecordTakesTheFirstFreeSlot) {
  // A slot freed by the start transition of a failed walk keeps its old fields and
  // iNum still counts it, but it holds no profile: the reported profile is added
  // again, in state 2, in that first free slot.
  TablesPtr t = NewTables();
  // Slot 0 has the same name and location as the spool record but state 0, so a search that
  // ignored the state would take it for a match.
  Fill(&t->rgb(), {Profile(1, 0, 1, "a.icc", 4), Profile(2, 4, 1, "b.icc", 4)});
  const ProfileRecord spooled = Profile(1, 0, 1, "a.icc", 4);
  vRestructDetail(&spooled, &t->rgb());
  EXPECT_EQ(t->rgb().litem[0].iInMenu, 2);
  EXPECT_STREQ(t->rgb().litem[0].FileName, "a.icc");
  // Adding raises the count from 2 to 3 even though the record went into slot 0 and not behind the
  // last one.
  EXPECT_EQ(t->rgb().iNum, 3);
}

// With each slot in use and no name equal to "new.icc", the record can be neither matched nor
// added. The table, its count included, has to stay the same byte for byte.
TEST(MergeOneRecordFullTable, DropsTheRecord) {
  TablesPtr t = NewTables();
  for (int i = 0; i < kQVTableSlots; ++i) {
    const std::string name = "p" + std::to_string(i) + ".icc";
    // The number in the name keeps the records distinct, and state 6 marks the slot as occupied.
    t->rgb().litem[i] = Profile(i + 1, 6, 1, name.c_str());
  }
  t->rgb().iNum = kQVTableSlots;
  TablesPtr before = NewTables();
  *before = *t;
  const ProfileRecord spooled = Profile(900, 0, 1, "new.icc");
  vRestructDetail(&spooled, &t->rgb());
  EXPECT_EQ(0, memcmp(&t->rgb(), &before->rgb(), sizeof(ProfileRecordTable)));
}

// ---- the whole merge, through the profile file ----

struct Expected {
  // The struct lists what a slot must hold once the file has been read back. Location defaults to
  // 4, so rows name it just where it matters.
  std::string file;
  int state;
  int location = 4;
};

struct MergeCase {
  const char* name;
  // A null function is allowed here and for the spool: the test checks both before calling them.
  std::function<void(Tables&)> stored;  // the file before; not called: no file
  std::function<void(ProfileRecordTable&)> spool;
  int walkResult;
  std::vector<Expected> rgb, sim, dst;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

// The merge takes its input from the global PlistForSpool, which outlives a single test. Clearing
// it on both sides keeps records of one case out of the next and out of other suites in the same
// program.
class MergeFixture : public ProfileRoot {
 protected:
  void SetUp() override {
    ProfileRoot::SetUp();
    memset(&PlistForSpool, 0, sizeof PlistForSpool);
  }
  void TearDown() override {
    memset(&PlistForSpool, 0, sizeof PlistForSpool);
    ProfileRoot::TearDown();
  }
  static void ExpectTable(const ProfileRecordTable& table, const std::vector<Expected>& expected, const char* which) {
    // Stops this helper when the counts differ, since comparing slot by slot would then just
    // repeat the same failure.
    ASSERT_EQ(table.iNum, static_cast<int>(expected.size())) << which;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(std::string(table.litem[i].FileName), expected[i].file) << which << " slot " << i;
      EXPECT_EQ(table.litem[i].iInMenu, expected[i].state) << which << " slot " << i;
      EXPECT_EQ(table.litem[i].iLocation, expected[i].location) << which << " slot " << i;
    }
    const ProfileRecord zero{};
    // Slots behind the expected ones must be zero throughout. A merge that packed the table but
    // left old records behind the end would fail here.
    for (int i = static_cast<int>(expected.size()); i < kQVTableSlots; ++i)
      EXPECT_EQ(0, memcmp(&table.litem[i], &zero, sizeof zero)) << which << " slot " << i;
  }
};

// Uses WithParamInterface because MergeFixture already brings the GoogleTest base class;
// TestWithParam would add a second one.
class SpoolMerge : public MergeFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(SpoolMerge, WritesTheFileAsTabled) {
  const MergeCase& c = GetParam();
  if (c.stored) {
    TablesPtr before = NewTables();
    c.stored(*before);
    Store(*before);
  }
  if (c.spool) c.spool(PlistForSpool);
  // The return value tells whether the file was written, not how the walk went, so it is 0 for the
  // failed walks in the table too.
  EXPECT_EQ(vRestructPlistSpool2Current(c.walkResult), 0);
  TablesPtr t = ReadBack();
  ExpectTable(t->rgb(), c.rgb, "RGB");
  ExpectTable(t->sim(), c.sim, "SIM");
  ExpectTable(t->dst(), c.dst, "DST");
}

namespace {

// Spool slot s holds a record as the walk leaves it: iInMenu 0.
void Spool(ProfileRecordTable& spool, int slot, const char* file, int klass = 1, int location = 4) {
  // Sets the slot but not iNum. Each caller sets the count itself, which lets a case leave records
  // beyond it.
  spool.litem[slot] = Profile(slot + 1, 0, klass, file, location, "Printer profile");
}

// A stored table with one record of each state; printer profiles carry a printer
// index, the others their slot number plus 500.
void EveryState(Tables& t) {
  // The states run from 1 to 6 in slot order, so the number in a file name is also the state the
  // record starts in.
  Fill(&t.rgb(), {Profile(1, 1, 1, "s1.icc"), Profile(2, 2, 1, "s2.icc"), Profile(3, 3, 1, "s3.icc"),
                  Profile(4, 4, 1, "s4.icc"), Profile(505, 5, 1, "s5.icc"), Profile(506, 6, 1, "s6.icc")});
}

}  // namespace

// Three steps explain the expected states: the start transition, the marking of reported profiles,
// and a last step that turns a remaining 3 into 6 and removes freed slots. An unreported 4 goes 4,
// 3, 6 after a successful walk; a reported one goes 4, 3, 4. Classes 1 and 2 land in RGB, class 3
// in both SIM and DST.
const MergeCase kMergeCases[] = {
    {"ReportedInTheMenusStaysFour",
     [](Tables& t) { Fill(&t.rgb(), {Profile(1, 4, 1, "a.icc")}); },
     [](ProfileRecordTable& s) { Spool(s, 0, "a.icc"); s.iNum = 1; }, 0, {{"a.icc", 4}}, {}, {}},
    {"UnreportedInTheMenusBecomesSix",
     [](Tables& t) { Fill(&t.rgb(), {Profile(1, 4, 1, "a.icc")}); }, nullptr, 0, {{"a.icc", 6}}, {}, {}},
    {"NewProfileAppendedInStateTwo",
     [](Tables& t) { Fill(&t.rgb(), {Profile(1, 4, 1, "a.icc"), Profile(501, 6, 1, "mine.icc")}); },
     [](ProfileRecordTable& s) { Spool(s, 0, "b.icc", 2); s.iNum = 1; }, 0,
     {{"a.icc", 6}, {"mine.icc", 6}, {"b.icc", 2}}, {}, {}},
    {"ClassThreeGoesToSimAndDst", nullptr,
     [](ProfileRecordTable& s) { Spool(s, 0, "c.icc", 3, 5); s.iNum = 1; }, 0,
     {}, {{"c.icc", 2, 5}}, {{"c.icc", 2, 5}}},
    {"LocationThreeAndClassFourAreNotMerged", nullptr,
     [](ProfileRecordTable& s) { Spool(s, 0, "l.icc", 1, 3); Spool(s, 1, "k.icc", 4, 4); Spool(s, 2, "z.icc", 0, 4);
                                 // The count covers the three slots, so it is their fields that
                                 // keep them out: location 3, class 4 and class 0.
                                 s.iNum = 3; }, 0, {}, {}, {}},
    {"SpoolNamesBreakingTheRuleAreNotMerged", nullptr,
     [](ProfileRecordTable& s) { Spool(s, 0, "bad name.icc"); Spool(s, 1, ""); Spool(s, 2, "ok.icc"); s.iNum = 3; }, 0,
     {{"ok.icc", 2}}, {}, {}},
    {"OnlyTheFirstINumSpoolSlotsAreLookedAt", nullptr,
     [](ProfileRecordTable& s) { Spool(s, 1, "one.icc"); Spool(s, 3, "three.icc"); Spool(s, 5, "five.icc"); s.iNum = 3; },
     0, {{"one.icc", 2}}, {}, {}},
    {"SuccessfulWalkReportingNothing", EveryState, nullptr, 0,
     {{"s1.icc", 1}, {"s2.icc", 1}, {"s3.icc", 6}, {"s4.icc", 6}, {"s5.icc", 5}, {"s6.icc", 6}}, {}, {}},
    {"SuccessfulWalkReportingEverything", EveryState,
     [](ProfileRecordTable& s) { for (int i = 0; i < 6; ++i) Spool(s, i, ("s" + std::to_string(i + 1) + ".icc").c_str());
                                 // Traced for two of them: s2 goes from 2 to 1 at the start and
                                 // back to 2 when reported, and s5 keeps its 5 at the start and
                                 // becomes 2.
                                 s.iNum = 6; }, 0,
     {{"s1.icc", 2}, {"s2.icc", 2}, {"s3.icc", 4}, {"s4.icc", 4}, {"s5.icc", 2}, {"s6.icc", 4}}, {}, {}},
    {"FailedWalkDropsWhatIsOutOfTheMenus", EveryState, nullptr, 1,
     {{"s3.icc", 6}, {"s4.icc", 6}, {"s5.icc", 5}, {"s6.icc", 6}}, {}, {}},
    {"AgentErrorCountsAsFailed", EveryState, nullptr, 2,
     {{"s3.icc", 6}, {"s4.icc", 6}, {"s5.icc", 5}, {"s6.icc", 6}}, {}, {}},
    // A walk that fails part-way (a time-out after some rows) keeps what it did receive.
    {"FailedWalkKeepsWhatItReported",
     [](Tables& t) { Fill(&t.rgb(), {Profile(1, 2, 1, "a.icc"), Profile(2, 2, 1, "b.icc")}); },
     [](ProfileRecordTable& s) { Spool(s, 0, "b.icc"); s.iNum = 1; }, 1, {{"b.icc", 2}}, {}, {}},
    {"StoredNameBreakingTheRuleIsRemovedAndTheRestPacked",
     [](Tables& t) {
       // The space breaks the rule, so slot 0 is removed, "ok.icc" moves up into it and the new
       // "n.icc" follows in slot 1.
       Fill(&t.rgb(), {Profile(1, 4, 1, "bad name.icc"), Profile(2, 4, 1, "ok.icc")});
       // Here the extension has four bytes. SIM is checked for itself, so its surviving record
       // moves to slot 0 as well.
       Fill(&t.sim(), {Profile(3, 6, 3, "toolongextension.icc4"), Profile(4, 6, 3, "s.icc")});
       Fill(&t.dst(), {Profile(5, 6, 3, "d.icc")});
     },
     [](ProfileRecordTable& s) { Spool(s, 0, "n.icc"); s.iNum = 1; }, 0,
     {{"ok.icc", 6}, {"n.icc", 2}}, {{"s.icc", 6}}, {{"d.icc", 6}}},
    {"StoredNameBreakingTheRuleIsRemovedAfterAFailedWalkToo",
     [](Tables& t) { Fill(&t.rgb(), {Profile(501, 6, 1, "a b.icc"), Profile(502, 6, 1, "ok.icc")}); }, nullptr, 1,
     {{"ok.icc", 6}}, {}, {}},
    {"SameNameAtAnotherLocationIsAnotherProfile",
     [](Tables& t) { Fill(&t.rgb(), {Profile(1, 4, 1, "a.icc", 4)}); },
     [](ProfileRecordTable& s) { Spool(s, 0, "a.icc", 1, 5); s.iNum = 1; }, 0, {{"a.icc", 6, 4}, {"a.icc", 2, 5}}, {}, {}},
    {"NoFileGivesOnlyTheSpool", nullptr,
     [](ProfileRecordTable& s) { Spool(s, 0, "a.icc", 1); Spool(s, 1, "b.icc", 3); s.iNum = 2; }, 0,
     {{"a.icc", 2}}, {{"b.icc", 2}}, {{"b.icc", 2}}},
    {"FailedWalkWithoutAFileWritesEmptyTables", nullptr, nullptr, 1, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Merge, SpoolMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

using SpoolMergeFile = MergeFixture;

// The record goes in with index 0 and is read back with 501, the first number of the range used
// for profiles without a printer index. Nothing reports it, so its state goes 4, 3, 6.
TEST_F(SpoolMergeFile, ARecordWithoutPrinterIndexInTheMenusIsKeptAsFiveHundredOne) {
  TablesPtr before = NewTables();
  Fill(&before->rgb(), {Profile(0, 4, 1, "m.icc")});
  Store(*before);
  EXPECT_EQ(vRestructPlistSpool2Current(0), 0);
  TablesPtr t = ReadBack();
  ASSERT_EQ(t->rgb().iNum, 1);
  EXPECT_EQ(t->rgb().litem[0].iIndexOnDevice, 501);
  EXPECT_EQ(t->rgb().litem[0].iInMenu, 6);
}

TEST_F(SpoolMergeFile, AnUnreadableFileIsReplacedByTheSpool) {
  // The XML breaks off inside the first table, so it cannot be parsed. The merge then goes on as
  // if no file existed and still returns 0.
  ASSERT_TRUE(WriteTextFile(ProfilePath(), "<?xml version=\"1.0\"?><plist><dict><key>RGB</key>"));
  PlistForSpool.litem[0] = Profile(1, 0, 2, "a.icc");
  PlistForSpool.iNum = 1;
  EXPECT_EQ(vRestructPlistSpool2Current(0), 0);
  TablesPtr t = ReadBack();
  ASSERT_EQ(t->rgb().iNum, 1);
  EXPECT_STREQ(t->rgb().litem[0].FileName, "a.icc");
}

// The merge does not create the folder again: it returns -1 and leaves no file behind.
TEST_F(SpoolMergeFile, AMissingFolderFailsTheWrite) {
  ASSERT_TRUE(RemoveTree(folder_));
  EXPECT_EQ(vRestructPlistSpool2Current(0), -1);
  EXPECT_FALSE(PathExists(ProfilePath()));
}

TEST_F(SpoolMergeFile, AnOverfullSpoolCountIsBoundedByTheTable) {
  // A misbehaving agent can send more index values than the spool has slots.
  for (int i = 0; i < kQVTableSlots; ++i) {
    const std::string name = "p" + std::to_string(i) + ".icc";
    PlistForSpool.litem[i] = Profile(i + 1, 0, 1, name.c_str());
  }
  // The count claims far more records than the array holds. The loop over the spool has to stop at
  // the table size, or it would read past the end.
  PlistForSpool.iNum = 100000;
  EXPECT_EQ(vRestructPlistSpool2Current(0), 0);
  TablesPtr t = ReadBack();
  EXPECT_EQ(t->rgb().iNum, kQVTableSlots);
  // Slot 499 still holds the record spooled there, so the order of the spool is kept.
  EXPECT_STREQ(t->rgb().litem[499].FileName, "p499.icc");
}

// No spooled name equals a stored one, so each spool record would need a new slot and there is
// none. The stored records go 4, 3, 6 and stay where they are.
TEST_F(SpoolMergeFile, AFullSpoolIntoAFullFileKeepsTheFileFull) {
  TablesPtr before = NewTables();
  for (int i = 0; i < kQVTableSlots; ++i) {
    const std::string stored = "s" + std::to_string(i) + ".icc";
    const std::string spooled = "n" + std::to_string(i) + ".icc";
    before->rgb().litem[i] = Profile(i + 1, 4, 1, stored.c_str());
    PlistForSpool.litem[i] = Profile(i + 1, 0, 1, spooled.c_str());
  }
  before->rgb().iNum = kQVTableSlots;
  PlistForSpool.iNum = kQVTableSlots;
  Store(*before);
  EXPECT_EQ(vRestructPlistSpool2Current(0), 0);
  TablesPtr t = ReadBack();
  ASSERT_EQ(t->rgb().iNum, kQVTableSlots);
  for (int i = 0; i < kQVTableSlots; ++i) EXPECT_EQ(t->rgb().litem[i].iInMenu, 6) << i;
}

TEST_F(SpoolMergeFile, AFailedWalkLeavesNoUnconfirmedStateForAStandardReader) {
  TablesPtr before = NewTables();
  EveryState(*before);
  // After the failed walk the first record, in state 2, is freed, and the second goes from 4 to 6
  // and moves up to slot 0. The script looks for "y.icc" there.
  Fill(&before->sim(), {Profile(7, 2, 3, "x.icc"), Profile(8, 4, 3, "y.icc")});
  before->dst() = before->sim();
  Store(*before);
  EXPECT_EQ(vRestructPlistSpool2Current(1), 0);
  // Reads the file with Python's plistlib, so the result does not depend on this program's own
  // reader. Each table keeps one dictionary per field, with keys such as FileName0000, and the
  // filter on v skips the slots in state 0.
  const std::string check =
      "import plistlib,sys\n"
      "d=plistlib.load(open(sys.argv[1],'rb'))\n"
      "for k in ('RGB','SIM','DST'):\n"
      "  states=[v for v in d[k]['InMenu'].values() if v]\n"
      "  assert not set(states)&{1,2,4}, (k,states)\n"
      "assert sorted(v for v in d['RGB']['InMenu'].values() if v)==[5,6,6,6]\n"
      "assert d['SIM']['FileName']['FileName0000']=='y.icc'\n";
  ASSERT_TRUE(WriteTextFile(root_.Sub("check.py"), check));
  // A failed assert makes Python exit with a status other than 0, so 0 means that each check in
  // the script held.
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + root_.Sub("check.py") + "' '" + ProfilePath() + "'").c_str()), 0);
}
