// Push buttons, check boxes (switch buttons) and single radio buttons.
#pragma once

#include <memory>
#include <string_view>

#include "NSCell.h"
#include "NSView.h"

class NSButton : public NSControl {
 public:
  using NSControl::NSControl;

  NSButtonType buttonType() const { return cell_.buttonType(); }
  void setButtonType(NSButtonType type) { cell_.setButtonType(type); }
  CFRef<CFStringRef> title() const { return cell_.title(); }
  void setTitle(CFStringRef title) { cell_.setTitle(title); }
  NSControlStateValue state() const { return cell_.state(); }
  void setState(NSControlStateValue state) { cell_.setState(state); }
  bool allowsMixedState() const { return cell_.allowsMixedState(); }
  void setAllowsMixedState(bool allows) { cell_.setAllowsMixedState(allows); }
  const std::shared_ptr<NSImage>& image() const { return cell_.image(); }
  void setImage(std::shared_ptr<NSImage> image) { cell_.setImage(std::move(image)); }

  // A button's value is its state.
  int intValue() const override { return static_cast<int>(state()); }
  void setIntValue(int value) override { setState(value); }
  CFRef<CFStringRef> stringValue() const override;
  void setStringValue(CFStringRef value) override;

  // performClick: — a switch or radio button takes its next state, then the action is
  // sent; a disabled button does nothing.  false when nothing happened.
  bool performClick();

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  NSButtonCell cell_;
};
