// Modal windows run the user's acts until their code stops them; alerts and open panels
// take the answers queued for them; the host's script reaches controls by name.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "AppKit.h"
#include "QVTestText.h"

namespace {

using qvtest::Text;

// A window's controller: its OK button stops the run with OK, Cancel with Cancel.
class Controller : public NSObject, public NSObjectProtocol {
 public:
  NSWindow window{NSMakeRect(0, 0, 300, 200)};
  // outside is never put into the window's view, so a click on it counts as a click behind the
  // modal window.
  NSButton ok, cancel, outside;
  Controller() {
    ok.setIdentifier(CFSTR("OK"));
    cancel.setIdentifier(CFSTR("Cancel"));
    for (NSButton* b : {&ok, &cancel}) {
      window.contentView()->addSubview(b);
      b->setTarget(this);
      b->setAction("finish:");
    }
  }
  bool respondsToSelector(std::string_view s) const override { return s == "finish:"; }
  // The selector name is not looked at, and any sender but ok means Cancel, so a new button aimed
  // at this object needs a case of its own here. Stopping the run does not close the window.
  bool performSelector(std::string_view, NSObject* sender) override {
    NSApplication::sharedApplication()->stopModalWithCode(sender == &ok ? NSModalResponseOK : NSModalResponseCancel);
    return true;
  }
};

// The user's acts during a modal run, one per call of the source.
class Acts {
 public:
  // The source keeps a pointer to this object, so the object must stay in place and outlive any
  // run that uses it; the destructor takes the source away. Returning false tells the run that the
  // user has nothing more to do.
  explicit Acts(std::deque<std::function<void()>> acts) : acts_(std::move(acts)) {
    QVSetUserEventSource([this] {
      if (acts_.empty()) return false;
      // The act is taken off the queue before it runs, so left() no longer counts it, and a modal
      // run started from within the act would go on with the next one instead of repeating it.
      auto act = std::move(acts_.front());
      acts_.pop_front();
      act();
      return true;
    });
  }
  ~Acts() { QVSetUserEventSource(nullptr); }
  size_t left() const { return acts_.size(); }

 private:
  std::deque<std::function<void()>> acts_;
};

// The first act is refused and must not end the run, the second clicks OK, and the third stays in
// the queue, which is why one act is left.
TEST(Modal, TheRunTakesActsUntilTheWindowsCodeStopsIt) {
  Controller c;
  std::string outsideWhy;
  int outsideResult = 0;
  Acts acts({[&] { outsideResult = QVUserClick(&c.outside, &outsideWhy); }, [&] { QVUserClick(&c.ok); },
             [] { ADD_FAILURE() << "an act after the run ended"; }});
  NSModalResponse r = NSApplication::sharedApplication()->runModalForWindow(&c.window);
  EXPECT_EQ(r, NSModalResponseOK);
  EXPECT_EQ(acts.left(), 1u);
  EXPECT_EQ(outsideResult, -1);  // behind the modal window
  EXPECT_NE(outsideWhy.find("modal"), std::string::npos);
  EXPECT_TRUE(c.window.isVisible());  // the window's code closes it
  EXPECT_EQ(NSApplication::sharedApplication()->modalWindow(), nullptr);
}

// With an empty queue the source returns false on its first call, so the run ends with Abort
// rather than waiting for a click.
TEST(Modal, ARunThatRunsOutOfActsIsAborted) {
  Controller c;
  Acts acts({});
  EXPECT_EQ(NSApplication::sharedApplication()->runModalForWindow(&c.window), NSModalResponseAbort);
  NSApplication::sharedApplication()->stopModal();  // without a run: nothing
}

TEST(Modal, WindowsCentreOnTheScreen) {
  NSWindow w(NSMakeRect(0, 0, 440, 300));
  w.setTitle(CFSTR("ProfileTitle"));
  w.center();
  EXPECT_EQ(w.frame().origin.x, (kQVScreenFrame.size.width - 440) / 2);
  // y is held only to a bound: AppKit measures from the bottom left, so a larger y puts the window
  // above the exact middle.
  EXPECT_GT(w.frame().origin.y, (kQVScreenFrame.size.height - 300) / 2);
  EXPECT_EQ(Text(w.title().get()), "ProfileTitle");
}

TEST(Alert, TakesTheQueuedAnswerOrTheDefaultButton) {
  // The queued answers and the list of shown alerts outlive a single test, so both are emptied
  // first; the counts at the end would otherwise take in what earlier tests left.
  QVClearModalAnswers();
  NSApplication* app = NSApplication::sharedApplication();
  app->clearShownAlerts();
  struct Case {
    const char* answer;  // null: none queued
    NSModalResponse response;
  } cases[] = {{nullptr, NSAlertFirstButtonReturn}, {"Cancel", NSAlertSecondButtonReturn},
               {"No such button", NSAlertFirstButtonReturn}};
  for (const Case& c : cases) {
    // The answer is matched against the button titles: Cancel is the second button added and gives
    // the second response, while a title that no button has falls back to the first.
    if (c.answer) QVQueueModalAnswer({QVModalKind::kAlert, false, c.answer});
    NSAlert alert;
    alert.setMessageText(CFSTR("The user name is empty.\n"));
    alert.addButtonWithTitle(CFSTR("OK"));
    alert.addButtonWithTitle(CFSTR("Cancel"));
    EXPECT_EQ(alert.runModal(), c.response) << (c.answer ? c.answer : "none");
  }
  // With no button added, the alert still shows one, OK, and returns the first response.
  NSAlert bare;
  EXPECT_EQ(bare.runModal(), NSAlertFirstButtonReturn);
  ASSERT_EQ(app->shownAlerts().size(), 4u);
  EXPECT_EQ(app->shownAlerts()[0].message, "The user name is empty.\n");
  EXPECT_EQ(app->shownAlerts()[3].buttons, std::vector<std::string>{"OK"});
  // What was asked for, so that the host can tell an answer that named no button.
  EXPECT_FALSE(app->shownAlerts()[0].answered);
  EXPECT_TRUE(app->shownAlerts()[2].answered);
  EXPECT_EQ(app->shownAlerts()[2].answer, "No such button");
  EXPECT_EQ(app->takeShownAlerts().size(), 4u);
  EXPECT_TRUE(app->shownAlerts().empty());
  // The answer that matched no button has been used up too; left in the queue, it would go to a
  // later alert.
  EXPECT_EQ(QVPendingModalAnswers(), 0u);
}

// An open panel with no queued answer is cancelled, unlike an alert, which falls back to its first
// button.
TEST(OpenPanel, ChoosesTheQueuedPathInItsFolder) {
  QVClearModalAnswers();
  auto panel = NSOpenPanel::openPanel();
  EXPECT_EQ(panel->runModalForDirectory_file_types("/Library/Profiles", "", nullptr), NSModalResponseCancel);
  // A bare file name is taken relative to the folder given to the run, so /Library/Profiles and
  // sRGB.icc give /Library/Profiles/sRGB.icc.
  QVQueueModalAnswer({QVModalKind::kOpenPanel, false, "sRGB.icc"});
  ASSERT_EQ(panel->runModalForDirectory_file_types("/Library/Profiles", "", nullptr), NSModalResponseOK);
  ASSERT_EQ(panel->URLs().size(), 1u);
  CFRef<CFStringRef> path(CFURLCopyFileSystemPath(panel->URLs()[0].get(), kCFURLPOSIXPathStyle));
  EXPECT_EQ(Text(path.get()), "/Library/Profiles/sRGB.icc");
  QVQueueModalAnswer({QVModalKind::kOpenPanel, true, ""});
  EXPECT_EQ(panel->runModal(), NSModalResponseCancel);
  EXPECT_TRUE(panel->filenames().empty());
  std::vector<std::string> types{"icc"};
  QVQueueModalAnswer({QVModalKind::kOpenPanel, false, "/tmp/x.icm"});
  // The list of types holds icc alone, so the queued x.icm cannot be chosen and the run ends as a
  // cancel.
  EXPECT_EQ(panel->runModalForDirectory_file_types("/tmp", "", &types), NSModalResponseCancel);
}

struct ScriptFixture : ::testing::Test {
  ScriptFixture() {
    const char* names[] = {"QuickColor", "EconoMode", "UserName", "Advanced", "Tabs", "UserType"};
    NSView* views[] = {&popUp, &check, &field, &button, &tabs, &radio};
    // names and views run in parallel, and the bound 6 is written by hand: a new control needs an
    // entry in both arrays and a higher bound.
    for (int i = 0; i < 6; ++i) {
      CFRef<CFStringRef> n(CFStringCreateWithCString(nullptr, names[i], kCFStringEncodingUTF8));
      views[i]->setIdentifier(n.get());
      view.addSubview(views[i]);
    }
    popUp.addItemWithTitle(CFSTR("Standard"));
    popUp.addItemWithTitle(CFSTR("Custom"));
    // The switch type makes EconoMode a check box. The other button does not get it, and toggling
    // Advanced is refused for that reason.
    check.setButtonType(NSButtonTypeSwitch);
    radio.renewRows_columns(2, 1);
    radio.cellAtRow_column(0, 0)->setTitle(CFSTR("Public"));
    radio.cellAtRow_column(1, 0)->setTitle(CFSTR("Private"));
    for (const char* label : {"Image", "Text"}) {
      auto item = std::make_unique<NSTabViewItem>(nullptr);
      CFRef<CFStringRef> l(CFStringCreateWithCString(nullptr, label, kCFStringEncodingUTF8));
      item->setLabel(l.get());
      tabs.addTabViewItem(std::move(item));
    }
  }
  // Returns 0 when the step was carried out and -1 when it was refused, with the reason in why.
  // why may be null, as in the last act of the modal test.
  int Act(QVUserActionKind kind, const char* control, const char* value, std::string* why) {
    return QVPerformUserAction(&view, kind, control, value, why);
  }
  NSView view;
  NSPopUpButton popUp;
  NSButton check, button;
  NSTextField field;
  NSTabView tabs;
  NSMatrix radio;
};

TEST_F(ScriptFixture, TheHostsStepsActOnNamedControls) {
  std::string why;
  EXPECT_EQ(Act(QVUserActionKind::kChoose, "QuickColor", "Custom", &why), 0) << why;
  EXPECT_EQ(popUp.indexOfSelectedItem(), 1);
  EXPECT_EQ(Act(QVUserActionKind::kToggle, "EconoMode", "", &why), 0) << why;
  EXPECT_EQ(check.state(), 1);
  EXPECT_EQ(Act(QVUserActionKind::kType, "UserName", "Jo", &why), 0) << why;
  EXPECT_EQ(Text(field.stringValue().get()), "Jo");
  // A typing step also leaves the field, so no edit stays open for the next step to run into.
  EXPECT_EQ(field.currentEditor(), nullptr);
  EXPECT_EQ(Act(QVUserActionKind::kChoose, "Tabs", "Text", &why), 0) << why;
  EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 1);
  EXPECT_EQ(Act(QVUserActionKind::kChoose, "UserType", "Private", &why), 0) << why;
  EXPECT_EQ(radio.selectedRow(), 1);
  EXPECT_EQ(Act(QVUserActionKind::kPress, "Advanced", "", &why), 0) << why;
}

TEST_F(ScriptFixture, StepsThatNoUserCouldTakeFail) {
  struct Case {
    QVUserActionKind kind;
    const char* control;
    const char* value;
    const char* reason;
  } cases[] = {
      {QVUserActionKind::kPress, "Nothing", "", "no control"},
      {QVUserActionKind::kChoose, "QuickColor", "Photo", "QuickColor has no item Photo; its items: Standard, Custom"},
      {QVUserActionKind::kChoose, "Tabs", "Graphics", "Tabs has no tab Graphics; its tabs: Image, Text"},
      {QVUserActionKind::kChoose, "UserType", "Guest", "UserType has no cell Guest; its cells: Public, Private"},
      {QVUserActionKind::kToggle, "Advanced", "", "no check box"},
      {QVUserActionKind::kType, "EconoMode", "x", "no text field"},
      {QVUserActionKind::kChoose, "UserName", "x", "nothing to choose"},
      {QVUserActionKind::kPress, "UserName", "", "no button"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(Act(c.kind, c.control, c.value, &why), -1) << c.control;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  check.setHidden(true);
  std::string why;
  EXPECT_EQ(Act(QVUserActionKind::kToggle, "EconoMode", "", &why), -1);
  EXPECT_EQ(check.state(), 0);
}

// None of the three names is in the fixture's view, so the lookup has to tell a control that
// exists elsewhere from one that does not exist. The whole message is compared here, not a part of
// it.
TEST_F(ScriptFixture, AControlThatIsNotShownIsNamedSo) {
  NSView other;  // another panel's view, or one that its panel swapped out
  NSButton away;
  away.setIdentifier(CFSTR("Away"));
  other.addSubview(&away);
  NSWindow closed;
  closed.setTitle(CFSTR("Manage"));
  NSButton inWindow;
  inWindow.setIdentifier(CFSTR("InWindow"));
  closed.contentView()->addSubview(&inWindow);
  struct Case {
    const char* control;
    const char* reason;
  } cases[] = {
      {"Away", "Away is in a view that is not shown"},
      {"InWindow", "InWindow is in the window \"Manage\", which is not open"},
      {"Nowhere", "no control is named Nowhere"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(Act(QVUserActionKind::kPress, c.control, "", &why), -1);
    EXPECT_EQ(why, c.reason);
  }
}

// Act still passes the fixture's view, but while the run lasts names are looked up in the modal
// window: EconoMode is refused though it is in that view, and Cancel is found though it is not.
// The last act ends the run; without it the run would be aborted once the acts ran out.
TEST_F(ScriptFixture, DuringAModalRunTheStepsActInTheModalWindow) {
  Controller c;
  c.window.setTitle(CFSTR("Manage"));
  std::string why, nowhere, name;
  int inPanel = 0;
  Acts acts({[&] { inPanel = Act(QVUserActionKind::kToggle, "EconoMode", "", &why); },
             [&] { Act(QVUserActionKind::kPress, "Nowhere", "", &nowhere); },
             [&] { name = QVModalWindowName(); },
             [&] { Act(QVUserActionKind::kPress, "Cancel", "", nullptr); }});
  EXPECT_EQ(NSApplication::sharedApplication()->runModalForWindow(&c.window), NSModalResponseCancel);
  EXPECT_EQ(inPanel, -1);
  EXPECT_EQ(check.state(), 0);
  EXPECT_EQ(why, "EconoMode lies outside the window \"Manage\", which is open in front");
  EXPECT_EQ(nowhere, "no control is named Nowhere in the window \"Manage\"");
  EXPECT_EQ(name, "the window \"Manage\"");
  EXPECT_EQ(QVModalWindowName(), "");
}

}  // namespace
