/*
 * Checks each change the user makes in the security pane's fields and copies accepted text into
 * the table row behind the field. Editing starts by saving the current text; each change then goes
 * through CheckChange, which either puts the saved text back or filters the new text and updates
 * both the saved text and the row. The two field classes differ in their base class and in what
 * they do when editing ends. QVTextFieldSetup has to run before any editing: until then a field
 * has no row and a limit of 0, so text of any width is refused.
 */
#include "QVSecurityTextField.h"

#include <algorithm>
#include <vector>

#include "QVSecurityKeyFilter.h"

using namespace qvaccess;

namespace {

// The slot gets its own copy, so later changes to a mutable text do not reach it; null empties the
// slot.
void Assign(CFRef<CFStringRef>* slot, CFStringRef text) {
  slot->reset(text ? CFStringCreateCopy(kCFAllocatorDefault, text) : nullptr);
}

void PlaceCaret(NSText* editor, CFIndex location, CFIndex length) {
  if (!editor) return;
  // The location can be negative when the restored text is shorter than the part behind the caret:
  // length 2 with 5 units behind gives -3, which becomes 0.
  location = std::clamp<CFIndex>(location, 0, length);
  editor->setSelectedRange(NSMakeRange(static_cast<NSUInteger>(location), 0));
}

// The change the user just made to the field, judged and kept or undone.  Both field
// classes share it; the caret keeps its distance from the end of the text.
void CheckChange(NSTextField* field, NSText* editor, SecurityControlRow* row, SInt16 maxLen, CFRef<CFStringRef>* oldValue) {
  CFRef<CFStringRef> text = field->stringValue();
  // Without an editor the caret counts as being at the end. In abXcd with the caret after X, two
  // units lie behind it; if X is rejected the caret goes to 4 - 2 = 2, between b and c.
  CFIndex caret = editor ? static_cast<CFIndex>(editor->selectedRange().location) : CFStringGetLength(text.get());
  CFIndex after = CFStringGetLength(text.get()) - caret;
  CFRef<CFStringRef> s(stringConvertNormalize(text.get()));
  if (!s) s = text;
  CFIndex width = CFStringGetEastAsianWidth(s.get());
  // A text that starts with U+0000 measures nothing, so neither the limit nor the filter
  // could judge it, and the printer would read it as empty: it is refused like one that
  // goes over the limit.
  bool leadingNul = CFStringGetLength(s.get()) > 0 && CFStringGetCharacterAtIndex(s.get(), 0) == 0;
  // The limit is tested before the filter, so a change that is too wide is undone whole, even if
  // filtering would have made it fit. With a limit of 8, four double-width characters pass and
  // five (width 10) are refused. The row keeps the value it had.
  if (width > maxLen || leadingNul) {
    CFStringRef back = *oldValue ? oldValue->get() : CFSTR("");
    field->setStringValue(back);
    PlaceCaret(field->currentEditor(), CFStringGetLength(back) - after, CFStringGetLength(back));
    return;
  }
  // Width 0 here means an empty text: there is nothing to filter, but it is still recorded below,
  // so clearing a field clears its row.
  if (width > 0) {
    CFIndex n = CFStringGetLength(s.get());
    std::vector<UniChar> units(static_cast<size_t>(n));
    CFStringGetCharacters(s.get(), CFRangeMake(0, n), units.data());
    CFRef<CFStringRef> kept(CheckUniCharString(units.data(), n, row ? row->key : nullptr));
    if (kept) {
      field->setStringValue(kept.get());
      CFIndex k = CFStringGetLength(kept.get());
      PlaceCaret(field->currentEditor(), k - std::min(after, k), k);
    }
  }
  // Read back from the field, so that the saved text and the row match what it shows.
  CFRef<CFStringRef> accepted = field->stringValue();
  Assign(oldValue, accepted.get());
  if (row) SecurityRowSetValue(row, accepted.get());
}

bool FieldSelector(std::string_view s) {
  return QVSelectorIn(s, {"setTable:", "setMaxLength:", "setOldValue:"});
}

}  // namespace

// ---- plain field ----

QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::~QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A() = default;

bool QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::textShouldBeginEditing(NSText* textObject) {
  CFRef<CFStringRef> text = stringValue();
  Assign(&oldValue, text.get());
  textObj = textObject;
  return NSTextField::textShouldBeginEditing(textObject);
}

// The saved text wins over whatever the field shows, so code that sets the text during editing has
// to call setOldValue too, or its text is lost here. With no saved text, the field and its row
// become empty.
bool QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::textShouldEndEditing(NSText* textObject) {
  CFStringRef back = oldValue ? oldValue.get() : CFSTR("");
  setStringValue(back);
  if (ctrlTable) SecurityRowSetValue(ctrlTable, back);
  return NSTextField::textShouldEndEditing(textObject);
}

void QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::textDidChange(NSNotification*) {
  CheckChange(this, textObj ? textObj : currentEditor(), ctrlTable, maxLen, &oldValue);
}

void QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::setOldValue(CFStringRef text) { Assign(&oldValue, text); }

bool QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::respondsToSelector(std::string_view s) const {
  return FieldSelector(s) || NSTextField::respondsToSelector(s);
}

// ---- secure field ----

QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::~QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A() = default;

bool QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::textShouldBeginEditing(NSText* textObject) {
  CFRef<CFStringRef> text = stringValue();
  Assign(&oldValue, text.get());
  textObj = textObject;
  return NSSecureTextField::textShouldBeginEditing(textObject);
}

// Nothing is written back here: the row keeps what the last accepted change gave it.
bool QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::textShouldEndEditing(NSText* textObject) {
  return NSSecureTextField::textShouldEndEditing(textObject);
}

void QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::textDidChange(NSNotification*) {
  CheckChange(this, textObj ? textObj : currentEditor(), ctrlTable, maxLen, &oldValue);
}

void QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::setOldValue(CFStringRef text) { Assign(&oldValue, text); }

bool QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A::respondsToSelector(std::string_view s) const {
  return FieldSelector(s) || NSSecureTextField::respondsToSelector(s);
}

// ---- set-up and helpers ----

void QVTextFieldSetup(SecurityControlRow* table) {
  if (!table) return;
  for (SecurityControlRow* row = table; row->kind != kSecurityKindEnd; ++row) {
    if (row->kind != kSecurityKindEditText || !row->key) continue;
    SInt32 limit = static_cast<SInt32>(GetEditTextMaxLength(row->key));
    if (auto* plain = dynamic_cast<QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A*>(row->control)) {
      // The field keeps this pointer into the table, so the table has to outlive the editing.
      plain->setTable(row);
      plain->setMaxLength(limit);
    } else if (auto* secure = dynamic_cast<QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A*>(row->control)) {
      secure->setTable(row);
      secure->setMaxLength(limit);
    }
  }
}

void QVTextFieldClassCheck(SecurityControlRow* table) {
  if (!table) return;
  // Any NSSecureTextField passes, not just this pane's class. Label rows have no key and so never
  // count as password rows.
  for (SecurityControlRow* row = table; row->kind != kSecurityKindEnd; ++row)
    if (IsEditTextPassword(row->key) && row->control && !dynamic_cast<NSSecureTextField*>(row->control))
      row->control->setHidden(true);
}

void QVTextFieldSetOldValue(NSControl* control, CFStringRef text) {
  if (auto* plain = dynamic_cast<QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A*>(control))
    plain->setOldValue(text);
  else if (auto* secure = dynamic_cast<QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A*>(control))
    secure->setOldValue(text);
}

bool QVIsSecureTextField(const NSControl* control) { return dynamic_cast<const NSSecureTextField*>(control); }

Boolean IsEmptyEditText(const NSControl* field) { return GetLengthEditText(field) == 0; }

CFIndex GetLengthEditText(const NSControl* field) {
  if (!field) return 0;
  CFRef<CFStringRef> text = field->stringValue();
  // Counts UTF-16 units, not display width: a surrogate pair counts 2.
  return text ? CFStringGetLength(text.get()) : 0;
}

// A null field gives no here, while IsEmptyEditText gives yes for it.
Boolean IsZeroEditText(const NSControl* field) { return field && field->intValue() == 0; }
