// The colour pane's restricted text field driven through the field editor as a user
// types, pastes and deletes, and its key filters on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit.h"
#include "QVChromaKeyFilter.h"
#include "QVChromaTextField.h"

namespace {

using Field = QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65;
using namespace qvchroma;

// A text from UTF-16 units, so that lone surrogates can be written.
CFRef<CFStringRef> U(std::u16string_view units) {
  return CFRef<CFStringRef>(
      CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(units.data()), static_cast<CFIndex>(units.size())));
}

CFRef<CFStringRef> A(const char* s) { return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, s, kCFStringEncodingASCII)); }

std::u16string Units(CFStringRef s) {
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
      char buf[12];
      snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// The two fields of the profile window in a window of their own: the file name (31 units,
// an extension of at most 3, the file-name filter, local OK as its operate control) and
// the profile name (30 units, printable ASCII).
struct Fields {
  NSWindow window;
  Field fileName, profileName;
  NSButton localOK;
  Fields() {
    for (NSView* v : std::initializer_list<NSView*>{&fileName, &profileName, &localOK})
      window.contentView()->addSubview(v);
    fileName.setMaxLength_extension(31, 3);
    fileName.setInputKey(kKeyFilterFileName);
    fileName.setOperateControl(&localOK);
    profileName.setMaxLength_extension(30, 0);
    profileName.setInputKey(kKeyFilterPrintableAscii);
    localOK.setEnabled(false);
  }
  static std::u16string Text(Field& f) { return Units(f.stringValue().get()); }
  static NSUInteger Caret(Field& f) { return f.currentEditor()->selectedRange().location; }
};

TEST(FileNameField, TwentySevenUnitsADotAndThreeMore) {
  Fields w;
  Field& f = w.fileName;
  std::u16string base(27, u'a');
  ASSERT_EQ(QVUserTypeText(&f, U(base).get()), 0);
  EXPECT_EQ(Fields::Text(f), base);
  // A 28th character without a dot is undone: room stays for the dot and the extension.
  EXPECT_EQ(QVUserTypeText(&f, CFSTR("b")), 0);
  EXPECT_EQ(Fields::Text(f), base);
  EXPECT_EQ(QVUserTypeText(&f, CFSTR(".icc")), 0);
  EXPECT_EQ(Fields::Text(f), base + u".icc");
  EXPECT_EQ(CFStringGetLength(f.stringValue().get()), 31);
  // A fourth extension character, and a second dot anywhere after the first, are undone.
  EXPECT_EQ(QVUserTypeText(&f, CFSTR("x")), 0);
  EXPECT_EQ(Fields::Text(f), base + u".icc");
  struct Case {
    const char16_t* start;
    NSUInteger caret;
    const char* typed;
    const char16_t* result;
  } cases[] = {
      {u"ab.ic", 4, ".", u"ab.ic"},        // a second dot inside the extension
      {u"ab.ic", 5, ".", u"ab.ic"},        // ... at its end
      {u"ab.ic", 3, ".", u"ab.ic"},        // ... right after the first
      {u"ab.ic", 1, ".", u"ab.ic"},        // ... and in front of the first
      {u"abcd", 1, ".", u"a.bcd"},         // a first dot may cut off a base: 3 after it is fine
      {u"abcde", 1, ".", u"abcde"},        // ... 4 after it is not
      {u"ab.icc", 2, "c", u"abc.icc"},     // the base grows while it fits
  };
  for (const Case& c : cases) {
    f.setStringValue(U(c.start).get());
    f.setOldString(U(c.start).get());
    ASSERT_EQ(QVUserSelectInField(&f, NSMakeRange(c.caret, 0)), 0);
    EXPECT_EQ(QVUserTypeText(&f, A(c.typed).get()), 0);
    EXPECT_EQ(Fields::Text(f), c.result) << Show(c.start) << " + " << c.typed << " at " << c.caret;
  }
}

TEST(FileNameField, LocalOKFollowsTheName) {
  Fields w;
  Field& f = w.fileName;
  struct Step {
    const char* typed;  // nullptr: delete backward
    const char16_t* text;
    bool ok;
  } steps[] = {
      {"a", u"a", true},         {nullptr, u"", false},     {".icc", u".icc", false},
      {nullptr, u".ic", false},  {nullptr, u".i", false},   {nullptr, u".", false},
      {nullptr, u"", false},     {"b.ic", u"b.ic", true},   {"m", u"b.icm", true},
  };
  for (const Step& s : steps) {
    if (s.typed)
      EXPECT_EQ(QVUserTypeText(&f, A(s.typed).get()), 0);
    else
      EXPECT_EQ(QVUserPressDelete(&f), 0);
    EXPECT_EQ(Fields::Text(f), s.text);
    EXPECT_EQ(w.localOK.isEnabled(), s.ok) << Show(s.text);
  }
  // A name starting with a dot typed in front of a good one turns it off again.
  ASSERT_EQ(QVUserSelectInField(&f, NSMakeRange(0, 0)), 0);
  EXPECT_EQ(QVUserTypeText(&f, CFSTR(".")), 0);
  EXPECT_EQ(Fields::Text(f), u"b.icm");  // a second dot after the new first one
  f.setStringValue(CFSTR("bic"));
  f.setOldString(CFSTR("bic"));
  ASSERT_EQ(QVUserSelectInField(&f, NSMakeRange(0, 0)), 0);
  EXPECT_EQ(QVUserTypeText(&f, CFSTR(".")), 0);
  EXPECT_EQ(Fields::Text(f), u".bic");
  EXPECT_FALSE(w.localOK.isEnabled());
}

TEST(Fields, PastedTextsKeepOnlyWhatTheFilterAccepts) {
  struct Case {
    bool fileName;
    const char16_t* pasted;
    const char16_t* result;
  } cases[] = {
      {true, u"a b.icc", u"ab.icc"},
      {true, u"caf\u00E9.icc", u"caf.icc"},
      {true, u"a\tb\nc\u0007.icc", u"abc.icc"},
      {true, u"x\U0001F600y.icc", u"xy.icc"},          // outside the BMP: the pair goes whole
      {true, u"x\xD83Dy.icc", u"xy.icc"},               // a lone high surrogate
      {true, u"x\xDE00y.icc", u"xy.icc"},               // a lone low surrogate
      {true, u"ab.ic\xD83D", u"ab.ic"},                 // a surrogate as the last unit
      {true, u"@a\"*+,/:;<=>?[\\]|b.icc", u"ab.icc"},
      {true, u"!#$%&'()-^_{}~`.icc", u"!#$%&'()-^_{}~`.icc"},
      {false, u"Office Profile 1: \"warm\" ~", u"Office Profile 1: \"warm\" ~"},
      {false, u"caf\u00E9\t\U0001F600 \u007F!", u"caf !"},
      {false, u"\xDBFF\xDBFF" u"a", u"a"},
  };
  for (const Case& c : cases) {
    Fields w;
    Field& f = c.fileName ? w.fileName : w.profileName;
    ASSERT_EQ(QVUserPaste(&f, U(c.pasted).get()), 0);
    EXPECT_EQ(Fields::Text(f), c.result) << Show(c.pasted);
    EXPECT_EQ(Units(f.oldString().get()), c.result) << "the accepted text is the one to restore";
  }
}

TEST(ProfileNameField, ThirtyUnitsAndNoMore) {
  Fields w;
  Field& f = w.profileName;
  std::u16string thirty(30, u'p');
  ASSERT_EQ(QVUserTypeText(&f, U(thirty).get()), 0);
  EXPECT_EQ(Fields::Text(f), thirty);
  EXPECT_EQ(QVUserTypeText(&f, CFSTR("q")), 0);
  EXPECT_EQ(Fields::Text(f), thirty);
  // Dots and anything else printable are fine here: no extension rule.
  f.setStringValue(CFSTR(""));
  f.setOldString(CFSTR(""));
  EXPECT_EQ(QVUserTypeText(&f, CFSTR("a.b.c d")), 0);
  EXPECT_EQ(Fields::Text(f), u"a.b.c d");
}

TEST(Filters, ASurrogatePairIsDeletedWholeByTypesZeroToThreeAndKeptByTheDefault) {
  for (SInt32 type : {0, 1, 2, 3, 4, -1, 99}) {
    Fields w;
    Field& f = w.profileName;
    f.setInputKey(type);
    ASSERT_EQ(QVUserPaste(&f, U(u"7\U0001F600" u"8").get()), 0);
    bool kept = type < 0 || type > 3;
    EXPECT_EQ(Fields::Text(f), kept ? u"7\U0001F600" u"8" : u"78") << type;
    if (!kept) continue;
    // Deleting backward after the pair takes both units.
    ASSERT_EQ(QVUserSelectInField(&f, NSMakeRange(3, 0)), 0);
    EXPECT_EQ(QVUserPressDelete(&f), 0);
    EXPECT_EQ(Fields::Text(f), u"78");
  }
}

TEST(Filters, EachTypeOverTheASCIIRange) {
  // What each type accepts of U+0000 to U+007F, and of a few code points beyond.
  std::string fileName = "!#$%&'()-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz{}~";
  std::string alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (UInt32 c = 0; c < 0x80; ++c) {
    bool printable = c >= 0x20 && c <= 0x7E;
    bool inFileName = c != 0 && fileName.find(static_cast<char>(c)) != std::string::npos;
    bool inAlnum = c != 0 && alnum.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(FilterEditTextInputKey(0, c), printable) << c;
    EXPECT_EQ(FilterEditTextInputKey(1, c), inFileName) << c;
    EXPECT_EQ(FilterEditTextInputKey(2, c), inAlnum) << c;
    EXPECT_EQ(FilterEditTextInputKey(3, c), c >= '0' && c <= '9') << c;
    EXPECT_EQ(FilterEditTextInputKey(7, c), c != '"' && c != '+') << c;
  }
  for (UInt32 c : {0xA0u, 0xE9u, 0x3042u, 0xFFFFu, 0x1F600u}) {
    for (SInt32 type : {0, 1, 2, 3}) EXPECT_FALSE(FilterEditTextInputKey(type, c)) << type << " " << c;
    EXPECT_TRUE(FilterEditTextInputKey(4, c)) << c;
  }
}

TEST(Filters, CodePointsAndTheirNextIndex) {
  const UniChar units[] = {'a', 0xD83D, 0xDE00, 0xDE00, 'b', 0xD800};
  struct Case {
    CFIndex index;
    UInt32 codePoint;
    CFIndex next;
  } cases[] = {
      {0, 'a', 1},
      {1, 0x1F600, 2},
      // The low unit combined with the next one: above the BMP, as every filter wants.
      {2, ((0xDE00u << 10 & 0xFFC00) | (0xDE00 & 0x3FF)) + 0x10000, 3},
      {3, ((0xDE00u << 10 & 0xFFC00) | ('b' & 0x3FF)) + 0x10000, 4},
      {5, 0xD800, 6},  // the last unit alone
  };
  for (const Case& c : cases) {
    CFIndex next = -7;
    EXPECT_EQ(UCFindComposedCharAtIndex(units, 6, c.index, &next), c.codePoint) << c.index;
    EXPECT_EQ(next, c.next) << c.index;
  }
  CFIndex next = -7;
  EXPECT_EQ(UCFindComposedCharAtIndex(units, 6, 6, &next), 0u);
  EXPECT_EQ(UCFindComposedCharAtIndex(nullptr, 6, 0, &next), 0u);
  EXPECT_EQ(next, -7);

  CFRef<CFMutableStringRef> text(CFStringCreateMutable(nullptr, 0));
  CFStringAppend(text.get(), CFSTR("kept"));
  CheckUniCharString(nullptr, 4, 0, text.get());
  CheckUniCharString(units, 0, 0, text.get());
  EXPECT_EQ(Units(text.get()), u"kept");
}

TEST(Fields, AnOverLongPastePutsTheCaretBackWhereItWas) {
  struct Case {
    NSRange selection;
    size_t pasted;
  } cases[] = {
      {{10, 0}, 21},    // at the end, one unit too many
      {{10, 0}, 10000}, // at the end, far too many
      {{4, 0}, 25},     // in the middle
      {{0, 0}, 40},     // at the front
      {{2, 5}, 30},     // over a selection
  };
  for (const Case& c : cases) {
    Fields w;
    Field& f = w.profileName;
    ASSERT_EQ(QVUserTypeText(&f, CFSTR("0123456789")), 0);
    ASSERT_EQ(QVUserSelectInField(&f, c.selection), 0);
    ASSERT_EQ(QVUserPaste(&f, U(std::u16string(c.pasted, u'x')).get()), 0);
    EXPECT_EQ(Fields::Text(f), u"0123456789");
    EXPECT_EQ(Fields::Caret(f), c.selection.location + c.selection.length) << c.pasted;
    EXPECT_EQ(f.currentEditor()->selectedRange().length, 0u);
    // The field is still usable afterwards.
    ASSERT_EQ(QVUserTypeText(&f, CFSTR("!")), 0);
    EXPECT_EQ(CFStringGetLength(f.stringValue().get()), 11);
  }
}

TEST(Fields, TheCaretStaysInsideTheRestoredTextWhenTheTextToRestoreIsShorter) {
  // A caller set a shorter text to restore than the field shows; the position computed
  // from the lengths then lies before the text's start.
  Fields w;
  Field& f = w.profileName;
  ASSERT_EQ(QVUserTypeText(&f, CFSTR("0123456789")), 0);
  f.setOldString(CFSTR("ab"));
  ASSERT_EQ(QVUserSelectInField(&f, NSMakeRange(3, 0)), 0);
  ASSERT_EQ(QVUserPaste(&f, U(std::u16string(30, u'x')).get()), 0);
  EXPECT_EQ(Fields::Text(f), u"ab");
  EXPECT_EQ(Fields::Caret(f), 0u);
  ASSERT_EQ(QVUserTypeText(&f, CFSTR("c")), 0);
  EXPECT_EQ(Fields::Text(f), u"cab");
}

TEST(Fields, EditingBeginsWithTheFieldsTextAsTheOneToRestore) {
  Fields w;
  Field& f = w.fileName;
  f.setStringValue(CFSTR("start.icc"));
  ASSERT_EQ(QVUserClickIntoField(&f), 0);
  ASSERT_EQ(QVUserPaste(&f, U(std::u16string(40, u'y')).get()), 0);  // over the whole selection
  EXPECT_EQ(Fields::Text(f), u"start.icc");
  EXPECT_EQ(QVUserLeaveField(&f), 0);
  EXPECT_EQ(Units(f.stringValue().get()), u"start.icc");
}

}  // namespace
