// The plug-in's principal class and the pane's life: panels by type, the paper-change
// refresh from creation to release, and the login name written on every store.
#include <gtest/gtest.h>

#include "QVNotificationCenter.h"
#include "QVSys.h"
#include "pane_Fixture.h"

namespace {

using PlugIn = AccessPanePlugIn_A6C13B9D_815F_4830_91F3_60096E9CC20A;

TEST(PlugIn, PanelsByTypeAndOnlyWithAPPD) {
  TempRoot root;
  NSBundle* bundle = NSBundle::bundleWithPath(PaneTest::BuiltBundle());
  ASSERT_NE(nullptr, bundle);
  PlugIn plugIn;
  EXPECT_TRUE(plugIn.initWithBundle(bundle));
  EXPECT_TRUE(plugIn.initWithBundle(nullptr));  // the first bundle stays
  ppd_file_t* ppd = ppdOpenFile(QV_TEST_PPD);
  ASSERT_NE(nullptr, ppd);
  struct Case {
    ppd_file_t* ppd;
    CFStringRef type;
    bool list;
    size_t panels;
  } cases[] = {
      {ppd, kPDEPrintDialogPanelTypeID, true, 1},
      {ppd, CFSTR("another panel type"), true, 0},
      {nullptr, kPDEPrintDialogPanelTypeID, false, 0},
      {nullptr, CFSTR("another panel type"), true, 0},
  };
  for (const Case& c : cases) {
    auto host = std::make_shared<TestCallback>(c.ppd);
    std::optional<PDEPanelList> panels = plugIn.PDEPanelsForType(c.type, host);
    ASSERT_EQ(c.list, panels.has_value()) << U8(c.type);
    if (!panels) continue;
    ASSERT_EQ(c.panels, panels->size());
    if (c.panels) {
      EXPECT_EQ("Security", U8((*panels)[0]->panelName().get()));
      EXPECT_EQ("com.quarvel.print.pde.ZPX540-1.Security", U8((*panels)[0]->panelKind().get()));
      EXPECT_EQ(8, CFArrayGetCount((*panels)[0]->supportedPPDOptionKeys().get()));
    }
  }
  ppdClose(ppd);
}

TEST(Lifecycle, APaperChangeRefreshesUntilThePaneIsReleased) {
  auto t = std::make_unique<PaneTest>();
  auto* box = t->Control<NSButton>("userAuthenticationCheckBox");
  // A state the pane was not told of: the refresh shows the row's value again.
  box->setState(NSControlStateValueOn);
  CFNotificationCenterPostNotification(CFNotificationCenterGetLocalCenter(), kPMPrintDestinationPaperDidChangeNotification,
                                       nullptr, nullptr, true);
  EXPECT_EQ(NSControlStateValueOff, box->state());
  t.reset();
  // Nobody hears it now, and nothing breaks.
  CFNotificationCenterPostNotification(CFNotificationCenterGetLocalCenter(), kPMPrintDestinationPaperDidChangeNotification,
                                       nullptr, nullptr, true);
}

TEST(Lifecycle, EveryStoreWritesTheLoginName) {
  PaneTest t;
  CFStringRef key = CFSTR("com.quarvel.printers.ZPX540-1.loginName");
  EXPECT_EQ(QVFullUserName(), U8(CFDictionaryGetValue(t.host().Model(), key)));
  CFDictionaryRemoveValue(t.host().Model(), key);
  t.pane()->willShow();
  EXPECT_EQ(QVFullUserName(), U8(CFDictionaryGetValue(t.host().Model(), key)));
}

TEST(Lifecycle, AnotherPanesChoiceAndRestoringDefaults) {
  PaneTest t;
  t.pane()->PPDOptionKeyValueDidChange(CFSTR("QVAuthenticationZPX540"), CFSTR("True"));
  EXPECT_EQ(NSControlStateValueOn, t.Control<NSButton>("userAuthenticationCheckBox")->state());
  EXPECT_TRUE(t.Control<NSMatrix>("userRadioButton")->isEnabled());
  // A key no row has only refreshes.
  t.pane()->PPDOptionKeyValueDidChange(CFSTR("qvauthenticationzpx540"), CFSTR("False"));
  EXPECT_EQ("True", t.RowValue(1));
  // Restoring takes the defaults, then what the model dictionary holds.
  CFDictionarySetValue(t.host().Model(), CFSTR("PrintModeZPX540"), CFSTR("HoldPrint"));
  EXPECT_TRUE(t.pane()->restoreValuesAndReturnError(nullptr));
  EXPECT_EQ("HoldPrint", t.RowValue(0));
  EXPECT_EQ(2, t.Control<NSPopUpButton>("waitModePopUp")->indexOfSelectedItem());
}

}  // namespace
