// The profile-management window from a nib of its own, driven through the window
// system's user events during its modal run, against the real helper and ProfileAgent
// on a profile file the store wrote; the file is read back with Python's plistlib.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "AppKit.h"
#include "ColorOptionsViews.h"
#include "NSBundle.h"
#include "PainChangeController.h"
#include "PDEColorPresetRules.h"
#include "PDEProfileWindow.h"
#include "QVChromaTextField.h"
#include "QVTestFolder.h"
#include "QVTestText.h"
#include "QVUserActions.h"
#include "agent_fixture.h"
#include "core_FixturePPD.h"

namespace {

using Window = ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Field = QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Icon = IconedCell_C664A094_ADF3_4D48_AA37_9BD953470D65;

// The returned holder owns the string, so S(x).get() is good as an argument for the length of that
// one call; the bare pointer must not be kept any longer.
CFRef<CFStringRef> S(const std::string& s) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8));
}

using qvtest::Text;

// The tests' stand-in for the advanced view: it notes what the window asks of it.
class TestAdvancedView : public NSView {
 public:
  // The selectors in the order the window sent them. Tests compare the whole vector, so an extra,
  // missing or reordered request fails as well.
  std::vector<std::string> calls;
  bool respondsToSelector(std::string_view s) const override {
    return s == "setControlValueToTicket" || s == "createPDEItemForPPDKey" || s == "getControlValueFromTicket" ||
           NSView::respondsToSelector(s);
  }
  bool performSelector(std::string_view s, NSObject* sender) override {
    // Selectors outside the three go to NSView and leave no trace in calls; the three are recorded
    // and have no other effect.
    if (!respondsToSelector(s)) return NSView::performSelector(s, sender);
    calls.emplace_back(s);
    return true;
  }
};

// The nib's owner: it is handed the controller.
class Owner : public NSObject, public NSObjectProtocol {
 public:
  Window* profileControl = nullptr;
  bool setValueForKey(std::string_view key, NSObject* value) override {
    // Built on the first call and kept for the life of the process. outlet() hands back the table
    // itself, so the address taken here stays good.
    static const auto* t = &(new QVConnections<Owner>)->outlet("profileControl", &Owner::profileControl);
    return t->setOutlet(*this, key, value);
  }
};

ProfileRecord Record(int32_t index, int32_t inMenu, int32_t cls, const char* file, const char* name,
                     int32_t location) {
  // Fields without a parameter, iDriver among them, start at zero. snprintf cuts a name that is
  // too long for its field and still terminates it.
  ProfileRecord r{};
  r.iIndexOnDevice = index;
  r.iInMenu = inMenu;
  r.iProfileClass = cls;
  snprintf(r.FileName, sizeof r.FileName, "%s", file);
  snprintf(r.ProfileName, sizeof r.ProfileName, "%s", name);
  r.iLocation = location;
  return r;
}

// The line dump_profiles.py prints for a record.
std::string Line(const char* table, int i, const ProfileRecord& r) {
  // Compared character by character with the script's output, so the format must follow the
  // script. Record(500, 6, 2, "first.icc", "First one", 4) at position 0 of SIM gives "SIM 0 500 6
  // 2 'first.icc' 'First one' 4". iDriver has no place in the line.
  char buf[160];
  snprintf(buf, sizeof buf, "%s %d %d %d %d '%s' '%s' %d", table, i, r.iIndexOnDevice, r.iInMenu, r.iProfileClass,
           r.FileName, r.ProfileName, r.iLocation);
  return buf;
}

// A test fills tables_ with Add, writes them with WriteFile and runs user acts through Open. It
// then edits tables_ into the result it wants and compares Expected() with Dump(). So tables_ is
// first the input and later the expectation, while the window works on lists of its own.
class ProfileWindow : public RealAgentRoot {
 protected:
  void SetUp() override {
    RealAgentRoot::SetUp();
    // The nibs name their classes, so these must be registered before Load instantiates one.
    QVRegisterProfileWindowClasses();
    QVRegisterClass("TestAdvancedView", QVBundleMake<TestAdvancedView>);
    std::string icons = QVRootPath("/Library/Printers/QUARVEL/ZPX540-1/Icons");
    browse_ = QVRootPath(kQVProfileBrowseFolder);
    ASSERT_EQ(std::system(("mkdir -p '" + icons + "' '" + browse_ + "' && cp '" QV_ICON_FILE "' '" + icons + "/'").c_str()),
              0);
    StartAgent();
    // The array has no initializer, and Add takes iNum as the next free slot, so the counts must
    // be zero before the first Add.
    std::memset(tables_, 0, sizeof tables_);
    PMCreateSession(&session_);
    PMCreatePrintSettings(&settings_);
    // The default is a printer that is neither pap nor usb. Those two kinds change which records
    // the window lists and what it does at OK; a test that wants them calls UseDevice again before
    // it loads the window.
    UseDevice("lpd://127.0.0.1/queue");
  }
  void TearDown() override {
    // The window was handed the settings and the session, so the nib's objects go before those two
    // are released. The event source holds a pointer to this fixture and must not outlive it.
    objects_.clear();
    QVSetUserEventSource(nullptr);
    QVClearModalAnswers();
    if (settings_) PMRelease(settings_);
    if (session_) PMRelease(session_);
    RealAgentRoot::TearDown();
  }

  void UseDevice(const char* uri) {
    CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, S(uri).get(), nullptr));
    PMPrinter printer = nullptr;
    ASSERT_EQ(QVPMPrinterCreate(CFSTR("ZPX540_1"), url.get(), &printer), 0);
    PMSessionSetCurrentPMPrinter(session_, printer);
    // Gives back the reference from the create call; from here on the session's own hold keeps the
    // printer.
    PMRelease(printer);
  }

  // The profile file as the store writes it from the three tables.
  void WriteFile() {
    // The tables go in the fixed order RGB, SIM, DST, the same as their indexes 0, 1 and 2 in
    // tables_ and the names in Expected().
    ASSERT_EQ(QVPListWriteProfile_All(&tables_[0], &tables_[1], &tables_[2]), 0);
    // The exact bytes, for tests that must show the file was not touched or was written again with
    // the same content.
    before_ = qvtest::ReadTextFile(ProfilePath());
    ASSERT_FALSE(before_.empty());
  }
  // There is no bound check: the caller keeps a table within its slots. The full-table test adds
  // exactly kQVTableSlots records.
  void Add(int table, const ProfileRecord& r) { tables_[table].litem[tables_[table].iNum++] = r; }

  // objects_ owns what the nib made; window_ and advanced_ are bare pointers to it. Whoever clears
  // objects_ must also set window_ to null, or Open would go on with a window that is gone.
  void Load() {
    std::string why;
    std::unique_ptr<NSNib> nib = NSNib::nibWithContentsOfFile(QV_WINDOW_NIB, &why);
    ASSERT_TRUE(nib) << why;
    ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(&owner_, &objects_, &why)) << why;
    window_ = owner_.profileControl;
    ASSERT_NE(window_, nullptr);
    // Has to come before the window is opened, since the current printer is reached through this
    // session.
    window_->setPMPrint_session(settings_, session_);
    for (auto& o : objects_)
      if (auto* v = dynamic_cast<TestAdvancedView*>(o.get())) advanced_ = v;
    ASSERT_NE(advanced_, nullptr);
  }

  // Opens the window with the advanced view's button and runs the acts during its modal
  // run, one per turn of the run.
  void Open(std::vector<std::function<void()>> acts) {
    // A window that is already there is used again. A test can therefore call Load first to
    // prepare it, or call Open twice to see what a second opening reads.
    if (!window_) Load();
    acts_.assign(acts.begin(), acts.end());
    QVSetUserEventSource([this] {
      if (acts_.empty()) return false;
      // The act is copied and taken off the queue before it runs, so the queue already holds just
      // the remaining acts if this one ends the modal run.
      std::function<void()> act = acts_.front();
      acts_.pop_front();
      act();
      return true;
    });
    auto* button = dynamic_cast<NSButton*>(QVFindViewWithIdentifier(advanced_, "button_ManageProfile"));
    ASSERT_NE(button, nullptr);
    // The click comes back when the modal run is over, so the lines after Open in a test see the
    // closed window. Acts still queued then mean that the window closed too early.
    ASSERT_EQ(QVUserClick(button), 0);
    EXPECT_TRUE(acts_.empty()) << acts_.size() << " acts were left when the window closed";
  }

  template <class T = NSView>
  T* Find(const char* id) {
    // A missing or differently typed control fails the test here, and null is still returned to
    // the caller.
    T* v = dynamic_cast<T*>(QVFindViewWithIdentifier(window_->window()->contentView(), id));
    EXPECT_NE(v, nullptr) << id;
    return v;
  }
  std::function<void()> Press(const char* id, bool works = true) {
    // The control is looked up when the act runs, not when it is made: the list of acts is built
    // before Open has loaded a window. id is kept as a pointer, so it must be a literal or live as
    // long. With works false the click must be refused with -1, which shows that a user could not
    // press the button.
    return [this, id, works] {
      std::string why;
      EXPECT_EQ(QVUserClick(Find<NSButton>(id), &why), works ? 0 : -1) << id << ": " << why;
    };
  }
  std::function<void()> Choose(const char* id, const char* title) {
    return [this, id, title] { EXPECT_EQ(QVUserChooseItemTitled(Find<NSPopUpButton>(id), S(title).get()), 0) << id; };
  }
  std::function<void()> Row(NSInteger row) {
    // Zero says that the click reached the table, not that the selection moved. While a record is
    // being edited, clicking row 1 succeeds and row 0 stays selected.
    return [this, row] { EXPECT_EQ(QVUserClickTableRow(Find<NSTableView>("ProfileTable"), row), 0) << row; };
  }
  std::function<void()> Toggle(NSInteger row) {
    return [this, row] {
      // Clicks the cell of the in-menu column; the row need not be selected first.
      EXPECT_EQ(QVUserClickTableCell(Find<NSTableView>("ProfileTable"), kQVColumnInMenu, row), 0) << row;
    };
  }
  std::function<void()> Type(const char* id, std::string text) {
    return [this, id, text] {
      std::string why;
      // Success means that the text could be entered, not that it is acceptable: ".icc" goes in as
      // well, and local OK then stays off.
      EXPECT_EQ(QVUserReplaceText(Find<NSTextField>(id), S(text).get(), &why), 0) << id << ": " << why;
    };
  }
  std::function<void()> Answer(std::string path) {
    // Has to be queued before the press of the browse button, because the open panel runs inside
    // that click and takes the answer there.
    return [path] { QVQueueModalAnswer({QVModalKind::kOpenPanel, false, path}); };
  }
  // Returns its argument unchanged; it turns a lambda into an act and marks it in the list as one
  // that checks.
  std::function<void()> Check(std::function<void()> f) { return f; }

  bool Enabled(const char* id) {
    auto* c = Find<NSControl>(id);
    return c && c->isEnabled();
  }
  // The table as the user sees it: one line per row, its cells' values.
  std::vector<std::string> Shown() {
    // Each cell is followed by "|", an empty one too, so the columns keep their places.
    // "1||mine.icc|Mine|Disk|" is a profile in the menu, without an icon, then its file name,
    // profile name and location.
    std::vector<std::string> out;
    NSTableView* t = Find<NSTableView>("ProfileTable");
    for (NSInteger r = 0; r < t->numberOfRows(); ++r) {
      std::string line;
      for (NSInteger c = 0; c < static_cast<NSInteger>(t->tableColumns().size()); ++c) {
        NSCell* cell = t->preparedCellAtColumn_row(c, r);
        if (cell->objectValue().image())
          line += "[icon]";
        else if (!cell->objectValue().isNone())
          line += Text(cell->stringValue().get());
        line += "|";
      }
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> Dump() {
    std::vector<std::string> out;
    // The script's error output is read along with its lines, so a file it cannot read shows up in
    // the failed comparison. If the command cannot be started the result is empty, which never
    // equals Expected() with its three heading lines.
    FILE* p = popen(("/usr/bin/python3 '" QV_DUMP_PROFILES "' '" + ProfilePath() + "' 2>&1").c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) {
      std::string s(buf);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      out.push_back(s);
    }
    if (p) {
      // Waits for the script to end and checks its exit status, so that complete-looking output
      // from a failed run does not pass.
      EXPECT_EQ(pclose(p), 0);
    }
    return out;
  }
  // What the dump of the current tables_ would be.
  std::vector<std::string> Expected() {
    std::vector<std::string> out;
    const char* names[] = {"RGB", "SIM", "DST"};
    for (int t = 0; t < 3; ++t) {
      out.push_back(std::string(names[t]) + " " + std::to_string(tables_[t].iNum));
      // Stops at iNum, so whatever a test leaves in later slots does not count. Three empty tables
      // give "RGB 0", "SIM 0" and "DST 0".
      for (int i = 0; i < tables_[t].iNum; ++i) out.push_back(Line(names[t], i, tables_[t].litem[i]));
    }
    return out;
  }

  ProfileRecordTable tables_[3];
  // before_ is the profile file as WriteFile left it; browse_ is the folder from which the browse
  // test takes its answers.
  std::string before_, browse_;
  PMPrintSession session_ = nullptr;
  PMPrintSettings settings_ = nullptr;
  Owner owner_;
  NSNibObjects objects_;
  Window* window_ = nullptr;
  TestAdvancedView* advanced_ = nullptr;
  std::deque<std::function<void()>> acts_;
};

TEST_F(ProfileWindow, OpensWithTheRGBListAndTheOpeningStateAndCancelWritesNothing) {
  // The four iInMenu values decide the first column: 4, 3 and 6 show as 1, and 5 as 0. The icon
  // goes with 4 and, in the DST table, with 2; the record with 3 has none although it is of class
  // 1 too.
  Add(0, Record(1, 4, 1, "device.icc", "On the printer", 4));
  Add(0, Record(2, 3, 1, "card.icc", "Card one", 5));
  Add(0, Record(501, 6, 2, "mine.icc", "Mine", 4));
  Add(0, Record(502, 5, 2, "hidden.icc", "Hidden", 4));
  Add(2, Record(3, 2, 3, "dst.icc", "Dest", 4));
  WriteFile();
  Open({
      Check([this] {
        EXPECT_EQ(Text(window_->window()->title().get()), "ProfileTitle");
        EXPECT_TRUE(window_->window()->isVisible());
        for (const char* id : {"ProfileMenu", "AddButton", "ProfileWindowOK", "ProfileWindowCancel"})
          EXPECT_TRUE(Enabled(id)) << id;
        for (const char* id : {"EditButton", "DeleteButton", "FileNameEdit", "ProfileNameEdit", "LocationMenu",
                               "BrowseButton", "LocalOK", "LocalCancel"})
          EXPECT_FALSE(Enabled(id)) << id;
        auto* location = Find<NSPopUpButton>("LocationMenu");
        // Disk is the one place on offer for a profile, yet a record with location 5 is still
        // listed as Card.
        ASSERT_EQ(location->numberOfItems(), 1);
        EXPECT_EQ(Text(location->itemAtIndex(0)->title().get()), "Disk");
        EXPECT_EQ(Shown(), (std::vector<std::string>{"1|[icon]|device.icc|On the printer|Disk|",
                                                     "1||card.icc|Card one|Card|", "1||mine.icc|Mine|Disk|",
                                                     "0||hidden.icc|Hidden|Disk|"}));
        // Opening asks the advanced view to store its values first. No menu is remade at this
        // point.
        EXPECT_EQ(advanced_->calls, (std::vector<std::string>{"setControlValueToTicket"}));
      }),
      Choose("ProfileMenu", "SIM"),
      Check([this] { EXPECT_TRUE(Shown().empty()); }),
      Choose("ProfileMenu", "DST"),
      Check([this] { EXPECT_EQ(Shown(), (std::vector<std::string>{"0|[icon]|dst.icc|Dest|Disk|"})); }),
      // Several edits, then Cancel.
      Toggle(0), Row(0), Press("DeleteButton", false), Choose("ProfileMenu", "RGB"), Row(2), Press("DeleteButton"),
      Press("AddButton"), Type("FileNameEdit", "new.icc"), Press("LocalOK"),
      Press("ProfileWindowCancel"),
  });
  EXPECT_FALSE(window_->window()->isVisible());
  NSRect frame = window_->window()->frame();
  // The left edge works out at 460.
  EXPECT_EQ(frame.origin.x, (1440 - 520) / 2);  // centred once the run has ended
  EXPECT_EQ(qvtest::ReadTextFile(ProfilePath()), before_);
  // The toggle, delete and add above changed just the window's own lists. After Cancel the file is
  // the same byte for byte, and the view is not asked to remake its menus.
  EXPECT_EQ(advanced_->calls, (std::vector<std::string>{"setControlValueToTicket"}));
}

TEST_F(ProfileWindow, DeletingKeepsTheOrderAndFreesTheLastSlotAndOKWritesIt) {
  for (int i = 0; i < 5; ++i) {
    std::string f = "p" + std::to_string(i) + ".icc";
    Add(0, Record(501 + i, 6, 2, f.c_str(), ("Profile " + std::to_string(i)).c_str(), 4));
  }
  Add(1, Record(7, 3, 3, "sim.icc", "Sim", 5));
  WriteFile();
  Open({
      Row(1),
      Check([this] {
        EXPECT_TRUE(Enabled("EditButton"));
        EXPECT_TRUE(Enabled("DeleteButton"));
        EXPECT_EQ(Text(Find<NSTextField>("FileNameEdit")->stringValue().get()), "p1.icc");
        EXPECT_EQ(Text(Find<NSTextField>("ProfileNameEdit")->stringValue().get()), "Profile 1");
      }),
      Press("DeleteButton"),
      Check([this] {
        const ProfileRecordTable& t = window_->list(kQVTableRGB);
        EXPECT_EQ(t.iNum, 4);
        const char* order[] = {"p0.icc", "p2.icc", "p3.icc", "p4.icc"};
        for (int i = 0; i < 4; ++i) EXPECT_STREQ(t.litem[i].FileName, order[i]);
        // An iInMenu of 0 marks a free slot. Five records filled slots 0 to 4; with p1 gone, p2 to
        // p4 each move down by one and slot 4 is given up.
        EXPECT_EQ(t.litem[4].iInMenu, 0);  // the slot last occupied before is free
        // Deleting ends the selection, which turns the delete button off and empties the fields.
        // The next deletion therefore needs a new click on a row.
        EXPECT_EQ(Find<NSTableView>("ProfileTable")->selectedRow(), -1);
        EXPECT_FALSE(Enabled("DeleteButton"));
        EXPECT_TRUE(Enabled("AddButton"));
        EXPECT_EQ(Text(Find<NSTextField>("FileNameEdit")->stringValue().get()), "");
      }),
      // The last row: nothing moves.
      Row(3), Press("DeleteButton"),
      Check([this] {
        const ProfileRecordTable& t = window_->list(kQVTableRGB);
        // Row 3 of p0, p2, p3, p4 is p4, the last, so the count drops to 3 and slot 3 is freed
        // without any move.
        EXPECT_EQ(t.iNum, 3);
        EXPECT_STREQ(t.litem[2].FileName, "p3.icc");
        EXPECT_EQ(t.litem[3].iInMenu, 0);
        EXPECT_EQ(window_->deleted(kQVTableRGB).iNum, 0);  // kept for pap and usb printers only
      }),
      Press("ProfileWindowOK"),
  });
  // The same two deletions done by hand: p2 and p3 move down over p1, and the count of 3 leaves
  // out p4. The old copy of p3 in slot 3 is beyond iNum and is not compared.
  ProfileRecordTable& rgb = tables_[0];
  rgb.litem[1] = rgb.litem[2];
  rgb.litem[2] = rgb.litem[3];
  rgb.iNum = 3;
  EXPECT_EQ(Dump(), Expected());
  // After a successful write the view first remakes its items and then takes its values back from
  // the ticket. The order matters, since a value can only be selected among items that are there.
  EXPECT_EQ(advanced_->calls, (std::vector<std::string>{"setControlValueToTicket", "createPDEItemForPPDKey",
                                                        "getControlValueFromTicket"}));
}

TEST_F(ProfileWindow, AddingGivesTheFirstFreeSlotAndRefusesADuplicateOfTheSamePlace) {
  Add(0, Record(501, 6, 2, "a.icc", "A", 4));
  WriteFile();
  Open({
      // The first profile of the empty SIM table.
      Choose("ProfileMenu", "SIM"), Press("AddButton"),
      Check([this] {
        // Adding locks the table menu and the list commands, so the table that will receive the
        // record cannot change halfway. Local OK waits for an acceptable file name.
        EXPECT_EQ(window_->mode(), Window::kAdding);
        for (const char* id : {"ProfileMenu", "AddButton", "EditButton", "DeleteButton", "LocalOK"})
          EXPECT_FALSE(Enabled(id)) << id;
        for (const char* id : {"FileNameEdit", "ProfileNameEdit", "LocationMenu", "BrowseButton", "LocalCancel"})
          EXPECT_TRUE(Enabled(id)) << id;
      }),
      Type("FileNameEdit", "first.icc"), Type("ProfileNameEdit", "First one"),
      Check([this] { EXPECT_TRUE(Enabled("LocalOK")); }),
      Press("LocalOK"),
      Check([this] {
        EXPECT_EQ(window_->mode(), Window::kIdle);
        const ProfileRecordTable& t = window_->list(kQVTableSIM);
        ASSERT_EQ(t.iNum, 1);
        // An added profile starts in the menu (6, whose switched-off partner is 5) with location
        // 4, shown as Disk. The dump does not print iDriver, so this is where its value is
        // checked.
        EXPECT_EQ(t.litem[0].iIndexOnDevice, 500);
        EXPECT_EQ(t.litem[0].iInMenu, 6);
        EXPECT_EQ(t.litem[0].iProfileClass, 2);
        EXPECT_EQ(t.litem[0].iLocation, 4);
        EXPECT_EQ(t.litem[0].iDriver, 3);
        EXPECT_EQ(Shown(), (std::vector<std::string>{"1||first.icc|First one|Disk|"}));
        EXPECT_TRUE(Enabled("ProfileMenu"));
        EXPECT_FALSE(Enabled("FileNameEdit"));
      }),
      // The same file name in the same place is refused; only its case differing, taken.
      Choose("ProfileMenu", "RGB"), Press("AddButton"), Type("FileNameEdit", "a.icc"), Press("LocalOK"),
      Check([this] {
        // A refusal leaves the window in adding mode with the typed text in place, so the name can
        // be corrected and local OK pressed again, as the next acts do. File name and location
        // together must be unique, and the comparison heeds case.
        EXPECT_EQ(window_->mode(), Window::kAdding);
        EXPECT_EQ(window_->list(kQVTableRGB).iNum, 1);
        EXPECT_EQ(Text(Find<NSTextField>("FileNameEdit")->stringValue().get()), "a.icc");
      }),
      Type("FileNameEdit", "A.icc"), Press("LocalOK"),
      Check([this] { EXPECT_EQ(window_->list(kQVTableRGB).iNum, 2); }),
      // An empty profile name is fine; a name the field cannot take keeps local OK off.
      Press("AddButton"), Type("FileNameEdit", ".icc"),
      Check([this] { EXPECT_FALSE(Enabled("LocalOK")); }),
      Type("FileNameEdit", "b.icc"), Press("LocalOK"),
      Press("ProfileWindowOK"),
  });
  // A new index is 500 plus the slot it fills: slot 0 of SIM gets 500, slots 1 and 2 of RGB get
  // 501 and 502.
  Add(1, Record(500, 6, 2, "first.icc", "First one", 4));
  Add(0, Record(501, 6, 2, "A.icc", "", 4));
  Add(0, Record(502, 6, 2, "b.icc", "", 4));
  EXPECT_EQ(Dump(), Expected());
}

TEST_F(ProfileWindow, EditingAPrinterProfileChangesOnlyItsNameAndTogglingSwitchesItsMenuState) {
  // The four records start with the iInMenu values 2, 6, 1 and 5, so that the toggles below meet
  // each pair from one side or the other.
  Add(0, Record(1, 2, 1, "device.icc", "Device", 5));
  Add(0, Record(501, 6, 2, "mine.icc", "Mine", 4));
  Add(0, Record(2, 1, 1, "gone.icc", "Gone", 4));
  Add(0, Record(502, 5, 2, "off.icc", "Off", 4));
  WriteFile();
  Open({
      Row(0),
      Check([this] { EXPECT_FALSE(Enabled("DeleteButton")); }),  // the printer reported it
      Press("EditButton"),
      Check([this] {
        // For a record the printer reported, just the profile name can be changed. Local OK is on
        // from the start, unlike when adding.
        EXPECT_EQ(window_->mode(), Window::kEditing);
        EXPECT_TRUE(Enabled("ProfileNameEdit"));
        EXPECT_TRUE(Enabled("LocalOK"));
        EXPECT_TRUE(Enabled("LocalCancel"));
        for (const char* id : {"FileNameEdit", "LocationMenu", "BrowseButton", "ProfileMenu", "AddButton"})
          EXPECT_FALSE(Enabled(id)) << id;
      }),
      Row(1),  // the selection cannot change while editing
      Check([this] { EXPECT_EQ(Find<NSTableView>("ProfileTable")->selectedRow(), 0); }),
      Type("ProfileNameEdit", "Renamed"), Press("LocalOK"),
      // Another record takes the new file name and place.
      Row(1), Press("EditButton"),
      Check([this] { EXPECT_TRUE(Enabled("FileNameEdit")); }),
      Type("FileNameEdit", "yours.icm"), Type("ProfileNameEdit", "Yours"), Press("LocalOK"),
      // Toggles: 2 and 4, 1 and 3, 5 and 6, back and forth.
      Toggle(0), Toggle(2), Toggle(3),
      Check([this] {
        // Row 0 went from 2 to 4, row 2 from 1 to 3 and row 3 from 5 to 6. The value keeps its
        // pair, so the origin of a record is not lost by switching it.
        const ProfileRecordTable& t = window_->list(kQVTableRGB);
        EXPECT_EQ(t.litem[0].iInMenu, 4);
        EXPECT_EQ(t.litem[2].iInMenu, 3);
        EXPECT_EQ(t.litem[3].iInMenu, 6);
        EXPECT_EQ(Shown()[0], "1|[icon]|device.icc|Renamed|Card|");
      }),
      Toggle(0), Toggle(1),
      Check([this] {
        // The second click takes row 0 back from 4 to 2, and the first click on row 1 takes 6 to
        // 5.
        EXPECT_EQ(window_->list(kQVTableRGB).litem[0].iInMenu, 2);
        EXPECT_EQ(window_->list(kQVTableRGB).litem[1].iInMenu, 5);
      }),
      Press("ProfileWindowOK"),
  });
  tables_[0].litem[0] = Record(1, 2, 1, "device.icc", "Renamed", 5);
  // Editing changes the record where it stands: it keeps slot 1 and index 501 while its file name
  // and profile name change.
  tables_[0].litem[1] = Record(501, 5, 2, "yours.icm", "Yours", 4);
  tables_[0].litem[2].iInMenu = 3;
  tables_[0].litem[3].iInMenu = 6;
  EXPECT_EQ(Dump(), Expected());
}

TEST_F(ProfileWindow, BrowseTakesOnlyANameTheFileNameRuleAllows) {
  WriteFile();
  // Both stems make a name of 31 units, the longest that is taken: 27 + 4 with ".icc" and 28 + 3
  // with ".ic". The case with 29 + 3 is one too long.
  std::string base27(27, 'b'), base28(28, 'c');
  struct Case {
    std::string answer;
    // Null means the last component of the answer. The folder case has to name "sub" itself,
    // because the text after its last slash is empty.
    const char* field;  // what the file-name field shows afterwards
    bool ok;
  } cases[] = {
      {browse_ + "/" + base27 + ".icc", nullptr, true},
      {browse_ + "/" + base28 + ".ic", nullptr, true},
      {"relative-in-folder.icm", "relative-in-folder.icm", true},
      {"/", "", false},                                  // no last component
      {browse_ + "/" + std::string(29, 'd') + ".ic", "", false},  // 32 units
      {browse_ + "/a.b.icc", "", false},                 // two dots
      {browse_ + "/a b.icc", "", false},                 // a character the filter rejects
      {browse_ + "/caf\xC3\xA9.icc", "", false},
      {browse_ + "/sub/", "sub", true},                  // a folder's name is a name
  };
  std::vector<std::function<void()>> acts = {Press("AddButton"), Type("ProfileNameEdit", "Browsed")};
  for (const Case& c : cases) {
    std::string expected = c.field ? c.field : c.answer.substr(c.answer.rfind('/') + 1);
    // A good name is typed before each answer, so a refused one must be seen to empty the field
    // and turn local OK off; neither state can be left over from the case before.
    acts.push_back(Type("FileNameEdit", "typed.icc"));
    acts.push_back(Answer(c.answer));
    acts.push_back(Press("BrowseButton"));
    // The acts run inside Open, after this loop has ended, so expected and c are captured by
    // value.
    acts.push_back(Check([this, expected, c] {
      EXPECT_EQ(Text(Find<NSTextField>("FileNameEdit")->stringValue().get()), expected) << c.answer;
      EXPECT_EQ(Enabled("LocalOK"), c.ok) << c.answer;
    }));
  }
  // A cancelled panel changes nothing.
  acts.push_back(Type("FileNameEdit", "kept.icc"));
  acts.push_back([] { QVQueueModalAnswer({QVModalKind::kOpenPanel, true, ""}); });
  acts.push_back(Press("BrowseButton"));
  acts.push_back(Check([this] {
    EXPECT_EQ(Text(Find<NSTextField>("FileNameEdit")->stringValue().get()), "kept.icc");
    // An empty queue shows that the panel did open and took the cancelled answer; otherwise the
    // kept text would prove nothing.
    EXPECT_EQ(QVPendingModalAnswers(), 0u);
  }));
  // The 28 + 2 name goes into the table, and the field's restore text is the browsed one.
  acts.push_back(Answer(browse_ + "/" + base28 + ".ic"));
  acts.push_back(Press("BrowseButton"));
  acts.push_back([this] {
    // Browsing must also replace the text the field falls back to, or a later restore would bring
    // back an earlier name.
    Field* f = Find<Field>("FileNameEdit");
    EXPECT_EQ(Text(f->oldString().get()), std::string(28, 'c') + ".ic");
  });
  acts.push_back(Press("LocalOK"));
  acts.push_back(Press("ProfileWindowOK"));
  Open(acts);
  Add(0, Record(500, 6, 2, (base28 + ".ic").c_str(), "Browsed", 4));
  EXPECT_EQ(Dump(), Expected());
}

TEST_F(ProfileWindow, APapOrUsbPrinterLosesADeletedProfileAtOK) {
  for (const char* uri : {"usb://QUARVEL/ZPX540-1?serial=1", "pap://zone/printer"}) {
    SCOPED_TRACE(uri);
    // Both printers run in one fixture, so what SetUp gives a fresh test is reset by hand for the
    // second pass: the tables, the device and the loaded window.
    std::memset(tables_, 0, sizeof tables_);
    Add(0, Record(1, 4, 1, "shown.icc", "Shown", 4));     // read as 6
    Add(0, Record(2, 2, 1, "reported.icc", "Rep", 4));    // left out of the lists
    Add(0, Record(501, 6, 2, "mine.icc", "Mine", 4));
    WriteFile();
    UseDevice(uri);
    objects_.clear();
    // Makes Open load a new window; the one this pointed to went with objects_.
    window_ = nullptr;
    Open({
        Check([this] {
          // shown.icc has no icon although its record was written with 4: it is read as 6 here.
          // reported.icc, written with 2, does not appear.
          EXPECT_EQ(Shown(), (std::vector<std::string>{"1||shown.icc|Shown|Disk|", "1||mine.icc|Mine|Disk|"}));
        }),
        Row(0), Press("DeleteButton"),
        Check([this] {
          // For these printers a deleted record is remembered in a second list, which is how OK
          // knows what to take out of the file.
          EXPECT_EQ(window_->deleted(kQVTableRGB).iNum, 1);
          EXPECT_STREQ(window_->deleted(kQVTableRGB).litem[0].FileName, "shown.icc");
        }),
        Press("ProfileWindowOK"),
    });
    // OK does not simply replace the table with the list shown, which would lose reported.icc. Of
    // the three records written, the deleted one goes, and the hidden one stays first with its 2
    // unchanged.
    EXPECT_EQ(Dump(), (std::vector<std::string>{"RGB 2", Line("RGB", 0, Record(2, 2, 1, "reported.icc", "Rep", 4)),
                                                Line("RGB", 1, Record(501, 6, 2, "mine.icc", "Mine", 4)), "SIM 0",
                                                "DST 0"}));
  }
}

TEST_F(ProfileWindow, AFailedWriteIsToldByAnAlertAndTheWindowKeepsTheEdits) {
  Add(0, Record(501, 6, 2, "a.icc", "A", 4));
  Add(0, Record(502, 6, 2, "b.icc", "B", 4));
  WriteFile();
  // The alerts are kept by the shared application, so earlier ones must go before exactly one can
  // be expected.
  NSApplication::sharedApplication()->clearShownAlerts();
  Open({
      Row(0), Press("DeleteButton"),
      [this] { StopAgent(); },
      Press("ProfileWindowOK"),
      Check([this] {
        const auto& alerts = NSApplication::sharedApplication()->shownAlerts();
        // A failed assertion leaves just this act; the Cancel that follows still runs and ends the
        // modal run.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "The profile list could not be saved.");
        EXPECT_TRUE(window_->window()->isVisible());
        // The deletion is still in the window's list, so the work is not lost with the failed
        // write.
        EXPECT_EQ(window_->list(0).iNum, 1);
        EXPECT_STREQ(window_->list(0).litem[0].FileName, "b.icc");
      }),
      Press("ProfileWindowCancel"),
  });
  EXPECT_FALSE(window_->window()->isVisible());
  EXPECT_EQ(qvtest::ReadTextFile(ProfilePath()), before_);
  // Nothing was written, so the menus have nothing to take back.
  EXPECT_EQ(advanced_->calls, (std::vector<std::string>{"setControlValueToTicket"}));
}

TEST_F(ProfileWindow, AnUnreadableFileShowsEmptyListsAndAFullTableRefusesAnAdd) {
  // Written directly instead of with WriteFile, since the store would produce a readable file.
  ASSERT_TRUE(qvtest::WriteTextFile(ProfilePath(), "<plist>not a profile file"));
  Open({
      Check([this] {
        EXPECT_TRUE(Shown().empty());
        for (int t = 0; t < 3; ++t) EXPECT_EQ(window_->list(t).iNum, 0);
      }),
      Press("ProfileWindowCancel"),
  });
  // The window is already loaded when this file is written, so the second Open also shows that the
  // lists are read anew at each opening.
  for (int i = 0; i < kQVTableSlots; ++i) {
    std::string f = "f" + std::to_string(i) + ".icc";
    Add(2, Record(501 + i, 6, 2, f.c_str(), "", 4));
  }
  WriteFile();
  Open({
      Choose("ProfileMenu", "DST"), Press("AddButton"), Type("FileNameEdit", "one-more.icc"), Press("LocalOK"),
      Check([this] {
        // The refused add leaves the window in adding mode with the count unchanged, hence the
        // local Cancel before the window's own.
        EXPECT_EQ(window_->mode(), Window::kAdding);
        EXPECT_EQ(window_->list(kQVTableDST).iNum, kQVTableSlots);
      }),
      Press("LocalCancel"),
      Check([this] {
        EXPECT_EQ(window_->mode(), Window::kIdle);
        EXPECT_TRUE(Enabled("ProfileMenu"));
        EXPECT_FALSE(Enabled("LocalCancel"));
      }),
      Press("ProfileWindowCancel"),
  });
}

TEST_F(ProfileWindow, WithoutACurrentTableNothingHappensAndTheRulesRunAfterOK) {
  WriteFile();
  // A joined table of one push button under the Quick Color rule.
  NSPopUpButton quick;
  for (const char* t : {"Standard", "Photo", "Presentation", "Custom"}) quick.addItemWithTitle(S(t).get());
  quick.selectItemAtIndex(0);
  NSButton advancedButton;
  // The empty last row ends the table. The rows point to the two controls above, which must live
  // as long as the window uses the table.
  ColorControlRow rows[3] = {
      {&quick, kColorRowPopUp, "QVQuickColor", nullptr, nullptr, "QuickColorPopup"},
      {&advancedButton, kColorRowPushButton, kColorEmptyKeyword, nullptr, nullptr, "GoToAdvancedOptionsButton"},
      {},
  };
  // Loaded ahead of Open because the table has to be given to the window before it is opened.
  Load();
  window_->setConstTable(rows);
  Open({
      Row(0),
      [this] {
        // No table is chosen: the window's own steps do nothing.
        Find<NSPopUpButton>("ProfileMenu")->selectItemAtIndex(-1);
        EXPECT_EQ(window_->numberOfRowsInTableView(nullptr), 0);
        window_->deleteButton(nullptr);
        window_->addButton(nullptr);
        Find<NSTextField>("FileNameEdit")->setStringValue(CFSTR("x.icc"));
        window_->profileOK(nullptr);
        // The add button enters adding mode even without a current table. Local OK then has
        // nowhere to put x.icc and stays in that mode.
        EXPECT_EQ(window_->mode(), Window::kAdding);
        NSTableColumn* column = Find<NSTableView>("ProfileTable")->tableColumnWithIdentifier(kQVColumnInMenu);
        // With no table chosen, setting a cell must change nothing and reading one must give an
        // empty text, although row 0 is asked for.
        window_->tableView_setObjectValue_forTableColumn_row(nullptr, NSObjectValue::Integer(1), column, 0);
        EXPECT_EQ(Text(window_->tableView_objectValueForTableColumn_row(nullptr, column, 0).stringValue().get()), "");
        EXPECT_FALSE(window_->isCustomProfile());
        // Leaves adding mode and chooses a table again, so that the OK press below meets an
        // ordinary window.
        window_->profileCancel(nullptr);
        Find<NSPopUpButton>("ProfileMenu")->selectItemAtIndex(0);
      },
      Press("ProfileWindowOK"),
  });
  EXPECT_FALSE(advancedButton.isEnabled());  // Quick Color is not at its custom choice
  EXPECT_EQ(qvtest::ReadTextFile(ProfilePath()), before_) << "the same empty lists written again";
}

// The pane's own nib: the window opens from the advanced view's "Management Profile"
// button, and after OK the advanced view's profile menus come back from the written file.
class PaneOwner : public NSObject, public NSObjectProtocol {
 public:
  using Advanced = AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65;
  using Pain = PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65;
  ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65* onColorView = nullptr;
  Advanced* onAdvancedView = nullptr;
  NSView* pdeMainView = nullptr;
  Pain* painChange = nullptr;
  NSObject* profileControl = nullptr;  // the panel is handed the window's controller
  // The nib's controls send constraints: and selectItem: to the owner, which must respond to both;
  // nothing in this test depends on their effect.
  void ignore(NSObject*) {}
  static const QVConnections<PaneOwner>& Table() {
    static const auto* t = &(new QVConnections<PaneOwner>)
                                ->outlet("onColorView", &PaneOwner::onColorView)
                                .outlet("onAdvancedView", &PaneOwner::onAdvancedView)
                                .outlet("pdeMainView", &PaneOwner::pdeMainView)
                                .outlet("painChange", &PaneOwner::painChange)
                                .outlet("profileControl", &PaneOwner::profileControl)
                                .action("constraints:", &PaneOwner::ignore)
                                .action("selectItem:", &PaneOwner::ignore);
    return *t;
  }
  bool setValueForKey(std::string_view key, NSObject* value) override { return Table().setOutlet(*this, key, value); }
  bool respondsToSelector(std::string_view s) const override { return Table().hasAction(s); }
  bool performSelector(std::string_view s, NSObject* sender) override { return Table().perform(*this, s, sender); }
};

TEST_F(ProfileWindow, InThePanesNibTheAdvancedViewOpensItAndItsMenusFollowTheWrittenFile) {
  Add(0, Record(1, 4, 1, "device.icc", "Device", 4));
  WriteFile();
  QVRegisterClass("ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65",
                  QVBundleMake<ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  QVRegisterClass("AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65", QVBundleMake<PaneOwner::Advanced>);
  QVRegisterClass("MainView_C664A094_ADF3_4D48_AA37_9BD953470D65",
                  QVBundleMake<MainView_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  QVRegisterClass("PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65", QVBundleMake<PaneOwner::Pain>);
  PaneOwner owner;
  std::string why;
  std::unique_ptr<NSNib> nib = NSNib::nibWithContentsOfFile(QV_CHROMA_NIB, &why);
  ASSERT_TRUE(nib) << why;
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(&owner, &objects_, &why)) << why;
  // Sets window_ without Load, which would bring in the other nib, so that Find and the acts built
  // on it work with the pane's window.
  for (auto& o : objects_)
    if (auto* w = dynamic_cast<Window*>(o.get())) window_ = w;
  ASSERT_NE(window_, nullptr);
  ASSERT_NE(owner.painChange, nullptr);
  FixturePPD ppd;
  // Each step uses what the one before set: settings and PPD first, then the control tables, then
  // the items in the menus.
  owner.painChange->setPMPrintEachView_session(settings_, session_);
  owner.painChange->setPPDFileEachView(ppd.get());
  owner.painChange->creatPDEControlTableEachView();
  owner.painChange->createPDEItemForPPDKeyEachView();
  window_->setPMPrint_session(settings_, session_);
  NSPopUpButton* source = owner.onAdvancedView->menus[0];
  // Reads the menu anew on each call, because its items are remade after OK.
  auto titles = [source] {
    std::vector<std::string> out;
    for (NSInteger i = 0; i < source->numberOfItems(); ++i) out.push_back(Text(source->itemAtIndex(i)->title().get()));
    return out;
  };
  const std::vector<std::string> before = titles();
  // rfind from position 0 tests for a beginning, so the title may go on after the name.
  ASSERT_EQ(before.back().rfind("device.icc(Device)", 0), 0u) << before.back();

  // The toggle takes the device profile from 4 to 2 and so out of the menus, and the add puts one
  // in. That is why the number of items stays the same while the last one changes.
  acts_.assign({Toggle(0), Press("AddButton"), Type("FileNameEdit", "new.icc"), Type("ProfileNameEdit", "New"),
                Press("LocalOK"), Press("ProfileWindowOK")});
  QVSetUserEventSource([this] {
    if (acts_.empty()) return false;
    std::function<void()> act = acts_.front();
    acts_.pop_front();
    act();
    return true;
  });
  ASSERT_EQ(QVUserClick(owner.onAdvancedView->button_ManageProfile, &why), 0) << why;
  EXPECT_TRUE(acts_.empty());
  // The opening wrote the advanced view's values into the print settings.
  CFTypeRef value = nullptr;
  EXPECT_EQ(PMPrintSettingsGetValue(settings_, CFSTR("QVImageRGBSource"), &value), 0);
  // The device profile left the menus, the new one is in them.
  std::vector<std::string> after = titles();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.back().rfind("new.icc(New)", 0), 0u) << after.back();
  tables_[0].litem[0].iInMenu = 2;
  Add(0, Record(501, 6, 2, "new.icc", "New", 4));
  EXPECT_EQ(Dump(), Expected());
  // The counterpart of creatPDEControlTableEachView, called while the views still exist; TearDown
  // then clears the nib's objects.
  owner.painChange->deallocPDEControlTableEachView();
}

TEST(IconedCell, DrawsItsImageAtSixteenPointsThreeInAndLowerInAFlippedView) {
  std::shared_ptr<NSImage> icon = NSImage::imageWithContentsOfFile(QV_ICON_FILE);
  ASSERT_TRUE(icon) << "the installed icon is an icon-family file the images read";
  EXPECT_EQ(icon->size().width, 16);
  Icon cell;
  NSView plain;
  NSTableView flipped;
  // Draws nothing, as the count of two drawings below confirms.
  cell.drawInteriorWithFrame_inView(NSMakeRect(10, 20, 24, 17), &plain);  // no image: nothing
  cell.setObjectValue(NSObjectValue(icon));
  // The image now claims 128 points, so a drawing of 16 shows that the cell sets the size itself.
  icon->setSize(NSMakeSize(128, 128));
  cell.drawInteriorWithFrame_inView(NSMakeRect(10, 20, 24, 17), &plain);
  cell.drawInteriorWithFrame_inView(NSMakeRect(10, 20, 24, 17), &flipped);
  ASSERT_EQ(icon->drawings().size(), 2u);
  // The frame begins at x = 10 and the image 3 points further in, at 13. In the flipped view y is
  // 20 + 16 = 36, one image height further down.
  EXPECT_EQ(icon->drawings()[0].point.x, 13);
  EXPECT_EQ(icon->drawings()[0].point.y, 20);
  EXPECT_EQ(icon->drawings()[1].point.y, 36);
  for (const auto& d : icon->drawings()) {
    EXPECT_EQ(d.size.width, 16);
    EXPECT_EQ(d.size.height, 16);
    EXPECT_EQ(d.operation, NSCompositingOperationSourceOver);
  }
  // An empty value must take the image out of the cell again: the count stays at two after another
  // drawing call.
  cell.setObjectValue(NSObjectValue());
  cell.drawInteriorWithFrame_inView(NSMakeRect(0, 0, 24, 17), &plain);
  EXPECT_EQ(icon->drawings().size(), 2u);
}

}  // namespace
