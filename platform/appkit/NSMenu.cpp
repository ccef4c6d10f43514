/*
 * Keeps a menu's ordered items and a pop-up button's selection in step. The menu owns its items
 * and the pop-up owns its menu, while the pop-up's selected item and the menu's link back to the
 * pop-up are plain pointers. Additions and removals therefore run through the menu, which tells
 * the pop-up, so that the selection never points at a destroyed item. Adding by title through the
 * pop-up first drops an item of the same title and then takes the same path.
 */
#include "NSMenu.h"

#include "AppKitInternal.h"
#include "NSNibSettings.h"

using qvappkit::EmptyText;
using qvappkit::SameText;

bool NSMenuItem::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"title", "setTitle:", "representedObject", "setRepresentedObject:", "isEnabled",
                          "setEnabled:", "tag", "setTag:", "target", "setTarget:", "action", "setAction:", "menu"});
}

// ---- menus ----

NSMenu::~NSMenu() {
  // Cut first, so that nothing that runs while the items are destroyed can reach the pop-up
  // through this menu.
  popUp_ = nullptr;
  items_.clear();
}

NSMenuItem* NSMenu::itemAtIndex(NSInteger index) const {
  if (index < 0 || index >= numberOfItems()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// Compares addresses and never reads the item, so a null or foreign pointer simply gives -1.
NSInteger NSMenu::indexOfItem(const NSMenuItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<NSInteger>(i);
  return -1;
}

// An unknown title gives -1, which itemAtIndex turns into null.
NSMenuItem* NSMenu::itemWithTitle(CFStringRef title) const { return itemAtIndex(indexOfItemWithTitle(title)); }

NSInteger NSMenu::indexOfItemWithTitle(CFStringRef title) const {
  if (!title) return -1;
  // Searches from the front, so the first of several equal titles is found.
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->title_.get(), title)) return static_cast<NSInteger>(i);
  return -1;
}

NSMenuItem* NSMenu::addItemWithTitle_action_keyEquivalent(CFStringRef title, const std::string& action,
                                                          CFStringRef keyEquivalent) {
  return insertItemWithTitle_action_keyEquivalent_atIndex(title, action, keyEquivalent, numberOfItems());
}

NSMenuItem* NSMenu::insertItemWithTitle_action_keyEquivalent_atIndex(CFStringRef title, const std::string& action,
                                                                     CFStringRef, NSInteger index) {
  // A null title is stored as empty text, so an item made here has a title to compare. The key
  // equivalent is not kept.
  auto item = std::make_unique<NSMenuItem>(title ? title : CFSTR(""));
  item->action_ = action;
  item->menu_ = this;
  // The pointer is taken before the move. It stays good while other items come and go, as the
  // vector moves the owning pointers and not the items.
  NSMenuItem* raw = item.get();
  if (index < 0) index = 0;
  // In a menu of 3 items, index 9 becomes 3 and index -5 becomes 0.
  if (index > numberOfItems()) index = numberOfItems();
  items_.insert(items_.begin() + index, std::move(item));
  // Told after the insertion, because the pop-up may select the item at index 0, which need not be
  // the new one.
  ItemAdded();
  return raw;
}

void NSMenu::removeItemAtIndex(NSInteger index) {
  NSMenuItem* item = itemAtIndex(index);
  if (!item) return;
  // The pop-up lets go of the item first; the item goes with its slot.
  std::unique_ptr<NSMenuItem> gone = std::move(items_[static_cast<size_t>(index)]);
  // The slot is erased before the pop-up is told, so that index 0 is already an item that stays:
  // removing the shown A from A, B selects B. The local pointer keeps the item alive until the
  // method returns.
  items_.erase(items_.begin() + index);
  if (popUp_) popUp_->ItemWillGo(item);
}

void NSMenu::removeAllItems() {
  // Cleared directly and not item by item, as no first item will be left to show.
  if (popUp_) popUp_->selected_ = nullptr;
  items_.clear();
}

void NSMenu::ItemAdded() {
  if (popUp_) popUp_->ItemArrived();
}

void NSMenu::update() {
  // With automatic enabling on, a value set earlier through setEnabled is overwritten here.
  if (!autoenables_) return;
  for (auto& item : items_) {
    bool enabled = true;
    // Only an item with both an action and a target can be disabled; one lacking either stays
    // enabled.
    if (!item->action_.empty() && item->target_) enabled = QVRespondsToSelector(item->target_, item->action_);
    item->enabled_ = enabled;
  }
}

bool NSMenu::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"numberOfItems", "itemAtIndex:", "indexOfItem:", "itemWithTitle:", "indexOfItemWithTitle:",
                          "addItemWithTitle:action:keyEquivalent:", "insertItemWithTitle:action:keyEquivalent:atIndex:",
                          "removeItemAtIndex:", "removeAllItems", "autoenablesItems", "setAutoenablesItems:",
                          "update"});
}

// ---- pop-up buttons ----

NSPopUpButton::NSPopUpButton() : menu_(new NSMenu) { menu_->popUp_ = this; }

// The link back is set in the constructor, so that the very first item added already reaches the
// pop-up.
NSPopUpButton::NSPopUpButton(NSRect frame) : NSControl(frame), menu_(new NSMenu) { menu_->popUp_ = this; }

// The menu is destroyed after this body has run, and must not point to a pop-up that is half gone
// by then.
NSPopUpButton::~NSPopUpButton() { menu_->popUp_ = nullptr; }

// For an empty menu this asks for index -1 and gets null.
NSMenuItem* NSPopUpButton::lastItem() const { return itemAtIndex(numberOfItems() - 1); }

CFRef<CFStringRef> NSPopUpButton::itemTitleAtIndex(NSInteger index) const {
  NSMenuItem* item = itemAtIndex(index);
  return item ? item->title() : EmptyText();
}

NSInteger NSPopUpButton::indexOfItemWithRepresentedObject(CFTypeRef object) const {
  for (NSInteger i = 0; i < numberOfItems(); ++i) {
    CFTypeRef r = itemAtIndex(i)->representedObject();
    // Identity is tested first, so a null object finds the first item that represents nothing.
    // CFEqual must not be given null, hence the checks before it.
    if (r == object || (r && object && CFEqual(r, object))) return i;
  }
  return -1;
}

void NSPopUpButton::addItemWithTitle(CFStringRef title) { insertItemWithTitle_atIndex(title, numberOfItems()); }

void NSPopUpButton::insertItemWithTitle_atIndex(CFStringRef title, NSInteger index) {
  NSInteger same = indexOfItemWithTitle(title ? title : CFSTR(""));
  if (same >= 0) {
    removeItemAtIndex(same);
    // Removing an earlier item shifts the target down by one. Inserting A at 2 in A, B, C removes
    // index 0, leaves B, C and inserts at 1, giving B, A, C. If the removed item was selected, the
    // selection goes to the first remaining item, not to the replacement.
    if (same < index) --index;
  }
  menu_->insertItemWithTitle_action_keyEquivalent_atIndex(title, std::string(), CFSTR(""), index);
}

void NSPopUpButton::removeItemAtIndex(NSInteger index) { menu_->removeItemAtIndex(index); }

void NSPopUpButton::removeAllItems() { menu_->removeAllItems(); }

void NSPopUpButton::selectItemAtIndex(NSInteger index) { selected_ = itemAtIndex(index); }

// An item of another menu clears the selection, since the menu here could not report that item's
// removal.
void NSPopUpButton::selectItem(NSMenuItem* item) { selected_ = indexOfItem(item) >= 0 ? item : nullptr; }

void NSPopUpButton::selectItemWithTitle(CFStringRef title) { selectItemAtIndex(indexOfItemWithTitle(title)); }

// Looked up on each call instead of stored, as insertions and removals before the selected item
// change its index.
NSInteger NSPopUpButton::indexOfSelectedItem() const { return selected_ ? indexOfItem(selected_) : -1; }

CFRef<CFStringRef> NSPopUpButton::titleOfSelectedItem() const {
  return selected_ ? selected_->title() : EmptyText();
}

void NSPopUpButton::setTitle(CFStringRef title) {
  if (!title) return;
  NSInteger i = indexOfItemWithTitle(title);
  if (i < 0) {
    addItemWithTitle(title);
    // Looked up again to get the index of the new item; its arrival alone would select it only if
    // nothing was selected and it came first.
    i = indexOfItemWithTitle(title);
  }
  selectItemAtIndex(i);
}

// The platform keeps a pop-up showing an item: when the shown one goes, or items arrive
// in a pop-up that shows none, the first item is shown (and selected).
void NSPopUpButton::ItemWillGo(NSMenuItem* item) {
  // Removing an item that is not shown leaves the selection alone. If the shown item was the last
  // one left, index 0 gives null and nothing is selected.
  if (selected_ != item) return;
  selected_ = itemAtIndex(0);
}

void NSPopUpButton::ItemArrived() {
  if (!selected_) selected_ = itemAtIndex(0);
}

bool NSPopUpButton::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"menu", "numberOfItems", "itemAtIndex:", "lastItem", "itemTitleAtIndex:", "indexOfItem:",
                          "indexOfItemWithTitle:", "indexOfItemWithRepresentedObject:", "itemWithTitle:",
                          "addItemWithTitle:", "insertItemWithTitle:atIndex:", "removeItemAtIndex:", "removeAllItems",
                          "selectItemAtIndex:", "selectItem:", "selectItemWithTitle:", "indexOfSelectedItem",
                          "selectedItem", "titleOfSelectedItem", "setTitle:", "autoenablesItems",
                          "setAutoenablesItems:"}) ||
         NSControl::respondsToSelector(s);
}

// ---- nib settings ----

namespace {

// items [titles, or {title, representedObject, enabled, tag}]: the menu's, equal titles
// and all.
bool ApplyNibItems(NSPopUpButton& popUp, QVNibReader& r) {
  CFArrayRef items = nullptr;
  bool found = false;
  if (!r.Array("items", &items, &found)) return false;
  // Without the key the array stays null, and the test of found keeps it from being counted.
  for (CFIndex k = 0; found && k < CFArrayGetCount(items); ++k) {
    CFTypeRef v = CFArrayGetValueAtIndex(items, k);
    std::string where = r.name() + " item " + std::to_string(k);
    NSMenu* menu = popUp.menu();
    if (v && CFGetTypeID(v) == CFStringGetTypeID()) {
      menu->addItemWithTitle_action_keyEquivalent(static_cast<CFStringRef>(v), std::string(), CFSTR(""));
      continue;
    }
    if (!v || CFGetTypeID(v) != CFDictionaryGetTypeID()) return r.Fail(where + ": must be a text or a dictionary");
    QVNibReader item = r.Nested(static_cast<CFDictionaryRef>(v), where);
    CFStringRef title = nullptr, represented = nullptr;
    bool hasTitle, hasRepresented, enabled, hasEnabled, hasTag;
    long long tag;
    // Each read marks its key as used, so AllUsed comes last and refuses whatever none of them
    // asked for. A missing title stays null and becomes empty text.
    if (!item.Text("title", &title, &hasTitle) || !item.Text("representedObject", &represented, &hasRepresented) ||
        !item.Bool("enabled", &enabled, &hasEnabled) || !item.Integer("tag", &tag, &hasTag) || !item.AllUsed("an item"))
      return false;
    NSMenuItem* m = menu->addItemWithTitle_action_keyEquivalent(title, std::string(), CFSTR(""));
    if (hasRepresented) m->setRepresentedObject(represented);
    if (hasEnabled) m->setEnabled(enabled);
    if (hasTag) m->setTag(static_cast<NSInteger>(tag));
  }
  return true;
}

}  // namespace

// items, then autoenablesItems and selectedIndex.
void NSPopUpButton::nibSettings(QVNibSettingList& list) {
  // The items are listed before the selection because an index can only be selected once its item
  // exists. Coming later, it also replaces the automatic choice of the first item, so -1 can leave
  // nothing selected.
  static const auto* s = &(new QVNibSettings<NSPopUpButton>)
                              ->custom("items", ApplyNibItems)
                              .setting("autoenablesItems", &NSPopUpButton::setAutoenablesItems)
                              .setting("selectedIndex", &NSPopUpButton::selectItemAtIndex);
  NSControl::nibSettings(list);
  s->addTo(*this, list);
}
