// The store core: class dictionaries, the dictionary readers and count repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "QVProfileReader.h"
#include "QVProfileStore.h"
#include "store_fixture.h"

namespace {

// One filled record is enough here: the free slots of the zeroed table must get cells too, so slot
// 0 shows real values and slots 1 and 499 show the zero and empty ones.
TEST(StoreCore, ClassDictionaryHoldsEveryCellOfEverySlot) {
  TablePtr t = NewTable({Rec(3, 4, 1, "a.icc", "Alpha", 5)});
  t->litem[0].iDriver = 7;
  CFMutableDictionaryRef cls, idx, menu, klass, loc, fname, pname;
  CFRef<CFMutableDictionaryRef> holder(CreatePropsDictionary(kQVTableSIM, t.get(), &cls, &idx, &menu, &klass, &loc,
                                                             &fname, &pname));
  // The seven out pointers are wrapped so that the test gives up its reference to each of them
  // when it ends, apart from the references that the enclosing dictionaries hold.
  CFRef<CFMutableDictionaryRef> owned[] = {CFRef<CFMutableDictionaryRef>(cls), CFRef<CFMutableDictionaryRef>(idx),
                                           CFRef<CFMutableDictionaryRef>(menu), CFRef<CFMutableDictionaryRef>(klass),
                                           CFRef<CFMutableDictionaryRef>(loc), CFRef<CFMutableDictionaryRef>(fname),
                                           CFRef<CFMutableDictionaryRef>(pname)};
  EXPECT_EQ(CFDictionaryGetValue(holder, CFSTR("SIM")), cls);
  for (CFDictionaryRef col : {idx, menu, klass, loc, fname, pname}) EXPECT_EQ(CFDictionaryGetCount(col), 500);
  EXPECT_EQ(CFDictionaryGetCount(cls), 7);  // iNum and six columns; iDriver is never stored
  // Starting from -1 matters because the reader leaves the variable alone when a cell is missing;
  // a lost Location cell would show as -1, not 5.
  int32_t v = -1;
  ReadDictionaryIntEntry(loc, "Location0000", &v);
  EXPECT_EQ(v, 5);
  // The last slot is free, yet it has a cell: v still holds 5 from the read before, so only a
  // stored 0 can bring it to 0.
  ReadDictionaryIntEntry(menu, "InMenu0499", &v);
  EXPECT_EQ(v, 0);
  char name[32] = "unchanged";
  ReadDictionaryStringEntry(pname, "ProfileName0000", name);
  EXPECT_STREQ(name, "Alpha");
  // The buffer still holds "Alpha", so an empty result proves that slot 1 has a cell with an empty
  // text and that the reader copies it.
  ReadDictionaryStringEntry(pname, "ProfileName0001", name);
  EXPECT_STREQ(name, "");
  // A bad table number still builds the class dictionary, but names none.
  CFRef<CFMutableDictionaryRef> none(
      CreatePropsDictionary(3, t.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(CFDictionaryGetCount(none), 0);
}

TEST(StoreCore, TextThatIsNotUTF8GetsNoCell) {
  // In the first name 0xC3 opens a two-byte character but "(" cannot continue it. The second file
  // name is valid UTF-8, but holds the control character 0x01.
  TablePtr t = NewTable({Rec(1, 4, 1, "ok.icc", "bad\xC3(", 4), Rec(2, 4, 1, "ctl\x01.icc", "fine", 4)});
  CFMutableDictionaryRef fname, pname;
  CFRef<CFMutableDictionaryRef> holder(
      CreatePropsDictionary(0, t.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &fname, &pname));
  CFRef<CFMutableDictionaryRef> f(fname), p(pname);
  // A text is dropped cell by cell: slot 0 loses its name but keeps its file name, and slot 1 the
  // other way round.
  EXPECT_FALSE(CFDictionaryContainsKey(pname, CFSTR("ProfileName0000")));
  EXPECT_TRUE(CFDictionaryContainsKey(fname, CFSTR("FileName0000")));
  EXPECT_FALSE(CFDictionaryContainsKey(fname, CFSTR("FileName0001")));
  // 500 slots less the one bad name. Free slots count as well, since an empty text still gets its
  // cell.
  EXPECT_EQ(CFDictionaryGetCount(pname), 499);
}

TEST(StoreCore, TextsTheWriterCannotCarryGetNoCellAndTheFileTextIsStillMade) {
  // Valid UTF-8 each, but no XML 1.0 text can hold them.
  const char* names[] = {"non\xEF\xBF\xBE" "character", "last\xEF\xBF\xBF", "bell\x07", "nul at end\x1F"};
  TablePtr t = NewTable({Rec(1, 4, 1, "f0.icc", names[0]), Rec(2, 4, 1, "f1.icc", names[1]),
                         Rec(3, 4, 1, "f2.icc", names[2]), Rec(4, 4, 1, "f3.icc", names[3]),
                         Rec(9, 4, 1, "kept.icc", "Kept \xEF\xBF\xBD")});  // U+FFFD is an ordinary character
  TablePtr empty = NewTable();
  CFMutableDictionaryRef fname, pname;
  CFRef<CFMutableDictionaryRef> holder(
      CreatePropsDictionary(0, t.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &fname, &pname));
  CFRef<CFMutableDictionaryRef> f(fname), p(pname);
  for (int i = 0; i < 4; ++i) {
    char key[32];
    // Keys carry the slot number, padded to four digits, and not the record's index on the device:
    // the record with index 9 sits in slot 4.
    snprintf(key, sizeof key, "ProfileName%04d", i);
    CFRef<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFDictionaryContainsKey(pname, k.get())) << names[i];
  }
  EXPECT_TRUE(CFDictionaryContainsKey(pname, CFSTR("ProfileName0004")));
  // 500 slots less the four names refused above; the file names of the same records are all kept.
  EXPECT_EQ(CFDictionaryGetCount(pname), 496);
  EXPECT_EQ(CFDictionaryGetCount(fname), 500);
  CFRef<CFDataRef> text = QVPListCreateFileData(t.get(), empty.get(), empty.get());
  ASSERT_TRUE(text);
  // The data has no final 0, so the string is built with its length. Finding the fifth record's
  // file name shows that the refused names before it did not stop the text.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(text)), CFDataGetLength(text)).find("kept.icc"),
            std::string::npos);
}

TEST(StoreCore, ReadersLeaveTheFieldWhenTheCellIsMissingOrOfAnotherType) {
  CFRef<CFMutableDictionaryRef> d(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(d, CFSTR("Str"), CFSTR("text"));
  // This is 2^33 - 1, too wide for 32 bits; its low 32 bits are all ones, which read as a signed
  // number give -1.
  int64_t big = 0x1FFFFFFFFLL;
  CFRef<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
  CFDictionarySetValue(d, CFSTR("Big"), n);
  CFRef<CFStringRef> forty(CFStringCreateWithCString(nullptr, "0123456789012345678901234567890123456789",
                                                     kCFStringEncodingUTF8));
  CFDictionarySetValue(d, CFSTR("Long"), forty);
  // 30 ASCII bytes then a two-byte character: the cut may not split it.
  CFRef<CFStringRef> wide(CFStringCreateWithCString(nullptr, "012345678901234567890123456789\xC3\xA9",
                                                    kCFStringEncodingUTF8));
  CFDictionarySetValue(d, CFSTR("Wide"), wide);
  int32_t v = 9;
  ReadDictionaryIntEntry(d, "Missing", &v);
  EXPECT_EQ(v, 9);
  ReadDictionaryIntEntry(d, "Str", &v);
  EXPECT_EQ(v, 9);
  ReadDictionaryIntEntry(d, "Big", &v);
  EXPECT_EQ(v, -1);  // the low 32 bits, signed
  char field[32];
  // The fill makes an untouched field visible. The two reads that must change nothing come first,
  // because the later ones overwrite it.
  memset(field, 'x', sizeof field);
  ReadDictionaryStringEntry(d, "Missing", field);
  EXPECT_EQ(field[0], 'x');
  ReadDictionaryStringEntry(d, "Big", field);
  EXPECT_EQ(field[0], 'x');
  ReadDictionaryStringEntry(d, "Long", field);
  // Of the 40 digits 31 fit, as the last of the 32 bytes is kept for the final 0.
  EXPECT_EQ(std::string(field), "0123456789012345678901234567890");
  EXPECT_EQ(field[31], 0);
  ReadDictionaryStringEntry(d, "Wide", field);
  // The text is 32 bytes long and 31 would fit, but byte 31 is only the first half of the last
  // character, so the cut falls back to 30.
  EXPECT_EQ(std::string(field), "012345678901234567890123456789");
}

TEST(StoreCore, CountRepair) {
  // The counts are too high, right, too high for an empty table, too low for a full one, and
  // negative.
  const struct {
    int occupied;
    int iNum;
    int want;
  } cases[] = {{5, 7, 5}, {5, 5, 5}, {0, 3, 0}, {500, 0, 500}, {3, -4, 3}};
  for (const auto& c : cases) {
    TablePtr t = NewTable();
    for (int i = 0; i < c.occupied; ++i) t->litem[i] = Rec(i + 1, 4, 1, "x.icc");
    t->litem[499].iLocation = c.occupied == 500 ? 4 : 0;
    t->iNum = c.iNum;
    // The first free slot has the index c.occupied; a full table has none, and index 500 would lie
    // past its end.
    if (c.occupied < 500) t->litem[c.occupied].iLocation = 9;  // a stale field in a free slot
    QVPlistCheckWithInMenu_Dict(t.get());
    EXPECT_EQ(t->iNum, c.want);
    // Clearing is checked only where the count was wrong: with 5 occupied and a count of 7, slot 5
    // must lose its 9. For a count that already agrees the test asks nothing of the stale field.
    if (c.occupied < 500 && c.iNum != c.occupied) {
      EXPECT_EQ(t->litem[c.occupied].iLocation, 0);
    }
  }
}

TEST(StoreCore, SubDictionariesAreLentUntilTheFirstMissingOne) {
  CFRef<CFMutableDictionaryRef> cls(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFRef<CFMutableDictionaryRef> col(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  // One dictionary under three keys will do, since the test compares pointers only. Location, the
  // fourth to be looked up, is the first missing one.
  for (CFStringRef k : {CFSTR("IndexOnDevice"), CFSTR("InMenu"), CFSTR("ProfileClass")}) CFDictionarySetValue(cls, k, col);
  CFDictionaryRef a = nullptr, b = nullptr, c = nullptr, d = nullptr, e = nullptr, f = nullptr;
  int32_t count = 42;
  EXPECT_EQ(QVPListMappingGetSubDict(cls, &a, &b, &c, &d, &e, &f, &count), -1);
  // What was found before the failure stays set, and it is the very dictionary stored in cls, so
  // the caller must not release it.
  EXPECT_EQ(a, col);
  EXPECT_EQ(c, col);
  EXPECT_EQ(d, nullptr);
  // The count is left as it was when a column is missing, so a caller must look at the result
  // before using it.
  EXPECT_EQ(count, 42);
}

// The file text is made straight from the tables; it must be exactly what the
// property-list writer makes of their root dictionary, so that every reader of the
// format sees the same file either way.
TEST(StoreCore, FileTextIsTheWritersTextOfTheRootDictionary) {
  // Gives all slots the same two texts, so that one text without a cell empties its whole column;
  // states run from 1 to 6 and locations alternate between 4 and 5.
  auto full = [](const char* file, const char* name) {
    TablePtr t = NewTable();
    for (int i = 0; i < kQVTableSlots; ++i) t->litem[i] = Rec(i + 1, 1 + i % 6, 3, file, name, 4 + i % 2);
    t->iNum = kQVTableSlots;
    return t;
  };
  ProfileRecord unterminated = Rec(7, 4, 1, "");
  // Rec always leaves a final 0, so the field has to be overwritten afterwards to get one that
  // fills all its bytes.
  std::memset(unterminated.FileName, 'x', sizeof unterminated.FileName);  // 32 bytes, no final 0
  ProfileRecord extremes = Rec(INT32_MIN, INT32_MAX, -1, "a&b<c>d", "tab\there\r\nend", -42);
  const struct {
    const char* what;
    std::vector<ProfileRecord> records;
    int32_t count;
  } cases[] = {
      {"empty tables", {}, 0},
      {"escapes, extremes and a count that disagrees", {extremes}, 9},
      {"texts that get no cell beside ones that do",
       {Rec(1, 4, 1, "bad\xC3(", "\xEF\xBB\xBF" "after a mark"), Rec(2, 4, 1, "bell\x07", "non\xEF\xBF\xBE"),
        Rec(3, 4, 1, "\xE6\x97\xA5\xE6\x9C\xAC.icc", "last\xEF\xBF\xBF"), unterminated},
       4},
  };
  auto Text = [](CFDataRef d) {
    // A missing result becomes a visible word, so it shows up as a difference from a real text.
    return d ? std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), static_cast<size_t>(CFDataGetLength(d)))
             : std::string("(none)");
  };
  // Empty when the texts agree, else where they part (a whole file is too long to show).
  auto Difference = [&](CFDataRef made, CFDataRef expected) {
    std::string a = Text(made), b = Text(expected);
    if (a == b) return std::string();
    size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    // Shows up to 60 bytes before the parting point: for byte 200 the excerpt covers bytes 140 to
    // 259, for byte 10 it starts at 0. The start never passes the end of the shorter text, which
    // substr needs.
    size_t from = at > 60 ? at - 60 : 0;
    return "at byte " + std::to_string(at) + ": made [" + a.substr(from, 120) + "] expected [" + b.substr(from, 120) + "]";
  };
  for (const auto& c : cases) {
    TablePtr t = NewTable();
    for (size_t i = 0; i < c.records.size(); ++i) t->litem[i] = c.records[i];
    t->iNum = c.count;
    TablePtr other = NewTable({Rec(5, 6, 1, "other.icc", "Other")});
    // The table under test goes first and then last, so its records are compared at both ends of
    // the file.
    for (const auto& order : {std::vector<const ProfileRecordTable*>{t.get(), other.get(), other.get()},
                              std::vector<const ProfileRecordTable*>{other.get(), other.get(), t.get()}}) {
      CFRef<CFMutableDictionaryRef> root(QVPListCreateRootDictionary(order[0], order[1], order[2]));
      CFRef<CFDataRef> expected(CFPropertyListCreateXMLData(nullptr, root));
      CFRef<CFDataRef> made(QVPListCreateFileText(order[0], order[1], order[2]));
      EXPECT_EQ(Difference(made, expected), "") << c.what;
    }
  }
  // Every text of a column without a cell leaves its dictionary empty.
  TablePtr a = full("f.icc", "bad\xC3("), b = full("\x01", "Name &amp; more"), e = NewTable();
  // Table a has no cell in its name column and b none in its file name column. The name in b
  // already looks escaped, so its "&" must be escaped once more.
  CFRef<CFMutableDictionaryRef> root(QVPListCreateRootDictionary(a.get(), b.get(), e.get()));
  CFRef<CFDataRef> expected(CFPropertyListCreateXMLData(nullptr, root));
  CFRef<CFDataRef> made(QVPListCreateFileText(a.get(), b.get(), e.get()));
  // Makes sure the case really occurs: the comparison alone would also pass if no column had come
  // out empty.
  EXPECT_NE(Text(made).find("<dict/>"), std::string::npos);
  EXPECT_EQ(Difference(made, expected), "");
}

}  // namespace
