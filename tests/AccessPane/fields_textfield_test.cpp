// The five edit fields driven through the field editor as the user types, pastes and
// leaves them; each field tied to its row as the pane ties it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QVSecurityKeyFilter.h"
#include "QVSecurityTextField.h"
#include "QVUserEvents.h"

using namespace qvaccess;

namespace {

// The tests act on the fields through the QVUser calls and then compare two things, the text the
// field shows and the value its table row holds. The Fields fixture builds the table, sets the
// fields up and checks their classes in that order, and breaks off open edits before it frees the
// table. Two further groups test the set-up with mismatched field classes, and the filters, limits
// and normalisation by direct calls. Text goes in and out as counted UTF-16, so U+0000 and lone
// surrogates survive the trip, and much of it is compared in an escaped ASCII form.
CFRef<CFStringRef> U16(const std::u16string& s) {
  return CFRef<CFStringRef>(CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(s.data()),
                                                        static_cast<CFIndex>(s.size())));
}

std::u16string Units(CFStringRef s) {
  if (!s) return u"<none>";
  std::u16string out(static_cast<size_t>(CFStringGetLength(s)), u'\0');
  CFStringGetCharacters(s, CFRangeMake(0, CFStringGetLength(s)), reinterpret_cast<UniChar*>(out.data()));
  return out;
}

std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[16];
      snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// Counts copies, not units: 32 copies of a surrogate pair are 64 units.
std::u16string Repeat(const std::u16string& s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

using PlainField = QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A;
using SecureField = QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A;

// The pane's five fields in their rows, set up as the pane sets them up.
class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    // The braces set every outlet to null, so those not assigned below are empty rather than
    // undefined.
    SecurityOutlets o{};
    o.securePasswordEditText = &securePassword;
    o.userNameEditText = &userName;
    o.userPasswordEditText = &userPassword;
    o.sectionNameEditText = &sectionName;
    o.sectionPasswordEditText = &sectionPassword;
    table = SecurityTableCreate(o);
    ASSERT_NE(nullptr, table);
    QVTextFieldSetup(table);
    QVTextFieldClassCheck(table);
  }
  void TearDown() override {
    // Edits are broken off while the table still exists, because a field under edit works on its
    // row. The casts give the braced list a single element type, which it can't deduce from two
    // different pointer types.
    for (NSTextField* f : {static_cast<NSTextField*>(&securePassword), static_cast<NSTextField*>(&userName),
                           static_cast<NSTextField*>(&userPassword), static_cast<NSTextField*>(&sectionName),
                           static_cast<NSTextField*>(&sectionPassword)})
      f->abortEditing();
    SecurityTableFree(table);
  }

  // Any name other than the four compared gives the section password, so the field strings of the
  // acts must be spelt exactly.
  NSTextField* Field(const std::string& name) {
    if (name == "securePassword") return &securePassword;
    if (name == "userName") return &userName;
    if (name == "userPassword") return &userPassword;
    if (name == "sectionName") return &sectionName;
    return &sectionPassword;
  }
  // The index is used unchecked, so f must be a field that was put into this table.
  SecurityControlRow* Row(NSTextField* f) { return &table[searchTableIndex(table, f)]; }

  SecureField securePassword;
  PlainField userName;
  SecureField userPassword;
  PlainField sectionName;
  SecureField sectionPassword;
  SecurityControlRow* table = nullptr;
};

// One act of the user and what the field and its row hold afterwards.
struct Act {
  const char* what;
  const char* field;
  enum { Type, Paste } how;
  std::u16string start;  // typed before, accepted
  // Goes in at the end of start, key by key or as one paste.
  std::u16string input;
  std::u16string expected;
};

TEST_F(Fields, TypingAndPastingAreLimitedAndFiltered) {
  const std::u16string kanji = u"\u6F22";
  const std::u16string plane2 = u"\U00020B9F";
  const std::u16string emoji = u"\U0001F600";
  const Act acts[] = {
      {"secure: 8 ASCII accepted", "securePassword", Act::Type, u"", u"abcdefgh", u"abcdefgh"},
      {"secure: a 9th undone", "securePassword", Act::Type, u"abcdefgh", u"i", u"abcdefgh"},
      {"secure: a space stays", "securePassword", Act::Type, u"", u"a b", u"a b"},
      {"secure: plus and quote deleted", "securePassword", Act::Type, u"", u"a+b\"c", u"abc"},
      {"secure: pasted plus and quote deleted", "securePassword", Act::Paste, u"ab", u"+\"cd", u"abcd"},
      {"secure: kanji within the width deleted", "securePassword", Act::Type, u"ab", kanji, u"ab"},
      {"secure: lone surrogates deleted", "securePassword", Act::Paste, u"", u"a\xD800" u"b\xDC00", u"ab"},
      {"user password: a space deleted", "userPassword", Act::Type, u"", u"a b", u"ab"},
      {"user password: plus deleted", "userPassword", Act::Type, u"", u"ab+cd", u"abcd"},
      {"user password: pasted plus deleted", "userPassword", Act::Paste, u"ab", u"+c+d+", u"abcd"},
      {"user password: 64 is the limit", "userPassword", Act::Paste, u"", Repeat(u"x", 64), Repeat(u"x", 64)},
      {"user password: a 65th undone", "userPassword", Act::Type, Repeat(u"x", 64), u"y", Repeat(u"x", 64)},
      {"user name: 32 kanji accepted", "userName", Act::Type, u"", Repeat(kanji, 32), Repeat(kanji, 32)},
      {"user name: a 33rd kanji undone", "userName", Act::Type, Repeat(kanji, 32), kanji, Repeat(kanji, 32)},
      {"user name: 64 Latin letters", "userName", Act::Paste, u"", Repeat(u"a", 64), Repeat(u"a", 64)},
      {"user name: yen signs deleted", "userName", Act::Type, u"", u"a\u00A5b\uFFE5c", u"abc"},
      {"user name: e and combining acute become U+00E9", "userName", Act::Type, u"", u"e\u0301", u"\u00E9"},
      {"user name: 64 composed letters fit", "userName", Act::Paste, u"", Repeat(u"e\u0301", 64), Repeat(u"\u00E9", 64)},
      {"user name: 32 plane-2 ideographs accepted", "userName", Act::Type, u"", Repeat(plane2, 32), Repeat(plane2, 32)},
      {"user name: a 33rd plane-2 ideograph undone", "userName", Act::Type, Repeat(plane2, 32), plane2, Repeat(plane2, 32)},
      {"user name: 64 emoji count one each", "userName", Act::Paste, u"", Repeat(emoji, 64), Repeat(emoji, 64)},
      {"user name: 10,000 pasted characters undone", "userName", Act::Paste, u"ab", Repeat(u"x", 10000), u"ab"},
      {"user name: lone surrogates deleted", "userName", Act::Paste, u"a", u"\xDC00" u"b\xD800", u"ab"},
      {"user name: leading U+0000 undone", "userName", Act::Paste, u"", std::u16string(u"\0abc", 4), u""},
      {"section name: 8 characters", "sectionName", Act::Type, u"", u"!a~Z09#$", u"!a~Z09#$"},
      {"section name: quote and space deleted", "sectionName", Act::Type, u"", u"a\" b", u"ab"},
      {"section name: kanji within the width deleted", "sectionName", Act::Type, u"abcde", kanji, u"abcde"},
      {"section name: kanji past the width undone", "sectionName", Act::Type, u"abcdefg", kanji, u"abcdefg"},
      {"section name: plane-2 ideograph deleted whole", "sectionName", Act::Type, u"ab", plane2, u"ab"},
      {"section password: 8 is the limit", "sectionPassword", Act::Type, u"", u"abcdefghi", u"abcdefgh"},
      {"section password: plus deleted", "sectionPassword", Act::Type, u"", u"ab+cd", u"abcd"},
      {"section password: pasted plus deleted", "sectionPassword", Act::Paste, u"a", u"+b+", u"ab"},
  };
  for (const Act& a : acts) {
    SCOPED_TRACE(a.what);
    NSTextField* f = Field(a.field);
    ASSERT_EQ(0, QVUserReplaceText(f, U16(a.start).get()));
    std::string why;
    ASSERT_EQ(0, QVUserClickIntoField(f, &why)) << why;
    NSText* editor = f->currentEditor();
    editor->setSelectedRange(NSMakeRange(static_cast<NSUInteger>(CFStringGetLength(f->stringValue().get())), 0));
    int r = a.how == Act::Type ? QVUserTypeText(f, U16(a.input).get(), &why) : QVUserPaste(f, U16(a.input).get(), &why);
    ASSERT_EQ(0, r) << why;
    EXPECT_EQ(Show(a.expected), Show(Units(f->stringValue().get())));
    EXPECT_EQ(Show(a.expected), Show(Units(Row(f)->value)));
    ASSERT_EQ(0, QVUserLeaveField(f, &why)) << why;
    EXPECT_EQ(Show(a.expected), Show(Units(f->stringValue().get())));
  }
}

TEST_F(Fields, CaretStaysWhereTheUserTypes) {
  ASSERT_EQ(0, QVUserReplaceText(&securePassword, CFSTR("abcd")));
  // Puts the caret between b and c, so that a caret thrown to the end of the text would be
  // noticed.
  ASSERT_EQ(0, QVUserSelectInField(&securePassword, NSMakeRange(2, 0)));
  // A deleted key and an undone one both leave the caret in place.
  ASSERT_EQ(0, QVUserTypeText(&securePassword, CFSTR("+x")));
  EXPECT_EQ("abxcd", Show(Units(securePassword.stringValue().get())));
  // The plus is gone and x went in at 2, so the caret stands at 3.
  EXPECT_EQ(3u, securePassword.currentEditor()->selectedRange().location);
  // Five characters and three more reach the limit of 8 exactly, with the caret at 3 + 3 = 6.
  ASSERT_EQ(0, QVUserTypeText(&securePassword, CFSTR("yzw")));
  EXPECT_EQ("abxyzwcd", Show(Units(securePassword.stringValue().get())));
  ASSERT_EQ(0, QVUserTypeText(&securePassword, CFSTR("q")));
  EXPECT_EQ("abxyzwcd", Show(Units(securePassword.stringValue().get())));
  // The q would be a ninth character. Undoing it has to restore the caret to 6 as well as the
  // text, not leave it at the end, 8.
  EXPECT_EQ(6u, securePassword.currentEditor()->selectedRange().location);
}

TEST_F(Fields, EndingAnEditPlainPutsTheAcceptedTextBackSecureLeavesIt) {
  struct Case {
    NSTextField* field;
    const char* left;  // what the field shows after the user leaves it
  } cases[] = {{&userName, "abc"}, {&securePassword, "abcz"}};
  // In both cases the row keeps "abc", since the field never saw the z. Ending the edit gives the
  // plain field that accepted text again, while the secure field goes on showing "abcz".
  for (const Case& c : cases) {
    ASSERT_EQ(0, QVUserClickIntoField(c.field));
    ASSERT_EQ(0, QVUserTypeText(c.field, CFSTR("abc")));
    // A change the field was never told of (as a text handed to the field editor).
    c.field->currentEditor()->setString(CFSTR("abcz"));
    ASSERT_EQ(0, QVUserLeaveField(c.field));
    EXPECT_EQ(c.left, Show(Units(c.field->stringValue().get())));
    EXPECT_EQ("abc", Show(Units(Row(c.field)->value)));
  }
}

TEST_F(Fields, DeletingIsAChangeLikeAnyOther) {
  ASSERT_EQ(0, QVUserReplaceText(&userName, CFSTR("abc")));
  ASSERT_EQ(0, QVUserClickIntoField(&userName));
  // With nothing selected, delete takes the character before the caret, here the c.
  ASSERT_EQ(0, QVUserSelectInField(&userName, NSMakeRange(3, 0)));
  ASSERT_EQ(0, QVUserPressDelete(&userName));
  EXPECT_EQ("ab", Show(Units(Row(&userName)->value)));
  ASSERT_EQ(0, QVUserReplaceText(&userName, CFSTR("")));
  EXPECT_EQ("", Show(Units(Row(&userName)->value)));
}

TEST(FieldSetUp, PasswordRowWithoutASecureFieldIsHidden) {
  QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A plainPassword, plainName;
  QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A secureName;
  SecurityOutlets o{};
  // The classes are crossed on purpose: a password row gets a plain field and a name row a secure
  // one. A password must not be shown in clear, so the first is hidden; the second hides more than
  // it needs to and stays visible.
  o.userPasswordEditText = &plainPassword;
  o.userNameEditText = &secureName;
  o.sectionNameEditText = &plainName;
  SecurityControlRow* table = SecurityTableCreate(o);
  QVTextFieldSetup(table);
  QVTextFieldClassCheck(table);
  EXPECT_TRUE(plainPassword.isHidden());
  EXPECT_FALSE(secureName.isHidden());
  EXPECT_FALSE(plainName.isHidden());
  // The limit came with the row: a 9th character in the section name is undone.
  ASSERT_EQ(0, QVUserReplaceText(&plainName, CFSTR("abcdefghi")));
  // Eight letters remain because the replacement is judged character by character; undone as one
  // change, it would have left none of them.
  EXPECT_EQ("abcdefgh", Show(Units(plainName.stringValue().get())));
  SecurityTableFree(table);
}

TEST(KeyFilters, EditInfoTableAndFilters) {
  struct Case {
    const char* key;
    UInt32 type, limit;
    bool password, required, takesPlus;
  } cases[] = {
      {"com.quarvel.printers.ZPX540-1.secureKey", 3, 8, true, true, false},
      {"com.quarvel.printers.ZPX540-1.userName", 0, 64, false, true, true},
      {"com.quarvel.printers.ZPX540-1.userKey", 2, 64, true, false, false},
      {"com.quarvel.printers.ZPX540-1.sectionName", 1, 8, false, false, true},
      {"com.quarvel.printers.ZPX540-1.sectionKey", 2, 8, true, false, false},
      {"com.quarvel.printers.ZPX540-1.SECUREKEY", 0, 0, false, false, true},
      {"PrintModeZPX540", 0, 0, false, false, true},
      {nullptr, 0, 0, false, false, true},
  };
  EXPECT_EQ(5, GetEditInfoTableSize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key ? c.key : "none");
    EXPECT_EQ(c.type, GetEditTextType(c.key));
    EXPECT_EQ(c.limit, GetEditTextMaxLength(c.key));
    EXPECT_EQ(c.password, static_cast<bool>(IsEditTextPassword(c.key)));
    EXPECT_EQ(c.required, static_cast<bool>(IsEditTextRequired(c.key)));
    EXPECT_EQ(c.takesPlus, static_cast<bool>(FilterEditTextInputKey(c.key, '+')));
  }
  // The edges of each filter.
  struct FilterCase {
    Boolean (*filter)(UInt32);
    UInt32 c;
    bool accepted;
  } filters[] = {
      {WideCharKeyFilter, 0xA5, false}, {WideCharKeyFilter, 0xFFE5, false}, {WideCharKeyFilter, 0xA4, true},
      {WideCharKeyFilter, 0x20, true},  {WideCharKeyFilter2, 0x20, false},  {WideCharKeyFilter2, 0x21, true},
      {WideCharKeyFilter2, 0x7E, true}, {WideCharKeyFilter2, 0x7F, false},  {WideCharKeyFilter2, '"', false},
      {AsciiKeyFilter, 0x20, false},    {AsciiKeyFilter, '+', true},        {AsciiKeyFilter2, 0x20, true},
      {AsciiKeyFilter2, '+', false},    {AsciiKeyFilter2, '"', false},      {AsciiKeyFilter2, 0x7F, false},
      {AlphaNumericKeyFilter, 'z', true}, {AlphaNumericKeyFilter, '_', false}, {NumericKeyFilter, '9', true},
      {NumericKeyFilter, 'a', false},   {SpecialKeyFilter, 127, true},      {SpecialKeyFilter, 10, false},
  };
  for (const FilterCase& f : filters) EXPECT_EQ(f.accepted, static_cast<bool>(f.filter(f.c))) << std::hex << f.c;
}

TEST(KeyFilters, ComposedCharacterAndNormalisation) {
  // The first two units form U+20B9F: 0x10000 + (0x42 << 10) + 0x39F. The last is a high surrogate
  // with nothing after it.
  const UniChar pair[] = {0xD842, 0xDF9F, 'a', 0xD800};
  CFIndex next = -1;
  EXPECT_EQ(0x20B9Fu, UCFindComposedCharAtIndex(pair, 4, 0, &next));
  // The index handed back is that of the character's last unit, so the following character begins
  // at next + 1.
  EXPECT_EQ(1, next);
  EXPECT_EQ(static_cast<UInt32>('a'), UCFindComposedCharAtIndex(pair, 4, 2, &next));
  // With no unit left to pair with, the surrogate comes back as itself; the length of 4 marks
  // where the text ends.
  EXPECT_EQ(0xD800u, UCFindComposedCharAtIndex(pair, 4, 3, &next));
  EXPECT_EQ(nullptr, CheckUniCharString(pair, 0, kQVSecurityUserNameKey));
  // A with a ring above composes to U+00C5, and the two Hangul letters to the syllable U+AC00. The
  // temporary from U16 lives until the end of the statement, so the pointer stays valid during the
  // call.
  CFRef<CFStringRef> nfc(stringConvertNormalize(U16(u"A\u030A\u1100\u1161").get()));
  EXPECT_EQ(Show(u"\u00C5\uAC00"), Show(Units(nfc.get())));
  EXPECT_EQ(nullptr, stringConvertNormalize(nullptr));
}

}  // namespace
