// The colour pane's restricted text field: it limits the length of its text, optionally
// keeps a base-name-plus-extension shape, deletes every character its key filter rejects,
// and enables another control (the button that confirms an added or edited profile) only
// while its text is usable.  A change that breaks a limit is undone silently.
#pragma once

#include <string_view>

#include "NSTextField.h"

class QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65 : public NSTextField {
 public:
  using NSTextField::NSTextField;

  bool textShouldBeginEditing(NSText* text) override;
  bool textShouldEndEditing(NSText* text) override;
  // The check after every change of the text.
  void textDidChange(NSNotification* note) override;

  // setMaxLength:extension: — lengths in UTF-16 units; an extension of 0 means no
  // extension rule.
  void setMaxLength_extension(SInt32 maxLength, SInt32 maxExtension);
  void setInputKey(SInt32 type);
  // The control enabled while the text is not empty and does not begin with a dot; none.
  void setOperateControl(NSControl* control);
  // The text a rejected change puts back.
  void setOldString(CFStringRef text);

  SInt32 maxLength() const { return maxLen; }
  SInt32 maxExtension() const { return maxExtension_; }
  SInt32 inputKey() const { return inputkey; }
  NSControl* operateControl() const { return operateOutlet; }
  CFRef<CFStringRef> oldString() const { return oldValue; }

  bool respondsToSelector(std::string_view selector) const override;

 private:
  void UpdateOperateControl();

  NSControl* operateOutlet = nullptr;
  SInt32 inputkey = 0;
  SInt32 maxLen = 0;
  SInt32 maxExtension_ = 0;
  CFRef<CFStringRef> oldValue{CFSTR("")};
  NSText* textObj = nullptr;  // lent by the window system while the field is edited
};
