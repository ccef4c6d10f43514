// The colour-preset rules over real controls: the basic and advanced rows as the views
// build them from the fixture PPD, joined as the panel joins them, or the basic table
// alone.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppKit.h"
#include "PDEColorPresetRules.h"
#include "PDECommon.h"
#include "core_FixturePPD.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

// Both views' rows: the basic view's nine and the advanced view's 21 pop-ups, tab view,
// 21 labels and three buttons, each table with its end row.
struct Views {
  // The rows below hold the addresses of these members, so a Views must stay where it was built:
  // the rows of a copy would still lead to the first object's controls.
  NSPopUpButton quickColor, brightness, edge;
  NSButton gray, econo, advancedButton;
  NSTextField basicLabels[3];
  ColorControlRow basic[10];

  NSPopUpButton popUps[21];
  NSTabView tabs;
  NSTextField labels[21];
  NSButton manage, download, hide;
  ColorControlRow advanced[47];
  ColorControlTable joined;

  // Fills both tables, gives each its PPD choices, menu items and defaults, and joins them last.
  // No rule pass runs here, so a test that needs the greyed state of the defaults has to call
  // vColorPresetConstraints itself.
  explicit Views(ppd_file_s* ppd) {
    gray.setButtonType(NSButtonTypeSwitch);
    econo.setButtonType(NSButtonTypeSwitch);
    ColorControlRow b[10] = {
        {&quickColor, kColorRowPopUp, "QVQuickColor", nullptr, "Quick Color", "QuickColorPopup"},
        {&brightness, kColorRowPopUp, "QVBrightness", nullptr, "Brightness"},
        {&gray, kColorRowCheckBox, "QVColorAsGray", "Color as Grayscale", "Color as Grayscale", "ColorAsGrayCheckBox"},
        {&econo, kColorRowCheckBox, "QVEconoMode", "EconoMode", "EconoMode", "EconoModeCheckBox"},
        {&edge, kColorRowPopUp, "QVEdgeType", nullptr, "EdgeType", "EdgeTypePopup"},
        {&basicLabels[0], kColorRowLabel, kColorEmptyKeyword, "Quick Color:"},
        {&basicLabels[1], kColorRowLabel, kColorEmptyKeyword, "Brightness:"},
        {&basicLabels[2], kColorRowLabel, kColorEmptyKeyword, "EdgeType:"},
        {&advancedButton, kColorRowPushButton, kColorEmptyKeyword, "Advanced Color Options", nullptr,
         "GoToAdvancedOptionsButton"},
        {},
    };
    for (int i = 0; i < 10; ++i) basic[i] = std::move(b[i]);
    static const char* const kObjects[] = {"Image", "Text", "Graphics"};
    static const char* const kKinds[] = {"RGBSource", "RenderIntent", "GrayTreatment", "DestinationProfile",
                                         "Halftone", "EdgeEnhance"};
    // Holds pairs, the keyword at 2 * i and the identifier at 2 * i + 1 for pop-up i: 3 objects
    // times 6 kinds plus 3 simulation settings make 21 pairs. Pop-up 7 reads texts[14],
    // "QVTextRenderIntent", and texts[15], "TextRenderIntentPopup". The rows keep c_str()
    // pointers, so the vector must not grow once the first table is built.
    static std::vector<std::string> texts;  // keywords and identifiers outlive every table
    if (texts.empty()) {
      for (const char* o : kObjects)
        for (const char* k : kKinds) {
          texts.push_back(std::string("QV") + o + k);
          std::string id = std::string(o) + k + "Popup";
          // The halftone pop-ups get no identifier of their own, so PopUp() cannot find them by
          // name; the empty string still has to be pushed to keep the pairs in step.
          texts.push_back(std::string(k) == "Halftone" ? "" : id);
        }
      for (const char* k : {"Source", "RenderIntent", "GrayTreatment"}) {
        texts.push_back(std::string("QVSim") + k);
        texts.push_back(std::string("Simulation") + k + "Popup");
      }
    }
    for (int i = 0; i < 21; ++i)
      advanced[i] = ColorControlRow{&popUps[i], kColorRowPopUp, texts[2 * i].c_str(), "x", "x",
                                    texts[2 * i + 1].empty() ? kColorEmptyKeyword : texts[2 * i + 1].c_str()};
    advanced[21] = ColorControlRow{&tabs, kColorRowTabView, kColorEmptyKeyword, "Image"};
    // The labels take rows 22 to 42 and the buttons 43 to 45. Row 46 is never assigned, and its
    // null control is what ends every walk over the table.
    for (int i = 0; i < 21; ++i) advanced[22 + i] = ColorControlRow{&labels[i], kColorRowLabel};
    advanced[43] = ColorControlRow{&manage, kColorRowPushButton, kColorEmptyKeyword, "Management Profile"};
    advanced[44] = ColorControlRow{&download, kColorRowPushButton, kColorEmptyKeyword, "Download Manager"};
    advanced[45] = ColorControlRow{&hide, kColorRowPushButton, kColorEmptyKeyword, "Hide Advanced Options"};
    // The choices are read into the rows first, then the items are built, then the defaults are
    // set. Rows without a keyword have nothing to look up in the PPD and are skipped in the first
    // step.
    for (ColorControlRow* table : {basic, advanced}) {
      for (int i = 0; table[i].control; ++i)
        if (ColorRowHasKeyword(table[i]))
          Common::commonGetPPDArrayForUIOption_key_array(ppd, table[i].keyword, &table[i].choices);
      Common::commonBuildPDEItem_ppdfile(table, ppd);
      Common::commonDefaultFromPPDInfo(table);
    }
    ColorControlRow* both[] = {basic, advanced};
    // The joined rows lead to the same controls as the two tables, so what a pass over the joined
    // table does can be read back through basic and advanced.
    joined = Common::commonControlTableCompound_count(both, 2);
  }

  // Searches the basic table first and returns the first match. The result is null when no row has
  // the identifier, and also when the row's control is not an NSControl. PopUp() adds a second
  // cast, so it is null for a check box too; the tests use its result unchecked and must name a
  // real pop-up.
  NSControl* Control(const std::string& identifier) {
    for (ColorControlRow* table : {basic, advanced})
      for (int i = 0; table[i].control; ++i)
        if (identifier == table[i].identifier) return dynamic_cast<NSControl*>(table[i].control);
    return nullptr;
  }
  NSPopUpButton* PopUp(const std::string& identifier) { return dynamic_cast<NSPopUpButton*>(Control(identifier)); }
  // Every control's value, to see that a pass changes none.
  std::vector<int> Values() {
    // The order is fixed, basic rows and then advanced rows, so two results can be compared
    // element by element.
    std::vector<int> out;
    for (ColorControlRow* table : {basic, advanced})
      for (int i = 0; table[i].control; ++i) out.push_back(Common::commonGetControlValueWithSInt32(&table[i]));
    return out;
  }
  // The identifiers of every disabled control.
  std::set<std::string> Disabled() {
    std::set<std::string> out;
    for (ColorControlRow* table : {basic, advanced})
      for (int i = 0; table[i].control; ++i) {
        // A control that is not an NSControl gives null here and is left out. A disabled control
        // with an empty identifier is reported by its row number within its own table, so an
        // unexpected one still makes the comparison fail.
        auto* c = dynamic_cast<NSControl*>(table[i].control);
        if (c && !c->isEnabled()) out.insert(table[i].identifier[0] ? table[i].identifier : "row " + std::to_string(i));
      }
    return out;
  }
};

// What stays greyed while the simulation source is at None. The source pop-up itself is not in the
// set, since it must stay open for a profile to be chosen.
const std::set<std::string> kSimulationSettings = {"SimulationRenderIntentPopup", "SimulationGrayTreatmentPopup"};

// The first set is taken by value, so the shared constants passed in are left as they were.
std::set<std::string> Union(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(Rules, EachPassOverTheJoinedTableRecomputesEveryTarget) {
  FixturePPD ppd;
  Views v(ppd.get());
  // Under Color as Grayscale: every RGB source, intent, gray treatment and destination
  // profile and the three simulation settings; not the halftones or edge enhancements.
  std::set<std::string> gray;
  // 3 objects times 4 kinds give 12 names, and the three simulation settings bring the set to 15.
  // The size check would catch a name that was entered twice, which a set drops silently.
  for (const char* o : {"Image", "Text", "Graphics"})
    for (const char* k : {"RGBSource", "RenderIntent", "GrayTreatment", "DestinationProfile"})
      gray.insert(std::string(o) + k + "Popup");
  gray = Union(gray, {"SimulationSourcePopup", "SimulationRenderIntentPopup", "SimulationGrayTreatmentPopup"});
  ASSERT_EQ(gray.size(), 15u);
  const std::set<std::string> edges = {"ImageEdgeEnhancePopup", "TextEdgeEnhancePopup", "GraphicsEdgeEnhancePopup"};

  // The function in set changes the controls starting from the defaults. The set in disabled is
  // the whole expected result, not the difference from the defaults, so a control greyed by
  // mistake fails the case as well.
  struct Case {
    const char* what;
    std::function<void(Views&)> set;
    std::set<std::string> disabled;
  };
  // The defaults: Quick Color Standard, sources sRGB, destinations Auto, simulation None,
  // EdgeType Standard, Color as Grayscale and EconoMode off.
  const std::set<std::string> advanced = {"GoToAdvancedOptionsButton"};
  // Most expectations start from the default result, the advanced button plus the two simulation
  // settings. The button leaves the set only with Quick Color at index 3, and the simulation
  // settings only when a profile is chosen with Color as Grayscale off.
  const Case cases[] = {
      {"defaults", [](Views&) {}, Union(advanced, kSimulationSettings)},
      {"Quick Color at its fourth choice",
       [](Views& w) { w.quickColor.selectItemAtIndex(3); }, kSimulationSettings},
      {"Quick Color at another choice", [](Views& w) { w.quickColor.selectItemAtIndex(2); },
       Union(advanced, kSimulationSettings)},
      {"Quick Color with nothing selected", [](Views& w) { w.quickColor.selectItemAtIndex(-1); },
       Union(advanced, kSimulationSettings)},
      {"Color as Grayscale on", [](Views& w) { w.gray.setState(1); }, Union(advanced, gray)},
      {"Color as Grayscale on, Custom, simulation profile chosen",
       [](Views& w) {
         // Choosing a simulation profile would open its intent and gray treatment, but Color as
         // Grayscale keeps them greyed. Index 3 opens the advanced button, so exactly the 15 names
         // in gray remain.
         w.gray.setState(1);
         w.quickColor.selectItemAtIndex(3);
         w.PopUp("SimulationSourcePopup")->selectItemAtIndex(1);
       },
       gray},
      {"sources at None: their intents follow",
       [](Views& w) {
         w.PopUp("ImageRGBSourcePopup")->selectItemAtIndex(0);
         w.PopUp("GraphicsRGBSourcePopup")->selectItemAtIndex(0);
       },
       Union(Union(advanced, kSimulationSettings), {"ImageRenderIntentPopup", "GraphicsRenderIntentPopup"})},
      {"destinations off Auto: their gray treatments follow",
       [](Views& w) {
         w.PopUp("TextDestinationProfilePopup")->selectItemAtIndex(1);
         w.PopUp("GraphicsDestinationProfilePopup")->selectItemAtIndex(1);
       },
       Union(Union(advanced, kSimulationSettings), {"TextGrayTreatmentPopup", "GraphicsGrayTreatmentPopup"})},
      {"a simulation profile: its intent and gray treatment open",
       [](Views& w) { w.PopUp("SimulationSourcePopup")->selectItemAtIndex(2); }, advanced},
      {"EdgeType at its first choice", [](Views& w) { w.edge.selectItemAtIndex(0); },
       Union(Union(advanced, kSimulationSettings), edges)},
      {"EconoMode with EdgeType elsewhere: Text EdgeEnhance stays enabled",
       [](Views& w) {
         // EconoMode greys the image and graphics enhancements but not the text one. In the next
         // case EdgeType at index 0 greys all three, whatever EconoMode says.
         w.econo.setState(1);
         w.edge.selectItemAtIndex(2);
       },
       Union(Union(advanced, kSimulationSettings), {"ImageEdgeEnhancePopup", "GraphicsEdgeEnhancePopup"})},
      {"EconoMode and EdgeType at its first choice",
       [](Views& w) {
         w.econo.setState(1);
         w.edge.selectItemAtIndex(0);
       },
       Union(Union(advanced, kSimulationSettings), edges)},
  };
  // One set of views for all cases: each pass must re-enable what the last one greyed.
  for (const Case& c : cases) {
    // This resets the values, while the enabled states come from the pass. The grayscale case with
    // Custom leaves 15 settings greyed and the case after it expects only 4 of those, so 11 must
    // be open again by the time Disabled() is read.
    for (ColorControlRow* table : {v.basic, v.advanced}) Common::commonDefaultFromPPDInfo(table);
    c.set(v);
    // Taken after the case has made its changes, so that a difference can only come from the pass.
    std::vector<int> before = v.Values();
    vColorPresetConstraints(v.joined.get());
    EXPECT_EQ(v.Disabled(), c.disabled) << c.what;
    EXPECT_EQ(v.Values(), before) << c.what << ": no rule sets a value";
  }
}

TEST(Rules, OverTheBasicTableAloneOnlyTheAdvancedButtonFollows) {
  FixturePPD ppd;
  Views v(ppd.get());
  // States no pass over the basic table may touch.
  v.PopUp("ImageRGBSourcePopup")->setEnabled(false);
  // With Color as Grayscale off and EdgeType at index 1, a pass over the joined table would enable
  // both of these pop-ups. That they stay disabled shows that the basic pass did not reach them.
  v.PopUp("TextEdgeEnhancePopup")->setEnabled(false);
  const std::set<std::string> advancedState = {"ImageRGBSourcePopup", "TextEdgeEnhancePopup"};
  // The numbers are pop-up indexes and check box states. The second case, {0, 1, 1, 0}, would grey
  // settings all over the advanced view in a joined pass; here it may only grey the button. An
  // index of -1, nothing selected, counts as not being the fourth choice.
  struct Case {
    int quickColor, gray, econo, edge;
    bool buttonEnabled;
  } cases[] = {
      {3, 0, 0, 1, true}, {0, 1, 1, 0, false}, {3, 1, 1, 0, true}, {-1, 0, 0, 1, false}, {1, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    v.quickColor.selectItemAtIndex(c.quickColor);
    v.gray.setState(c.gray);
    v.econo.setState(c.econo);
    v.edge.selectItemAtIndex(c.edge);
    vColorPresetConstraints(v.basic);
    EXPECT_EQ(v.advancedButton.isEnabled(), c.buttonEnabled) << c.quickColor;
    std::set<std::string> expected = advancedState;
    if (!c.buttonEnabled) expected.insert("GoToAdvancedOptionsButton");
    EXPECT_EQ(v.Disabled(), expected) << c.quickColor;
  }
}

TEST(Rules, AMissingConditionRowIsFalse) {
  FixturePPD ppd;
  Views v(ppd.get());
  v.gray.setState(0);
  v.econo.setState(1);
  v.edge.selectItemAtIndex(1);
  for (int i = 0; i < 21; ++i) v.popUps[i].selectItemAtIndex(0);  // sources None, destinations Auto
  // The rule is an index into cstColorOption, whose rules run from 0 to 18. Index 19 is the end
  // row, and it must answer 0 just as -1 and 1000 do.
  struct Case {
    int rule;
    bool joined;
    Boolean holds;
  } cases[] = {
      // Rule 17 has one condition under "0 OR 1": its missing second one never makes it
      // hold, where rules 16 and 18 hold by their EconoMode condition.
      {16, true, 1},  {17, true, 0},  {18, true, 1},
      // The basic table has no source rows: only the Color as Grayscale condition counts.
      {2, true, 1},   {2, false, 0},  {14, true, 1}, {14, false, 0},
      // Destination profiles at Auto: the gray-treatment rules' second conditions fail.
      {3, true, 0},   {11, true, 0},
      // Outside the table.
      {-1, true, 0},  {19, true, 0},  {1000, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bMatchCondition(c.rule, c.joined ? v.joined.get() : v.basic), c.holds) << c.rule << " " << c.joined;
  // Rule 2 gave 0 over the basic table above, where it had only this condition to go by. Turning
  // Color as Grayscale on is enough to make it hold, although the source row is still absent.
  v.gray.setState(1);
  EXPECT_EQ(bMatchCondition(2, v.basic), 1);
  // A rule that holds but whose target is not in the table does nothing to it.
  v.PopUp("ImageRenderIntentPopup")->setEnabled(true);
  vActOption(2, v.basic);
  EXPECT_TRUE(v.PopUp("ImageRenderIntentPopup")->isEnabled());
  vActOption(2, v.joined.get());
  EXPECT_FALSE(v.PopUp("ImageRenderIntentPopup")->isEnabled());
  // Rule 2 still holds at this point, with Color as Grayscale on and the source at None. The
  // reverse action enables the target all the same, so the caller has to decide which of the two
  // actions to run.
  vActReverseOption(2, v.joined.get());
  EXPECT_TRUE(v.PopUp("ImageRenderIntentPopup")->isEnabled());
  // A null table must be accepted: the pass returns without effect, and a condition over it is
  // false.
  vColorPresetConstraints(nullptr);
  EXPECT_EQ(bMatchCondition(0, nullptr), 0);
}

TEST(Rules, TheTableEndsAfterNineteenRulesAndTheCodeNamesCarryTheirLengths) {
  int rules = 0;
  // Only the end row stops this walk, so a table without one would be read past its end.
  while (cstColorOption[rules].kind != kCSTEndTable) {
    const ColorPresetRule& r = cstColorOption[rules];
    // Both halves of a rule must name the same target, compared by content, and no rule goes on
    // after its second condition.
    EXPECT_STREQ(r.target, r.secondTarget) << rules;
    EXPECT_EQ(r.secondOperator, kCSTEndExpression) << rules;
    ++rules;
  }
  EXPECT_EQ(rules, 19);
  EXPECT_EQ(cstColorOption[19].targetValue, kCSTEndExpression);
  EXPECT_EQ(cstColorOption[19].secondValue, kCSTEndExpression);
  struct Table {
    const ColorPresetCodeName* names;
    SInt32 end;
  } tables[] = {{strOpe2enum_sample, kCSTEndOperators},
                {strOption2enum_Mod, kCSTEndActions},
                {strMainOpe2enum_sample, kCSTEndKinds}};
  for (const Table& t : tables) {
    // Declared outside the loop because it is needed afterwards, when it stands at the row with
    // empty text whose code must be the table's end code. The lengths exclude the terminating
    // zero, so a five-letter name must carry 5.
    int i = 0;
    for (; t.names[i].text[0]; ++i) EXPECT_EQ(t.names[i].length, static_cast<SInt32>(strlen(t.names[i].text))) << t.names[i].text;
    EXPECT_EQ(t.names[i].code, t.end);
  }
}

}  // namespace
