// Controls keep the state the platform's do after the messages the panes send, and the
// user's acts go through them the way clicks would.
#include <gtest/gtest.h>

#include <string>

#include "AppKit.h"
#include "QVTestFolder.h"
#include "QVTestText.h"

namespace {

// Drives controls, views, images, fonts and defaults directly and checks the state they report
// afterwards. Setters are called as a pane would call them, while the QVUser functions take the
// user's path: they return 0 when the act went through, or -1 with a reason when the control would
// not allow it. Target stands at the end of that path and counts the actions that arrive. S makes
// strings from run-time text; the CFRef it returns owns the string, so a pointer from get() is
// good only while that CFRef lives.
CFRef<CFStringRef> S(const char* s) { return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8)); }

using qvtest::Text;

// Counts the actions it is sent.
class Target : public NSObject, public NSObjectProtocol {
 public:
  // Tests read the count to tell an act that went through from one that was refused or made by
  // code alone.
  int count = 0;
  NSObject* sender = nullptr;
  bool respondsToSelector(std::string_view s) const override { return s == "act:"; }
  // Answers to the same single selector as respondsToSelector; any other is reported as not
  // handled and leaves the count alone.
  bool performSelector(std::string_view s, NSObject* from) override {
    if (s != "act:") return false;
    ++count;
    sender = from;
    return true;
  }
};

TEST(PopUpButton, AddingThroughThePopUpReplacesATitleAddingThroughItsMenuKeepsEvery) {
  NSPopUpButton p;
  p.addItemWithTitle(CFSTR("Off"));
  p.addItemWithTitle(CFSTR("On"));
  p.addItemWithTitle(CFSTR("Off"));
  // The second "Off" takes the first one out and goes to the end, so Off, On becomes On, Off: two
  // items, with "On" now at index 0.
  EXPECT_EQ(p.numberOfItems(), 2);
  EXPECT_EQ(Text(p.itemTitleAtIndex(0).get()), "On");

  p.removeAllItems();
  // Going through the menu skips the check for equal titles, so both items stay.
  p.menu()->addItemWithTitle_action_keyEquivalent(CFSTR("Off"), "", CFSTR(""));
  p.menu()->addItemWithTitle_action_keyEquivalent(CFSTR("Off"), "", CFSTR(""));
  EXPECT_EQ(p.numberOfItems(), 2);
  // With equal titles the represented object is what tells the items apart, and the search by it
  // must find index 1, not the first "Off".
  p.itemAtIndex(1)->setRepresentedObject(CFSTR("second"));
  p.selectItemAtIndex(1);
  EXPECT_EQ(p.indexOfSelectedItem(), 1);
  EXPECT_EQ(p.indexOfItemWithRepresentedObject(CFSTR("second")), 1);
}

TEST(PopUpButton, SelectionFollowsThePlatformsRules) {
  NSPopUpButton p;
  EXPECT_EQ(p.indexOfSelectedItem(), -1);
  EXPECT_EQ(Text(p.titleOfSelectedItem().get()), "");
  p.addItemWithTitle(CFSTR("a"));  // items arriving in a pop-up that shows none
  p.addItemWithTitle(CFSTR("b"));
  p.addItemWithTitle(CFSTR("c"));
  // The first item to arrive became the selection, and the two added after it did not move it.
  EXPECT_EQ(p.indexOfSelectedItem(), 0);
  struct Case {
    // An index outside 0 to 2 clears the selection instead of being ignored. The rows share one
    // pop-up and so depend on their order: 1 is selected just before 3 is tried, which makes the
    // resulting -1 a real change.
    NSInteger select;
    NSInteger selected;
  } cases[] = {{2, 2}, {-1, -1}, {1, 1}, {3, -1}, {-7, -1}, {0, 0}};
  for (const Case& c : cases) {
    p.selectItemAtIndex(c.select);
    EXPECT_EQ(p.indexOfSelectedItem(), c.selected) << c.select;
    EXPECT_EQ(p.intValue(), c.selected);
  }
  p.selectItemAtIndex(2);
  p.removeItemAtIndex(2);  // the shown item goes: the first one is shown
  EXPECT_EQ(p.indexOfSelectedItem(), 0);
  p.selectItemAtIndex(1);
  p.removeItemAtIndex(0);  // another item goes: the selection stays on its item
  // Item "b" moved from index 1 to 0 when "a" went, so the index changes although the selected
  // item does not.
  EXPECT_EQ(p.indexOfSelectedItem(), 0);
  EXPECT_EQ(Text(p.titleOfSelectedItem().get()), "b");
  p.removeAllItems();
  EXPECT_EQ(p.indexOfSelectedItem(), -1);
}

TEST(PopUpButton, AutomaticEnablingUndoesDisabledItemsWhenTheUserOpensTheMenu) {
  for (bool autoenables : {true, false}) {
    NSPopUpButton p;
    Target t;
    p.setTarget(&t);
    p.setAction("act:");
    p.addItemWithTitle(CFSTR("a"));
    p.addItemWithTitle(CFSTR("b"));
    p.setAutoenablesItems(autoenables);
    // Set after the automatic-enabling switch, so the two rounds differ only in whether opening
    // the menu overrides this flag.
    p.itemAtIndex(1)->setEnabled(false);
    std::string why;
    // Goes through the menu as a user would. With automatic enabling, "b" is enabled again,
    // becomes the selection and sends one action; without it, the choice is refused and neither
    // the selection nor the count moves.
    int r = QVUserChooseItemTitled(&p, CFSTR("b"), &why);
    if (autoenables) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(p.indexOfSelectedItem(), 1);
      EXPECT_EQ(t.count, 1);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_NE(why.find("disabled"), std::string::npos);
      // Still on "a", which was selected on arrival.
      EXPECT_EQ(p.indexOfSelectedItem(), 0);
      EXPECT_EQ(t.count, 0);
    }
  }
}

TEST(Button, CheckBoxStatesAndClicks) {
  NSButton b;
  b.setButtonType(NSButtonTypeSwitch);
  Target t;
  b.setTarget(&t);
  b.setAction("act:");
  // While the mixed state is not allowed, nonzero values all end up as 1, here both -1 and 5. Only
  // with it allowed does -1 stay -1.
  struct Case {
    NSControlStateValue set;
    bool mixedAllowed;
    NSControlStateValue state;
  } cases[] = {{0, false, 0}, {1, false, 1}, {-1, false, 1}, {-1, true, -1}, {5, false, 1}};
  for (const Case& c : cases) {
    // Has to come before setState: the value is judged by the setting in force when it is stored,
    // so in the fourth row the other order would turn -1 into 1.
    b.setAllowsMixedState(c.mixedAllowed);
    b.setState(c.set);
    EXPECT_EQ(b.state(), c.state) << c.set;
    EXPECT_EQ(b.intValue(), static_cast<int>(c.state));
  }
  b.setAllowsMixedState(false);
  // Starts the clicks from a known off state: 0 to 1, then back to 0.
  b.setIntValue(0);
  EXPECT_EQ(QVUserClick(&b), 0);
  EXPECT_EQ(b.state(), 1);
  EXPECT_EQ(QVUserClick(&b), 0);
  EXPECT_EQ(b.state(), 0);
  // Two clicks, two actions. The setState and setIntValue calls above sent none, or the count
  // would be higher.
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.sender, &b);

  b.setEnabled(false);
  std::string why;
  EXPECT_EQ(QVUserClick(&b, &why), -1);
  EXPECT_EQ(b.state(), 0);
  EXPECT_EQ(t.count, 2);
  // Enabled again so that being hidden is the only thing left to refuse the click.
  b.setEnabled(true);
  b.setHidden(true);
  EXPECT_EQ(QVUserClick(&b, &why), -1);
  EXPECT_NE(why.find("hidden"), std::string::npos);
}

TEST(Matrix, RadioGroupOfOneRowSelectsAlongIt) {
  NSMatrix m;
  m.renewRows_columns(1, 3);
  // The string made by S is released at the end of this statement, so the cell has to keep its own
  // hold on the title; it is read back at the end of the test.
  for (NSInteger c = 0; c < 3; ++c) m.cellAtRow_column(0, c)->setTitle(S(("cell" + std::to_string(c)).c_str()).get());
  // Making cells selects none of them.
  EXPECT_EQ(m.selectedRow(), -1);
  m.selectCellAtRow_column(0, 1);
  EXPECT_EQ(m.selectedColumn(), 1);
  EXPECT_EQ(m.cellAtRow_column(0, 1)->state(), 1);
  m.selectCellAtRow_column(0, 2);
  // Selecting one cell turns the earlier one off, which is what makes the matrix a radio group.
  EXPECT_EQ(m.cellAtRow_column(0, 1)->state(), 0);
  m.selectCellAtRow_column(4, 0);  // outside: nothing
  EXPECT_EQ(m.selectedColumn(), 2);
  EXPECT_EQ(m.cellAtRow_column(1, 0), nullptr);
  // A pair of -1 clears the selection, unlike the outside position above, which leaves it as it
  // was.
  m.selectCellAtRow_column(-1, -1);
  EXPECT_EQ(m.selectedRow(), -1);
  EXPECT_EQ(m.selectedColumn(), -1);

  m.cellAtRow_column(0, 0)->setEnabled(false);
  std::string why;
  EXPECT_EQ(QVUserSelectCellTitled(&m, CFSTR("cell0"), &why), -1);
  // Starts from no selection, since the refused choice of cell0 selected nothing.
  EXPECT_EQ(QVUserSelectCellTitled(&m, CFSTR("cell2"), &why), 0);
  EXPECT_EQ(m.selectedColumn(), 2);
  // A bigger matrix keeps its cells and their titles.
  m.renewRows_columns(2, 3);
  EXPECT_EQ(Text(m.cellAtRow_column(0, 2)->title().get()), "cell2");
  // The added row comes with cells of its own, not with null places.
  EXPECT_NE(m.cellAtRow_column(1, 2), nullptr);
}

TEST(TabView, OnlyTheSelectedTabsViewIsReachable) {
  NSView main(NSMakeRect(0, 0, 300, 200));
  NSTabView tabs;
  main.addSubview(&tabs);
  NSView pages[2];
  NSButton onText;
  onText.setIdentifier(CFSTR("TextButton"));
  // Put on the second page, which is not the one shown at first.
  pages[1].addSubview(&onText);
  const char* labels[] = {"Image", "Text"};
  for (int i = 0; i < 2; ++i) {
    auto item = std::make_unique<NSTabViewItem>(nullptr);
    item->setLabel(S(labels[i]).get());
    item->setView(&pages[i]);
    // The tab view takes over the item, but the pages stay local objects of this test.
    tabs.addTabViewItem(std::move(item));
  }
  EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);
  // The search walks down through subviews, and only the selected tab's page is one. The button is
  // therefore out of reach until its tab is chosen.
  EXPECT_EQ(QVFindViewWithIdentifier(&main, "TextButton"), nullptr);
  EXPECT_EQ(QVUserSelectTabLabeled(&tabs, CFSTR("Text")), 0);
  EXPECT_EQ(QVFindViewWithIdentifier(&main, "TextButton"), &onText);
  ASSERT_EQ(tabs.subviews().size(), 1u);
  EXPECT_EQ(tabs.subviews()[0], &pages[1]);
  // An index with no tab is ignored and the selection stays at 1; a pop-up would lose its
  // selection here.
  tabs.selectTabViewItemAtIndex(7);
  EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 1);
}

TEST(View, SwitchingTwoViewsInAMainViewLeavesExactlyOne) {
  NSView main(NSMakeRect(0, 0, 500, 400)), basic, advanced;
  main.addSubview(&basic);
  for (int round = 0; round < 2; ++round) {
    // In: add the incoming view, then put it in the outgoing one's place.
    NSView* in = round == 0 ? &advanced : &basic;
    NSView* out = round == 0 ? &basic : &advanced;
    in->setBounds(NSMakeRect(0, 0, main.bounds().size.width, main.bounds().size.height));
    // For a moment main holds both views. The replacement must then move the incoming view into
    // the other's place and not list it twice, which the size of 1 below checks.
    main.addSubview(in);
    main.replaceSubview_with(out, in);
    ASSERT_EQ(main.subviews().size(), 1u);
    EXPECT_EQ(main.subviews()[0], in);
    // The link is cleared on both sides, so the outgoing view can be added afresh in the next
    // round.
    EXPECT_EQ(out->superview(), nullptr);
    EXPECT_TRUE(NSEqualRects(in->bounds(), NSMakeRect(0, 0, 500, 400)));
  }
  // Replacing a view that is not a subview changes nothing.
  NSView stranger;
  // The second round left basic in main, so basic must still be there, and advanced must not have
  // slipped in.
  main.replaceSubview_with(&stranger, &advanced);
  EXPECT_EQ(main.subviews()[0], &basic);
}

TEST(View, AViewThatGoesLeavesItsSuperviewAndSubviews) {
  NSView parent, child;
  {
    // Destroyed at the end of this block while both its parent and its child live on; its
    // destructor has to unlink it in both directions, or each would keep a pointer to a dead view.
    NSView middle;
    parent.addSubview(&middle);
    middle.addSubview(&child);
    EXPECT_TRUE(child.isDescendantOf(&parent));
  }
  EXPECT_TRUE(parent.subviews().empty());
  EXPECT_EQ(child.superview(), nullptr);
}

TEST(Controls, AnswerTheQuestionsThatCallersAskFirst) {
  NSButton button;
  NSTextField label;
  NSTabView tabs;
  NSPopUpButton popUp;
  NSImageView image;
  // The answer depends on the object's class: a tab view can be hidden as a view but holds no
  // string value, and a label takes a text colour but no title. A null object answers false, so
  // callers need no check of their own.
  struct Case {
    NSObject* object;
    const char* selector;
    bool answers;
  } cases[] = {
      {&button, "setImage:", true},       {&label, "setImage:", false},      {&image, "setImage:", true},
      {&tabs, "setHidden:", true},        {&label, "setHidden:", true},      {&label, "setStringValue:", true},
      {&tabs, "setStringValue:", false},  {&button, "setTitle:", true},      {&label, "setTitle:", false},
      {&popUp, "setAutoenablesItems:", true}, {&label, "setTextColor:", true}, {&button, "setTextColor:", false},
      {nullptr, "setHidden:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(QVRespondsToSelector(c.object, c.selector), c.answers) << c.selector;
}

TEST(Label, TextColourIsBlackUntilSet) {
  NSTextField label;
  EXPECT_EQ(label.textColor(), NSColor::blackColor());
  label.setTextColor(NSColor::whiteColor());
  EXPECT_EQ(label.textColor(), NSColor::whiteColor());
  label.setTextColor(NSColor::grayColor());
  EXPECT_EQ(label.textColor(), NSColor::grayColor());
  EXPECT_TRUE(label.isEnabled());  // colour is not the enabled state
  // A number is stored as text and read back from it, so both forms agree.
  label.setIntValue(42);
  EXPECT_EQ(Text(label.stringValue().get()), "42");
  EXPECT_EQ(label.intValue(), 42);
}

TEST(Graphics, ImagesLoadFromFilesOfAnImageFormatOnly) {
  qvtest::TempFolder folder("appkit-img");
  // The length is given because the text contains zero bytes, at which the string would otherwise
  // end. The 24 bytes are the 8-byte signature, 4 of chunk length, 4 of chunk name, then width
  // 0x20 = 32 and height 0x10 = 16, which is the size expected below.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20\0\0\0\x10", 24);
  // An icon family of one 16-point element (8 bytes of header, then the element).
  std::string icns("icns\0\0\0\x18is32\0\0\0\x10", 16);
  // Eight bytes of data bring the file to 24 (0x18) and the element to 16 (0x10), matching both
  // lengths written in the headers.
  icns += std::string(8, '\0');
  ASSERT_TRUE(qvtest::WriteTextFile(folder.Sub("a.png"), png));
  ASSERT_TRUE(qvtest::WriteTextFile(folder.Sub("a.icns"), icns));
  ASSERT_TRUE(qvtest::WriteTextFile(folder.Sub("a.txt"), "no image"));
  auto p = NSImage::imageWithContentsOfFile(folder.Sub("a.png"));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(NSEqualSizes(p->size(), NSMakeSize(32, 16)));
  auto i = NSImage::imageWithContentsOfFile(folder.Sub("a.icns"));
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(NSEqualSizes(i->size(), NSMakeSize(16, 16)));
  EXPECT_EQ(NSImage::imageWithContentsOfFile(folder.Sub("a.txt")), nullptr);
  EXPECT_EQ(NSImage::imageWithContentsOfFile(folder.Sub("missing.icns")), nullptr);

  i->setSize(NSMakeSize(16, 16));
  // Drawing is recorded with the image, so the test can read back the point and the operation
  // without a screen.
  i->compositeToPoint_operation(NSMakePoint(3, 16), NSCompositingOperationSourceOver);
  ASSERT_EQ(i->drawings().size(), 1u);
  EXPECT_TRUE(NSEqualPoints(i->drawings()[0].point, NSMakePoint(3, 16)));
  EXPECT_EQ(i->drawings()[0].operation, NSCompositingOperationSourceOver);
}

TEST(Graphics, FontsAndDefaults) {
  struct Case {
    const NSFont* font;
    const char* name;
    CGFloat size;
  } fonts[] = {{NSFont::systemFontOfSize(12.0), ".SystemFont", 12.0},
               {NSFont::systemFontOfSize(9.0), ".SystemFont", 9.0},
               {NSFont::userFontOfSize(9.0), "Helvetica", 9.0}};
  for (const Case& c : fonts) {
    ASSERT_NE(c.font, nullptr);
    EXPECT_EQ(c.font->fontName(), c.name);
    EXPECT_EQ(c.font->pointSize(), c.size);
  }
  // Another size or another family gives another object, even though equal requests share one.
  EXPECT_NE(fonts[0].font, fonts[1].font);
  EXPECT_NE(fonts[1].font, fonts[2].font);
  // Fonts are shared: a control's font is the one asked for anew.
  NSTextField field;
  field.setFont(NSFont::userFontOfSize(9.0));
  EXPECT_EQ(field.font(), fonts[2].font);

  NSUserDefaults* d = NSUserDefaults::standardUserDefaults();
  // Expects the key to be unset on entry. The defaults object is shared by the process, so the
  // removal at the end keeps this true for whatever runs next.
  EXPECT_EQ(d->stringForKey(kQVAppleInterfaceStyleKey), nullptr);
  d->setObject_forKey(CFSTR("Dark"), kQVAppleInterfaceStyleKey);
  EXPECT_EQ(Text(d->stringForKey(kQVAppleInterfaceStyleKey)), "Dark");
  int one = 1;
  CFRef<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberIntType, &one));
  // Replaces the text with a number under the same key; a read as text must then give null and not
  // a converted "1".
  d->setObject_forKey(n.get(), kQVAppleInterfaceStyleKey);
  EXPECT_EQ(d->stringForKey(kQVAppleInterfaceStyleKey), nullptr);  // not a text
  d->removeObjectForKey(kQVAppleInterfaceStyleKey);
  EXPECT_EQ(d->objectForKey(kQVAppleInterfaceStyleKey), nullptr);
}

}  // namespace
