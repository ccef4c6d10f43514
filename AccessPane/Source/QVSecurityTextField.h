// The security pane's edit fields.  On every change a field normalises its text to form
// C, measures its display width against its limit (undoing a change that goes over it),
// deletes the characters its row's key filter rejects, and keeps the accepted text as
// its row's value.
#pragma once

#include "NSTextField.h"
#include "SecurityControlRow.h"

class QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A : public NSTextField {
 public:
  using NSTextField::NSTextField;
  ~QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A() override;

  bool textShouldBeginEditing(NSText* textObject) override;
  // Puts the last accepted text back and keeps it as the row's value.
  bool textShouldEndEditing(NSText* textObject) override;
  void textDidChange(NSNotification* notification) override;

  void setTable(SecurityControlRow* row) { ctrlTable = row; }
  void setMaxLength(SInt32 length) { maxLen = static_cast<SInt16>(length); }
  void setOldValue(CFStringRef text);
  CFStringRef oldValueText() const { return oldValue; }

  bool respondsToSelector(std::string_view selector) const override;

 private:
  SecurityControlRow* ctrlTable = nullptr;
  SInt16 maxLen = 0;
  CFRef<CFStringRef> oldValue;
  NSText* textObj = nullptr;
};

class QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A : public NSSecureTextField {
 public:
  using NSSecureTextField::NSSecureTextField;
  ~QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A() override;

  bool textShouldBeginEditing(NSText* textObject) override;
  // The text is left to the base class.
  bool textShouldEndEditing(NSText* textObject) override;
  void textDidChange(NSNotification* notification) override;

  void setTable(SecurityControlRow* row) { ctrlTable = row; }
  void setMaxLength(SInt32 length) { maxLen = static_cast<SInt16>(length); }
  void setOldValue(CFStringRef text);
  CFStringRef oldValueText() const { return oldValue; }

  bool respondsToSelector(std::string_view selector) const override;

 private:
  SecurityControlRow* ctrlTable = nullptr;
  SInt16 maxLen = 0;
  CFRef<CFStringRef> oldValue;
  NSText* textObj = nullptr;
};

// Ties each edit row's field to its row and gives it its width limit.
void QVTextFieldSetup(SecurityControlRow* table);
// Hides every password row's control that is not a secure field.
void QVTextFieldClassCheck(SecurityControlRow* table);
// setOldValue: of either field class; nothing for another control.
void QVTextFieldSetOldValue(NSControl* control, CFStringRef text);
bool QVIsSecureTextField(const NSControl* control);

// Over one edit field (none counts as empty, length 0).
Boolean IsEmptyEditText(const NSControl* field);
CFIndex GetLengthEditText(const NSControl* field);
Boolean IsZeroEditText(const NSControl* field);
