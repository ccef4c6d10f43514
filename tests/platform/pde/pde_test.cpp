// The seam that carries a scripted user's acts to the panels' controls and answers to
// modal alerts and open panels.
#include <gtest/gtest.h>

#include "AppKit.h"
#include "PDEPlugIn.h"
#include "PDEUserActions.h"

namespace {

TEST(ModalAnswers, EachKindTakesItsEarliestAnswer) {
  // The queue outlives a single test, so it is emptied here and again at the end.
  PDEClearModalAnswers();
  PDEQueueModalAnswer({PDEModalKind::kOpenPanel, false, "/tmp/a.icc"});
  PDEQueueModalAnswer({PDEModalKind::kAlert, false, "OK"});
  PDEQueueModalAnswer({PDEModalKind::kOpenPanel, true, ""});
  PDEQueueModalAnswer({PDEModalKind::kAlert, false, "Cancel"});
  // The count covers both kinds together.
  EXPECT_EQ(PDEPendingModalAnswers(), 4u);

  PDEModalAnswer a;
  // The alert was queued second. Taking by kind passes over the open panel's answer ahead of it
  // and leaves that one in place.
  ASSERT_TRUE(PDETakeModalAnswer(PDEModalKind::kAlert, &a));
  EXPECT_EQ(a.value, "OK");
  ASSERT_TRUE(PDETakeModalAnswer(PDEModalKind::kOpenPanel, &a));
  EXPECT_FALSE(a.cancel);
  EXPECT_EQ(a.value, "/tmp/a.icc");
  ASSERT_TRUE(PDETakeModalAnswer(PDEModalKind::kOpenPanel, &a));
  EXPECT_TRUE(a.cancel);
  // One alert answer is still pending here, but an answer of another kind does not serve: the call
  // returns false and the count below stays at 1.
  EXPECT_FALSE(PDETakeModalAnswer(PDEModalKind::kOpenPanel, &a));
  EXPECT_EQ(PDEPendingModalAnswers(), 1u);
  PDEClearModalAnswers();
  EXPECT_FALSE(PDETakeModalAnswer(PDEModalKind::kAlert, &a));
}

// Fills the panel argument that perform() requires. The view is handed over separately, so
// panelView() may return null.
class NoPanel : public PDEPanel {
 public:
  NSView* panelView() override { return nullptr; }
  CFRef<CFStringRef> panelName() override { return CFRef<CFStringRef>(); }
  CFRef<CFStringRef> panelKind() override { return CFRef<CFStringRef>(); }
  CFRef<CFArrayRef> supportedPPDOptionKeys() override { return CFRef<CFArrayRef>(); }
  void willShow() override {}
  bool shouldHide() override { return true; }
  bool shouldPrint() override { return true; }
  void PPDOptionKeyValueDidChange(CFStringRef, CFStringRef) override {}
  bool restoreValuesAndReturnError(CFTypeRef*) override { return true; }
  bool saveValuesAndReturnError(CFTypeRef*) override { return true; }
  CFRef<CFDictionaryRef> summaryInfo() override { return CFRef<CFDictionaryRef>(); }
};

class Recording : public PDEUserActionPerformer {
 public:
  // Notes the control's identifier and reports success without touching the view, so a control
  // that changes state must have been moved by some other performer.
  int perform(PDEPanel&, NSView*, const PDEUserAction& act, std::string*) override {
    seen = act.control;
    return 0;
  }
  std::string seen;
};

TEST(UserActions, TheWindowSystemActsUntilAPlugInInstallsItsOwnPerformer) {
  NoPanel panel;
  NSView view;
  NSButton check;
  check.setButtonType(NSButtonTypeSwitch);
  // The identifier is what an act's control name is matched against.
  check.setIdentifier(CFSTR("EconoMode"));
  view.addSubview(&check);

  PDEUserActionPerformer* windowSystem = PDEGetUserActionPerformer();
  ASSERT_EQ(windowSystem, PDEWindowSystemUserActionPerformer());
  std::string why;
  EXPECT_EQ(windowSystem->perform(panel, &view, {PDEUserActionKind::kToggle, "EconoMode", ""}, &why), 0) << why;
  EXPECT_EQ(check.state(), 1);
  // Typing needs a text field, and EconoMode is a button: the act fails with -1 and the reason is
  // put into why.
  EXPECT_EQ(windowSystem->perform(panel, &view, {PDEUserActionKind::kType, "EconoMode", "x"}, &why), -1);
  EXPECT_NE(why.find("no text field"), std::string::npos) << why;

  Recording own;
  // The performer is installed by pointer, so own has to stay alive until another one takes its
  // place.
  PDESetUserActionPerformer(&own);
  ASSERT_EQ(PDEGetUserActionPerformer(), &own);
  EXPECT_EQ(PDEGetUserActionPerformer()->perform(panel, &view, {PDEUserActionKind::kToggle, "EconoMode", ""}, &why), 0);
  EXPECT_EQ(own.seen, "EconoMode");
  // Still 1 from the first toggle: a second toggle by the window system would have brought it back
  // to 0.
  EXPECT_EQ(check.state(), 1);
  // Null leaves no performer at all rather than bringing back the default, so the window system's
  // must be installed again for whatever runs later.
  PDESetUserActionPerformer(nullptr);
  EXPECT_EQ(PDEGetUserActionPerformer(), nullptr);
  PDESetUserActionPerformer(windowSystem);
}

}  // namespace
