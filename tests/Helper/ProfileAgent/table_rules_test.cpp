// Clean, salvage, compaction and the mapping of edited lists.
#include "store_fixture.h"

namespace {

// Reads slots by position and ignores iNum, so a comparison can include the freed slots behind the
// records; n must stay within the table.
std::vector<int> States(const ProfileRecordTable& t, int n) {
  std::vector<int> s;
  for (int i = 0; i < n; ++i) s.push_back(t.litem[i].iInMenu);
  return s;
}

// Records in slots 1 and 3 move to 0 and 1 in their old order, and the slots left behind are
// zeroed. iNum stays 4 although two records remain: correcting the count is not part of
// compaction.
TEST(TableRules, CompactionMovesRecordsWholeAndKeepsTheCount) {
  TablePtr t = NewTable();
  t->litem[1] = Rec(11, 3, 1, "b.icc", "B", 5);
  t->litem[3] = Rec(13, 6, 2, "d.icc", "D", 4);
  // Rec() does not set the driver, so it is given here to show that a move carries the entire
  // record.
  t->litem[3].iDriver = 9;
  t->iNum = 4;
  QVPListPaddingProfile_Dict(t.get());
  EXPECT_EQ(States(*t, 4), (std::vector<int>{3, 6, 0, 0}));
  EXPECT_EQ(t->litem[0].iIndexOnDevice, 11);
  EXPECT_STREQ(t->litem[1].ProfileName, "D");
  EXPECT_EQ(t->litem[1].iDriver, 9);
  ProfileRecord zero{};
  EXPECT_EQ(memcmp(&t->litem[2], &zero, sizeof zero), 0);
  EXPECT_EQ(memcmp(&t->litem[3], &zero, sizeof zero), 0);
  EXPECT_EQ(t->iNum, 4);
  // The last slot moves to the front of a table that is free but for it.
  TablePtr last = NewTable();
  // Written straight into the slot, so iNum is still 0: compaction has to search the slots
  // themselves, up to the last one, and not stop at the count.
  last->litem[499] = Rec(1, 2, 1, "z");
  QVPListPaddingProfile_Dict(last.get());
  EXPECT_STREQ(last->litem[0].FileName, "z");
  EXPECT_EQ(last->litem[499].iInMenu, 0);
}

TEST(TableRules, CleanAndSalvage) {
  // With a file name and index 0, states 4 and 3 are given index 501 and state 3, while states 1
  // and 6 are wiped. A record that has an index is left alone.
  const struct {
    ProfileRecord before;
    int wantIndex, wantState;
    bool zeroed;
  } clean[] = {
      {Rec(0, 4, 1, "f.icc"), 501, 3, false},
      {Rec(0, 3, 1, "f.icc"), 501, 3, false},
      {Rec(0, 1, 1, "f.icc"), 0, 0, true},
      {Rec(0, 6, 1, "f.icc"), 0, 0, true},
      {Rec(0, 4, 1, ""), 0, 4, false},  // no file name: not looked at
      {Rec(5, 1, 1, "f.icc"), 5, 1, false},
  };
  for (const auto& c : clean) {
    TablePtr t = NewTable({c.before});
    QVPListCleanProfile_Dict(t.get());
    EXPECT_EQ(t->litem[0].iIndexOnDevice, c.wantIndex);
    EXPECT_EQ(t->litem[0].iInMenu, c.wantState);
    // Wiping the record also takes it out of the count, from 1 to 0.
    EXPECT_EQ(t->iNum, c.zeroed ? 0 : 1);
    if (c.zeroed) {
      EXPECT_EQ(t->litem[0].FileName[0], 0);
    }
  }
  // Salvage turns state 3 into 6 when the record has both an index and a file name; if either is
  // missing, or the state is another, nothing changes.
  const struct {
    ProfileRecord before;
    int want;
  } salvage[] = {
      {Rec(3, 3, 1, "f.icc"), 6}, {Rec(3, 3, 1, ""), 3}, {Rec(0, 3, 1, "f.icc"), 3}, {Rec(3, 4, 1, "f.icc"), 4}};
  for (const auto& c : salvage) {
    TablePtr t = NewTable({c.before});
    QVPListSalvage_Dict(t.get());
    EXPECT_EQ(t->litem[0].iInMenu, c.want);
  }
}

// The result starts with the current records that are kept, then takes the edited list in its
// order. B is in state 1 and appears in none of the results, whereas A (state 2) and C (state 4)
// stay unless they are deleted or edited.
TEST(TableRules, MappingKeepsListedPrinterProfilesFirst) {
  TablePtr current = NewTable({Rec(1, 2, 1, "A", "", 4), Rec(2, 1, 1, "B", "", 4), Rec(3, 4, 1, "C", "", 5)});
  TablePtr edited = NewTable({Rec(501, 6, 1, "X"), Rec(502, 5, 1, "Y")});
  TablePtr deletedNone = NewTable();
  TablePtr deletedA = NewTable({Rec(1, 2, 1, "A", "", 4)});
  TablePtr editedHasC = NewTable({Rec(3, 6, 1, "C", "", 5)});
  // Same file name as A but location 5 instead of 4, so it must not delete A: a profile is
  // identified by both together.
  TablePtr sameNameOtherLocation = NewTable({Rec(1, 2, 1, "A", "", 5)});
  const struct {
    const char* what;
    const ProfileRecordTable* edited;
    const ProfileRecordTable* deleted;
    std::vector<std::string> names;
  } cases[] = {
      {"kept first", edited.get(), deletedNone.get(), {"A", "C", "X", "Y"}},
      {"deleted one dropped", edited.get(), deletedA.get(), {"C", "X", "Y"}},
      {"edited copy wins", editedHasC.get(), deletedNone.get(), {"A", "C"}},
      {"location tells profiles apart", edited.get(), sameNameOtherLocation.get(), {"A", "C", "X", "Y"}},
  };
  for (const auto& c : cases) {
    TablePtr out = NewTable();
    // The return value is the length of the edited list, not of the result: the first case returns
    // 2 while the output holds 4.
    EXPECT_EQ(QVPListMapping_Pap(c.edited, current.get(), out.get(), c.deleted), c.edited->iNum) << c.what;
    ASSERT_EQ(out->iNum, static_cast<int>(c.names.size())) << c.what;
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(out->litem[i].FileName, c.names[i]) << c.what;
  }
}

// 300 kept and 300 edited records compete for 500 slots. The kept ones take slots 0 to 299, e0 to
// e199 take 300 to 499, and e200 to e299 are lost. The return value is still 300, so a caller
// cannot see the loss from it.
TEST(TableRules, MappingDropsWhatDoesNotFit) {
  TablePtr current = NewTable();
  for (int i = 0; i < 300; ++i) {
    current->litem[i] = Rec(i + 1, 4, 1, ("p" + std::to_string(i)).c_str());
  }
  current->iNum = 300;
  TablePtr edited = NewTable();
  for (int i = 0; i < 300; ++i) edited->litem[i] = Rec(501 + i, 6, 1, ("e" + std::to_string(i)).c_str());
  edited->iNum = 300;
  TablePtr out = NewTable(), deleted = NewTable();
  EXPECT_EQ(QVPListMapping_Pap(edited.get(), current.get(), out.get(), deleted.get()), 300);
  EXPECT_EQ(out->iNum, 500);
  EXPECT_STREQ(out->litem[499].FileName, "e199");
}

}  // namespace
