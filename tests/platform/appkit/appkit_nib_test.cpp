// Nibs load into real objects of the window system and the bundle's own classes, with
// outlets set and actions connected; a nib that does not fit fails as a whole.
#include <gtest/gtest.h>

#include <string>

#include "AppKit.h"
#include "NSBundle.h"
#include "NSNibSettings.h"
#include "QVTestFolder.h"
#include "QVTestText.h"

namespace {

using qvtest::Text;

// A view class of the bundle's own, with an outlet of its own.
class TestPanelView : public NSView {
 public:
  // Points to a field that the list of loaded objects owns; null until the nib connects it.
  NSTextField* caption = nullptr;
  // Tries the outlets of this class first and hands other keys to the base class. False means that
  // nobody knows the key or that the value is of the wrong class, and the load then fails.
  bool setValueForKey(std::string_view key, NSObject* value) override {
    return Table().setOutlet(*this, key, value) || NSView::setValueForKey(key, value);
  }

 private:
  // Built at the first call and never freed, so it can still be used while other static objects
  // are being destroyed. The chained calls return the new object itself, whose address is kept.
  static const QVConnections<TestPanelView>& Table() {
    static const auto* t = &(new QVConnections<TestPanelView>)->outlet("caption", &TestPanelView::caption);
    return *t;
  }
};

// A field class of the bundle's own that takes settings of its own from the nib.
class LimitedField : public NSTextField {
 public:
  // The nib does not give these as numbers: it names them "plain" and "framed", and the choice
  // below maps the words.
  enum Style { kPlain, kFramed };
  void setMaximumLength(NSInteger length) { maximumLength = length; }
  void setStyle(Style s) { style = s; }
  // Lists the settings this class accepts from a nib. A key that no class in the chain has listed
  // makes the load fail, with the class and the key in the message.
  void nibSettings(QVNibSettingList& list) override {
    // The type asked of the nib follows from the setter: one taking NSInteger needs an integer,
    // and a string "3" is refused. The table is shared by all objects of the class, and addTo
    // binds it to this one.
    static const auto* s = &(new QVNibSettings<LimitedField>)
                                ->setting("maximumLength", &LimitedField::setMaximumLength)
                                .choice("style", &LimitedField::setStyle, {{"plain", kPlain}, {"framed", kFramed}});
    // Without this call the class would lose the inherited keys, such as editable and identifier.
    NSTextField::nibSettings(list);
    s->addTo(*this, list);
  }
  // A length of -1 shows that the nib did not set one.
  NSInteger maximumLength = -1;
  Style style = kPlain;
};

// Its subclass: every inherited setting, one of its own, and the control's stringValue
// taken its own way.
class PromptField : public LimitedField {
 public:
  void setWeight(double w) { weight = w; }
  // Copies the text, so no reference to the nib's string is kept.
  void setPrompt(CFStringRef p) { prompt = Text(p); }
  void nibSettings(QVNibSettingList& list) override {
    static const auto* s = &(new QVNibSettings<PromptField>)
                                ->setting("weight", &PromptField::setWeight)
                                .setting("stringValue", &PromptField::setPrompt);
    // The inherited settings go in first and the class's own after them, so that its stringValue
    // takes over from the control's instead of being replaced by it.
    LimitedField::nibSettings(list);
    s->addTo(*this, list);
  }
  double weight = 0;
  std::string prompt;
};

// Serves as the table's data source. It has no outlets or actions of its own and is made by the
// nib, not by the test.
class TestController : public NSObject, public NSObjectProtocol, public NSTableViewDataSource {
 public:
  // A fixed count, so a table reporting 3 rows must have asked this object.
  NSInteger numberOfRowsInTableView(NSTableView*) override { return 3; }
};

// The object passed in as the nib's owner, known there as FilesOwner. Its outlets are plain
// pointers to objects owned by the load's object list, so they are not to be used once that list
// lets the objects go.
class TestOwner : public NSObject, public NSObjectProtocol {
 public:
  TestPanelView* mainView = nullptr;
  NSPopUpButton* popUp = nullptr;
  NSButton* check = nullptr;
  NSMatrix* radio = nullptr;
  NSTabView* tabs = nullptr;
  NSTableView* table = nullptr;
  NSWindow* window = nullptr;
  NSSecureTextField* secret = nullptr;
  TestController* controller = nullptr;
  NSObject* lastSender = nullptr;
  int actions = 0;

  // Keeps the sender, so a test can tell which control acted.
  void changed(NSObject* sender) {
    lastSender = sender;
    ++actions;
  }
  // Goes to the table alone, without a base class to fall back on, so an outlet name missing there
  // fails the load.
  bool setValueForKey(std::string_view key, NSObject* value) override { return Table().setOutlet(*this, key, value); }
  // Reads the same table as performSelector, so an action is claimed exactly when it can be
  // performed. Loading relies on the claim to refuse a target that lacks the action.
  bool respondsToSelector(std::string_view s) const override { return Table().hasAction(s); }
  bool performSelector(std::string_view s, NSObject* sender) override { return Table().perform(*this, s, sender); }
  // Tells whether a failed load left anything behind. An outlet added to this class has to be
  // added here too, or the check for bad nibs would pass over it.
  bool anyOutletSet() const {
    return mainView || popUp || check || radio || tabs || table || window || secret || controller;
  }

 private:
  // Each name here is what a nib writes as outlet or selector. The member's type decides which
  // objects fit: a button offered for popUp is refused.
  static const QVConnections<TestOwner>& Table() {
    static const auto* t = &(new QVConnections<TestOwner>)
                                ->outlet("mainView", &TestOwner::mainView)
                                .outlet("popUp", &TestOwner::popUp)
                                .outlet("check", &TestOwner::check)
                                .outlet("radio", &TestOwner::radio)
                                .outlet("tabs", &TestOwner::tabs)
                                .outlet("table", &TestOwner::table)
                                .outlet("window", &TestOwner::window)
                                .outlet("secret", &TestOwner::secret)
                                .outlet("controller", &TestOwner::controller)
                                .action("changed:", &TestOwner::changed);
    return *t;
  }
};

// Opens the plist element without closing it, so each text built on this has to end with the
// closing tag.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

// Puts its arguments into the XML as they are, without escaping, so they must not contain
// characters such as & or <.
std::string Outlet(const char* source, const char* outlet, const char* destination) {
  return std::string("<dict><key>source</key><string>") + source + "</string><key>outlet</key><string>" + outlet +
         "</string><key>destination</key><string>" + destination + "</string></dict>";
}
// Joins a control to a method of its target. The source must be a control, and the target must
// answer the selector.
std::string Action(const char* source, const char* selector, const char* target) {
  return std::string("<dict><key>source</key><string>") + source + "</string><key>selector</key><string>" +
         selector + "</string><key>target</key><string>" + target + "</string></dict>";
}
// Wraps the parts into a whole nib of version 1. The arguments are runs of dict elements that may
// be empty, which leaves an empty array behind.
std::string Nib(const std::string& objects, const std::string& outlets, const std::string& actions = "") {
  return std::string(kHead) + "<dict><key>version</key><integer>1</integer><key>objects</key><array>" + objects +
         "</array><key>outlets</key><array>" + outlets + "</array><key>actions</key><array>" + actions +
         "</array></dict></plist>\n";
}

// The pane's view: a label, a pop-up with two items of the same title, a check box, a
// radio group, a tab view with a control on its second tab, a table; a window and a
// controller beside it.
const std::string kObjects =
    "<dict><key>class</key><string>TestPanelView</string><key>id</key><string>main</string>"
    "<key>frame</key><array><real>0</real><real>0</real><real>400</real><real>300</real></array>"
    "<key>subviews</key><array>"
    " <dict><key>class</key><string>NSTextField</string><key>id</key><string>caption</string>"
    "  <key>editable</key><false/><key>stringValue</key><string>Quick Color:</string>"
    "  <key>textColor</key><string>gray</string></dict>"
    " <dict><key>class</key><string>NSPopUpButton</string><key>id</key><string>popup</string>"
    "  <key>identifier</key><string>QuickColor</string>"
    "  <key>items</key><array><string>A</string><string>A</string>"
    "   <dict><key>title</key><string>B</string><key>representedObject</key><string>b</string>"
    "    <key>enabled</key><false/></dict></array>"
    "  <key>autoenablesItems</key><false/><key>selectedIndex</key><integer>1</integer></dict>"
    " <dict><key>class</key><string>NSButton</string><key>id</key><string>check</string>"
    "  <key>buttonType</key><string>switch</string><key>title</key><string>EconoMode</string>"
    "  <key>state</key><integer>1</integer><key>enabled</key><false/></dict>"
    " <dict><key>class</key><string>NSMatrix</string><key>id</key><string>radio</string>"
    "  <key>rows</key><integer>2</integer><key>columns</key><integer>1</integer>"
    "  <key>cells</key><array><dict><key>title</key><string>Public</string></dict>"
    "   <dict><key>title</key><string>Private</string><key>enabled</key><false/></dict></array>"
    "  <key>selectedRow</key><integer>0</integer><key>selectedColumn</key><integer>0</integer></dict>"
    " <dict><key>class</key><string>NSTabView</string><key>id</key><string>tabs</string>"
    "  <key>tabs</key><array>"
    "   <dict><key>label</key><string>Image</string><key>view</key>"
    "    <dict><key>class</key><string>NSView</string></dict></dict>"
    "   <dict><key>label</key><string>Text</string><key>view</key>"
    "    <dict><key>class</key><string>NSView</string><key>subviews</key><array>"
    "     <dict><key>class</key><string>NSSecureTextField</string><key>id</key><string>secret</string></dict>"
    "    </array></dict></dict>"
    "  </array></dict>"
    " <dict><key>class</key><string>NSTableView</string><key>id</key><string>table</string>"
    "  <key>columns</key><array>"
    "   <dict><key>identifier</key><string>inmenu</string><key>dataCell</key>"
    "    <dict><key>class</key><string>NSButtonCell</string><key>buttonType</key><string>switch</string></dict></dict>"
    "   <dict><key>identifier</key><string>filename</string><key>title</key><string>File</string></dict>"
    "  </array></dict>"
    "</array></dict>"
    "<dict><key>class</key><string>NSWindow</string><key>id</key><string>window</string>"
    " <key>title</key><string>Profiles</string></dict>"
    "<dict><key>class</key><string>TestController</string><key>id</key><string>controller</string></dict>";

// Two of the sources are objects of the nib itself: main gets its caption, and the table gets the
// controller as data source. The others belong to the owner passed in at load time. The names on
// the left of each pair must be known to their source, and the ids on the right must occur in
// kObjects.
const std::string kOutlets = Outlet("FilesOwner", "mainView", "main") + Outlet("FilesOwner", "popUp", "popup") +
                             Outlet("FilesOwner", "check", "check") + Outlet("FilesOwner", "radio", "radio") +
                             Outlet("FilesOwner", "tabs", "tabs") + Outlet("FilesOwner", "table", "table") +
                             Outlet("FilesOwner", "window", "window") + Outlet("FilesOwner", "secret", "secret") +
                             Outlet("FilesOwner", "controller", "controller") + Outlet("main", "caption", "caption") +
                             Outlet("table", "dataSource", "controller");
// Both controls send the same action, so tests tell them apart by the sender.
const std::string kActions = Action("popup", "changed:", "FilesOwner") + Action("radio", "changed:", "FilesOwner");

class NibTest : public ::testing::Test {
 protected:
  // Makes the bundle's classes known by name, since a nib names its classes as text. The casts
  // give the lambdas the common return type NSObject*, whatever class they make.
  void SetUp() override {
    QVRegisterClass("TestPanelView", [] { return static_cast<NSObject*>(new TestPanelView); });
    QVRegisterClass("TestController", [] { return static_cast<NSObject*>(new TestController); });
    QVRegisterClass("LimitedField", [] { return static_cast<NSObject*>(new LimitedField); });
    QVRegisterClass("PromptField", [] { return static_cast<NSObject*>(new PromptField); });
  }
  void TearDown() override {
    // The registrations outlive the fixture, so they are taken back; the list has to match SetUp
    // name for name.
    for (const char* c : {"TestPanelView", "TestController", "LimitedField", "PromptField"}) QVUnregisterClass(c);
  }
  // Writes the text to a file and takes it through both stages: reading the nib, then making its
  // objects for owner. The nib itself is gone on return; what was made lives on in objects. Both
  // stages write to the same error, so the caller need not know which one failed.
  bool Load(const std::string& text, std::string* error) {
    std::string path = folder.Sub("Test.nib");
    EXPECT_TRUE(qvtest::WriteTextFile(path, text));
    std::unique_ptr<NSNib> nib = NSNib::nibWithContentsOfFile(path, error);
    // When reading fails, nib is null and the second stage is skipped, which leaves the reader's
    // message in place.
    return nib && nib->instantiateWithOwner_topLevelObjects(&owner, &objects, error);
  }
  qvtest::TempFolder folder{"appkit-nib"};
  // Declared before objects and so destroyed after them: controls that name the owner as target
  // never outlive it.
  TestOwner owner;
  NSNibObjects objects;
};

TEST_F(NibTest, LoadsObjectsSetsOutletsAndConnectsActions) {
  std::string error;
  // Stops here on failure, as everything below reads through outlets that only a complete load
  // sets.
  ASSERT_TRUE(Load(Nib(kObjects, kOutlets, kActions), &error)) << error;
  // The twelve are main, its six subviews, the views of the two tabs, the secret field, the window
  // and the controller.
  EXPECT_EQ(objects.size(), 12u);  // the views, window and controller; cells, tabs and columns belong to others

  ASSERT_NE(owner.mainView, nullptr);
  EXPECT_TRUE(NSEqualRects(owner.mainView->frame(), NSMakeRect(0, 0, 400, 300)));
  // Only direct subviews count: caption, popup, check, radio, tabs and table. The secret field
  // lies deeper, in a tab's view.
  EXPECT_EQ(owner.mainView->subviews().size(), 6u);
  ASSERT_NE(owner.mainView->caption, nullptr);
  EXPECT_EQ(Text(owner.mainView->caption->stringValue().get()), "Quick Color:");
  EXPECT_EQ(owner.mainView->caption->textColor(), NSColor::grayColor());
  EXPECT_FALSE(owner.mainView->caption->isEditable());

  ASSERT_NE(owner.popUp, nullptr);
  EXPECT_EQ(owner.popUp->numberOfItems(), 3);  // a nib's items are the menu's: equal titles stay
  // The second of the two equal "A" items. A selection by title could not tell it from the first.
  EXPECT_EQ(owner.popUp->indexOfSelectedItem(), 1);
  EXPECT_FALSE(owner.popUp->autoenablesItems());
  // Stays disabled because the nib also turns automatic enabling off.
  EXPECT_FALSE(owner.popUp->itemAtIndex(2)->isEnabled());
  EXPECT_EQ(Text(static_cast<CFStringRef>(owner.popUp->itemAtIndex(2)->representedObject())), "b");

  ASSERT_NE(owner.check, nullptr);
  EXPECT_EQ(owner.check->buttonType(), NSButtonTypeSwitch);
  // On although the check box is disabled: being disabled stops the user, not the nib's settings.
  EXPECT_EQ(owner.check->state(), NSControlStateValueOn);
  EXPECT_FALSE(owner.check->isEnabled());

  ASSERT_NE(owner.radio, nullptr);
  EXPECT_EQ(owner.radio->numberOfRows(), 2);
  EXPECT_EQ(owner.radio->numberOfColumns(), 1);
  EXPECT_EQ(Text(owner.radio->cellAtRow_column(1, 0)->title().get()), "Private");
  // The two cell entries fill the two rows in order, so the second entry is row 1, column 0.
  EXPECT_FALSE(owner.radio->cellAtRow_column(1, 0)->isEnabled());
  EXPECT_EQ(owner.radio->selectedRow(), 0);

  ASSERT_NE(owner.tabs, nullptr);
  EXPECT_EQ(owner.tabs->numberOfTabViewItems(), 2);
  EXPECT_EQ(Text(owner.tabs->tabViewItemAtIndex(1)->label().get()), "Text");
  ASSERT_NE(owner.secret, nullptr);
  EXPECT_FALSE(owner.secret->isDescendantOf(owner.tabs));  // on the tab that is not shown
  // Selecting the tab brings its view in under the tab view, which links the secret field up to
  // the main view.
  owner.tabs->selectTabViewItemAtIndex(1);
  EXPECT_TRUE(owner.secret->isDescendantOf(owner.mainView));

  ASSERT_NE(owner.table, nullptr);
  ASSERT_EQ(owner.table->tableColumns().size(), 2u);
  // The column has the cell class that the nib asked for in place of a plain one; the cast gives
  // null for any other class.
  EXPECT_NE(dynamic_cast<NSButtonCell*>(owner.table->tableColumnWithIdentifier(CFSTR("inmenu"))->dataCell()), nullptr);
  EXPECT_EQ(owner.table->dataSource(), owner.controller);
  // The count comes from the controller through the connected data source, as the nib gives no
  // number of rows.
  EXPECT_EQ(owner.table->numberOfRows(), 3);

  ASSERT_NE(owner.window, nullptr);
  EXPECT_EQ(Text(owner.window->title().get()), "Profiles");

  // The actions reach the owner when the user acts.
  EXPECT_EQ(QVUserChooseItem(owner.popUp, 0), 0);
  EXPECT_EQ(owner.actions, 1);
  // The pop-up itself is the sender, not the chosen menu item.
  EXPECT_EQ(owner.lastSender, owner.popUp);
  std::string why;
  EXPECT_EQ(QVUserSelectCell(owner.radio, 1, 0, &why), -1);  // the disabled cell
  // Still the one action from the pop-up: a refused choice sends nothing.
  EXPECT_EQ(owner.actions, 1);
}

TEST_F(NibTest, AnOutletThatNoConnectionNamesStaysNone) {
  std::string outlets = kOutlets;
  std::string checkOutlet = Outlet("FilesOwner", "check", "check");
  // Cuts out exactly one connection. Outlet builds the same text from the same arguments, so the
  // search finds it; if the list above changed, find would give npos and erase would throw.
  outlets.erase(outlets.find(checkOutlet), checkOutlet.size());
  std::string error;
  ASSERT_TRUE(Load(Nib(kObjects, outlets, kActions), &error)) << error;
  // The check box is still made and placed in the view; only the owner's pointer to it is missing,
  // and that is no error.
  EXPECT_EQ(owner.check, nullptr);
  EXPECT_NE(owner.popUp, nullptr);
  EXPECT_NE(owner.radio, nullptr);
}

// For nibs where only the objects matter: no outlets and no actions.
std::string One(const std::string& object) { return Nib(object, ""); }

TEST_F(NibTest, ClassesOutsideTheWindowSystemTakeTheirOwnAndInheritedSettings) {
  std::string error;
  ASSERT_TRUE(Load(One("<dict><key>class</key><string>LimitedField</string><key>id</key><string>limited</string>"
                       " <key>maximumLength</key><integer>12</integer><key>style</key><string>framed</string>"
                       " <key>editable</key><false/><key>stringValue</key><string>Name</string>"
                       " <key>identifier</key><string>UserName</string></dict>"
                       "<dict><key>class</key><string>PromptField</string><key>id</key><string>prompt</string>"
                       " <key>maximumLength</key><integer>3</integer><key>weight</key><real>0.5</real>"
                       " <key>stringValue</key><string>Your name</string><key>bezeled</key><false/>"
                       " <key>frame</key><array><real>1</real><real>2</real><real>30</real><real>40</real></array>"
                       "</dict>"),
                   &error))
      << error;
  // The list follows the order of the nib, so index 0 is the LimitedField and index 1 the
  // PromptField.
  ASSERT_EQ(objects.size(), 2u);
  auto* limited = dynamic_cast<LimitedField*>(objects[0].get());
  ASSERT_NE(limited, nullptr);
  // A setting of its own next to inherited ones such as editable: both kinds come from one
  // dictionary and reach the same object.
  EXPECT_EQ(limited->maximumLength, 12);
  EXPECT_EQ(limited->style, LimitedField::kFramed);
  EXPECT_FALSE(limited->isEditable());
  EXPECT_EQ(Text(limited->stringValue().get()), "Name");
  EXPECT_EQ(Text(limited->identifier().get()), "UserName");

  auto* prompt = dynamic_cast<PromptField*>(objects[1].get());
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->maximumLength, 3);
  // The nib gives this object no style, so the member keeps its starting value.
  EXPECT_EQ(prompt->style, LimitedField::kPlain);
  EXPECT_EQ(prompt->weight, 0.5);
  EXPECT_FALSE(prompt->isBezeled());
  // Frame is a setting from the view level, so the chain of inherited settings reaches through all
  // the classes between.
  EXPECT_TRUE(NSEqualRects(prompt->frame(), NSMakeRect(1, 2, 30, 40)));
  // The subclass's own stringValue took the place of the control's.
  EXPECT_EQ(prompt->prompt, "Your name");
  EXPECT_EQ(Text(prompt->stringValue().get()), "");
}

// One faulty nib and a piece of the message it must cause. The name becomes part of the test's
// name, so it has to be unique and made of letters and digits.
struct BadNib {
  const char* name;
  std::string text;
  const char* reason;  // part of the message
};
// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const BadNib& b, std::ostream* os) { *os << b.name; }

// Several rows connect check correctly before the faulty entry, so there is an outlet to clear
// when the load fails. CellCountMismatch asks for 2 x 1 = 2 cells and lists one. In the overflow
// row both sides are 2^32 + 1: cut to 32 bits each would be 1, and the product, 2^64 + 2^33 + 1,
// does not fit 64 bits. The limit therefore has to be checked without relying on the plain
// product.
const BadNib kBadNibs[] = {
    {"UnknownClass", One("<dict><key>class</key><string>NoSuchView_1234</string></dict>"), "NoSuchView_1234"},
    {"NotAPropertyList", "this is no nib", "not a property list"},
    {"NotADictionary", std::string(kHead) + "<array/></plist>", "not a dictionary"},
    {"WrongVersion", std::string(kHead) + "<dict><key>version</key><integer>2</integer><key>objects</key><array/>"
                                          "</dict></plist>",
     "version"},
    {"NoObjects", std::string(kHead) + "<dict><key>version</key><integer>1</integer></dict></plist>", "objects"},
    {"UnknownSetting", One("<dict><key>class</key><string>NSButton</string><key>colour</key><string>x</string></dict>"),
     "colour"},
    {"SettingOfAnotherClass",
     One("<dict><key>class</key><string>NSView</string><key>title</key><string>x</string></dict>"), "title"},
    {"WrongType", One("<dict><key>class</key><string>NSButton</string><key>enabled</key><string>yes</string></dict>"),
     "enabled"},
    {"BadFrame",
     One("<dict><key>class</key><string>NSView</string><key>frame</key><array><real>0</real></array></dict>"),
     "frame"},
    {"DuplicateID",
     One("<dict><key>class</key><string>NSView</string><key>id</key><string>a</string></dict>"
         "<dict><key>class</key><string>NSView</string><key>id</key><string>a</string></dict>"),
     "taken"},
    {"ReservedID", One("<dict><key>class</key><string>NSView</string><key>id</key><string>FilesOwner</string></dict>"),
     "reserved"},
    {"CellCountMismatch",
     One("<dict><key>class</key><string>NSMatrix</string><key>rows</key><integer>2</integer><key>columns</key>"
         "<integer>1</integer><key>cells</key><array><dict/></array></dict>"),
     "cells"},
    {"MatrixOfMillionsOfCells",
     One("<dict><key>class</key><string>NSMatrix</string><key>rows</key><integer>100000</integer><key>columns</key>"
         "<integer>100000</integer></dict>"),
     "more than 4096 cells"},
    {"MatrixWhoseCellCountOverflows",
     One("<dict><key>class</key><string>NSMatrix</string><key>rows</key><integer>4294967297</integer>"
         "<key>columns</key><integer>4294967297</integer></dict>"),
     "more than 4096 cells"},
    {"WindowAsSubview",
     One("<dict><key>class</key><string>NSView</string><key>subviews</key><array>"
         "<dict><key>class</key><string>NSWindow</string></dict></array></dict>"),
     "not a view"},
    {"OutletToUnknownID",
     Nib("<dict><key>class</key><string>NSButton</string><key>id</key><string>b</string></dict>",
         Outlet("FilesOwner", "check", "b") + Outlet("FilesOwner", "popUp", "nothere")),
     "nothere"},
    {"OutletTheOwnerLacks",
     Nib("<dict><key>class</key><string>NSButton</string><key>id</key><string>b</string></dict>",
         Outlet("FilesOwner", "check", "b") + Outlet("FilesOwner", "button_Missing", "b")),
     "button_Missing"},
    {"OutletOfTheWrongClass",
     Nib("<dict><key>class</key><string>NSButton</string><key>id</key><string>b</string></dict>",
         Outlet("FilesOwner", "check", "b") + Outlet("FilesOwner", "popUp", "b")),
     "popUp"},
    {"TargetWithoutTheAction",
     Nib("<dict><key>class</key><string>NSButton</string><key>id</key><string>b</string></dict>",
         Outlet("FilesOwner", "check", "b"), Action("b", "noSuchAction:", "FilesOwner")),
     "noSuchAction:"},
    {"UnknownSettingOfAPaneClass",
     One("<dict><key>class</key><string>LimitedField</string><key>maximumLenght</key><integer>1</integer></dict>"),
     "LimitedField takes no setting \"maximumLenght\""},
    {"SubclassSettingOnTheBaseClass",
     One("<dict><key>class</key><string>LimitedField</string><key>weight</key><real>1</real></dict>"), "weight"},
    {"WrongTypeOfAPaneSetting",
     One("<dict><key>class</key><string>PromptField</string><key>maximumLength</key><string>3</string></dict>"),
     "\"maximumLength\" must be an integer"},
    {"UnknownChoiceOfAPaneSetting",
     One("<dict><key>class</key><string>LimitedField</string><key>style</key><string>bold</string></dict>"),
     "\"style\" must be \"plain\" or \"framed\""},
    {"ActionFromAView",
     Nib("<dict><key>class</key><string>NSView</string><key>id</key><string>v</string></dict>", "",
         Action("v", "changed:", "FilesOwner")),
     "not a control"},
};

// Takes registration, loading and the owner from NibTest and adds the row as parameter; each row
// runs as a test with a fresh fixture.
class BadNibTest : public NibTest, public ::testing::WithParamInterface<BadNib> {};

TEST_P(BadNibTest, FailsAsAWholeAndLeavesTheOwnerWithoutOutlets) {
  std::string error;
  EXPECT_FALSE(Load(GetParam().text, &error));
  // The message has to name the actual fault, so a nib that fails for some other reason does not
  // pass.
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  // Objects made before the fault was met must not be handed to the caller.
  EXPECT_TRUE(objects.empty());
  // Outlets the load had set before it failed were cleared again.
  EXPECT_FALSE(owner.anyOutletSet());
}

// The last argument names each test after its row instead of its index, so a failure shows which
// nib was at fault.
INSTANTIATE_TEST_SUITE_P(Nibs, BadNibTest, ::testing::ValuesIn(kBadNibs),
                         [](const ::testing::TestParamInfo<BadNib>& i) { return std::string(i.param.name); });

TEST_F(NibTest, LoadsFromABundlesResourcesWithTheBundlesOwnClasses) {
  // Holds the path of the Contents folder, not of the bundle; the bundle is opened further down by
  // its outer folder.
  std::string bundle = folder.MakeFolder("Pane.plugin/Contents");
  ASSERT_FALSE(bundle.empty());
  // Gives the bundle its identifier. The file has to be there before the bundle is opened.
  ASSERT_TRUE(qvtest::WriteTextFile(
      bundle + "/Info.plist",
      std::string(kHead) + "<dict><key>CFBundleIdentifier</key><string>com.quarvel.test.nibpane</string></dict>"
                           "</plist>\n"));
  // The folder must exist before the nib can be written into it.
  ASSERT_FALSE(folder.MakeFolder("Pane.plugin/Contents/Resources").empty());
  ASSERT_TRUE(qvtest::WriteTextFile(bundle + "/Resources/PDEMain.nib", Nib(kObjects, kOutlets, kActions)));
  std::string error;
  NSBundle* b = NSBundle::bundleWithPath(folder.Sub("Pane.plugin"), &error);
  ASSERT_NE(b, nullptr) << error;
  // The nib is asked for by name, without folder or extension, and is found as PDEMain.nib in
  // Resources. Its own classes resolve through the names registered in SetUp.
  ASSERT_TRUE(QVBundleLoadNibNamed(b, "PDEMain", &owner, &objects, &error)) << error;
  ASSERT_NE(owner.mainView, nullptr);
  EXPECT_NE(owner.mainView->caption, nullptr);

  // A second owner and list keep the failing load apart from the objects loaded above, which are
  // still in use.
  TestOwner other;
  NSNibObjects more;
  EXPECT_FALSE(QVBundleLoadNibNamed(b, "NoSuchNib", &other, &more, &error));
  EXPECT_NE(error.find("NoSuchNib"), std::string::npos);
}

TEST_F(NibTest, ObjectsGoInEitherOrderWithoutDanglingLinks) {
  std::string error;
  // After each object goes, no view left names it as its superview or a subview.
  auto linksOnlyTheLiving = [&] {
    // Compares addresses only and never reads through the pointer, so it can be asked about an
    // object that may already be gone.
    auto alive = [&](const NSObject* o) {
      for (const auto& x : objects)
        if (x.get() == o) return true;
      return false;
    };
    for (const auto& o : objects)
      if (auto* v = dynamic_cast<NSView*>(o.get())) {
        // A view without a superview is fine; a superview that is no longer in the list is a link
        // to a destroyed object.
        if (v->superview() && !alive(v->superview())) return false;
        for (NSView* sub : v->subviews())
          if (!alive(sub)) return false;
      }
    return true;
  };
  // The caller may let the parents go first (the list's own order) ...
  ASSERT_TRUE(Load(Nib(kObjects, kOutlets, kActions), &error)) << error;
  // Makes sure there are links to begin with, since the check in the loop would pass trivially on
  // views that were never connected.
  ASSERT_EQ(owner.check->superview(), owner.mainView);
  while (!objects.empty()) {
    // Destroys one object at a time from the front, so main goes while its subviews remain and
    // must be cut loose from it. The owner's outlets are not to be read from here on, until the
    // second load sets them again.
    objects.erase(objects.begin());
    ASSERT_TRUE(linksOnlyTheLiving()) << objects.size() << " left";
  }
  // ... or the children first.
  ASSERT_TRUE(Load(Nib(kObjects, kOutlets, kActions), &error)) << error;
  while (!objects.empty()) {
    // From the back, children go before the views that hold them, so each must take itself out of
    // its superview's list.
    objects.pop_back();
    ASSERT_TRUE(linksOnlyTheLiving()) << objects.size() << " left";
  }
}

}  // namespace
