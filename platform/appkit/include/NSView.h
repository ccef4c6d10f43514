// Views and controls.  A view keeps its subviews in order but does not own them: whoever
// made a view (the nib's object list, or the code that created it) owns it, and a view
// that goes away leaves its superview and its subviews.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CoreFoundation.h"
#include "NSGeometry.h"
#include "NSGraphics.h"
#include "NSObject.h"
#include "NSObjectProtocol.h"

class NSWindow;

class NSResponder : public NSObject, public NSObjectProtocol {};

class NSView : public NSResponder {
 public:
  NSView() = default;
  explicit NSView(NSRect frame);  // initWithFrame:
  ~NSView() override;

  NSRect frame() const { return frame_; }
  // The bounds keep their origin and take the frame's size.
  void setFrame(NSRect frame);
  void setFrameSize(NSSize size);
  void setFrameOrigin(NSPoint origin);
  NSRect bounds() const { return bounds_; }
  void setBounds(NSRect bounds) { bounds_ = bounds; }
  virtual bool isFlipped() const { return false; }
  virtual void drawRect(NSRect) {}

  NSView* superview() const { return superview_; }
  const std::vector<NSView*>& subviews() const { return subviews_; }
  // Adds the view last, taking it out of its former superview first.
  void addSubview(NSView* view);
  // Puts newView in oldView's place (newView leaves its former superview first);
  // nothing when oldView is not a subview.
  void replaceSubview_with(NSView* oldView, NSView* newView);
  void removeFromSuperview();
  bool isDescendantOf(const NSView* view) const;
  // The window whose content view this view is or lies in; null for none.
  NSWindow* window() const;

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  bool isHiddenOrHasHiddenAncestor() const;

  // The name by which scripts and tests find the view; none by default.
  CFRef<CFStringRef> identifier() const { return identifier_; }
  void setIdentifier(CFStringRef identifier);
  NSInteger tag() const { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  friend class NSWindow;
  NSRect frame_;
  NSRect bounds_;
  NSView* superview_ = nullptr;
  std::vector<NSView*> subviews_;
  NSWindow* contentOf_ = nullptr;  // the window whose content view this is
  bool hidden_ = false;
  CFRef<CFStringRef> identifier_;
  NSInteger tag_ = 0;
};

// Controls hold a value (a text, from which the integer value is read), an enabled
// state, a font, and a target and action to which a user's act on them is sent.
class NSControl : public NSView {
 public:
  using NSView::NSView;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  virtual int intValue() const;
  virtual void setIntValue(int value);
  virtual CFRef<CFStringRef> stringValue() const;
  virtual void setStringValue(CFStringRef value);
  const NSFont* font() const { return font_; }
  void setFont(const NSFont* font) { font_ = font; }

  NSObject* target() const { return target_; }
  void setTarget(NSObject* target) { target_ = target; }
  const std::string& action() const { return action_; }
  void setAction(std::string selector) { action_ = std::move(selector); }
  // sendAction:to: with the control's own target and action; false when there is no
  // action or the target does not answer it.
  bool sendAction();

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 protected:
  CFRef<CFStringRef> value_;

 private:
  bool enabled_ = true;
  const NSFont* font_ = nullptr;
  NSObject* target_ = nullptr;
  std::string action_;
};

// A titled group of views.
class NSBox : public NSView {
 public:
  using NSView::NSView;
  CFRef<CFStringRef> title() const { return title_; }
  void setTitle(CFStringRef title) { title_ = CFRef<CFStringRef>::Retain(title); }
  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  CFRef<CFStringRef> title_;
};

class NSImageView : public NSControl {
 public:
  using NSControl::NSControl;
  const std::shared_ptr<NSImage>& image() const { return image_; }
  void setImage(std::shared_ptr<NSImage> image) { image_ = std::move(image); }
  bool respondsToSelector(std::string_view selector) const override;

 private:
  std::shared_ptr<NSImage> image_;
};

// Every live view with that identifier, wherever it is (on the screen, in a view taken
// out of its window, or in a window that is not open), oldest first.
std::vector<NSView*> QVViewsWithIdentifier(std::string_view name);

// Whether the selector is one of the list (for respondsToSelector: overrides).
bool QVSelectorIn(std::string_view selector, std::initializer_list<std::string_view> list);
