// Text fields, secure text fields and the field editor.  While a field is edited, its
// text lives in the field editor (one NSText of its window, or of the application for a
// field outside any window): the field's stringValue is the editor's text, and setting
// it replaces the editor's text and puts the caret at the end.  The field hears of the
// editing as the platform's fields do: textShouldBeginEditing: before the first change,
// textDidChange: after every change, textShouldEndEditing: when the user leaves it.
#pragma once

#include <string_view>

#include "NSView.h"

class NSTextField;

struct NSNotification {
  CFStringRef name;
  NSObject* object;  // the sender: for the text notifications, the field editor
};
#define NSTextDidChangeNotification CFSTR("NSTextDidChangeNotification")
#define NSTextDidEndEditingNotification CFSTR("NSTextDidEndEditingNotification")

class NSText : public NSView {
 public:
  NSText() = default;
  ~NSText() override;

  CFRef<CFStringRef> string() const;
  // Sets the text without telling the field; the caret goes to the end.
  void setString(CFStringRef text);
  NSRange selectedRange() const { return selection_; }
  // Clamped to the text.
  void setSelectedRange(NSRange range);
  // The field being edited, or none.
  NSTextField* delegate() const { return field_; }

  // What the user's keys do, each one change: the field is asked before the first change
  // (textShouldBeginEditing:) and told after each (textDidChange:).  insertText: puts the
  // text in place of the selection with the caret after it; deleteBackward: removes the
  // selection, or the character before the caret.  false when the field refused the
  // change or there was nothing to delete.
  bool insertText(CFStringRef text);
  bool deleteBackward();
  void selectAll();

  bool respondsToSelector(std::string_view selector) const override;

 private:
  friend class NSTextField;
  bool Change(CFRange replaced, CFStringRef with);
  CFIndex Length() const;
  CFRef<CFMutableStringRef> text_{CFStringCreateMutable(kCFAllocatorDefault, 0)};
  NSRange selection_;
  NSTextField* field_ = nullptr;
  bool changed_ = false;  // since editing began
};

class NSTextField : public NSControl {
 public:
  using NSControl::NSControl;
  ~NSTextField() override;

  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool bezeled) { bezeled_ = bezeled; }
  const NSColor* textColor() const { return textColor_; }
  void setTextColor(const NSColor* color) { textColor_ = color ? color : NSColor::blackColor(); }

  CFRef<CFStringRef> stringValue() const override;
  void setStringValue(CFStringRef value) override;

  // The field editor while the field is edited, else none.
  NSText* currentEditor() const { return editor_; }
  // Ends the editing without asking the field and without its action; the field keeps
  // the text it holds now.  false when the field was not being edited.
  bool abortEditing();

  // The field editor's questions and news (see above); the answers here are the
  // platform's defaults.
  virtual bool textShouldBeginEditing(NSText*) { return true; }
  virtual void textDidChange(NSNotification*) {}
  virtual bool textShouldEndEditing(NSText*) { return true; }

  // What the user does: clicking into the field puts the field editor on it with all its
  // text selected (another field of the same editor has to end its editing first); the
  // user leaving it (Return or Tab) asks textShouldEndEditing: and, when the field
  // agrees, ends the editing and sends the action.  false when the field is not editable,
  // disabled, or would not let the editing begin or end.
  bool beginEditing();
  bool endEditing();

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  friend class NSText;
  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  const NSColor* textColor_ = NSColor::blackColor();
  NSText* editor_ = nullptr;
};

class NSSecureTextField : public NSTextField {
 public:
  using NSTextField::NSTextField;
};
