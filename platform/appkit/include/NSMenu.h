// Menus, their items and pop-up buttons.  A pop-up button's value is the index of its
// selected item (-1 for none).  Like the platform's, a pop-up selects its first item
// when items arrive while nothing is selected, and adding through the pop-up itself
// (addItemWithTitle:) replaces an item of the same title, while adding through its menu
// keeps every item.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NSView.h"

class NSMenu;
class NSPopUpButton;

class NSMenuItem : public NSObject, public NSObjectProtocol {
 public:
  NSMenuItem() = default;
  explicit NSMenuItem(CFStringRef title) : title_(CFRef<CFStringRef>::Retain(title)) {}

  CFRef<CFStringRef> title() const { return title_; }
  void setTitle(CFStringRef title) { title_ = CFRef<CFStringRef>::Retain(title); }
  // Retained; none clears it.
  CFTypeRef representedObject() const { return represented_.get(); }
  void setRepresentedObject(CFTypeRef object) { represented_ = CFRef<CFTypeRef>::Retain(object); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  NSInteger tag() const { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }
  NSObject* target() const { return target_; }
  void setTarget(NSObject* target) { target_ = target; }
  const std::string& action() const { return action_; }
  void setAction(std::string selector) { action_ = std::move(selector); }
  NSMenu* menu() const { return menu_; }

  bool respondsToSelector(std::string_view selector) const override;

 private:
  friend class NSMenu;
  CFRef<CFStringRef> title_;
  CFRef<CFTypeRef> represented_;
  bool enabled_ = true;
  NSInteger tag_ = 0;
  NSObject* target_ = nullptr;
  std::string action_;
  NSMenu* menu_ = nullptr;
};

// Owns its items.
class NSMenu : public NSObject, public NSObjectProtocol {
 public:
  NSMenu() = default;
  ~NSMenu() override;

  NSInteger numberOfItems() const { return static_cast<NSInteger>(items_.size()); }
  // Null outside 0 to numberOfItems - 1.
  NSMenuItem* itemAtIndex(NSInteger index) const;
  NSInteger indexOfItem(const NSMenuItem* item) const;
  NSMenuItem* itemWithTitle(CFStringRef title) const;
  NSInteger indexOfItemWithTitle(CFStringRef title) const;
  // addItemWithTitle:action:keyEquivalent: — a new item at the end, even when another
  // item has the same title.
  NSMenuItem* addItemWithTitle_action_keyEquivalent(CFStringRef title, const std::string& action,
                                                    CFStringRef keyEquivalent);
  // insertItemWithTitle:action:keyEquivalent:atIndex: (the index is clamped to the ends).
  NSMenuItem* insertItemWithTitle_action_keyEquivalent_atIndex(CFStringRef title, const std::string& action,
                                                               CFStringRef keyEquivalent, NSInteger index);
  void removeItemAtIndex(NSInteger index);
  void removeAllItems();

  bool autoenablesItems() const { return autoenables_; }
  void setAutoenablesItems(bool autoenables) { autoenables_ = autoenables; }
  // What the platform does before it shows the menu: with automatic enabling every item
  // is enabled again, except one whose target does not answer its action.
  void update();

  bool respondsToSelector(std::string_view selector) const override;

 private:
  friend class NSPopUpButton;
  void ItemAdded();
  std::vector<std::unique_ptr<NSMenuItem>> items_;
  bool autoenables_ = true;
  NSPopUpButton* popUp_ = nullptr;
};

class NSPopUpButton : public NSControl {
 public:
  NSPopUpButton();
  explicit NSPopUpButton(NSRect frame);
  ~NSPopUpButton() override;

  NSMenu* menu() const { return menu_.get(); }
  NSInteger numberOfItems() const { return menu_->numberOfItems(); }
  NSMenuItem* itemAtIndex(NSInteger index) const { return menu_->itemAtIndex(index); }
  NSMenuItem* lastItem() const;
  CFRef<CFStringRef> itemTitleAtIndex(NSInteger index) const;
  NSInteger indexOfItem(const NSMenuItem* item) const { return menu_->indexOfItem(item); }
  NSInteger indexOfItemWithTitle(CFStringRef title) const { return menu_->indexOfItemWithTitle(title); }
  NSInteger indexOfItemWithRepresentedObject(CFTypeRef object) const;
  NSMenuItem* itemWithTitle(CFStringRef title) const { return menu_->itemWithTitle(title); }

  // Removes an item of the same title first, as the platform's pop-up does.
  void addItemWithTitle(CFStringRef title);
  void insertItemWithTitle_atIndex(CFStringRef title, NSInteger index);
  void removeItemAtIndex(NSInteger index);
  void removeAllItems();

  // -1, or an index outside the items, leaves nothing selected.
  void selectItemAtIndex(NSInteger index);
  void selectItem(NSMenuItem* item);
  // An unknown title leaves nothing selected.
  void selectItemWithTitle(CFStringRef title);
  NSInteger indexOfSelectedItem() const;
  NSMenuItem* selectedItem() const { return selected_; }
  // Empty text when nothing is selected.
  CFRef<CFStringRef> titleOfSelectedItem() const;
  // setTitle: selects the item of that title, adding one when there is none.
  void setTitle(CFStringRef title);

  bool autoenablesItems() const { return menu_->autoenablesItems(); }
  void setAutoenablesItems(bool autoenables) { menu_->setAutoenablesItems(autoenables); }

  // The value is the selected index.
  int intValue() const override { return static_cast<int>(indexOfSelectedItem()); }
  void setIntValue(int value) override { selectItemAtIndex(value); }
  CFRef<CFStringRef> stringValue() const override { return titleOfSelectedItem(); }
  void setStringValue(CFStringRef value) override { selectItemWithTitle(value); }

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  friend class NSMenu;
  void ItemWillGo(NSMenuItem* item);
  void ItemArrived();
  std::unique_ptr<NSMenu> menu_;
  NSMenuItem* selected_ = nullptr;
};
