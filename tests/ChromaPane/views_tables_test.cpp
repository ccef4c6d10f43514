// The two views from the nib "PDEMain": their tables, choice lists, the write probe
// behind "Management Profile", switching between the views, the order in which the
// controller hands operations on, and the download-manager button.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "PDECommon.h"
#include "QVHelperCommand.h"
#include "QVSys.h"
#include "core_FixturePPD.h"
#include "views_fixture.h"

namespace {

using Advanced = AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65;

// Gives the indexes of the rows that have a choice list. The caller passes the count because this
// does not stop at a null control and so also sees rows behind a gap.
std::vector<int> RowsWithChoices(const ColorControlRow* table, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i)
    if (table[i].choices) out.push_back(i);
  return out;
}

// The upper bound is left out, so Range(0, 5) gives 0 to 4; it is empty when to is not above from.
std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}

// The tables end with a row whose control is null, and that row is part of the count: 10 rows give
// a walk of 9, and 47 give 46. In the advanced table rows 0 to 20 are pop-ups and row 21 is the
// tab view.
TEST_F(ColourViews, TablesHaveTheirRowsAndOnlyKeywordRowsGetChoiceLists) {
  FixturePPD ppd;
  Open(ppd.get());
  ASSERT_NE(owner.onColorView->getControlData(), nullptr);
  ASSERT_NE(owner.onAdvancedView->getControlData(), nullptr);
  EXPECT_EQ(owner.onColorView->getControlCount(), 10);
  EXPECT_EQ(owner.onAdvancedView->getControlCount(), 47);
  // Labels, the tab view and the buttons stand for no option; the end rows close both.
  EXPECT_EQ(RowsWithChoices(owner.onColorView->getControlData(), 10), Range(0, 5));
  EXPECT_EQ(RowsWithChoices(owner.onAdvancedView->getControlData(), 47), Range(0, 21));
  EXPECT_EQ(owner.onColorView->getControlData()[9].control, nullptr);
  EXPECT_EQ(owner.onAdvancedView->getControlData()[46].control, nullptr);
  EXPECT_EQ(owner.onAdvancedView->getControlData()[21].control, owner.onAdvancedView->tab_SwitchVew);
  // Every control of the tables is connected.
  EXPECT_EQ(ColorTableWalkCount(owner.onAdvancedView->getControlData()), 46);
  EXPECT_EQ(ColorTableWalkCount(owner.onColorView->getControlData()), 9);
}

TEST_F(ColourViews, APPDWithoutAnOptionLeavesOnlyThatRowWithoutChoices) {
  // Zero keeps no choice of this option, which is row 4 of the advanced table.
  EditedPPD ppd({{"QVImageHalftone", 0}});
  ASSERT_NE(ppd.get(), nullptr);
  Open(ppd.get());
  std::vector<int> expected = Range(0, 21);
  expected.erase(expected.begin() + 4);
  EXPECT_EQ(RowsWithChoices(owner.onAdvancedView->getControlData(), 47), expected);
  EXPECT_EQ(owner.onAdvancedView->menus[4]->numberOfItems(), 0);
  Save();
  // A row without choices stores nothing at all, not an empty value, and the rows after it are
  // still saved.
  EXPECT_EQ(ModelText("QVImageHalftone"), "(none)");
  EXPECT_EQ(ModelText("QVTextHalftone"), "Smooth");
}

// Without a PPD the rows are still built, so the counts stay the same, but no row gets a choice
// list and saving leaves the settings empty.
TEST_F(ColourViews, NoPPDBuildsTablesWithoutChoicesAndStoresNothing) {
  Open(nullptr);
  EXPECT_EQ(owner.onAdvancedView->getControlCount(), 47);
  EXPECT_TRUE(RowsWithChoices(owner.onAdvancedView->getControlData(), 47).empty());
  EXPECT_TRUE(RowsWithChoices(owner.onColorView->getControlData(), 10).empty());
  Save();
  EXPECT_EQ(CFDictionaryGetCount(Model()), 0);
}

// A null control ends a walk in the same way as the end row. With the outlet of row 4 missing,
// just rows 0 to 3 get choices and appear in the summary, although the table still counts 47 rows.
TEST_F(ColourViews, AnUnconnectedOutletEndsTheWalksAtItsRow) {
  std::string nib = qvtest::ReadTextFile(QV_CHROMA_NIB);
  // The search text includes the line break and the tabs of the nib, so it must match the way the
  // nib file is laid out.
  size_t at = nib.find("<key>outlet</key>\n\t\t\t<string>menu_iHalftone</string>");
  ASSERT_NE(at, std::string::npos);
  // Widens the match to the whole connection: back to the opening tag before it and on past the
  // closing tag, whose seven characters are the + 7. Cutting less would leave a broken property
  // list.
  size_t begin = nib.rfind("<dict>", at), end = nib.find("</dict>", at) + 7;
  nib.erase(begin, end - begin);
  std::string why;
  ASSERT_TRUE(LoadNib(&why, nib)) << why;
  FixturePPD ppd;
  Build(ppd.get());
  EXPECT_EQ(owner.onAdvancedView->getControlCount(), 47);
  EXPECT_EQ(RowsWithChoices(owner.onAdvancedView->getControlData(), 47), Range(0, 4));
  // The pop-ups after it got no menus, and the summary stops there too.
  EXPECT_EQ(owner.onAdvancedView->menus[5]->numberOfItems(), 0);
  CFRef<CFMutableDictionaryRef> dict(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFRef<CFMutableArrayRef> order(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  owner.onAdvancedView->getSummaryText_addArray(dict.get(), order.get());
  EXPECT_EQ(CFArrayGetCount(order.get()), 4);
}

// The button is enabled by the reply that says TRUE; a reply of FALSE, an unknown text and a
// helper that is not there leave it disabled.
TEST_F(ColourViews, ManagementProfileFollowsOneWriteProbePerBuild) {
  struct Case {
    const char* reply;  // none: no helper installed
    bool enabled;
  } cases[] = {{"qvPListIsAdminProfile_XPC=TRUE", true},
               {"qvPListIsAdminProfile_XPC=FALSE", false},
               {"no", false},
               {nullptr, false}};
  FixturePPD ppd;
  int probes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply ? c.reply : "no helper");
    if (c.reply)
      ProbeAnswers(c.reply);
    else
      ASSERT_EQ(unlink(QVHelperPath().c_str()), 0);
    // Drops the controller before its objects are destroyed; a new nib and a new build then bring
    // the next probe.
    owner.painChange = nullptr;
    objects.clear();
    std::string why;
    ASSERT_TRUE(LoadNib(&why)) << why;
    Build(ppd.get());
    EXPECT_EQ(owner.onAdvancedView->button_ManageProfile->isEnabled(), c.enabled);
    if (c.reply) {
      // The count runs on over the cases, so it must grow by exactly one for each build with a
      // helper.
      EXPECT_EQ(ProbeCount(), ++probes);
    }
    owner.painChange->deallocPDEControlTableEachView();
  }
}

// Building the tables again sets the tab view back to its first tab, whatever tab the user left
// open.
TEST_F(ColourViews, TheAdvancedViewOpensOnImage) {
  FixturePPD ppd;
  Open(ppd.get());
  Click("GoToAdvancedOptionsButton");
  Tab("Simulation");
  EXPECT_NE(Shown<NSPopUpButton>("SimulationSourcePopup"), nullptr);
  EXPECT_EQ(Shown<NSPopUpButton>("ImageRGBSourcePopup"), nullptr);  // out of reach on another tab
  owner.painChange->deallocPDEControlTableEachView();
  owner.painChange->creatPDEControlTableEachView();
  EXPECT_EQ(owner.onAdvancedView->tab_SwitchVew->indexOfSelectedTabViewItem(), 0);
  EXPECT_NE(Shown<NSPopUpButton>("ImageRGBSourcePopup"), nullptr);
}

// The main view holds one of the two views at a time, and a switch gives the incoming view the
// size of the main view, here 610 by 430.
TEST_F(ColourViews, SwitchingLeavesExactlyOneViewSizedToTheMainView) {
  std::string why;
  ASSERT_TRUE(LoadNib(&why)) << why;
  NSView* main = owner.pdeMainView;
  // A size of the test's own, so that the bounds checked below come from the switch and not from
  // the nib.
  main->setFrameSize(NSSize{610, 430});
  // Before the tables exist the button does nothing.
  Click("GoToAdvancedOptionsButton");
  EXPECT_EQ(main->subviews(), std::vector<NSView*>{owner.onColorView});

  FixturePPD ppd;
  Build(ppd.get());
  Click("GoToAdvancedOptionsButton");
  ASSERT_EQ(main->subviews(), std::vector<NSView*>{owner.onAdvancedView});
  NSRect b = owner.onAdvancedView->bounds();
  EXPECT_EQ(std::vector<double>({b.origin.x, b.origin.y, b.size.width, b.size.height}),
            std::vector<double>({0, 0, 610, 430}));
  // Once the basic view has left the main view, its button can no longer be found as shown.
  EXPECT_EQ(Shown<NSButton>("GoToAdvancedOptionsButton"), nullptr);
  Click("HideAdvancedOptionsButton");
  EXPECT_EQ(main->subviews(), std::vector<NSView*>{owner.onColorView});
  b = owner.onColorView->bounds();
  EXPECT_EQ(std::vector<double>({b.size.width, b.size.height}), std::vector<double>({610, 430}));
  // The panel's willShow asks for the basic view while it is already there.
  owner.painChange->ShowAdvancedToColorView();
  EXPECT_EQ(main->subviews(), std::vector<NSView*>{owner.onColorView});
}

// The order depends on the operation: the PPD keywords come from the advanced view first and then
// the basic one, while the tables come from the basic view first.
TEST_F(ColourViews, OperationsReachTheViewsInTheirOrder) {
  FixturePPD ppd;
  Open(ppd.get());
  CFRef<CFMutableArrayRef> keys(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  owner.painChange->addPPDArrayEachView(keys.get());
  EXPECT_EQ(QVTestTexts(keys.get()),
            (std::vector<std::string>{
                "QVImageRGBSource", "QVImageRenderIntent", "QVImageGrayTreatment", "QVImageDestinationProfile",
                "QVImageHalftone", "QVImageEdgeEnhance", "QVTextRGBSource", "QVTextRenderIntent",
                "QVTextGrayTreatment", "QVTextDestinationProfile", "QVTextHalftone", "QVTextEdgeEnhance",
                "QVGraphicsRGBSource", "QVGraphicsRenderIntent", "QVGraphicsGrayTreatment",
                "QVGraphicsDestinationProfile", "QVGraphicsHalftone", "QVGraphicsEdgeEnhance", "QVSimSource",
                "QVSimRenderIntent", "QVSimGrayTreatment", "QVQuickColor", "QVBrightness", "QVColorAsGray",
                "QVEconoMode", "QVEdgeType"}));

  ColorControlRow* slots[5];
  // Fills the slots with a value that is neither null nor a table, so the last three can be null
  // just if the call clears the slots it does not use. The pointer is compared and not followed.
  for (auto*& s : slots) s = reinterpret_cast<ColorControlRow*>(&slots);
  EXPECT_EQ(owner.painChange->getControlDataEachView_count(slots, 5), 2);
  EXPECT_EQ(slots[0], owner.onColorView->getControlData());
  EXPECT_EQ(slots[1], owner.onAdvancedView->getControlData());
  EXPECT_EQ(std::vector<ColorControlRow*>(slots + 2, slots + 5), std::vector<ColorControlRow*>(3, nullptr));
}

// Quick Color sends selectItem, the other three choices here send constraints, and the button that
// switches the view sends neither.
TEST_F(ColourViews, ControlsSendTheRuleActionsToTheOwner) {
  FixturePPD ppd;
  Open(ppd.get());
  ChooseTitled("QuickColorPopup", "Custom");
  EXPECT_EQ(owner.selectItemSent, 1);
  Click("ColorAsGrayCheckBox");
  ChooseTitled("EdgeTypePopup", "Off");
  Click("GoToAdvancedOptionsButton");
  ChooseTitled("ImageRGBSourcePopup", "None");
  EXPECT_EQ(owner.constraintsSent, 3);
  EXPECT_EQ(owner.selectItemSent, 1);
}

// Waits at least five seconds, 200 turns of 25 ms, before giving up. The file must also have
// content, because the shell creates it before echo writes to it.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    if (qvtest::PathExists(path) && !qvtest::ReadTextFile(path).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST_F(ColourViews, DownloadManagerStartsTheInstalledApplicationOrNothing) {
  FixturePPD ppd;
  Open(ppd.get());
  Click("GoToAdvancedOptionsButton");
  // This click must come before the application folder is made, as it covers the case where
  // nothing is installed.
  Click("DownloadManagerButton");  // not installed: nothing happens

  std::string app = QVRootPath(kQVDownloadManagerPath);
  // MakeFolder takes a path below the test root, so the root and the slash after it are cut off.
  ASSERT_FALSE(root.MakeFolder(app.substr(root.path().size() + 1) + "/Contents/MacOS").empty());
  std::string marker = root.Sub("started");
  std::string exe = app + "/Contents/MacOS/Z PX540-1 Download Manager";
  // A script stands in for the application: it writes the number of its arguments and its working
  // folder to the marker. Started without arguments, its line begins with "0 ".
  ASSERT_TRUE(qvtest::WriteTextFile(exe, "#!/bin/sh\necho \"$# $(pwd)\" > '" + marker + "'\n"));
  // Without the execute permission the script could not be started and the marker would not
  // appear.
  ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
  Click("DownloadManagerButton");
  ASSERT_TRUE(WaitForFile(marker));
  EXPECT_EQ(qvtest::ReadTextFile(marker).substr(0, 2), "0 ");  // no arguments
}

}  // namespace
