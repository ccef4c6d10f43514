#include "NSView.h"

#include <algorithm>
#include <vector>

#include "AppKitInternal.h"
#include "NSNibSettings.h"
#include "NSWindow.h"

namespace qvappkit {

std::string Utf8(CFStringRef s) { return QVCFStringToUTF8(s); }

CFRef<CFStringRef> MakeString(std::string_view utf8) {
  // Bytes that are not valid UTF-8 give a null string.
  return CFRef<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                                                    static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false));
}

bool SameText(CFStringRef a, CFStringRef b) {
  // Two nulls are the same text, but null and an empty string are not.
  if (!a || !b) return a == b;
  return CFStringCompare(a, b, 0) == kCFCompareEqualTo;
}

bool AddNibSubviews(QVNibReader& r, NSView* parent) {
  CFArrayRef list = nullptr;
  bool found = false;
  if (!r.Array("subviews", &list, &found)) return false;
  for (CFIndex k = 0; found && k < CFArrayGetCount(list); ++k) {
    std::string where = r.name() + " subview " + std::to_string(k);
    NSObject* o = r.MakeObject(CFArrayGetValueAtIndex(list, k), where);
    // On a failure the subviews made before this one stay attached to the parent.
    if (!o) return false;
    auto* sub = dynamic_cast<NSView*>(o);
    if (!sub || dynamic_cast<NSWindow*>(o)) return r.Fail(where + ": is not a view");
    parent->addSubview(sub);
  }
  return true;
}

}  // namespace qvappkit

using qvappkit::EmptyText;

// ---- nib settings ----

// frame [x, y, w, h], hidden, identifier, tag; subviews [objects] after all the others.
void NSView::nibSettings(QVNibSettingList& list) {
  static const auto* s = &(new QVNibSettings<NSView>)
                              ->setting("frame", &NSView::setFrame)
                              .setting("hidden", &NSView::setHidden)
                              .setting("identifier", &NSView::setIdentifier)
                              .setting("tag", &NSView::setTag)
                              .contents("subviews", [](NSView& v, QVNibReader& r) {
                                return qvappkit::AddNibSubviews(r, &v);
                              });
  NSResponder::nibSettings(list);
  s->addTo(*this, list);
}

void NSControl::nibSettings(QVNibSettingList& list) {
  static const auto* s = &(new QVNibSettings<NSControl>)
                              ->setting("enabled", &NSControl::setEnabled)
                              .setting("stringValue", &NSControl::setStringValue)
                              .setting("intValue", &NSControl::setIntValue);
  NSView::nibSettings(list);
  s->addTo(*this, list);
}

void NSBox::nibSettings(QVNibSettingList& list) {
  static const auto* s = &(new QVNibSettings<NSBox>)->setting("title", &NSBox::setTitle);
  NSView::nibSettings(list);
  s->addTo(*this, list);
}

// ---- the object protocol ----

NSObjectProtocol::~NSObjectProtocol() = default;
bool NSObjectProtocol::respondsToSelector(std::string_view) const { return false; }
bool NSObjectProtocol::performSelector(std::string_view, NSObject*) { return false; }
bool NSObjectProtocol::setValueForKey(std::string_view, NSObject*) { return false; }

bool QVRespondsToSelector(const NSObject* object, std::string_view selector) {
  // The cast gives null for a null object as well as for one without the protocol; both answer
  // false.
  auto* p = dynamic_cast<const NSObjectProtocol*>(object);
  return p && p->respondsToSelector(selector);
}

bool QVSelectorIn(std::string_view selector, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), selector) != list.end();
}

// ---- views ----

NSView::NSView(NSRect frame) : frame_(frame), bounds_(NSMakeRect(0, 0, frame.size.width, frame.size.height)) {}

namespace {

// The named views, so that a script's step can tell a control that is not shown from one
// that does not exist.  Views live on the main thread only.
std::vector<NSView*>& NamedViews() {
  static auto* views = new std::vector<NSView*>;
  return *views;
}

}  // namespace

void NSView::setIdentifier(CFStringRef identifier) {
  std::vector<NSView*>& named = NamedViews();
  if (!identifier_ && identifier) named.push_back(this);
  if (identifier_ && !identifier) std::erase(named, this);
  identifier_ = CFRef<CFStringRef>::Retain(identifier);
}

std::vector<NSView*> QVViewsWithIdentifier(std::string_view name) {
  std::vector<NSView*> found;
  for (NSView* v : NamedViews())
    if (qvappkit::Utf8(v->identifier().get()) == name) found.push_back(v);
  return found;
}

NSView::~NSView() {
  if (identifier_) std::erase(NamedViews(), this);
  removeFromSuperview();
  for (NSView* v : subviews_) v->superview_ = nullptr;
  if (contentOf_) contentOf_->content_ = nullptr;
}

void NSView::setFrame(NSRect frame) {
  frame_ = frame;
  // Only the size follows the frame; a bounds origin set earlier is kept.
  bounds_.size = frame.size;
}

void NSView::setFrameSize(NSSize size) {
  frame_.size = size;
  bounds_.size = size;
}

void NSView::setFrameOrigin(NSPoint origin) { frame_.origin = origin; }

void NSView::addSubview(NSView* view) {
  // isDescendantOf(view) is true when view is an ancestor; adding it here would close a loop and
  // the walks up superview_ would never end.
  if (!view || view == this || isDescendantOf(view)) return;
  // A view has one parent at most. Adding a view that is already here moves it to the end of the
  // list.
  view->removeFromSuperview();
  subviews_.push_back(view);
  view->superview_ = this;
}

void NSView::replaceSubview_with(NSView* oldView, NSView* newView) {
  if (!oldView || oldView->superview_ != this) return;
  if (!newView || newView == oldView) return;
  if (newView == this || isDescendantOf(newView)) return;
  // Done before the search, as it can shift this same list: replacing c by a in [a, b, c] first
  // leaves [b, c], then gives [b, a].
  newView->removeFromSuperview();
  auto at = std::find(subviews_.begin(), subviews_.end(), oldView);
  *at = newView;
  newView->superview_ = this;
  oldView->superview_ = nullptr;
}

void NSView::removeFromSuperview() {
  if (!superview_) return;
  auto& list = superview_->subviews_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  superview_ = nullptr;
}

bool NSView::isDescendantOf(const NSView* view) const {
  // Starts at the view itself, so a view counts as its own descendant.
  for (const NSView* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

NSWindow* NSView::window() const {
  const NSView* v = this;
  while (v->superview_) v = v->superview_;
  // Only the topmost view is looked at; the result is null unless a window has it as content.
  return v->contentOf_;
}

bool NSView::isHiddenOrHasHiddenAncestor() const {
  for (const NSView* v = this; v; v = v->superview_)
    if (v->hidden_) return true;
  return false;
}

bool NSView::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"frame", "setFrame:", "setFrameSize:", "bounds", "setBounds:", "superview", "subviews",
                          "addSubview:", "replaceSubview:with:", "removeFromSuperview", "window", "isHidden",
                          "setHidden:", "identifier", "setIdentifier:", "tag", "setTag:", "isFlipped", "drawRect:"});
}

// ---- controls ----

int NSControl::intValue() const { return value_ ? static_cast<int>(CFStringGetIntValue(value_.get())) : 0; }

void NSControl::setIntValue(int value) {
  CFRef<CFStringRef> text(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%d"), value));
  // Goes through the virtual setter, so a text field being edited gets the number in its editor
  // too.
  setStringValue(text.get());
}

CFRef<CFStringRef> NSControl::stringValue() const { return value_ ? value_ : EmptyText(); }

void NSControl::setStringValue(CFStringRef value) {
  // Copied, so a mutable string the caller changes later does not reach the control; null clears
  // the value.
  value_ = value ? CFRef<CFStringRef>(CFStringCreateCopy(kCFAllocatorDefault, value)) : CFRef<CFStringRef>();
}

bool NSControl::sendAction() {
  // With no action set, the application is not asked at all and the answer is false.
  if (action_.empty()) return false;
  return NSApplication::sharedApplication()->sendAction_to_from(action_, target_, this);
}

bool NSControl::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"isEnabled", "setEnabled:", "intValue", "setIntValue:", "stringValue", "setStringValue:",
                          "font", "setFont:", "target", "setTarget:", "action", "setAction:", "sendAction:to:"}) ||
         NSView::respondsToSelector(s);
}

bool NSBox::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"title", "setTitle:"}) || NSView::respondsToSelector(s);
}

bool NSImageView::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"image", "setImage:"}) || NSControl::respondsToSelector(s);
}
