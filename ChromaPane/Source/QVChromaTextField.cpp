#include "QVChromaTextField.h"

#include <vector>

#include "QVChromaKeyFilter.h"

using Field = QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

CFRef<CFStringRef> Copy(CFStringRef s) {
  return CFRef<CFStringRef>(CFStringCreateCopy(kCFAllocatorDefault, s ? s : CFSTR("")));
}

// A base of at most baseLimit units, one dot, at most maxExtension units after it.
bool ShapeFits(CFStringRef text, CFIndex dot, CFIndex baseLimit, CFIndex maxExtension) {
  CFIndex after = CFStringGetLength(text) - dot - 1;
  if (dot > baseLimit || after > maxExtension) return false;
  CFRange second;
  return !CFStringFindWithOptions(text, CFSTR("."), CFRangeMake(dot + 1, after), 0, &second);
}

}  // namespace

bool Field::textShouldBeginEditing(NSText* text) {
  oldValue = Copy(stringValue().get());
  textObj = text;
  return NSTextField::textShouldBeginEditing(text);
}

bool Field::textShouldEndEditing(NSText* text) { return NSTextField::textShouldEndEditing(text); }

void Field::setMaxLength_extension(SInt32 maxLength, SInt32 maxExtension) {
  maxLen = maxLength;
  maxExtension_ = maxExtension;
}

void Field::setInputKey(SInt32 type) { inputkey = type; }

void Field::setOperateControl(NSControl* control) { operateOutlet = control; }

void Field::setOldString(CFStringRef text) { oldValue = Copy(text); }

void Field::textDidChange(NSNotification* note) {
  CFRef<CFStringRef> now = stringValue();
  CFRef<CFMutableStringRef> text(CFStringCreateMutableCopy(kCFAllocatorDefault, 0, now.get()));
  if (!text) return;
  const CFIndex length = CFStringGetLength(text.get());
  const CFRange dot = CFStringFind(text.get(), CFSTR("."), 0);
  const bool hasDot = dot.location != kCFNotFound;
  const CFIndex baseLimit = static_cast<CFIndex>(maxLen) - 1 - maxExtension_;
  const CFIndex limit = maxExtension_ > 0 && !hasDot ? baseLimit : maxLen;
  NSText* editor = currentEditor();
  if (!editor && note) editor = dynamic_cast<NSText*>(note->object);
  if (!editor) editor = textObj;

  if (length > limit) {
    // The caret goes back to where it stood before the change: the change's end, less the
    // units it added.  The arithmetic is done signed and kept inside the restored text, as
    // a text set behind the field's back can leave it pointing before or past it.
    CFIndex caret = editor ? static_cast<CFIndex>(editor->selectedRange().location) : length;
    CFIndex restoredLength = CFStringGetLength(oldValue.get());
    CFIndex at = caret - length + restoredLength;
    if (at < 0) at = 0;
    if (at > restoredLength) at = restoredLength;
    setStringValue(oldValue.get());
    if (editor) editor->setSelectedRange(NSMakeRange(static_cast<NSUInteger>(at), 0));
  } else if (maxExtension_ > 0 && hasDot && !ShapeFits(text.get(), dot.location, baseLimit, maxExtension_)) {
    setStringValue(oldValue.get());
  } else {
    if (length > 0) {
      std::vector<UniChar> units(static_cast<size_t>(length));
      CFStringGetCharacters(text.get(), CFRangeMake(0, length), units.data());
      qvchroma::CheckUniCharString(units.data(), length, inputkey, text.get());
      // Only a text that lost characters is set again, which leaves the caret alone
      // while the user types acceptable characters.
      if (CFStringGetLength(text.get()) != length) setStringValue(text.get());
    }
    oldValue = Copy(text.get());
  }
  UpdateOperateControl();
}

void Field::UpdateOperateControl() {
  if (!operateOutlet) return;
  CFRef<CFStringRef> text = stringValue();
  bool usable = text && CFStringGetLength(text.get()) > 0 && CFStringGetCharacterAtIndex(text.get(), 0) != '.';
  if (operateOutlet->isEnabled() != usable) operateOutlet->setEnabled(usable);
}

bool Field::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"setMaxLength:extension:", "setInputKey:", "setOperateControl:", "setOldString:"}) ||
         NSTextField::respondsToSelector(s);
}
