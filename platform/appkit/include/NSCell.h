// Cells: the parts of a matrix and the cells a table view's columns show their rows with.
#pragma once

#include <memory>
#include <string_view>

#include "CoreFoundation.h"
#include "NSGeometry.h"
#include "NSGraphics.h"
#include "NSObject.h"
#include "NSObjectProtocol.h"

class NSView;

// What the platform passes as an object value: a property-list value (a text, a number,
// a boolean) or an image, or none.
class NSObjectValue {
 public:
  NSObjectValue() = default;
  // Retains the value.
  NSObjectValue(CFTypeRef value) : cf_(CFRef<CFTypeRef>::Retain(value)) {}  // NOLINT
  NSObjectValue(std::shared_ptr<NSImage> image) : image_(std::move(image)) {}  // NOLINT
  // Adopts a value handed out by a Create or Copy function.
  static NSObjectValue Adopt(CFTypeRef created);
  static NSObjectValue Integer(int value);

  bool isNone() const { return !cf_ && !image_; }
  CFTypeRef cf() const { return cf_.get(); }
  const std::shared_ptr<NSImage>& image() const { return image_; }
  // A text as itself, a number in decimal, a boolean as "1" or "0"; none otherwise.
  CFRef<CFStringRef> stringValue() const;
  // A number or boolean, or a text's leading integer; 0 otherwise.
  int intValue() const;

 private:
  CFRef<CFTypeRef> cf_;
  std::shared_ptr<NSImage> image_;
};

typedef NSInteger NSControlStateValue;
enum : NSControlStateValue { NSControlStateValueMixed = -1, NSControlStateValueOff = 0, NSControlStateValueOn = 1 };

typedef NSUInteger NSButtonType;
enum : NSButtonType { NSButtonTypeSwitch = 3, NSButtonTypeRadio = 4, NSButtonTypeMomentaryPushIn = 7 };

class NSCell : public NSObject, public NSObjectProtocol {
 public:
  NSCell() = default;

  const NSObjectValue& objectValue() const { return value_; }
  virtual void setObjectValue(const NSObjectValue& value);
  CFRef<CFStringRef> stringValue() const { return value_.stringValue(); }
  void setStringValue(CFStringRef value) { setObjectValue(NSObjectValue(value)); }
  int intValue() const { return value_.intValue(); }
  void setIntValue(int value) { setObjectValue(NSObjectValue::Integer(value)); }

  CFRef<CFStringRef> title() const { return title_; }
  void setTitle(CFStringRef title) { title_ = CFRef<CFStringRef>::Retain(title); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  NSControlStateValue state() const { return state_; }
  // Off for 0, mixed for -1 when the cell allows it, on for anything else.
  virtual void setState(NSControlStateValue state);
  bool allowsMixedState() const { return allowsMixed_; }
  void setAllowsMixedState(bool allows) { allowsMixed_ = allows; }
  // The state a click gives: on and off alternate; with the mixed state allowed the
  // order is on, off, mixed, on.
  NSControlStateValue nextState() const;
  const std::shared_ptr<NSImage>& image() const { return image_; }
  void setImage(std::shared_ptr<NSImage> image) { image_ = std::move(image); }
  const NSFont* font() const { return font_; }
  void setFont(const NSFont* font) { font_ = font; }
  NSInteger tag() const { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }

  // drawWithFrame:inView: draws the interior (nothing of the cell's own here).
  virtual void drawWithFrame_inView(NSRect frame, NSView* view) { drawInteriorWithFrame_inView(frame, view); }
  virtual void drawInteriorWithFrame_inView(NSRect, NSView*) {}

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 protected:
  NSObjectValue value_;

 private:
  CFRef<CFStringRef> title_;
  bool enabled_ = true;
  NSControlStateValue state_ = NSControlStateValueOff;
  bool allowsMixed_ = false;
  std::shared_ptr<NSImage> image_;
  const NSFont* font_ = nullptr;
  NSInteger tag_ = 0;
};

// A button's cell: its object value is its state.
class NSButtonCell : public NSCell {
 public:
  NSButtonCell() = default;
  NSButtonType buttonType() const { return type_; }
  void setButtonType(NSButtonType type) { type_ = type; }
  void setObjectValue(const NSObjectValue& value) override;
  void setState(NSControlStateValue state) override;
  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  NSButtonType type_ = NSButtonTypeMomentaryPushIn;
};

class NSTextFieldCell : public NSCell {
 public:
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }

 private:
  bool editable_ = false;
};

class NSImageCell : public NSCell {};
