/*
 * Moves a field's text into a shared NSText for the time it is edited and back again afterwards.
 * beginEditing ties the two together through field_ and editor_, which are set and cleared as a
 * pair. insertText and deleteBackward then go through Change, which asks the field before the
 * first change and copies the text into value_ after each. endEditing or abortEditing undoes the
 * tie, and either destructor clears the other side's pointer.
 */
#include "NSTextField.h"

#include "AppKitInternal.h"
#include "NSNibSettings.h"
#include "NSWindow.h"

using qvappkit::EmptyText;

// ---- the field editor ----

NSText::~NSText() {
  if (field_) field_->editor_ = nullptr;
}

CFRef<CFStringRef> NSText::string() const {
  // A copy, so later typing does not alter a string the caller holds.
  return CFRef<CFStringRef>(CFStringCreateCopy(kCFAllocatorDefault, text_.get()));
}

CFIndex NSText::Length() const { return CFStringGetLength(text_.get()); }

void NSText::setString(CFStringRef text) {
  CFStringReplaceAll(text_.get(), text ? text : CFSTR(""));
  selection_ = NSMakeRange(static_cast<NSUInteger>(Length()), 0);
}

void NSText::setSelectedRange(NSRange range) {
  NSUInteger n = static_cast<NSUInteger>(Length());
  if (range.location > n) range.location = n;
  // Compared by subtraction, as location plus length could overflow. For 5 units of text, (3, 10)
  // becomes (3, 2) and (9, 4) becomes (5, 0).
  if (range.length > n - range.location) range.length = n - range.location;
  selection_ = range;
}

void NSText::selectAll() { selection_ = NSMakeRange(0, static_cast<NSUInteger>(Length())); }

bool NSText::Change(CFRange replaced, CFStringRef with) {
  NSTextField* field = field_;
  if (!field) return false;
  if (!changed_) {
    // A refusal leaves changed_ false, so the next change asks again.
    if (!field->textShouldBeginEditing(this)) return false;
    changed_ = true;
  }
  CFStringReplace(text_.get(), replaced, with);
  // Putting 4 units in place of (2, 3) leaves the caret at 6.
  selection_ = NSMakeRange(static_cast<NSUInteger>(replaced.location + CFStringGetLength(with)), 0);
  // The field takes every change at once, as the platform's fields do when they are read.
  field->value_ = string();
  NSNotification note{NSTextDidChangeNotification, this};
  field->textDidChange(&note);
  return true;
}

bool NSText::insertText(CFStringRef text) {
  if (!text) return false;
  setSelectedRange(selection_);
  return Change(CFRangeMake(static_cast<CFIndex>(selection_.location), static_cast<CFIndex>(selection_.length)), text);
}

bool NSText::deleteBackward() {
  setSelectedRange(selection_);
  CFRange r = CFRangeMake(static_cast<CFIndex>(selection_.location), static_cast<CFIndex>(selection_.length));
  if (r.length == 0) {
    if (r.location == 0) return false;
    // One character back: a surrogate pair goes as a whole.
    r.location -= 1;
    r.length = 1;
    if (r.location > 0) {
      UniChar low = CFStringGetCharacterAtIndex(text_.get(), r.location);
      UniChar high = CFStringGetCharacterAtIndex(text_.get(), r.location - 1);
      if (low >= 0xDC00 && low <= 0xDFFF && high >= 0xD800 && high <= 0xDBFF) {
        // With a letter and a surrogate pair before the caret at 3, the range goes from (2, 1) to
        // (1, 2).
        r.location -= 1;
        r.length = 2;
      }
    }
  }
  return Change(r, CFSTR(""));
}

bool NSText::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"string", "setString:", "selectedRange", "setSelectedRange:", "delegate", "insertText:",
                          "deleteBackward:", "selectAll:"}) ||
         NSView::respondsToSelector(s);
}

// ---- text fields ----

NSTextField::~NSTextField() {
  if (editor_) editor_->field_ = nullptr;
}

CFRef<CFStringRef> NSTextField::stringValue() const {
  if (editor_) return editor_->string();
  return NSControl::stringValue();
}

void NSTextField::setStringValue(CFStringRef value) {
  NSControl::setStringValue(value);
  // setString does not notify, so the field gets no textDidChange for a value set by the program.
  if (editor_) editor_->setString(value);
}

bool NSTextField::beginEditing() {
  if (!editable_ || !isEnabled()) return false;
  NSWindow* w = window();
  NSText* editor = w ? w->fieldEditor() : NSApplication::sharedApplication()->fieldEditor();
  if (editor_ == editor) return true;
  // The editor serves one field at a time. If the other field refuses to end, it keeps the editor
  // and this field does not get it.
  if (editor->field_ && !editor->field_->endEditing()) return false;
  // Read only now, since the action the other field sent on ending may have set this field's
  // value.
  CFRef<CFStringRef> text = NSControl::stringValue();
  editor->field_ = this;
  editor->changed_ = false;
  editor->setString(text.get());
  editor->selectAll();
  editor_ = editor;
  return true;
}

bool NSTextField::endEditing() {
  if (!editor_) return false;
  if (!textShouldEndEditing(editor_)) return false;
  value_ = editor_->string();
  editor_->field_ = nullptr;
  editor_ = nullptr;
  // Sent last, when the field is already detached: the handler reads the final text from value_
  // and may start another edit.
  sendAction();
  return true;
}

bool NSTextField::abortEditing() {
  if (!editor_) return false;
  value_ = editor_->string();
  editor_->field_ = nullptr;
  editor_ = nullptr;
  return true;
}

bool NSTextField::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"isEditable", "setEditable:", "isSelectable", "setSelectable:", "isBezeled", "setBezeled:",
                          "textColor", "setTextColor:", "currentEditor", "abortEditing", "textShouldBeginEditing:",
                          "textDidChange:", "textShouldEndEditing:"}) ||
         NSControl::respondsToSelector(s);
}

// editable, selectable, bezeled, textColor ("black", "white", "gray").
void NSTextField::nibSettings(QVNibSettingList& list) {
  static const auto* s =
      &(new QVNibSettings<NSTextField>)
           ->setting("editable", &NSTextField::setEditable)
           .setting("selectable", &NSTextField::setSelectable)
           .setting("bezeled", &NSTextField::setBezeled)
           .choice("textColor", &NSTextField::setTextColor,
                   {{"black", NSColor::blackColor()}, {"white", NSColor::whiteColor()}, {"gray", NSColor::grayColor()}});
  NSControl::nibSettings(list);
  s->addTo(*this, list);
}
