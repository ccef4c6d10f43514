// The shared PPD helper against small PPDs opened by libcups: the conflict probe answers as
// marking the choice would, and leaves every mark of the PPD as it found it.
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QVPPD.h"
#include "QVTestFolder.h"
#include "ppd_reference.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// PageSize/PageRegion and InputSlot/ManualFeed are the pairs libcups couples.
const char kOptions[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PROBE.PPD"
*Manufacturer: "Probe"
*Product: "(Probe)"
*ModelName: "Probe"
*ShortNickName: "Probe"
*NickName: "Probe"
*PSVersion: "(3010.000) 0"
*OpenGroup: General
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: "a4"
*PageSize Letter: "letter"
*PageSize Env10: "env10"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4: "a4"
*PageRegion Letter: "letter"
*PageRegion Env10: "env10"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*ImageableArea Letter: "0 0 612 792"
*ImageableArea Env10: "0 0 297 684"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
*PaperDimension Letter: "612 792"
*PaperDimension Env10: "297 684"
*OpenUI *InputSlot: PickOne
*DefaultInputSlot: Tray1
*InputSlot Tray1: "t1"
*InputSlot Tray2: "t2"
*CloseUI: *InputSlot
*OpenUI *ManualFeed: Boolean
*DefaultManualFeed: False
*ManualFeed True: "m1"
*ManualFeed False: "m0"
*CloseUI: *ManualFeed
*OpenUI *Duplex: PickOne
*DefaultDuplex: None
*Duplex None: "d0"
*Duplex DuplexNoTumble: "d1"
*CloseUI: *Duplex
*OpenUI *QVColorAsGray: Boolean
*DefaultQVColorAsGray: False
*QVColorAsGray True: "g1"
*QVColorAsGray False: "g0"
*CloseUI: *QVColorAsGray
*CloseGroup: General
*OpenGroup: Finishing
*OpenSubGroup: Folding
*OpenUI *QVFold: PickOne
*DefaultQVFold: Off
*QVFold Off: "f0"
*QVFold Half: "f1"
*CloseUI: *QVFold
*CloseSubGroup: Folding
*CloseGroup: Finishing
)PPD";

// One PPD of the first test: its constraint lines go after kOptions, and its marks are replayed in
// list order. The name also becomes the file name and the name of the mark state.
struct ConstraintCase {
  const char* name;
  const char* constraints;                        // UIConstraints lines
  std::vector<std::pair<const char*, const char*>> marks;  // marked after the defaults
};

// Each case but "none" has to bring at least one conflict once the defaults are marked, because
// the test counts them. In "plain pair", Duplex is DuplexNoTumble, so probing QVColorAsGray with
// True must answer true and with False must answer false. "one way" states its constraint in one
// direction, with the marked option named second. The entry "none" has to stay first: the saved
// marks test takes kCases[0] as a state with no marks of its own.
const ConstraintCase kCases[] = {
    {"none", "", {}},
    {"plain pair", "*UIConstraints: *QVColorAsGray True *Duplex DuplexNoTumble\n"
                   "*UIConstraints: *Duplex DuplexNoTumble *QVColorAsGray True\n",
     {{"Duplex", "DuplexNoTumble"}}},
    {"page size", "*UIConstraints: *PageSize Env10 *Duplex DuplexNoTumble\n"
                  "*UIConstraints: *Duplex DuplexNoTumble *PageSize Env10\n",
     {{"Duplex", "DuplexNoTumble"}}},
    {"page region marked", "*UIConstraints: *PageRegion Letter *Duplex DuplexNoTumble\n"
                           "*UIConstraints: *Duplex DuplexNoTumble *PageRegion Letter\n",
     {{"Duplex", "DuplexNoTumble"}, {"PageRegion", "Letter"}}},
    {"manual feed", "*UIConstraints: *ManualFeed True *QVFold Half\n"
                    "*UIConstraints: *QVFold Half *ManualFeed True\n",
     {{"QVFold", "Half"}, {"ManualFeed", "True"}}},
    {"input slot", "*UIConstraints: *InputSlot Tray2 *PageSize Env10\n"
                   "*UIConstraints: *PageSize Env10 *InputSlot Tray2\n",
     {{"PageSize", "Env10"}}},
    {"any choice", "*UIConstraints: *QVFold *QVColorAsGray True\n"
                   "*UIConstraints: *QVColorAsGray True *QVFold\n",
     {{"QVColorAsGray", "True"}}},
    {"one way", "*UIConstraints: *QVColorAsGray True *InputSlot Tray2\n", {{"InputSlot", "Tray2"}}},
};

// Keeps the order of the marks, which matters for coupled options: a later PageRegion mark takes
// off the PageSize mark set before it. With markDefaults false, the case's own marks are the sole
// ones.
ppdref::MarkState StateOf(const ConstraintCase& c, bool markDefaults) {
  ppdref::MarkState state{c.name, markDefaults, {}};
  for (const auto& [option, choice] : c.marks) state.marks.push_back({option, choice});
  return state;
}

// Holds each probe to two measures: its answer must equal the conflict flag MarkedAnswer reads
// after really marking the choice, and the text of all marks must equal the text taken before the
// first probe.
TEST(PPDHelper, TheConflictProbeAnswersAsMarkingAndLeavesEveryMark) {
  qvtest::TempFolder folder("qvppd");
  for (const ConstraintCase& c : kCases) {
    std::string path = folder.Sub(std::string(c.name) + ".ppd");
    // The PPD has to be on disk and stay unchanged through the loops below, since MarkedAnswer
    // opens it again by path for each choice.
    ASSERT_TRUE(qvtest::WriteTextFile(path, std::string(kOptions) + c.constraints));
    // The second pass leaves most options without a marked choice, so a probe there has to return
    // its option to having no mark at all, not to its default.
    for (bool markDefaults : {true, false}) {
      const ppdref::MarkState state = StateOf(c, markDefaults);
      ppdref::Opened ppd(path, state);
      // Opened holds a null pointer when libcups can't read the file, and Marks dereferences what
      // it is given, so the test has to stop here in that case.
      ASSERT_NE(ppd.get(), nullptr) << c.name;
      const std::string before = ppdref::Marks(ppd.get());
      int conflicts = 0;
      // Probing inside libcups' own walk over the options: the walk keeps its place.
      size_t walked = 0;
      // libcups keeps the position of this walk inside the PPD itself, and its own option lookups
      // can move it. A probe that left it moved would make the loop skip or repeat options.
      for (ppd_option_t* o = ppdFirstOption(ppd.get()); o; o = ppdNextOption(ppd.get())) {
        ++walked;
        for (int i = 0; i < o->num_choices; ++i) {
          const char* choice = o->choices[i].choice;
          // Worked out on a separate copy of the PPD, so that neither the marks nor the walk
          // position of the probed one are touched.
          bool expected = ppdref::MarkedAnswer(path, state, o->keyword, choice);
          conflicts += expected;
          std::string keyword = o->keyword;
          EXPECT_EQ(QVPPDChoiceWouldConflict(ppd.get(), keyword.c_str(), choice), expected)
              << c.name << " " << keyword << " " << choice << (markDefaults ? "" : " (nothing marked)");
          // Compared after each choice rather than once at the end, so that the first failure
          // names the probe that left a mark behind.
          EXPECT_EQ(ppdref::Marks(ppd.get()), before) << c.name << " after " << keyword << " " << choice;
        }
      }
      // Six options in General (PageSize, PageRegion, InputSlot, ManualFeed, Duplex,
      // QVColorAsGray) and QVFold in the Folding subgroup make seven. Adding an option to kOptions
      // means changing this number.
      EXPECT_EQ(walked, 7u) << c.name;
      // Guards against a case whose constraint never takes effect: probe and reference would then
      // agree on false throughout and prove nothing. The pass without defaults isn't held to this.
      if (std::string(c.name) != "none" && markDefaults) {
        EXPECT_GT(conflicts, 0) << c.name;
      }
    }
  }
  // With no PPD the probe answers "no conflict" instead of failing.
  EXPECT_FALSE(QVPPDChoiceWouldConflict(nullptr, "Duplex", "None"));
}

// Saves a state in which ManualFeed is True and InputSlot has no mark, disturbs three places, and
// restores it. Marking the old choices again in any order isn't enough in general: a mark on
// InputSlot would take off ManualFeed's, so an unmarked option has to come back as unmarked.
TEST(PPDHelper, SavedMarksComeBackAfterCoupledMarks) {
  qvtest::TempFolder folder("qvppd");
  std::string path = folder.Sub("marks.ppd");
  ASSERT_TRUE(qvtest::WriteTextFile(path, kOptions));
  // kCases[0] is "none", so this is the state of the defaults alone.
  ppdref::Opened ppd(path, StateOf(kCases[0], true));
  QVPPDMarkChoice(ppd.get(), "ManualFeed", "True");  // InputSlot loses its mark
  const std::string before = ppdref::Marks(ppd.get());
  // Has to be taken before the marks below, as it is the state that Unchanged compares with and
  // Restore goes back to.
  QVPPDMarks saved(ppd.get());
  // Marking PageRegion takes PageSize's mark off; InputSlot takes ManualFeed's.
  QVPPDMarkChoice(ppd.get(), "PageRegion", "Letter");
  QVPPDMarkChoice(ppd.get(), "InputSlot", "Tray2");
  QVPPDMarkChoice(ppd.get(), "QVFold", "Half");
  EXPECT_FALSE(saved.Unchanged());
  EXPECT_TRUE(saved.Restore());
  // The text covers the order of the marked array, the conflict flags and the page size flags too,
  // so Restore has to bring back more than the choices' own marks.
  EXPECT_EQ(ppdref::Marks(ppd.get()), before);
}

// The marks where the probe once fell back on asking libcups what would conflict, or put
// marks back by marking again: each case's probe must answer "in conflict", as marking
// does, and every other probe of the PPD must answer as marking does too.
struct StateCase {
  const char* name;
  // Left empty, both pointers are null and the base PPD is used as it is.
  std::pair<const char*, const char*> replaced;  // a line of the base PPD and its stand-in
  const char* extra;                             // lines added to the base PPD
  // Its name is empty in the table, since the case's own name is put on failures by SCOPED_TRACE.
  ppdref::MarkState state;
  const char* option;
  const char* choice;
};

// Left is the default, so marking Right after the defaults leaves two choices marked at once.
const char kStaple[] = "*OpenUI *QVStaple: PickMany\n*DefaultQVStaple: Left\n*QVStaple Left: \"l\"\n"
                       "*QVStaple Right: \"r\"\n*QVStaple Top: \"t\"\n*CloseUI: *QVStaple\n";
// Makes libcups add a choice named Custom to PageSize, which the custom page size case probes and
// the keyword test expects at the end of the list.
const char kCustomSize[] =
    "*VariablePaperSize: True\n*MaxMediaWidth: \"1000\"\n*MaxMediaHeight: \"1000\"\n"
    "*HWMargins: 0 0 0 0\n*CustomPageSize True: \"pop pop pop pop pop\"\n"
    "*ParamCustomPageSize Width: 1 points 36 1000\n*ParamCustomPageSize Height: 2 points 36 1000\n"
    "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
    "*ParamCustomPageSize Orientation: 5 int 0 3\n";

// The probed choice must conflict in its state, or the test stops. In the first case, ManualFeed
// True takes Tray1's mark off and False doesn't bring it back; probing Tray2 conflicts with
// DuplexNoTumble, and InputSlot must then be unmarked again. In the fifth, Duplex and
// QVColorAsGray are already in conflict, so Duplex's flag is set before the probe and must still
// be set after it. In the last, "Unknown" names no choice of QVFold, so even the defaults leave
// that option unmarked.
const StateCase kStateCases[] = {
    {"manual feed on and off again leaves the tray unmarked",
     {},
     "*UIConstraints: *InputSlot Tray2 *Duplex DuplexNoTumble\n*UIConstraints: *Duplex DuplexNoTumble *InputSlot Tray2\n",
     {"", true, {{"Duplex", "DuplexNoTumble"}, {"ManualFeed", "True"}, {"ManualFeed", "False"}}},
     "InputSlot",
     "Tray2"},
    {"a PickMany option with two choices marked",
     {},
     "*UIConstraints: *QVStaple Top *Duplex DuplexNoTumble\n*UIConstraints: *Duplex DuplexNoTumble *QVStaple Top\n",
     {"", true, {{"QVStaple", "Right"}, {"Duplex", "DuplexNoTumble"}}},
     "QVStaple",
     "Top"},
    {"a constraint of the cups kind, nothing marked",
     {},
     "*cupsUIConstraints gray: \"*Duplex DuplexNoTumble *QVColorAsGray True\"\n",
     {"", false, {{"Duplex", "DuplexNoTumble"}}},
     "QVColorAsGray",
     "True"},
    {"the custom page size in a constraint, nothing marked",
     {},
     "*UIConstraints: *CustomPageSize True *Duplex DuplexNoTumble\n"
     "*UIConstraints: *Duplex DuplexNoTumble *CustomPageSize True\n",
     {"", false, {{"Duplex", "DuplexNoTumble"}}},
     "PageSize",
     "Custom"},
    {"the paired option already in another conflict, nothing marked",
     {},
     "*UIConstraints: *Duplex DuplexNoTumble *QVColorAsGray True\n*UIConstraints: *QVColorAsGray True *Duplex DuplexNoTumble\n"
     "*UIConstraints: *QVFold Half *Duplex DuplexNoTumble\n*UIConstraints: *Duplex DuplexNoTumble *QVFold Half\n",
     {"", false, {{"Duplex", "DuplexNoTumble"}, {"QVColorAsGray", "True"}}},
     "QVFold",
     "Half"},
    {"an option whose default is no choice, with a conflict in force",
     {"*DefaultQVFold: Off", "*DefaultQVFold: Unknown"},
     "*UIConstraints: *Duplex DuplexNoTumble *QVColorAsGray True\n*UIConstraints: *QVColorAsGray True *Duplex DuplexNoTumble\n"
     "*UIConstraints: *QVFold Half *Duplex DuplexNoTumble\n*UIConstraints: *Duplex DuplexNoTumble *QVFold Half\n",
     {"", true, {{"Duplex", "DuplexNoTumble"}, {"QVColorAsGray", "True"}}},
     "QVFold",
     "Half"},
};

TEST(PPDHelper, TheConflictProbeAnswersAsMarkingInEveryMarkState) {
  qvtest::TempFolder folder("qvppd");
  int n = 0;
  for (const StateCase& c : kStateCases) {
    SCOPED_TRACE(c.name);
    std::string text = std::string(kOptions) + kStaple + kCustomSize + c.extra;
    if (c.replaced.first) {
      size_t at = text.find(c.replaced.first);
      // A changed base PPD could lose the line to be replaced; the case would then not show what
      // it is named for, and replace would throw on this position.
      ASSERT_NE(at, std::string::npos);
      text.replace(at, std::strlen(c.replaced.first), c.replaced.second);
    }
    // The files are numbered from state1.ppd, as the case names are whole phrases.
    std::string path = folder.Sub("state" + std::to_string(++n) + ".ppd");
    ASSERT_TRUE(qvtest::WriteTextFile(path, text));
    ppdref::Opened ppd(path, c.state);
    ASSERT_NE(ppd.get(), nullptr);
    const std::string before = ppdref::Marks(ppd.get());
    // Checks the case itself before the helper: if real marking shows no conflict, the expectation
    // below has no ground.
    ASSERT_TRUE(ppdref::MarkedAnswer(path, c.state, c.option, c.choice)) << "the case shows no conflict";
    EXPECT_TRUE(QVPPDChoiceWouldConflict(ppd.get(), c.option, c.choice));
    EXPECT_EQ(ppdref::Marks(ppd.get()), before);
    // Goes through the group arrays rather than libcups' walk, so the walk's position plays no
    // part in this test.
    for (ppd_option_t* o : ppdref::Options(ppd.get())) {
      for (int i = 0; i < o->num_choices; ++i) {
        const char* choice = o->choices[i].choice;
        EXPECT_EQ(QVPPDChoiceWouldConflict(ppd.get(), o->keyword, choice),
                  ppdref::MarkedAnswer(path, c.state, o->keyword, choice))
            << o->keyword << " " << choice;
        EXPECT_EQ(ppdref::Marks(ppd.get()), before) << "after " << o->keyword << " " << choice;
      }
    }
  }
}

// libcups renames a PPD's own "Custom" choices (any option, any case, "Custom.<x>" too);
// the helper gives the PPD's keyword back and finds, marks and probes by it.
TEST(PPDHelper, ChoiceKeywordsAreThePPDsOwn) {
  qvtest::TempFolder folder("qvppd");
  std::string path = folder.Sub("custom.ppd");
  // "custom.5" tries the prefix in lower case, and "Customer" tries a name that merely begins like
  // it and must stay as it is. QVLevel has a Custom of its own and a *CustomQVLevel line, for
  // which libcups adds a second.
  std::string text = std::string(kOptions) + kCustomSize +
                     "*OpenUI *QVQuickColor: PickOne\n*DefaultQVQuickColor: Custom\n*QVQuickColor Standard: \"s\"\n"
                     "*QVQuickColor Custom: \"c\"\n*CloseUI: *QVQuickColor\n"
                     "*OpenUI *QVDot: PickOne\n*DefaultQVDot: custom.5\n*QVDot custom.5: \"5\"\n*QVDot Customer: \"r\"\n"
                     "*CloseUI: *QVDot\n"
                     "*OpenUI *QVLevel: PickOne\n*DefaultQVLevel: Low\n*QVLevel Low: \"l\"\n*QVLevel Custom: \"c\"\n"
                     "*CloseUI: *QVLevel\n*CustomQVLevel True: \"\"\n*ParamCustomQVLevel Value: 1 int 0 9\n"
                     "*UIConstraints: *QVLevel Custom *Duplex DuplexNoTumble\n";
  // The PPD's own custom page size too, beside the one libcups adds for *CustomPageSize.
  text.insert(text.find("*PageSize Env10"), "*PageSize Custom: \"c\"\n");
  ASSERT_TRUE(qvtest::WriteTextFile(path, text));
  ppdref::Opened ppd(path, {"", true, {}});
  ASSERT_NE(ppd.get(), nullptr);

  // Keywords in the order of libcups' choice array. One that appears twice stands for two separate
  // choices.
  struct Keywords {
    const char* option;
    const char* defaultChoice;
    std::vector<std::string> choices;
  } const cases[] = {
      {"QVQuickColor", "Custom", {"Standard", "Custom"}},
      {"QVDot", "custom.5", {"custom.5", "Customer"}},
      {"QVLevel", "Low", {"Low", "Custom", "Custom"}},  // the PPD's, then libcups' own
      {"PageSize", "A4", {"A4", "Letter", "Custom", "Env10", "Custom"}},
      {"Duplex", "None", {"None", "DuplexNoTumble"}},
  };
  for (const Keywords& k : cases) {
    SCOPED_TRACE(k.option);
    ppd_option_t* o = QVPPDFindOption(ppd.get(), k.option);
    ASSERT_NE(o, nullptr);
    // The default is stored under libcups' name as well, so it needs the same translation:
    // QVQuickColor's "_Custom" has to read "Custom".
    EXPECT_STREQ(QVPPDKeyword(o->defchoice), k.defaultChoice);
    std::vector<std::string> keywords;
    for (int i = 0; i < o->num_choices; ++i) keywords.push_back(QVPPDKeyword(o->choices[i].choice));
    EXPECT_EQ(keywords, k.choices);
    // By its keyword every choice is found, the PPD's own before libcups' namesake.
    for (int i = 0; i < o->num_choices; ++i) {
      // True just for the first choice with a given keyword. For QVLevel's Low, Custom, Custom,
      // index 2 finds index 1 and is skipped, while index 1 must be what the lookup returns.
      if (std::find(keywords.begin(), keywords.end(), keywords[i]) - keywords.begin() == i) {
        EXPECT_EQ(QVPPDFindChoice(o, keywords[i].c_str()), &o->choices[i]) << keywords[i];
      }
    }
  }
  EXPECT_STREQ(QVPPDKeyword(nullptr), nullptr);
  // The leading underscore goes only where libcups put it before a custom name; another keyword
  // that starts with one keeps it.
  EXPECT_STREQ(QVPPDKeyword("_Other"), "_Other");

  // The default was marked under libcups' name; marking and probing go by the PPD's.
  EXPECT_TRUE(QVPPDIsMarked(ppd.get(), "QVQuickColor", "Custom"));
  // Moves the mark away first, so that the check after marking Custom again can't pass on the mark
  // left by the defaults.
  QVPPDMarkChoice(ppd.get(), "QVQuickColor", "Standard");
  EXPECT_FALSE(QVPPDIsMarked(ppd.get(), "QVQuickColor", "Custom"));
  QVPPDMarkChoice(ppd.get(), "QVQuickColor", "Custom");
  EXPECT_STREQ(QVPPDKeyword(QVPPDFindMarkedChoice(ppd.get(), "QVQuickColor")->choice), "Custom");
  QVPPDMarkChoice(ppd.get(), "Duplex", "DuplexNoTumble");
  const std::string before = ppdref::Marks(ppd.get());
  // The reference replays these marks with libcups' own calls, which know the choice as "_Custom",
  // not by the PPD's keyword.
  const ppdref::MarkState state{"", true, {{"QVQuickColor", "_Custom"}, {"Duplex", "DuplexNoTumble"}}};
  for (const char* choice : {"Custom", "Low"})
    EXPECT_EQ(QVPPDChoiceWouldConflict(ppd.get(), "QVLevel", choice),
              ppdref::MarkedAnswer(path, state, "QVLevel", QVPPDFindChoice(QVPPDFindOption(ppd.get(), "QVLevel"), choice)->choice))
        << choice;
  // A custom value is probed as libcups' custom choice, and its parameter stays.
  EXPECT_EQ(QVPPDChoiceWouldConflict(ppd.get(), "QVLevel", "Custom.4"),
            ppdref::MarkedAnswer(path, state, "QVLevel", "Custom.4"));
  EXPECT_EQ(ppdref::Marks(ppd.get()), before);
  // Marks doesn't show custom parameters, so the value is checked apart: a probe that marked
  // Custom.4 and put back just the marks would leave 4 here.
  EXPECT_EQ(ppdFindCustomParam(ppdFindCustomOption(ppd.get(), "QVLevel"), "Value")->current.custom_int, 0);
}

}  // namespace

namespace {

// Duplex is the sole option here, so each odd case adds one option and its constraints against
// DuplexNoTumble.
const char kProbeHead[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ODD.PPD"
*Manufacturer: "Probe"
*Product: "(Probe)"
*ModelName: "Probe"
*ShortNickName: "Probe"
*NickName: "Probe"
*OpenUI *Duplex: PickOne
*DefaultDuplex: None
*Duplex None: "d0"
*Duplex DuplexNoTumble: "d1"
*CloseUI: *Duplex
)PPD";

// Options of an odd shape that libcups still reads, probed choice by choice.
struct OddCase {
  const char* name;
  const char* keyword;
  const char* option;  // its lines, then constraints with Duplex DuplexNoTumble
  // Listed by hand, including the choice named "", and passed as they stand to both the probe and
  // the reference.
  std::vector<const char*> choices;
};

// With DuplexNoTumble marked, probing Punch stands for Staple and Punch together and conflicts;
// afterwards Staple alone must be marked. In the second case the mark starts on "", so probing
// False has to move it and then return it to the choice with the empty name.
const OddCase kOddCases[] = {
    // Marking one choice adds it beside the others.
    {"PickMany", "QVFinish",
     "*OpenUI *QVFinish: PickMany\n*DefaultQVFinish: Staple\n*QVFinish Staple: \"s\"\n*QVFinish Punch: \"p\"\n"
     "*QVFinish Fold: \"f\"\n*CloseUI: *QVFinish\n"
     "*UIConstraints: *QVFinish Punch *Duplex DuplexNoTumble\n*UIConstraints: *Duplex DuplexNoTumble *QVFinish Punch\n",
     {"Staple", "Punch", "Fold"}},
    // A line without a choice keyword gives a choice named "", which the defaults mark
    // when the option states no default.
    {"choice named with nothing", "QVColorAsGray",
     "*OpenUI *QVColorAsGray: Boolean\n*QVColorAsGray False: \"g0\"\n*QVColorAsGray : \"g1\"\n"
     "*CloseUI: *QVColorAsGray\n"
     "*UIConstraints: *QVColorAsGray False *Duplex DuplexNoTumble\n*UIConstraints: *Duplex DuplexNoTumble *QVColorAsGray False\n",
     {"False", ""}},
};

TEST(PPDHelper, TheConflictProbeOfAnOddOptionAnswersAsMarkingAndLeavesEveryMark) {
  qvtest::TempFolder folder("qvppd");
  for (const OddCase& odd : kOddCases) {
    // Both cases write to this one path. That works because the PPD of the earlier case is closed,
    // and its last reference answer read, before the file is written again.
    std::string path = folder.Sub("odd.ppd");
    ASSERT_TRUE(qvtest::WriteTextFile(path, std::string(kProbeHead) + odd.option));
    // The constraints name DuplexNoTumble, so the same choices are probed once with the constraint
    // out of play and once with it able to apply.
    for (const char* duplex : {"None", "DuplexNoTumble"}) {
      const ppdref::MarkState state{duplex, true, {{"Duplex", duplex}}};
      ppdref::Opened ppd(path, state);
      ASSERT_NE(ppd.get(), nullptr) << odd.name;
      const char* keyword = odd.keyword;
      const std::string before = ppdref::Marks(ppd.get());
      for (const char* choice : odd.choices) {
        EXPECT_EQ(QVPPDChoiceWouldConflict(ppd.get(), keyword, choice), ppdref::MarkedAnswer(path, state, keyword, choice))
            << odd.name << ", " << duplex << ": " << choice;
        EXPECT_EQ(ppdref::Marks(ppd.get()), before) << odd.name << ", " << duplex << ": after " << choice;
      }
    }
  }
}

}  // namespace
