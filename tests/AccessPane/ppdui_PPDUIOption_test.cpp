/*
 * Opens small PPD texts through libcups and checks the option records built from them, in a full
 * form with Core Foundation strings and a compact form with plain C strings. Most tests follow one
 * path: write a PPD, mark a choice where one is needed, set up a record, then query it by key,
 * alias, index or paper rectangle. The marks matter because an unmarked page size or input slot is
 * refused, though its record is filled in. Some tests alter the opened PPD through the helper, to
 * reach encodings and counts that libcups would not give from a file.
 */
#include "PPDUIOption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QVSys.h"
#include "ppdui_TestPPD.h"

namespace {

std::string Text(CFStringRef s) {
  if (!s) return "<none>";
  // The length counts UTF-16 units, and one unit takes at most 3 bytes in UTF-8. Four bytes per
  // unit plus the terminator is therefore always enough.
  std::vector<char> buf(static_cast<size_t>(CFStringGetLength(s)) * 4 + 1);
  if (!CFStringGetCString(s, buf.data(), static_cast<CFIndex>(buf.size()), kCFStringEncodingUTF8)) return "<bad>";
  return buf.data();
}

// Returns an owner, so a temporary passed straight to a call lives until the end of that
// statement. A raw pointer kept from it beyond that would dangle.
CFRef<CFStringRef> Str(const char* utf8) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8));
}

// Writes one option whose texts are derived from its keywords: choice "Draft" of "Quality" becomes
// the line *Quality Draft/Draft Text: "". The default is written as given, without a check against
// the choices, so that a test can state a default that no choice has.
std::string OptionPPD(const std::string& keyword, const std::string& def, const std::vector<std::string>& choices) {
  std::string s = "*OpenUI *" + keyword + "/" + keyword + " Text: PickOne\n*Default" + keyword + ": " + def + "\n";
  for (const auto& c : choices) s += "*" + keyword + " " + c + "/" + c + " Text: \"\"\n";
  s += "*CloseUI: *" + keyword + "\n";
  return s;
}

// A4 (595 x 842), A4Extra, Letter, and a size whose dimensions are not whole points.
const char kMediaPPD[] =
    "*LanguageEncoding: ISOLatin1\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"\"\n"
    "*PageSize A4Extra/A4 Extra: \"\"\n"
    "*PageSize Letter/US Letter: \"\"\n"
    "*PageSize Odd/Odd Size: \"\"\n"
    "*CloseUI: *PageSize\n"
    "*PaperDimension A4: \"595 842\"\n"
    "*PaperDimension A4Extra: \"667 914\"\n"
    "*PaperDimension Letter: \"612 792\"\n"
    "*PaperDimension Odd: \"600.33 800.17\"\n"
    "*ImageableArea A4: \"10 11 585 832\"\n"
    "*ImageableArea A4Extra: \"10 11 657 904\"\n"
    "*ImageableArea Letter: \"10 11 602 782\"\n"
    "*ImageableArea Odd: \"0 0 600.33 800.17\"\n"
    "*OpenUI *Dup/Duplex: PickOne\n"
    "*DefaultDup: None\n"
    "*Dup None/Off: \"\"\n"
    "*Dup Long/Long Edge: \"\"\n"
    "*CloseUI: *Dup\n";

std::vector<std::string> gLog;
// The hook is a plain function without a context argument, which is why the lines go to a global
// list.
void CaptureLog(int, const char* line) { gLog.push_back(line); }

class LogCapture : public ::testing::Test {
 protected:
  // The list is emptied before the hook is set, so a test sees only its own lines.
  void SetUp() override {
    gLog.clear();
    QVSysLogSetHook(CaptureLog);
  }
  // The hook is global to the process. Left in place, it would go on collecting lines from tests
  // that do not use this fixture.
  void TearDown() override { QVSysLogSetHook(nullptr); }
};

// ---- default and current choice ----

struct IndexCase {
  const char* name;
  const char* keyword;
  // The default as written in the PPD, which need not name one of the choices.
  const char* def;
  std::vector<std::string> choices;
  const char* mark;  // nullptr: nothing marked
  // The expected answer of the full set-up. It is false for the exact keywords PageSize,
  // PageRegion and InputSlot when nothing is marked.
  bool answer;
  // Falls back to 0 when the default names no choice.
  SInt16 defIndex;
  // The marked choice, or the default index when nothing is marked.
  SInt16 curIndex;
};

// Found by GoogleTest through argument-dependent lookup. Without it a failure would print the
// parameter as raw bytes.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class SetupIndexTest : public ::testing::TestWithParam<IndexCase> {};

// Runs the full and the compact set-up on the same PPD, since both must pick the same default and
// current choice. They differ in the answer: only the full one refuses an unmarked media option.
TEST_P(SetupIndexTest, DefaultAndCurrentChoice) {
  const IndexCase& c = GetParam();
  TestPPD ppd(OptionPPD(c.keyword, c.def, c.choices));
  if (c.mark) {
    ASSERT_TRUE(ppd.Mark(c.keyword, c.mark));
  }
  ScopedPPDUIOption option;
  EXPECT_EQ(SetupPPDUIOption(option.get(), ppd.get(), c.keyword), c.answer ? 1 : 0);
  // The record is complete whatever the answer.
  ASSERT_EQ(option->numChoices, static_cast<SInt16>(c.choices.size()));
  EXPECT_EQ(Text(option->keyword), c.keyword);
  EXPECT_EQ(option->defIndex, c.defIndex);
  EXPECT_EQ(option->curIndex, c.curIndex);
  for (size_t i = 0; i < c.choices.size(); ++i) {
    EXPECT_EQ(Text(option->choices[i].key), c.choices[i]);
    EXPECT_EQ(Text(option->choices[i].alias), c.choices[i] + " Text");
    // Each choice points back to the record at its own address, so a set-up record cannot be
    // copied or moved elsewhere without leaving these pointers behind.
    EXPECT_EQ(option->choices[i].owner, option.get());
  }
  // A compact set-up picks the same choices and never refuses for want of a mark.
  _PPDUIOptionTiny tiny{};
  EXPECT_TRUE(SetupPPDUIOptionTiny(&tiny, ppd.get(), c.keyword));
  EXPECT_EQ(tiny.defIndex, c.defIndex);
  EXPECT_EQ(tiny.curIndex, c.curIndex);
  // The compact record has no scoped owner here, so it is cleared by hand.
  ClearPPDUIOptionTiny(&tiny);
}

const std::vector<std::string> kQuality{"Draft", "Normal", "Best"};
// One keyword is a prefix of the other, and the list exists in both orders, because the order
// decides which index a marked "A4Extra" gives.
const std::vector<std::string> kA4First{"A4", "A4Extra"};
const std::vector<std::string> kA4ExtraFirst{"A4Extra", "A4"};

// The current choice is the last one whose keyword begins the marked keyword. In the list A4,
// A4Extra a marked "A4Extra" gives 1, and a marked "A4" gives 0 because "A4Extra" does not begin
// it. The default is compared whole and with case, so "best" does not find "Best" and gives 0.
INSTANTIATE_TEST_SUITE_P(
    PPDUIOption, SetupIndexTest,
    ::testing::Values(
        IndexCase{"DefaultNamesNoChoice", "Quality", "Photo", kQuality, nullptr, true, 0, 0},
        IndexCase{"DefaultNamesNoChoiceMarked", "Quality", "Photo", kQuality, "Best", true, 0, 2},
        IndexCase{"DefaultUnmarked", "Quality", "Normal", kQuality, nullptr, true, 1, 1},
        IndexCase{"DefaultComparedWithCase", "Quality", "best", kQuality, nullptr, true, 0, 0},
        IndexCase{"MarkedLongerKeywordLast", "Media", "A4", kA4First, "A4Extra", true, 0, 1},
        // Both keywords are prefixes of "A4Extra"; the later one, A4, wins.
        IndexCase{"MarkedLongerKeywordFirst", "Media", "A4", kA4ExtraFirst, "A4Extra", true, 1, 1},
        IndexCase{"MarkedShorterKeyword", "Media", "A4Extra", kA4First, "A4", true, 1, 0},
        IndexCase{"PageSizeUnmarked", "PageSize", "A4Extra", kA4First, nullptr, false, 1, 1},
        IndexCase{"PageSizeMarked", "PageSize", "A4Extra", kA4First, "A4", true, 1, 0},
        IndexCase{"PageRegionUnmarked", "PageRegion", "A4", kA4First, nullptr, false, 0, 0},
        IndexCase{"InputSlotUnmarked", "InputSlot", "Tray2", {"Tray1", "Tray2"}, nullptr, false, 1, 1},
        IndexCase{"InputSlotMarked", "InputSlot", "Tray2", {"Tray1", "Tray2"}, "Tray1", true, 1, 0},
        IndexCase{"MediaRuleIsExact", "inputslot", "Tray2", {"Tray1", "Tray2"}, nullptr, true, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal for want of an option, a PPD or a keyword comes before the first write to the record.
// Comparing all its bytes with a zeroed one covers every field at once.
TEST(PPDUIOption, SetupOfMissingOptionLeavesRecordUntouched) {
  TestPPD ppd(kMediaPPD);
  _PPDUIOption option{};
  EXPECT_FALSE(SetupPPDUIOption(&option, ppd.get(), "NoSuchOption"));
  EXPECT_FALSE(SetupPPDUIOption(&option, nullptr, "Dup"));
  EXPECT_FALSE(SetupPPDUIOption(&option, ppd.get(), nullptr));
  const _PPDUIOption zero{};
  EXPECT_EQ(memcmp(&option, &zero, sizeof option), 0);
}

// The counts and indexes are SInt16, whose largest value is 32767. A count of 32768 would turn
// negative when stored, so both set-ups have to refuse it before they allocate choices.
TEST(PPDUIOption, ChoiceCountBeyondSixteenBitsRefused) {
  TestPPD ppd(kMediaPPD);
  // The mark is made while the count still agrees with the two real choices.
  ppd.Mark("Dup", "None");
  ppd.SetChoiceCount("Dup", 32768);
  _PPDUIOption option{};
  EXPECT_FALSE(SetupPPDUIOption(&option, ppd.get(), "Dup"));
  EXPECT_EQ(option.choices, nullptr);
  EXPECT_EQ(option.numChoices, 0);
  EXPECT_EQ(CreatePPDUIOption(ppd.get(), "Dup"), nullptr);
  _PPDUIOptionTiny tiny{};
  EXPECT_FALSE(SetupPPDUIOptionTiny(&tiny, ppd.get(), "Dup"));
  EXPECT_EQ(tiny.choices, nullptr);
}

// Clearing drops the strings and choices but leaves the numbers: 4 sizes, default 0, and 2 for
// Letter, the third choice. After a clear the count therefore says nothing about the choices
// pointer, which is null.
TEST(PPDUIOption, ClearKeepsCountsAndAllowsAnotherSetup) {
  TestPPD ppd(kMediaPPD);
  ASSERT_TRUE(ppd.Mark("PageSize", "Letter"));
  _PPDUIOption option{};
  ASSERT_TRUE(SetupPPDUIOption(&option, ppd.get(), "PageSize"));
  ClearPPDUIOption(&option);
  EXPECT_EQ(option.keyword, nullptr);
  EXPECT_EQ(option.alias, nullptr);
  EXPECT_EQ(option.choices, nullptr);
  EXPECT_EQ(option.numChoices, 4);
  EXPECT_EQ(option.defIndex, 0);
  EXPECT_EQ(option.curIndex, 2);
  ClearPPDUIOption(&option);  // a second clear finds nothing to release
  // A cleared record can be filled again, here from another option. Filling one that was not
  // cleared would lose what it still holds.
  ASSERT_TRUE(SetupPPDUIOption(&option, ppd.get(), "Dup"));
  EXPECT_EQ(Text(option.keyword), "Dup");
  ClearPPDUIOption(&option);
}

// ---- lookups ----

TEST(PPDUIOption, ChoicesDifferingOnlyInCase) {
  TestPPD ppd(
      "*OpenUI *Finish/Finish: PickOne\n*DefaultFinish: Gloss\n"
      "*Finish Gloss/Glossy: \"\"\n*Finish gloss/Glossy Too: \"\"\n*Finish Matte/glossy: \"\"\n"
      "*CloseUI: *Finish\n");
  ScopedPPDUIOption option;
  ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), "Finish"));
  ASSERT_EQ(option->numChoices, 3);
  EXPECT_EQ(PPDUIOptionKeyToIndex(option.get(), CFSTR("GLOSS")), 1);
  EXPECT_EQ(Text(PPDUIOptionKeyToAlias(option.get(), CFSTR("Gloss"))), "Glossy Too");
  EXPECT_EQ(Text(PPDUIOptionAliasToKey(option.get(), CFSTR("GLOSSY"))), "Matte");
  EXPECT_EQ(PPDUIOptionKeyToIndex(option.get(), CFSTR("Satin")), -1);
  EXPECT_EQ(PPDUIOptionAliasToKey(option.get(), CFSTR("Satin")), nullptr);
  // The default is the keyword spelled as the PPD states it.
  EXPECT_EQ(option->defIndex, 0);
  // This lookup works on the PPD directly and takes the first match, so "GLOSS" gives "Glossy"
  // where the record gives "Glossy Too". Its result belongs to the caller despite the Get in the
  // name, hence the owner around it.
  CFRef<CFStringRef> alias(PDECustomGetPPDAliasItem(CFSTR("Finish"), CFSTR("GLOSS"), ppd.get()));
  EXPECT_EQ(Text(alias), "Glossy");
}

struct IndexLookupCase {
  SInt32 index;
  const char* key;  // nullptr: none
  const char* alias;
};

// Checks both sides of the range 0 to 1 for an option with two choices, and the smallest 16-bit
// value. An index outside gives no string instead of reading past the array.
TEST(PPDUIOption, IndexLookupsStayInRange) {
  TestPPD ppd(kMediaPPD);
  ScopedPPDUIOption option;
  ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), "Dup"));
  const IndexLookupCase cases[] = {
      {-1, nullptr, nullptr}, {0, "None", "Off"}, {1, "Long", "Long Edge"}, {2, nullptr, nullptr}, {-32768, nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Text(PPDUIOptionIndexToKey(option.get(), c.index)), c.key ? c.key : "<none>");
    EXPECT_EQ(Text(PPDUIOptionIndexToAlias(option.get(), c.index)), c.alias ? c.alias : "<none>");
  }
  EXPECT_EQ(Text(PPDUIOptionGetSelfKey(option.get())), "Dup");
  EXPECT_EQ(Text(PPDUIOptionGetSelfAlias(option.get())), "Duplex");
  EXPECT_EQ(PPDUIOptionGetItemCount(option.get()), 2);
  EXPECT_EQ(Text(PPDUIOptionGetDefaultKey(option.get())), "None");
  EXPECT_EQ(Text(PPDUIOptionGetDefaultAlias(option.get())), "Off");
  // A default index outside the choices names nothing.
  option->defIndex = 2;
  EXPECT_EQ(PPDUIOptionGetDefaultKey(option.get()), nullptr);
  EXPECT_EQ(PPDUIOptionGetDefaultAlias(option.get()), nullptr);
  // Put back to a real choice before the record is used further.
  option->defIndex = 0;
  EXPECT_EQ(PPDUIOptionKeyToIndex(option.get(), nullptr), -1);
  EXPECT_EQ(PPDUIOptionKeyToAlias(option.get(), nullptr), nullptr);
}

// Every query accepts a missing record. Strings come back as null and a key lookup as -1, but the
// count and the default index are both 0, and 0 is also a valid index. A caller has to look at the
// count or the string to know that there is no default.
TEST(PPDUIOption, LookupsWithoutRecord) {
  EXPECT_EQ(PPDUIOptionGetSelfKey(nullptr), nullptr);
  EXPECT_EQ(PPDUIOptionGetSelfAlias(nullptr), nullptr);
  EXPECT_EQ(PPDUIOptionGetItemCount(nullptr), 0);
  EXPECT_EQ(PPDUIOptionGetDefaultIndex(nullptr), 0);
  EXPECT_EQ(PPDUIOptionGetDefaultKey(nullptr), nullptr);
  EXPECT_EQ(PPDUIOptionGetDefaultAlias(nullptr), nullptr);
  EXPECT_EQ(PPDUIOptionKeyToIndex(nullptr, CFSTR("A4")), -1);
  EXPECT_EQ(PPDUIOptionKeyToAlias(nullptr, CFSTR("A4")), nullptr);
  EXPECT_EQ(PPDUIOptionIndexToKey(nullptr, 0), nullptr);
  EXPECT_EQ(PPDUIOptionIndexToAlias(nullptr, 0), nullptr);
  EXPECT_EQ(PPDUIOptionAliasToKey(nullptr, CFSTR("A4")), nullptr);
  EXPECT_FALSE(PPDPaperSizeFindAdjustedPMRect(nullptr, PMRect{0, 0, 842, 595}, 1, nullptr));
}

// ---- encodings ----

struct EncodingCase {
  const char* name;
  // The value placed in the opened PPD, compared with its case: "utf8" is not "UTF8" and falls
  // back to Mac Roman.
  const char* langEncoding;  // nullptr: none
  CFStringEncoding expected;
  const char* bytes;  // a text as the PPD holds it
  const char* decoded;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

// The encoding and the raw bytes are put in after the file is opened, because libcups itself
// reports UTF-8 whatever the file states. The option's text, a choice's text and the direct alias
// lookup must all decode the bytes in the same way.
TEST_P(EncodingTest, TextsDecodedWithThePPDsEncoding) {
  const EncodingCase& c = GetParam();
  TestPPD ppd(kMediaPPD);
  ppd.SetLanguageEncoding(c.langEncoding);
  // A value that is no expected encoding, so a call that wrote nothing would be noticed.
  CFStringEncoding enc = 0xdeadbeef;
  GetCFStringEncodingFromPPD(ppd.get(), &enc);
  EXPECT_EQ(enc, c.expected);

  ppd.SetOptionText("Dup", c.bytes);
  ppd.SetChoiceText("Dup", 1, c.bytes);
  ppd.Mark("Dup", "None");
  ScopedPPDUIOption option;
  ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), "Dup"));
  EXPECT_EQ(Text(option->alias), c.decoded);
  EXPECT_EQ(Text(option->choices[1].alias), c.decoded);
  EXPECT_EQ(Text(option->choices[1].key), "Long");  // keywords are always UTF-8
  CFRef<CFStringRef> alias(PDECustomGetPPDAliasItem(CFSTR("Dup"), CFSTR("long"), ppd.get()));
  EXPECT_EQ(Text(alias), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    PPDUIOption, EncodingTest,
    ::testing::Values(
        EncodingCase{"ISOLatin1", "ISOLatin1", kCFStringEncodingISOLatin1, "Caf\xE9", "Caf\u00E9"},
        EncodingCase{"WindowsANSI", "WindowsANSI", kCFStringEncodingWindowsLatin1, "\x80 5", "\u20AC 5"},
        // Mac Japanese, not Shift-JIS: 0xFD is the copyright sign, which Shift-JIS lacks.
        EncodingCase{"JIS83RKSJ", "JIS83-RKSJ", kCFStringEncodingMacJapanese, "\x93\xFA\x96\x7B\xFD",
                     "\u65E5\u672C\u00A9"},
        EncodingCase{"UTF8Dash", "UTF-8", kCFStringEncodingUTF8, "Caf\xC3\xA9", "Caf\u00E9"},
        EncodingCase{"UTF8", "UTF8", kCFStringEncodingUTF8, "Caf\xC3\xA9", "Caf\u00E9"},
        EncodingCase{"LowerCaseUtf8IsMacRoman", "utf8", kCFStringEncodingMacRoman, "Caf\xC3\xA9", "Caf\u221A\u00A9"},
        EncodingCase{"LowerCaseLatin1IsMacRoman", "isolatin1", kCFStringEncodingMacRoman, "Caf\x8E", "Caf\u00E9"},
        EncodingCase{"NoValueIsMacRoman", nullptr, kCFStringEncodingMacRoman, "Caf\x8E", "Caf\u00E9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PPDUIOption, EncodingWithoutPPDIsMacRoman) {
  CFStringEncoding enc = kCFStringEncodingUTF8;
  GetCFStringEncodingFromPPD(nullptr, &enc);
  EXPECT_EQ(enc, kCFStringEncodingMacRoman);
  // There is nothing to compare here; the call only has to return when it has nowhere to write.
  GetCFStringEncodingFromPPD(nullptr, nullptr);
}

TEST(PPDUIOption, LibcupsReportsUtf8ForAnyLanguageEncodingLine) {
  TestPPD ppd(kMediaPPD);  // states ISOLatin1
  CFStringEncoding enc = 0;
  GetCFStringEncodingFromPPD(ppd.get(), &enc);
  EXPECT_EQ(enc, kCFStringEncodingUTF8);
}

// A text that cannot be decoded costs only the alias. The set-up still succeeds, the choice keeps
// its keyword, and the lookups pass over the missing text to reach the next choice.
TEST(PPDUIOption, UndecodableTextIsNoneAndNeverMatches) {
  TestPPD ppd(kMediaPPD);
  ppd.SetLanguageEncoding("UTF-8");
  // The bytes FF and FE never occur in UTF-8, so the conversion is bound to fail.
  ppd.SetChoiceText("Dup", 0, "\xFF\xFE");
  ppd.Mark("Dup", "None");
  ScopedPPDUIOption option;
  ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), "Dup"));
  EXPECT_EQ(option->choices[0].alias, nullptr);
  EXPECT_EQ(PPDUIOptionIndexToAlias(option.get(), 0), nullptr);
  EXPECT_EQ(PPDUIOptionGetDefaultAlias(option.get()), nullptr);
  // A missing alias is not the same as an empty one: searching for an empty text must not find it.
  EXPECT_EQ(PPDUIOptionAliasToKey(option.get(), CFSTR("")), nullptr);
  EXPECT_EQ(Text(PPDUIOptionAliasToKey(option.get(), CFSTR("long edge"))), "Long");
  CFRef<CFStringRef> alias(PDECustomGetPPDAliasItem(CFSTR("Dup"), CFSTR("None"), ppd.get()));
  EXPECT_EQ(alias.get(), nullptr);
}

// ---- page sizes ----

TEST(PPDUIOption, UnmarkedPageSizeRecordIsCompleteWithSizes) {
  TestPPD ppd(kMediaPPD);
  ScopedPPDUIOption option;
  EXPECT_FALSE(SetupPPDUIOption(option.get(), ppd.get(), "PageSize"));
  ASSERT_EQ(option->numChoices, 4);
  EXPECT_EQ(option->curIndex, option->defIndex);
  for (int i = 0; i < 4; ++i) ASSERT_NE(option->choices[i].pageSize, nullptr) << i;
  // The imageable area "10 11 585 832" is given as left, bottom, right, top, measured from the
  // lower left corner of the page. The top margin line is therefore at 832 and the bottom one at
  // 11.
  const _PPDUIPageSize& a4 = *option->choices[0].pageSize;
  EXPECT_EQ(a4.width, 595);
  EXPECT_EQ(a4.length, 842);
  EXPECT_EQ(a4.top, 832);
  EXPECT_EQ(a4.left, 10);
  EXPECT_EQ(a4.bottom, 11);
  EXPECT_EQ(a4.right, 585);
  // Widened from the PPD's single precision.
  EXPECT_EQ(option->choices[3].pageSize->width, static_cast<double>(600.33f));
  // Only "PageSize" choices carry sizes.
  ScopedPPDUIOption dup;
  ppd.Mark("Dup", "Long");
  ASSERT_TRUE(SetupPPDUIOption(dup.get(), ppd.get(), "Dup"));
  EXPECT_EQ(dup->choices[0].pageSize, nullptr);
  // Asking for sizes on a record of another option is refused and leaves its choices without them.
  EXPECT_FALSE(SetupPPDPageSize(dup.get(), ppd.get()));
  EXPECT_EQ(dup->choices[0].pageSize, nullptr);
}

struct SizeCountCase {
  const char* name;
  const char* extraLines;
  int sizes;
  int choices;
  bool attached;
};

void PrintTo(const SizeCountCase& c, std::ostream* os) { *os << c.name; }

class PageSizeCountTest : public ::testing::TestWithParam<SizeCountCase> {};

// Sizes and choices are paired by position, so they are attached only if there are as many of one
// as of the other. With 5 sizes and 4 choices, none is attached, and the paper match then finds
// nothing even for a plain A4 rectangle.
TEST_P(PageSizeCountTest, SizesAttachedOnlyWhenCountsAgree) {
  const SizeCountCase& c = GetParam();
  TestPPD ppd(std::string(kMediaPPD) + c.extraLines);
  // The two counts come from libcups, not from the code being tested. They are checked first so
  // that a library that counts otherwise fails here and not in the pairing below.
  ASSERT_EQ(ppd.SizeCount(), c.sizes);
  ASSERT_EQ(ppd.ChoiceCount("PageSize"), c.choices);
  ASSERT_TRUE(ppd.Mark("PageSize", "A4"));
  ScopedPPDUIOption option;
  ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), "PageSize"));
  for (int i = 0; i < option->numChoices; ++i)
    EXPECT_EQ(option->choices[i].pageSize != nullptr, c.attached) << i;
  // The set-up has attached the sizes already where it could, and a second call on the same record
  // must give the same answer.
  EXPECT_EQ(SetupPPDPageSize(option.get(), ppd.get()), c.attached ? 1 : 0);
  CFStringRef key = nullptr;
  EXPECT_EQ(PPDPaperSizeFindAdjustedPMRect(option.get(), PMRect{0, 0, 842, 595}, 1, &key), c.attached ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    PPDUIOption, PageSizeCountTest,
    ::testing::Values(
        SizeCountCase{"SameCount", "", 4, 4, true},
        // libcups adds a "Custom" size and a "Custom" choice alike.
        SizeCountCase{"CustomSizeAddsChoiceToo",
                      "*CustomPageSize True: \"pop pop pop pop pop\"\n"
                      "*ParamCustomPageSize Width: 1 points 72 1000\n"
                      "*ParamCustomPageSize Height: 2 points 144 2000\n",
                      5, 5, true},
        // A size stated only by its dimension has no choice: the positions no longer pair.
        SizeCountCase{"SizeWithoutChoice", "*PaperDimension Legal: \"612 1008\"\n", 5, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RectCase {
  const char* name;
  // The order is top, left, bottom, right, so {0, 0, 842, 595} is 842 long and 595 wide.
  PMRect rect;
  SInt32 orientation;
  const char* key;  // nullptr: no match
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class PaperMatchTest : public ::testing::TestWithParam<RectCase> {};

// The caller's key is written only on a match, which the "untouched" string shows, and it may be
// left out when only the answer is wanted.
TEST_P(PaperMatchTest, FindsSizeOfSameWidthAndLength) {
  const RectCase& c = GetParam();
  TestPPD ppd(kMediaPPD);
  ASSERT_TRUE(ppd.Mark("PageSize", "Letter"));
  ScopedPPDUIOption option;
  ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), "PageSize"));
  CFStringRef key = CFSTR("untouched");
  EXPECT_EQ(PPDPaperSizeFindAdjustedPMRect(option.get(), c.rect, c.orientation, &key), c.key ? 1 : 0);
  EXPECT_EQ(Text(key), c.key ? c.key : "untouched");
  EXPECT_EQ(PPDPaperSizeFindAdjustedPMRect(option.get(), c.rect, c.orientation, nullptr), c.key ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    PPDUIOption, PaperMatchTest,
    ::testing::Values(RectCase{"A4", {0, 0, 842.0, 595.0}, 1, "A4"},
                      RectCase{"A4NotQuite", {0, 0, 841.89, 595.28}, 1, nullptr},
                      RectCase{"LandscapeRectangle", {0, 0, 595, 842}, 2, nullptr},
                      RectCase{"OrientationNotConsulted", {0, 0, 842, 595}, 2, "A4"},
                      RectCase{"ReversedCorners", {842, 595, 0, 0}, 1, "A4"},
                      RectCase{"OffsetRectangle", {-21, 30, 893, 697}, 1, "A4Extra"},
                      // The fraction survives because both sides are rounded to single precision.
                      RectCase{"FractionalSize", {0, 0, 800.17, 600.33}, 1, "Odd"}),
    [](const auto& info) { return std::string(info.param.name); });

// The choices and their sizes stay the same while the keyword is replaced, so the keyword alone
// decides whether the record can be searched by paper size.
TEST(PPDUIOption, PaperMatchOnlyForPageSizeRecord) {
  TestPPD ppd(kMediaPPD);
  ASSERT_TRUE(ppd.Mark("PageSize", "A4"));
  ScopedPPDUIOption option;
  ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), "PageSize"));
  option->keyword = CFRef<CFStringRef>::Retain(CFSTR("pagesize"));  // the test ignores case
  EXPECT_TRUE(PPDPaperSizeFindAdjustedPMRect(option.get(), PMRect{0, 0, 842, 595}, 1, nullptr));
  option->keyword = CFRef<CFStringRef>::Retain(CFSTR("PageRegion"));
  EXPECT_FALSE(PPDPaperSizeFindAdjustedPMRect(option.get(), PMRect{0, 0, 842, 595}, 1, nullptr));
}

// ---- making and deleting ----

class CreateTest : public LogCapture {};

// Creating a record turns each refusal into null and one log line with the keyword, the same for
// an unmarked page size, an unknown option and a missing PPD. A caller cannot tell these apart
// from the result.
TEST_F(CreateTest, RefusedRecordsAreLogged) {
  TestPPD ppd(kMediaPPD);
  const struct {
    const char* keyword;
    const char* line;
  } cases[] = {{"PageSize", "keyword:PageSize is NULL"}, {"NoSuchOption", "keyword:NoSuchOption is NULL"}};
  for (const auto& c : cases) {
    gLog.clear();
    EXPECT_EQ(CreatePPDUIOption(ppd.get(), c.keyword), nullptr) << c.keyword;
    EXPECT_EQ(gLog, std::vector<std::string>{c.line});
  }
  gLog.clear();
  EXPECT_EQ(CreatePPDUIOption(nullptr, "Dup"), nullptr);
  EXPECT_EQ(gLog, std::vector<std::string>{"keyword:Dup is NULL"});

  // With a size marked, the same call succeeds and logs nothing, so the earlier refusal came from
  // the missing mark.
  ASSERT_TRUE(ppd.Mark("PageSize", "A4Extra"));
  gLog.clear();
  PPDUIOptionPtr pageSize(CreatePPDUIOption(ppd.get(), "PageSize"));
  ASSERT_TRUE(pageSize);
  EXPECT_EQ(pageSize->curIndex, 1);
  EXPECT_NE(pageSize->choices[1].pageSize, nullptr);
  EXPECT_TRUE(gLog.empty());
  DeletePPDUIOption(nullptr);
}

// Steps over the limit one byte at a time: 39 bytes finds the option, 40 bytes is looked up and
// logged as a miss, and 41 bytes is refused beforehand. The log is what tells the last two apart,
// as both return null.
TEST_F(CreateTest, KeywordStringLimitedTo40Bytes) {
  // 39 bytes is the longest option keyword libcups reads from a file (too long for a
  // *Default line).
  const std::string k39(39, 'K');
  TestPPD ppd("*OpenUI *" + k39 + ": PickOne\n*" + k39 + " On/On: \"\"\n*" + k39 + " Off/Off: \"\"\n*CloseUI: *" + k39 +
              "\n");
  PPDUIOptionPtr option(CreatePPDUIOptionWithCFKey(ppd.get(), Str(k39.c_str())));
  ASSERT_TRUE(option);
  EXPECT_EQ(Text(option->keyword), k39);
  EXPECT_TRUE(gLog.empty());
  // 40 bytes still fit the buffer and reach the lookup, which logs the miss.
  const std::string k40 = k39 + "K";
  EXPECT_EQ(CreatePPDUIOptionWithCFKey(ppd.get(), Str(k40.c_str())), nullptr);
  EXPECT_EQ(gLog, std::vector<std::string>{"keyword:" + k40 + " is NULL"});
  // Longer, or no keyword: refused before any lookup, so nothing is logged.
  gLog.clear();
  EXPECT_EQ(CreatePPDUIOptionWithCFKey(ppd.get(), Str((k40 + "K").c_str())), nullptr);
  EXPECT_EQ(CreatePPDUIOptionWithCFKey(ppd.get(), nullptr), nullptr);
  EXPECT_TRUE(gLog.empty());
}

// ---- compact records ----

TEST(PPDUIOption, CompactSetup) {
  TestPPD ppd(kMediaPPD);
  ASSERT_TRUE(ppd.Mark("Dup", "Long"));
  _PPDUIOptionTiny tiny{};
  ASSERT_TRUE(SetupPPDUIOptionTiny(&tiny, ppd.get(), "Dup"));
  EXPECT_STREQ(tiny.keyword, "Dup");
  EXPECT_STREQ(tiny.alias, "Duplex");
  ASSERT_EQ(tiny.numChoices, 2);
  EXPECT_EQ(tiny.defIndex, 0);
  EXPECT_EQ(tiny.curIndex, 1);
  EXPECT_STREQ(tiny.choices[1].key, "Long");
  EXPECT_STREQ(tiny.choices[1].alias, "Long Edge");
  EXPECT_EQ(tiny.choices[0].owner, &tiny);
  ClearPPDUIOptionTiny(&tiny);
  EXPECT_EQ(tiny.choices, nullptr);
  ClearPPDUIOptionTiny(&tiny);

  // Texts are kept as bytes, not decoded.
  ppd.SetChoiceText("Dup", 0, "Caf\xE9");
  // The byte E9 alone is not valid UTF-8 at this place. The compact form still returns it
  // unchanged, so whoever displays the text has to decode it.
  ASSERT_TRUE(SetupPPDUIOptionTiny(&tiny, ppd.get(), "Dup"));
  EXPECT_STREQ(tiny.choices[0].alias, "Caf\xE9");
  ClearPPDUIOptionTiny(&tiny);
}

TEST(PPDUIOption, CompactSetupRefusals) {
  TestPPD ppd(kMediaPPD);
  _PPDUIOptionTiny tiny{};
  EXPECT_FALSE(SetupPPDUIOptionTiny(&tiny, ppd.get(), "NoSuchOption"));
  EXPECT_FALSE(SetupPPDUIOptionTiny(&tiny, nullptr, "Dup"));
  EXPECT_EQ(tiny.choices, nullptr);
  // An empty option text makes the compact set-up refuse, although the option and its choices are
  // there.
  ppd.SetOptionText("Dup", "");
  EXPECT_FALSE(SetupPPDUIOptionTiny(&tiny, ppd.get(), "Dup"));
  EXPECT_EQ(tiny.choices, nullptr);
}

// ---- whole-PPD extracts ----

TEST(PPDUIOption, ConstraintsArray) {
  TestPPD ppd(std::string(kMediaPPD) +
              "*UIConstraints: *Dup Long *PageSize A4Extra\n"
              "*UIConstraints: *Dup *PageSize\n");
  CFRef<CFArrayRef> array(CreatePPDConstraintsArray(ppd.get()));
  ASSERT_TRUE(array);
  ASSERT_EQ(CFArrayGetCount(array), 2);
  const char* expected[2][4] = {{"Dup", "Long", "PageSize", "A4Extra"}, {"Dup", "", "PageSize", ""}};
  const char* keys[4] = {"option1", "choice1", "option2", "choice2"};
  for (CFIndex i = 0; i < 2; ++i) {
    auto dict = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, i));
    ASSERT_EQ(CFGetTypeID(dict), CFDictionaryGetTypeID());
    EXPECT_EQ(CFDictionaryGetCount(dict), 4);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(dict, Str(keys[k])))), expected[i][k]) << keys[k];
  }
  TestPPD none(kMediaPPD);
  EXPECT_EQ(CreatePPDConstraintsArray(none.get()), nullptr);
  EXPECT_EQ(CreatePPDConstraintsArray(nullptr), nullptr);
}

// Checks that nothing is cut short on a large PPD. The last constraint has i = 8999, so its first
// option is 8999 % 150 = 149, "Opt149", and its second choice is 8999 / 4 = 2249, 2249 % 4 = 1,
// "C1".
TEST(PPDUIOption, ManyOptionsAndConstraints) {
  constexpr int kOptions = 150;
  constexpr int kConstraints = 9000;
  std::string body = "*LanguageEncoding: ISOLatin1\n";
  for (int o = 0; o < kOptions; ++o)
    body += OptionPPD("Opt" + std::to_string(o), "C0", {"C0", "C1", "C2", "C3"});
  for (int i = 0; i < kConstraints; ++i)
    body += "*UIConstraints: *Opt" + std::to_string(i % kOptions) + " C" + std::to_string(i % 4) + " *Opt" +
            std::to_string((i + 1) % kOptions) + " C" + std::to_string((i / 4) % 4) + "\n";
  TestPPD ppd(body);
  CFRef<CFArrayRef> array(CreatePPDConstraintsArray(ppd.get()));
  ASSERT_TRUE(array);
  ASSERT_EQ(CFArrayGetCount(array), kConstraints);
  auto last = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, kConstraints - 1));
  const int i = kConstraints - 1;
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(last, CFSTR("option1")))),
            "Opt" + std::to_string(i % kOptions));
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(last, CFSTR("choice2")))),
            "C" + std::to_string((i / 4) % 4));
  // No choice is marked, and the set-up is still accepted because these are not media options.
  for (int o = 0; o < kOptions; ++o) {
    const std::string keyword = "Opt" + std::to_string(o);
    ScopedPPDUIOption option;
    ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), keyword.c_str())) << keyword;
    EXPECT_EQ(PPDUIOptionGetItemCount(option.get()), 4);
  }
}

// Only options of the InstallableOptions group are listed, so the marked "Dup" is not among the
// two entries. "Disk" has the default True and the mark False, and its value False shows that a
// mark goes before the default.
TEST(PPDUIOption, InstallableOptions) {
  const std::string installable =
      "*OpenGroup: InstallableOptions/Installed Options\n" + OptionPPD("Tray", "False", {"True", "False"}) +
      OptionPPD("Disk", "True", {"True", "False"}) + "*CloseGroup: InstallableOptions\n";
  TestPPD ppd(std::string(kMediaPPD) + installable);
  ASSERT_TRUE(ppd.Mark("Disk", "False"));
  ASSERT_TRUE(ppd.Mark("Dup", "Long"));
  CFRef<CFDictionaryRef> dict(CreatePPDInstallableOptionDict(ppd.get()));
  ASSERT_TRUE(dict);
  EXPECT_EQ(CFDictionaryGetCount(dict), 2);
  // Nothing marked: the default choice.
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("Tray")))), "False");
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("Disk")))), "False");

  TestPPD without(kMediaPPD);
  // Without such a group the result is null and not an empty dictionary, so callers have to test
  // for it before reading.
  EXPECT_EQ(CreatePPDInstallableOptionDict(without.get()), nullptr);
  EXPECT_EQ(CreatePPDInstallableOptionDict(nullptr), nullptr);
}

// Gives the default as the PPD states it, where a record gives an index. For "Quality" this
// returns "Photo", while a record's default index falls back to 0, "Draft". The result may thus be
// a keyword that no choice has.
TEST(PPDUIOption, DefaultItem) {
  TestPPD ppd(std::string(kMediaPPD) + OptionPPD("Quality", "Photo", kQuality));
  struct {
    const char* keyword;
    const char* expected;
  } cases[] = {{"Quality", "Photo"},  // as the PPD states it, though no choice has it
               {"Dup", "None"},
               {"NoSuchOption", "<none>"}};
  for (const auto& c : cases) {
    CFRef<CFStringRef> byString(PDECustomGetPPDDefaultItem(ppd.get(), Str(c.keyword)));
    // The same question asked with a C string must have the same answer. In both forms the PPD
    // comes first, whereas the alias lookup takes it last.
    CFRef<CFStringRef> byBytes(PDECustomGetPPDDefaultItemByCStringKey(ppd.get(), c.keyword));
    EXPECT_EQ(Text(byString), c.expected) << c.keyword;
    EXPECT_EQ(Text(byBytes), c.expected) << c.keyword;
  }
  EXPECT_EQ(PDECustomGetPPDDefaultItem(ppd.get(), Str(std::string(42, 'Q').c_str())), nullptr);
  EXPECT_EQ(PDECustomGetPPDDefaultItem(ppd.get(), nullptr), nullptr);
  EXPECT_EQ(PDECustomGetPPDDefaultItem(nullptr, CFSTR("Dup")), nullptr);
}

// The choice is found without regard to case, and every kind of miss gives null. A caller that
// wants the text of a page size has to mark one first, whichever size it asks about.
TEST(PPDUIOption, AliasItem) {
  TestPPD ppd(kMediaPPD);
  struct {
    const char* option;
    const char* choice;
    const char* expected;
  } cases[] = {{"Dup", "long", "Long Edge"},
               {"Dup", "Short", "<none>"},
               {"NoSuchOption", "Long", "<none>"},
               // The set-up refuses an unmarked "PageSize", so nothing is found.
               {"PageSize", "A4", "<none>"}};
  for (const auto& c : cases) {
    CFRef<CFStringRef> alias(PDECustomGetPPDAliasItem(Str(c.option), Str(c.choice), ppd.get()));
    EXPECT_EQ(Text(alias), c.expected) << c.option << " " << c.choice;
  }
  EXPECT_EQ(PDECustomGetPPDAliasItem(nullptr, CFSTR("Long"), ppd.get()), nullptr);
  EXPECT_EQ(PDECustomGetPPDAliasItem(CFSTR("Dup"), nullptr, ppd.get()), nullptr);
}

// libcups opens a choice written "Custom" (and a default naming it) under another name;
// every key the layer gives is the PPD's own.
TEST(PPDUIOption, CustomChoicesKeepThePPDsKeyword) {
  const std::string installable = "*OpenGroup: InstallableOptions/Installed Options\n" +
                                  OptionPPD("Finisher", "Custom", {"None", "Custom"}) +
                                  "*CloseGroup: InstallableOptions\n";
  // One such option stands among the ordinary ones and another in the installable group, because
  // keys also reach callers through the installable dictionary.
  TestPPD ppd(std::string(kMediaPPD) + OptionPPD("Level", "Custom", {"Low", "Custom"}) + installable);
  ScopedPPDUIOption option;
  ASSERT_TRUE(SetupPPDUIOption(option.get(), ppd.get(), "Level"));
  EXPECT_EQ(Text(PPDUIOptionIndexToKey(option.get(), 1)), "Custom");
  EXPECT_EQ(Text(PPDUIOptionGetDefaultKey(option.get())), "Custom");
  // A key taken from the record must find its own choice again, so the lookup has to use the PPD's
  // spelling as well.
  EXPECT_EQ(PPDUIOptionKeyToIndex(option.get(), CFSTR("Custom")), 1);
  EXPECT_EQ(option->curIndex, 1);
  _PPDUIOptionTiny tiny{};
  ASSERT_TRUE(SetupPPDUIOptionTiny(&tiny, ppd.get(), "Level"));
  EXPECT_STREQ(tiny.choices[1].key, "Custom");
  ClearPPDUIOptionTiny(&tiny);
  // The default item is read without a record, so the spelling is checked there separately from
  // the record's default key.
  CFRef<CFStringRef> byDefault(PDECustomGetPPDDefaultItem(ppd.get(), CFSTR("Level")));
  EXPECT_EQ(Text(byDefault), "Custom");
  CFRef<CFDictionaryRef> installed(CreatePPDInstallableOptionDict(ppd.get()));
  ASSERT_TRUE(installed);
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(installed, CFSTR("Finisher")))), "Custom");
}

}  // namespace
