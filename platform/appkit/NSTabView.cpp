/*
 * Holds a list of items with at most one selected, and keeps the selected item's view attached to
 * the tab view. Adding the first item, choosing another index and giving the selected item a new
 * view all end in ShowSelected. It is handed the view to take out, because selected_ or view_ has
 * already moved on when it runs. Nib tabs are built as whole items first and then take the same
 * path through addTabViewItem.
 */
#include "NSTabView.h"

#include <memory>

#include "NSNibSettings.h"
#include "NSWindow.h"

void NSTabViewItem::setView(NSView* view) {
  if (view_ == view) return;
  NSView* previous = view_;
  view_ = view;
  // An item that is not selected only remembers the view; ShowSelected attaches it once the item
  // is chosen.
  if (tabView_ && tabView_->selected_ == this) tabView_->ShowSelected(previous);
}

bool NSTabViewItem::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"label", "setLabel:", "identifier", "setIdentifier:", "view", "setView:", "tabView"});
}

NSTabView::~NSTabView() {
  // The items' views belong to others and may be gone already.
  for (auto& item : items_) item->tabView_ = nullptr;
}

NSTabViewItem* NSTabView::tabViewItemAtIndex(NSInteger index) const {
  // The sign is tested before the cast, as -1 would turn into a huge size_t.
  if (index < 0 || index >= numberOfTabViewItems()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

NSInteger NSTabView::indexOfTabViewItem(const NSTabViewItem* item) const {
  if (!item) return NSNotFound;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<NSInteger>(i);
  return NSNotFound;
}

void NSTabView::addTabViewItem(std::unique_ptr<NSTabViewItem> item) {
  if (!item || item->tabView_) return;
  item->tabView_ = this;
  items_.push_back(std::move(item));
  // selected_ is null only until the first item arrives, so index 0 is the item just added.
  if (!selected_) selectTabViewItemAtIndex(0);
}

void NSTabView::selectTabViewItemAtIndex(NSInteger index) {
  NSTabViewItem* item = tabViewItemAtIndex(index);
  if (!item || item == selected_) return;
  NSView* previous = selected_ ? selected_->view_ : nullptr;
  selected_ = item;
  ShowSelected(previous);
}

void NSTabView::ShowSelected(NSView* previous) {
  // A view that has since moved to another parent stays there.
  if (previous && previous->superview() == this) previous->removeFromSuperview();
  if (selected_ && selected_->view_) {
    addSubview(selected_->view_);
  }
}

bool NSTabView::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"numberOfTabViewItems", "tabViewItemAtIndex:", "indexOfTabViewItem:", "addTabViewItem:",
                          "selectTabViewItemAtIndex:", "selectedTabViewItem"}) ||
         NSView::respondsToSelector(s);
}

// ---- nib settings ----

namespace {

// tabs [{label, identifier, view: object}].
bool ApplyNibTabs(NSTabView& t, QVNibReader& r) {
  CFArrayRef tabs = nullptr;
  bool found = false;
  if (!r.Array("tabs", &tabs, &found)) return false;
  // Without the key, found is false and the null array is never counted.
  for (CFIndex k = 0; found && k < CFArrayGetCount(tabs); ++k) {
    CFTypeRef v = CFArrayGetValueAtIndex(tabs, k);
    std::string where = r.name() + " tab " + std::to_string(k);
    if (!v || CFGetTypeID(v) != CFDictionaryGetTypeID()) return r.Fail(where + ": must be a dictionary");
    QVNibReader tab = r.Nested(static_cast<CFDictionaryRef>(v), where);
    CFStringRef label = nullptr, identifier = nullptr;
    bool hasLabel, hasIdentifier, hasView;
    CFDictionaryRef viewDict = nullptr;
    if (!tab.Text("label", &label, &hasLabel) || !tab.Text("identifier", &identifier, &hasIdentifier) ||
        !tab.Dictionary("view", &viewDict, &hasView) || !tab.AllUsed("a tab"))
      return false;
    auto item = std::make_unique<NSTabViewItem>(hasIdentifier ? static_cast<CFTypeRef>(identifier) : nullptr);
    if (hasLabel) item->setLabel(label);
    if (hasView) {
      NSObject* o = r.MakeObject(viewDict, where + " view");
      if (!o) return false;
      auto* view = dynamic_cast<NSView*>(o);
      if (!view || dynamic_cast<NSWindow*>(o)) return r.Fail(where + ": its view is not a view");
      // The item has no tab view yet, so this only stores the pointer; addTabViewItem below shows
      // the first tab's view. If a later tab fails, the tabs before it stay in t.
      item->setView(view);
    }
    t.addTabViewItem(std::move(item));
  }
  return true;
}

}  // namespace

// tabs, then selectedIndex.
void NSTabView::nibSettings(QVNibSettingList& list) {
  // Built once and shared by the tab views. An index counts only among items already added, so
  // tabs come before it.
  static const auto* s = &(new QVNibSettings<NSTabView>)
                              ->custom("tabs", ApplyNibTabs)
                              .setting("selectedIndex", &NSTabView::selectTabViewItemAtIndex);
  NSView::nibSettings(list);
  s->addTo(*this, list);
}
