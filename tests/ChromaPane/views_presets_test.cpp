// Quick Color presets in the advanced view and the pane's summary.
#include "PDECommon.h"
#include "core_FixturePPD.h"
#include "views_fixture.h"

namespace {

using Advanced = AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65;

// Holds what one call of getSummaryTextEachView_addArray delivers: dict maps an option's name to
// its text, and order keeps the names in the order they were added. Both start empty, and the
// tests take a new Summary for each call, so names from two calls are not mixed.
struct Summary {
  // The CFType callbacks compare keys by CFEqual, not by address. The lookup in operator[] depends
  // on this, because it builds a new key string from the C string.
  CFRef<CFMutableDictionaryRef> dict{
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks)};
  CFRef<CFMutableArrayRef> order{CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks)};
  std::string operator[](const char* name) const {
    CFRef<CFStringRef> k(CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8));
    return QVTestText(CFDictionaryGetValue(dict.get(), k.get()));
  }
  std::vector<std::string> Names() const { return QVTestTexts(order.get()); }
};

// Reads the selected indexes in the order of menus: 0 to 5 are the image rows, 6 to 11 text, 12 to
// 17 graphics and 18 to 20 simulation. The expected lists in the preset cases use the same
// positions.
std::vector<int> Selected(Advanced* v) {
  std::vector<int> out;
  for (NSPopUpButton* p : v->menus) out.push_back(static_cast<int>(p->indexOfSelectedItem()));
  return out;
}

// The order matters, because Names() is compared as a list. The first name stays apart from the
// others: it is missing from the summary when Quick Color has no selected title, which is why one
// test compares from begin() + 1.
const std::vector<std::string> kBasicNames = {"Schnellfarbe", "Brightness", "Color as Grayscale", "EconoMode",
                                              "EdgeType"};
// Six names each for image, text and graphics and three for simulation make 21; with the five
// basic names the full summary has 26.
const std::vector<std::string> kAdvancedNames = {
    "Image RGB Source", "Image RGB Intent", "Image RGB Gray Treatment", "Image Destination Profile",
    "Image Halftone", "Image EdgeEnhance", "Text RGB Source", "Text RGB Intent", "Text RGB Gray Treatment",
    "Text Destination Profile", "Text Halftone", "Text EdgeEnhance", "Graphics RGB Source", "Graphics RGB Intent",
    "Graphics RGB Gray Treatment", "Graphics Destination Profile", "Graphics Halftone", "Graphics EdgeEnhance",
    "Simulation Profile", "Match Paper Color", "CMYK Gray Treatment"};

std::vector<std::string> All() {
  std::vector<std::string> all = kBasicNames;
  all.insert(all.end(), kAdvancedNames.begin(), kAdvancedNames.end());
  return all;
}

// EconoMode overrides single positions of a preset. For Presentation it turns positions 5 and 17,
// the image and graphics edge enhancement, from 1 to 0 but leaves position 11, the text one, at 1.
// For Standard just position 17 changes, and Photo is the same both ways.
TEST_F(ColourViews, PresetsSelectTheirItemsWithTheEconoModeOverrides) {
  FixturePPD ppd;
  Open(ppd.get());
  struct Case {
    const char* quickColor;
    bool econo;
    std::vector<int> selected;
  } cases[] = {
      {"Standard", false, {1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 2, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0}},
      {"Standard", true, {1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 2, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0}},
      {"Photo", false, {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"Photo", true, {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"Presentation", false, {1, 1, 1, 0, 2, 1, 1, 1, 1, 0, 2, 1, 1, 1, 1, 0, 2, 1, 0, 0, 0}},
      {"Presentation", true, {1, 1, 1, 0, 2, 0, 1, 1, 1, 0, 2, 1, 1, 1, 1, 0, 2, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.quickColor) + (c.econo ? " with EconoMode" : ""));
    ChooseTitled("QuickColorPopup", c.quickColor);
    // A click toggles the box, and its state carries over from the case before, so it is clicked
    // just when it differs from what the case wants.
    if (owner.onColorView->getEconoModeValue() != c.econo) Click("EconoModeCheckBox");
    // Moves the pop-ups to their last item first. Where the preset wants another item, a pop-up it
    // failed to set would then show up as a wrong index.
    for (NSPopUpButton* p : owner.onAdvancedView->menus) p->selectItemAtIndex(p->numberOfItems() - 1);
    owner.painChange->changeAdvancedItemAccodingQuickColor();
    EXPECT_EQ(Selected(owner.onAdvancedView), c.selected);
  }
}

TEST_F(ColourViews, TheCustomSettingAndNoSelectionLeaveTheAdvancedView) {
  FixturePPD ppd;
  // The default names a choice that does not exist, so Quick Color opens with no selection and its
  // value is -1.
  ppd.SetDefaultChoice("QVQuickColor", "Gone");
  Open(ppd.get());
  EXPECT_EQ(owner.onColorView->getQuickColorValue(), -1);
  std::vector<int> before = Selected(owner.onAdvancedView);
  owner.painChange->changeAdvancedItemAccodingQuickColor();
  EXPECT_EQ(Selected(owner.onAdvancedView), before);
  // No preset items; Quick Color itself has no selected title to show.
  Summary s;
  owner.painChange->getSummaryTextEachView_addArray(s.dict.get(), s.order.get());
  EXPECT_EQ(s.Names(), std::vector<std::string>(kBasicNames.begin() + 1, kBasicNames.end()));

  ChooseTitled("QuickColorPopup", "Custom");
  Click("GoToAdvancedOptionsButton");
  ChooseTitled("ImageHalftonePopup", "Fine");
  // Taken again after the halftone was changed, so the comparison covers the user's own setting
  // and not the opening state.
  before = Selected(owner.onAdvancedView);
  owner.painChange->changeAdvancedItemAccodingQuickColor();
  EXPECT_EQ(Selected(owner.onAdvancedView), before);
  Summary custom;
  owner.painChange->getSummaryTextEachView_addArray(custom.dict.get(), custom.order.get());
  EXPECT_EQ(custom.Names(), All());
  EXPECT_EQ(custom["Schnellfarbe"], "Custom");
  // With the custom setting the texts come from the pop-ups themselves, so the halftone chosen
  // above appears.
  EXPECT_EQ(custom["Image Halftone"], "Fine");
}

TEST_F(ColourViews, APresetsSummaryShowsItsTitlesEachNameOnce) {
  FixturePPD ppd;
  Open(ppd.get());
  ChooseTitled("QuickColorPopup", "Presentation");
  Click("EconoModeCheckBox");
  for (NSPopUpButton* p : owner.onAdvancedView->menus) p->selectItemAtIndex(p->numberOfItems() - 1);
  Summary s;
  owner.painChange->getSummaryTextEachView_addArray(s.dict.get(), s.order.get());
  EXPECT_EQ(s.Names(), All());
  // The dictionary can hold a name just once, so 26 entries beside a list of 26 names show that no
  // name was added twice.
  EXPECT_EQ(CFDictionaryGetCount(s.dict.get()), 26);
  // Presentation alone would give On here; EconoMode turns index 1 into 0. The text row below is
  // not overridden and stays On.
  EXPECT_EQ(s["Image EdgeEnhance"], "Off");
  EXPECT_EQ(s["Graphics EdgeEnhance"], "Off");
  EXPECT_EQ(s["Text EdgeEnhance"], "On");
  EXPECT_EQ(s["Image Halftone"], "Fine");
  EXPECT_EQ(s["Image RGB Intent"], "Saturation");
  EXPECT_EQ(s["EconoMode"], "On");
  // The summary describes the preset, not what the advanced view holds now.
  EXPECT_EQ(owner.onAdvancedView->menus[5]->indexOfSelectedItem(), 1);

  // EconoMode is still on from the click above, so the graphics edge enhancement of Standard is
  // Off here too.
  ChooseTitled("QuickColorPopup", "Standard");
  Summary standard;
  owner.painChange->getSummaryTextEachView_addArray(standard.dict.get(), standard.order.get());
  EXPECT_EQ(standard["Graphics EdgeEnhance"], "Off");
  EXPECT_EQ(standard["Image EdgeEnhance"], "Off");
  EXPECT_EQ(standard["Text Halftone"], "Fine");
  EXPECT_EQ(standard["Simulation Profile"], "None");
}

TEST_F(ColourViews, APresetIndexBeyondThePPDsChoicesLeavesThatPopUp) {
  WriteProfiles({{"warm.icc", "Warm", 4, 6}, {"cool.icc", "Cool", 5, 6}});
  // The number is how many choices of the option remain. With two halftones the preset's index 2
  // is out of range, so the pop-up keeps Detail at index 1.
  EditedPPD ppd({{"QVImageHalftone", 2}, {"QVTextRGBSource", 1}});
  ASSERT_NE(ppd.get(), nullptr);
  Open(ppd.get());
  ChooseTitled("QuickColorPopup", "Presentation");
  Click("GoToAdvancedOptionsButton");
  ChooseTitled("ImageHalftonePopup", "Detail");
  Tab("Text");
  // One PPD choice, then the two profiles: the preset's item 1 is no choice of the PPD.
  ChooseTitled("TextRGBSourcePopup", "None");
  owner.painChange->changeAdvancedItemAccodingQuickColor();
  EXPECT_EQ(owner.onAdvancedView->menus[4]->indexOfSelectedItem(), 1);
  EXPECT_EQ(owner.onAdvancedView->menus[6]->indexOfSelectedItem(), 0);
  EXPECT_EQ(owner.onAdvancedView->menus[10]->indexOfSelectedItem(), 2);  // the other halftones follow the preset
  Summary s;
  owner.painChange->getSummaryTextEachView_addArray(s.dict.get(), s.order.get());
  // For a pop-up the preset could not set, the summary gives the title it shows now, so the list
  // still has its 26 names.
  EXPECT_EQ(s["Image Halftone"], "Detail");
  EXPECT_EQ(s["Text RGB Source"], "None");
  EXPECT_EQ(s.Names().size(), 26u);
}

}  // namespace
