// A tab view: titled items, one of them selected; only the selected item's view is in
// the tab view (as its one subview), so the controls of the other tabs are out of reach
// until their tab is chosen.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "NSView.h"

class NSTabView;

class NSTabViewItem : public NSObject, public NSObjectProtocol {
 public:
  NSTabViewItem() = default;
  explicit NSTabViewItem(CFTypeRef identifier) : identifier_(CFRef<CFTypeRef>::Retain(identifier)) {}

  CFRef<CFStringRef> label() const { return label_; }
  void setLabel(CFStringRef label) { label_ = CFRef<CFStringRef>::Retain(label); }
  CFTypeRef identifier() const { return identifier_.get(); }
  void setIdentifier(CFTypeRef identifier) { identifier_ = CFRef<CFTypeRef>::Retain(identifier); }
  // Not owned.
  NSView* view() const { return view_; }
  void setView(NSView* view);
  NSTabView* tabView() const { return tabView_; }

  bool respondsToSelector(std::string_view selector) const override;

 private:
  friend class NSTabView;
  CFRef<CFStringRef> label_;
  CFRef<CFTypeRef> identifier_;
  NSView* view_ = nullptr;
  NSTabView* tabView_ = nullptr;
};

class NSTabView : public NSView {
 public:
  using NSView::NSView;
  ~NSTabView() override;

  NSInteger numberOfTabViewItems() const { return static_cast<NSInteger>(items_.size()); }
  NSTabViewItem* tabViewItemAtIndex(NSInteger index) const;
  NSInteger indexOfTabViewItem(const NSTabViewItem* item) const;
  // Takes the item; the first item added is selected.
  void addTabViewItem(std::unique_ptr<NSTabViewItem> item);
  // An index outside the items changes nothing.
  void selectTabViewItemAtIndex(NSInteger index);
  NSTabViewItem* selectedTabViewItem() const { return selected_; }
  NSInteger indexOfSelectedTabViewItem() const { return indexOfTabViewItem(selected_); }

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  friend class NSTabViewItem;
  void ShowSelected(NSView* previous);
  std::vector<std::unique_ptr<NSTabViewItem>> items_;
  NSTabViewItem* selected_ = nullptr;
};
