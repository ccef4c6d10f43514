// The UI-constraints engine over the pane's control table (the print-mode pop-up 400,
// the check boxes 401 and 402, the print-mode label 450) and the shared model
// dictionary, against small PPDs with their constraints.
#include "UIConstraintsPPD.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AppKit.h"
#include "PDECoreContext.h"
#include "core_TestJob.h"
#include "ppdui_TestPPD.h"

namespace {

// The pane's options, a colour-pane option, the page sizes with a custom range, and an
// option no control of the pane shows.
const std::string kOptions = std::string(kTestPaneOptionsPPD) +
                             "*OpenUI *QVQuickColor/Quick Color: PickOne\n"
                             "*DefaultQVQuickColor: Auto\n"
                             "*QVQuickColor Auto/Automatic: \"\"\n"
                             "*QVQuickColor Vivid/Vivid: \"\"\n"
                             "*QVQuickColor Gray/Grayscale: \"\"\n"
                             "*CloseUI: *QVQuickColor\n" +
                             kTestA4LetterPPD +
                             "*ParamCustomPageSize Width: 1 points 100 500\n"
                             "*ParamCustomPageSize Height: 2 points 150 700\n"
                             "*OpenUI *Dup/Duplex: PickOne\n"
                             "*DefaultDup: None\n"
                             "*Dup None/Off: \"\"\n"
                             "*Dup Long/Long Edge: \"\"\n"
                             "*CloseUI: *Dup\n";

using Model = std::map<std::string, std::string>;

// The pane as the engine sees it: its four controls in the order the pane builds its
// table, the context with its constraints list, and the model dictionary.
// The document's paper is A4, and so is the marked page size unless asked otherwise.
struct Pane {
  explicit Pane(const std::string& constraints, const std::string& options = kOptions, bool markPageSize = true)
      : ppd(options + constraints), job(ppd.get()) {
    if (markPageSize) ppd.Mark("PageSize", "A4");
    job.session.Context = &context;
    PDECoreOnInitialize(&job.session);
    const PDEControlDef defs[] = {
        {400, &mode, kPDEControlKindPopup, CFSTR("PrintModeZPX540")},
        {401, &authentication, kPDEControlKindCheckBox, CFSTR("QVAuthenticationZPX540")},
        {402, &section, kPDEControlKindCheckBox, CFSTR("QVSectionManagementZPX540")},
        {450, &modeLabel, kPDEControlKindStaticText, CFSTR("PrintModeZPX540")},
    };
    CTblCreate(&table, defs, 4, ppd.get());
    initPopupByPPD(ppd.get(), &mode, CFSTR("PrintModeZPX540"));
    EXPECT_EQ(UIConstraintsPPDInitializeArgument(ppd.get(), &context.CstList), 0);
    list = CreateUIConstrainstPPDListForEveryUserPaneArgument(SetupPPDKeyTableSecurity, &count, &context.CstList);
  }
  ~Pane() {
    EXPECT_EQ(ReleaseUIConstrainstPPDListForEveryUserPaneArgument(&context.CstList), 0);
    EXPECT_EQ(UIConstraintsPPDFinalize(&context.CstList), 0);
    PDECoreContextRelease(&context);
    CTblRelease(&table);
  }

  // Stored values, and the controls showing them as the pane's refresh would.
  void Store(const Model& model) {
    for (const auto& [key, value] : model) job.SetModel(Str(key.c_str()).get(), Str(value.c_str()).get());
    for (UInt32 id : {400u, 401u, 402u}) {
      PDEControlData* data = Get(id);
      CFTypeRef value = job.Model(PDEControlDataKey(data));
      if (value) PDEControlDataSetPPDValueString(data, static_cast<CFStringRef>(value));
    }
  }
  // One refresh's constraints pass: everything enabled first.
  void Pass() {
    for (SInt16 i = 0; i < PDEControlDataTblGetCount(table); ++i) {
      PDEControlData* data = PDEControlDataGetByIndex(table, i);
      PDEControlDataSetEnabled(data, true);
      for (SInt32 item = 1; item <= PDEControlDataItemGetCount(data); ++item)
        PDEControlDataItemSetEnabled(data, item, true);
    }
    EXPECT_EQ(UpdateUIConstraintsPPDArgument(list, count, SetupPPDKeyTableSecurity, kSetupPPDKeyTableSecurityRows,
                                             table, &job.session),
              0);
  }
  PDEControlData* Get(UInt32 id) { return PDEControlDataGetByID(table, id); }
  std::string Stored(const char* key) const { return Text(job.Model(Str(key).get())); }
  // "101" for a pop-up whose first and third items are enabled.
  std::string ModeItems() const {
    std::string s;
    for (NSInteger i = 0; i < mode.numberOfItems(); ++i) s += mode.itemAtIndex(i)->isEnabled() ? '1' : '0';
    return s;
  }
  bool LabelGrey() const { return modeLabel.textColor() == NSColor::grayColor(); }

  TestPPD ppd;
  TestJob job;
  PDECoreContext context{};
  NSPopUpButton mode;
  NSButton authentication, section;
  NSTextField modeLabel;
  CTblRef table = nullptr;
  const ppd_const_t* list = nullptr;
  SInt32 count = -1;
};

// ---- the check box of user authentication ----

struct CheckCase {
  const char* name;
  const char* constraints;
  Model model;
  bool enabled;
  int state;
  const char* stored;  // authentication in the model dictionary afterwards
  const char* marked;  // authentication marked in the PPD afterwards
};
QV_PRINTS_BY_NAME(CheckCase)

class AuthenticationCheckBox : public ::testing::TestWithParam<CheckCase> {};

TEST_P(AuthenticationCheckBox, ConstraintOnThePrintMode) {
  const auto& c = GetParam();
  Pane pane(c.constraints);
  pane.Store(c.model);
  pane.Pass();
  EXPECT_EQ(PDEControlDataIsEnabled(pane.Get(401)), c.enabled);
  EXPECT_EQ(pane.authentication.state(), c.state);
  EXPECT_EQ(pane.Stored("QVAuthenticationZPX540"), c.stored);
  EXPECT_EQ(MarkedChoice(pane.ppd.get(), "QVAuthenticationZPX540"), c.marked);
  // The print mode itself is untouched, and so is the other check box.
  EXPECT_TRUE(PDEControlDataIsEnabled(pane.Get(400)));
  EXPECT_TRUE(PDEControlDataIsEnabled(pane.Get(402)));
  EXPECT_EQ(pane.ModeItems(), "111");
}

const Model kSecureAndTrue{{"PrintModeZPX540", "Secure"}, {"QVAuthenticationZPX540", "True"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthenticationCheckBox,
    ::testing::Values(
        CheckCase{"InForceMovesToTheOtherChoice", "*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540 True\n",
                  kSecureAndTrue, false, 0, "False", "False"},
        CheckCase{"InForceOnTheAllowedChoiceOnlyDisables",
                  "*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540 True\n",
                  {{"PrintModeZPX540", "Secure"}, {"QVAuthenticationZPX540", "False"}}, false, 0, "False", ""},
        CheckCase{"ForbiddenFirstChoiceMovesToTheSecond",
                  "*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540 False\n",
                  {{"PrintModeZPX540", "Secure"}, {"QVAuthenticationZPX540", "False"}}, false, 1, "True", "True"},
        CheckCase{"OtherPrintModeChangesNothing", "*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540 True\n",
                  {{"PrintModeZPX540", "Hold"}, {"QVAuthenticationZPX540", "True"}}, true, 1, "True", ""},
        CheckCase{"CaseDifferentChoice1IsNotInForce",
                  "*UIConstraints: *PrintModeZPX540 secure *QVAuthenticationZPX540 True\n", kSecureAndTrue, true, 1,
                  "True", ""},
        CheckCase{"EmptyChoice2DisablesTheWholeControl",
                  "*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540\n", kSecureAndTrue, false, 1, "True",
                  ""},
        CheckCase{"Choice2NoChoiceStillDisablesACheckBox",
                  "*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540 Maybe\n", kSecureAndTrue, false, 1,
                  "True", ""},
        CheckCase{"CaseDifferentChoice2IsNoChoice",
                  "*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540 true\n", kSecureAndTrue, false, 1,
                  "True", ""},
        CheckCase{"Option1NotInThePPDIsSkipped", "*UIConstraints: *NoSuchOption Secure *QVAuthenticationZPX540 True\n",
                  {{"NoSuchOption", "Secure"}, {"QVAuthenticationZPX540", "True"}}, true, 1, "True", ""},
        CheckCase{"WithoutStoredValueThePPDChoiceCounts",
                  "*UIConstraints: *PrintModeZPX540 Normal *QVAuthenticationZPX540 True\n",
                  {{"QVAuthenticationZPX540", "True"}}, false, 0, "False", "False"},
        CheckCase{"ColourPaneOptionFromTheSharedDictionary",
                  "*UIConstraints: *QVQuickColor Gray *QVAuthenticationZPX540 True\n",
                  {{"QVQuickColor", "Gray"}, {"QVAuthenticationZPX540", "True"}}, false, 0, "False", "False"},
        CheckCase{"ColourPaneOtherChoice", "*UIConstraints: *QVQuickColor Gray *QVAuthenticationZPX540 True\n",
                  {{"QVQuickColor", "Vivid"}, {"QVAuthenticationZPX540", "True"}}, true, 1, "True", ""},
        CheckCase{"Option2ShownByNoControlDoesNothing", "*UIConstraints: *PrintModeZPX540 Secure *Dup Long\n",
                  kSecureAndTrue, true, 1, "True", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the print-mode pop-up and its label ----

struct PopupCase {
  const char* name;
  const char* options;  // the print-mode option in place of the usual one; none: usual
  const char* constraints;
  Model model;
  std::string items;  // enabled items afterwards
  bool enabled;
  NSInteger selected;
  const char* stored;  // the print mode in the model dictionary afterwards
  const char* marked;
};
QV_PRINTS_BY_NAME(PopupCase)

class PrintModePopup : public ::testing::TestWithParam<PopupCase> {};

TEST_P(PrintModePopup, ItemsSelectionAndLabel) {
  const auto& c = GetParam();
  std::string options = kOptions;
  if (c.options) options = c.options + options.substr(options.find("*OpenUI *QVAuthentication"));
  Pane pane(c.constraints, options);
  pane.Store(c.model);
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), c.items);
  EXPECT_EQ(PDEControlDataIsEnabled(pane.Get(400)), c.enabled);
  EXPECT_EQ(pane.mode.indexOfSelectedItem(), c.selected);
  EXPECT_EQ(pane.Stored("PrintModeZPX540"), c.stored);
  EXPECT_EQ(MarkedChoice(pane.ppd.get(), "PrintModeZPX540"), c.marked);
  // The label follows the pop-up by colour; it is never a target itself.
  EXPECT_EQ(pane.LabelGrey(), !c.enabled);
  EXPECT_TRUE(pane.modeLabel.isEnabled());
}

const Model kTrueAndSecure{{"QVAuthenticationZPX540", "True"}, {"PrintModeZPX540", "Secure"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintModePopup,
    ::testing::Values(
        PopupCase{"ForbiddenSecondChoiceMovesToTheFirst", nullptr,
                  "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Secure\n", kTrueAndSecure, "101", true,
                  0, "Normal", "Normal"},
        PopupCase{"NoEnabledItemLeftSelectsItemOneAndDisables", nullptr,
                  "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Normal\n"
                  "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Hold\n"
                  "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Secure\n",
                  kTrueAndSecure, "000", false, 0, "Normal", "Normal"},
        PopupCase{"OneEnabledItemLeftDisablesTheWhole", nullptr,
                  "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Normal\n"
                  "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Hold\n",
                  kTrueAndSecure, "010", false, 1, "Secure", ""},
        PopupCase{"ForbiddenItemNotShownOnlyDisablesIt", nullptr,
                  "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Hold\n", kTrueAndSecure, "110", true, 1,
                  "Secure", ""},
        PopupCase{"EmptyChoice2DisablesWithoutMoving", nullptr,
                  "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540\n", kTrueAndSecure, "111", false, 1,
                  "Secure", ""},
        PopupCase{"EmptyChoice1InForceOnlyForAnEmptyValue", nullptr,
                  "*UIConstraints: *QVAuthenticationZPX540 *PrintModeZPX540 Secure\n", kTrueAndSecure, "111", true, 1,
                  "Secure", ""},
        PopupCase{"SingleChoicePrintModeIsAlwaysDisabled",
                  "*OpenUI *PrintModeZPX540/Print Mode: PickOne\n*DefaultPrintModeZPX540: Normal\n"
                  "*PrintModeZPX540 Normal/Normal: \"\"\n*CloseUI: *PrintModeZPX540\n",
                  "", {}, "1", false, 0, "<none>", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- values within one pass ----

TEST(ConstraintsPass, ValueOfAnOptionIsLookedUpOncePerPass) {
  // The second constraint rewrites authentication in the model dictionary; the third
  // still sees the value the first one saw.
  const char* constraints =
      "*UIConstraints: *QVAuthenticationZPX540 True *QVSectionManagementZPX540 Nothing\n"
      "*UIConstraints: *QVSectionManagementZPX540 True *QVAuthenticationZPX540 True\n"
      "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Hold\n";
  Pane pane(constraints);
  pane.Store({{"QVAuthenticationZPX540", "True"}, {"QVSectionManagementZPX540", "True"}});
  pane.Pass();
  EXPECT_EQ(pane.Stored("QVAuthenticationZPX540"), "False");
  EXPECT_EQ(pane.ModeItems(), "110");
  // Not yet looked up when it changed: the later constraint reads it as it then stands.
  Pane unread("*UIConstraints: *QVSectionManagementZPX540 True *QVAuthenticationZPX540 True\n"
              "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Hold\n");
  unread.Store({{"QVAuthenticationZPX540", "True"}, {"QVSectionManagementZPX540", "True"}});
  unread.Pass();
  EXPECT_EQ(unread.Stored("QVAuthenticationZPX540"), "False");
  EXPECT_EQ(unread.ModeItems(), "111");
  // The next pass starts afresh from the dictionary as the first one left it.
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "111");
}

TEST(ConstraintsPass, ATargetMovedByThePassIsSeenMovedByTheNextConstraint) {
  // The first constraint moves authentication off "True"; the second finds it on
  // "False", the choice it forbids, and moves it back.
  Pane pane("*UIConstraints: *PrintModeZPX540 Hold *QVAuthenticationZPX540 True\n"
            "*UIConstraints: *PrintModeZPX540 Hold *QVAuthenticationZPX540 False\n"
            "*UIConstraints: *PrintModeZPX540 Hold *QVSectionManagementZPX540 True\n");
  pane.Store({{"PrintModeZPX540", "Hold"}, {"QVAuthenticationZPX540", "True"}, {"QVSectionManagementZPX540", "True"}});
  pane.Pass();
  EXPECT_EQ(pane.Stored("QVAuthenticationZPX540"), "True");
  EXPECT_EQ(pane.Stored("QVSectionManagementZPX540"), "False");
  EXPECT_FALSE(PDEControlDataIsEnabled(pane.Get(401)));
  EXPECT_FALSE(PDEControlDataIsEnabled(pane.Get(402)));
}

TEST(ConstraintsPass, PageSizeFromTheDictionaryThenTheDocumentsPaper) {
  const char* constraints = "*UIConstraints: *PageSize Letter *PrintModeZPX540 Hold\n";
  Pane pane(constraints);  // A4 marked
  pane.job.SetPaper("US Letter", 612, 792);
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "110");
  pane.job.SetModel(CFSTR("PageSize"), CFSTR("A4"));
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "111");
  pane.job.SetModel(CFSTR("PageSize"), CFSTR("Letter"));
  pane.job.SetPaper("A4", 595, 842);
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "110");
}

TEST(ConstraintsPass, PageSizeFallsBackToThePPDsChoice) {
  const char* constraints = "*UIConstraints: *PageSize Letter *PrintModeZPX540 Hold\n";
  Pane pane(constraints);
  // No page format: the resolution answers nothing, so the marked size counts.
  PMRelease(pane.job.callback.format);
  pane.job.callback.format = nullptr;
  ASSERT_TRUE(pane.ppd.Mark("PageSize", "Letter"));
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "110");
  ASSERT_TRUE(pane.ppd.Mark("PageSize", "A4"));
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "111");
  // Nothing marked: "PageSize" cannot be set up, so the constraint is skipped.
  Pane unmarked(constraints, kOptions, false);
  unmarked.job.SetPaper("Letter", 612, 792);
  unmarked.Pass();
  EXPECT_EQ(unmarked.ModeItems(), "111");
  ASSERT_TRUE(unmarked.ppd.Mark("PageSize", "A4"));
  unmarked.Pass();  // the document's Letter paper, whatever is marked
  EXPECT_EQ(unmarked.ModeItems(), "110");
}

TEST(ConstraintsPass, LongPaperNameIsComparedOnceThenEmpty) {
  // A custom paper name longer than the cache holds: the first constraint on "PageSize"
  // sees it, later ones the empty text that the cache kept.
  const std::string longName(50, 'P');
  Pane pane("*UIConstraints: *PageSize *PrintModeZPX540 Hold\n"
            "*UIConstraints: *PageSize *PrintModeZPX540 Normal\n");
  ASSERT_TRUE(pane.ppd.Mark("PageSize", "A4"));
  pane.job.SetPaper(longName.c_str(), 300, 400);  // inside the custom range
  pane.Store({{"PrintModeZPX540", "Secure"}});
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "011");
  // A short name is what it is for every constraint.
  pane.job.SetPaper("Card", 300, 400);
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "111");
}

// ---- the per-pane list ----

TEST(ConstraintsList, SelectsTheFirst8192NamingThePanesOptions) {
  std::string constraints;
  // 8,191 constraints on the pane's options that are never in force, then two that are:
  // the one at place 8,192 can enter, the one after it cannot.
  for (int i = 0; i < 8191; ++i)
    constraints += i % 2 ? "*UIConstraints: *Dup Long *QVAuthenticationZPX540 True\n"
                         : "*UIConstraints: *PrintModeZPX540 Hold *Dup Long\n";
  constraints += "*UIConstraints: *Dup None *PrintModeZPX540 Hold\n";
  constraints += "*UIConstraints: *Dup None *PrintModeZPX540 Secure\n";
  for (int i = 0; i < 807; ++i) constraints += "*UIConstraints: *Dup None *PrintModeZPX540 Secure\n";
  Pane pane(constraints);
  ASSERT_EQ(pane.context.CstList.iNumOfUIConstraints, 9000);
  EXPECT_EQ(pane.count, 8192);
  EXPECT_STREQ(pane.list[8191].choice2, "Hold");
  ASSERT_TRUE(pane.ppd.Mark("Dup", "None"));
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "110");
}

TEST(ConstraintsList, SelectionIsExactAndByEitherOption) {
  Pane pane("*UIConstraints: *PrintModeZPX540 Secure *Dup Long\n"
            "*UIConstraints: *Dup Long *QVSectionManagementZPX540 True\n"
            "*UIConstraints: *printmodezpx540 Secure *Dup Long\n"
            "*UIConstraints: *PrintModeZPX540X Secure *Dup Long\n"
            "*UIConstraints: *Dup Long *PageSize A4\n"
            "*UIConstraints: *QVQuickColor Gray *QVAuthenticationZPX540 True\n");
  ASSERT_EQ(pane.count, 3);
  EXPECT_STREQ(pane.list[0].option1, "PrintModeZPX540");
  EXPECT_STREQ(pane.list[1].option2, "QVSectionManagementZPX540");
  EXPECT_STREQ(pane.list[2].option1, "QVQuickColor");
  // A second pane's list joins the chain; releasing frees both.
  const PPDKeyTableEntry duplexOnly[] = {{"Dup", 1, nullptr}, {"", 0, nullptr}};
  SInt32 count = 0;
  const ppd_const_t* second = CreateUIConstrainstPPDListForEveryUserPaneArgument(duplexOnly, &count, &pane.context.CstList);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(pane.context.CstList.iNumOfLocalAlloc, 2);
  ASSERT_NE(pane.context.CstList.pTopOfLocalCtrl, nullptr);
  _UIConstraintsListLocalCtrl* last = pane.context.CstList.pTopOfLocalCtrl->pNext;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->pCstArray, second);
  EXPECT_EQ(last->pPrev, pane.context.CstList.pTopOfLocalCtrl);
  EXPECT_EQ(last->pSelf, last);
}

TEST(ConstraintsPass, KeywordsLongerThanAPPDHoldsAreNoOptions) {
  // libcups reads at most 40 bytes of a keyword and takes the rest as the next field, so
  // the first constraint names none of the pane's options and the second an option2
  // that no control shows.
  const std::string longOption = "QVAuthenticationZPX540" + std::string(30, 'L');
  Pane pane("*UIConstraints: *" + longOption + " True *PrintModeZPX540 Hold\n" +
            "*UIConstraints: *PrintModeZPX540 Secure *" + longOption + " True\n");
  ASSERT_EQ(pane.count, 1);
  EXPECT_STREQ(pane.list[0].option1, "PrintModeZPX540");
  pane.Store({{longOption.substr(0, 40), "True"}, {"PrintModeZPX540", "Secure"}, {"QVAuthenticationZPX540", "True"}});
  pane.Pass();
  EXPECT_EQ(pane.ModeItems(), "111");
  EXPECT_TRUE(PDEControlDataIsEnabled(pane.Get(401)));
}

TEST(ConstraintsList, EmptyTablesAndPPDsStillGiveAList) {
  // A keyword table whose first row is empty selects nothing.
  Pane pane("*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540 True\n");
  const PPDKeyTableEntry empty[] = {{"", 400, nullptr}};
  SInt32 count = -1;
  EXPECT_NE(CreateUIConstrainstPPDListForEveryUserPaneArgument(empty, &count, &pane.context.CstList), nullptr);
  EXPECT_EQ(count, 0);
  // A PPD without constraints: nothing copied, an empty list, and the pass still runs
  // (the single-item rule needs no constraint).
  Pane none("");
  EXPECT_EQ(none.context.CstList.iNumOfUIConstraints, 0);
  EXPECT_EQ(none.context.CstList.ppdConstT, nullptr);
  EXPECT_NE(none.list, nullptr);
  EXPECT_EQ(none.count, 0);
  none.Pass();
  EXPECT_EQ(none.ModeItems(), "111");
  // Missing arguments.
  EXPECT_EQ(UIConstraintsPPDInitializeArgument(nullptr, &none.context.CstList), -50);
  EXPECT_EQ(UIConstraintsPPDInitializeArgument(none.ppd.get(), nullptr), -50);
  count = 7;
  EXPECT_EQ(CreateUIConstrainstPPDListForEveryUserPaneArgument(SetupPPDKeyTableSecurity, &count, nullptr), nullptr);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(ReleaseUIConstrainstPPDListForEveryUserPaneArgument(nullptr), 0);
  EXPECT_EQ(UIConstraintsPPDFinalize(nullptr), -50);
}

TEST(ConstraintsPass, WithoutPPDOnlyTheSingleItemRuleActs) {
  Pane pane("*UIConstraints: *PrintModeZPX540 Secure *QVAuthenticationZPX540 True\n"
            "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Normal\n"
            "*UIConstraints: *QVAuthenticationZPX540 True *PrintModeZPX540 Hold\n");
  pane.Store(kSecureAndTrue);
  pane.job.DropPPD();
  pane.Pass();
  EXPECT_TRUE(PDEControlDataIsEnabled(pane.Get(401)));
  EXPECT_EQ(pane.ModeItems(), "111");
  // Item states that a pass left, with one item enabled, disable the pop-up and grey its
  // label, which is looked up by the keyword table's related ids.
  pane.mode.itemAtIndex(0)->setEnabled(false);
  pane.mode.itemAtIndex(2)->setEnabled(false);
  vDisableBody(pane.Get(400));
  EXPECT_FALSE(PDEControlDataIsEnabled(pane.Get(400)));
  UIConstraintsPPDDisableRelatedControl(pane.table, pane.Get(400), SetupPPDKeyTableSecurity, 3);
  EXPECT_TRUE(pane.LabelGrey());
  // Related controls only for the first rows asked for, and none for a check box.
  pane.modeLabel.setTextColor(NSColor::blackColor());
  UIConstraintsPPDDisableRelatedControl(pane.table, pane.Get(400), SetupPPDKeyTableSecurity, 0);
  EXPECT_FALSE(pane.LabelGrey());
  PDEControlDataSetEnabled(pane.Get(401), false);
  UIConstraintsPPDDisableRelatedControl(pane.table, pane.Get(401), SetupPPDKeyTableSecurity, 3);
  EXPECT_FALSE(pane.LabelGrey());
  UIConstraintsPPDDisableRelatedControl(pane.table, nullptr, SetupPPDKeyTableSecurity, 3);
  vDisableBody(nullptr);
}

TEST(ConstraintsPass, SingleControlActionByKind) {
  Pane pane("");
  ppd_const_t forbid{"Dup", "Long", "X", "Y"};
  // Kinds without choices are disabled whole; images are left alone.
  NSTextField field;
  NSImageView image;
  PDEControlDef defs[] = {{1, &field, kPDEControlKindEditText, CFSTR("X")}, {2, &image, kPDEControlKindIcon, CFSTR("X")}};
  CTblRef table = nullptr;
  CTblCreate(&table, defs, 2, nullptr);
  UIConstraintsPPDDisableSingleControlOrItemArgument(PDEControlDataGetByID(table, 1), pane.ppd.get(), &forbid,
                                                     &pane.job.session);
  UIConstraintsPPDDisableSingleControlOrItemArgument(PDEControlDataGetByID(table, 2), pane.ppd.get(), &forbid,
                                                     &pane.job.session);
  EXPECT_FALSE(field.isEnabled());
  EXPECT_TRUE(image.isEnabled());
  UIConstraintsPPDDisableSingleControlOrItemArgument(nullptr, pane.ppd.get(), &forbid, &pane.job.session);
  CTblRelease(&table);
  // A radio group moves like a pop-up.
  NSMatrix group;
  group.renewRows_columns(1, 3);
  PDEControlDef def{403, &group, kPDEControlKindRadioGroup, CFSTR("PrintModeZPX540")};
  CTblCreate(&table, &def, 1, pane.ppd.get());
  group.selectCellAtRow_column(0, 1);
  pane.job.SetModel(CFSTR("PrintModeZPX540"), CFSTR("Secure"));
  ppd_const_t secure{"QVAuthenticationZPX540", "True", "PrintModeZPX540", "Secure"};
  UIConstraintsPPDDisableSingleControlOrItemArgument(PDEControlDataGetByIndex(table, 0), pane.ppd.get(), &secure,
                                                     &pane.job.session);
  EXPECT_FALSE(group.cellAtRow_column(0, 1)->isEnabled());
  EXPECT_EQ(group.selectedColumn(), 0);
  EXPECT_EQ(pane.Stored("PrintModeZPX540"), "Normal");
  CTblRelease(&table);
}

}  // namespace
