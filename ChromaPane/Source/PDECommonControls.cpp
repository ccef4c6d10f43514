// Control values, rule values, titles, summaries and the joining of tables.
#include <cstring>
#include <new>

#include "NSBundle.h"
#include "NSButton.h"
#include "NSMenu.h"
#include "NSTabView.h"
#include "NSTextField.h"
#include "PDECommon.h"
#include "PDECommonText.h"
#include "PDEPluginBundle.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

// Gives none for a missing row, another row type, a missing control or a control of another class,
// so callers can try PopUp and CheckBox in turn and treat none from both as some other kind.
NSPopUpButton* PopUp(const ColorControlRow* row) {
  return row && row->type == kColorRowPopUp ? dynamic_cast<NSPopUpButton*>(row->control) : nullptr;
}

NSButton* CheckBox(const ColorControlRow* row) {
  return row && row->type == kColorRowCheckBox ? dynamic_cast<NSButton*>(row->control) : nullptr;
}

CFRef<CFStringRef> Ascii(const char* s) { return QVChromaAscii(s); }
CFRef<CFStringRef> Utf8(const char* s) { return QVChromaUtf8(s); }
CFRef<CFStringRef> Localized(CFStringRef key) { return QVChromaLocalized(key); }
bool Same(CFStringRef a, CFStringRef b) { return QVChromaSame(a, b); }

// The record of the check box's state in the row's choice list: "True" when on.
SInt32 CheckBoxRecordIndex(const ColorControlRow* row, const NSButton* box) {
  CFRef<CFStringRef> keyword = Utf8(row->keyword);
  CFStringRef choice = box->state() == NSControlStateValueOn ? CFSTR("True") : CFSTR("False");
  return Common::commonFindPPDKeyPairsMatch_option_choice(row->choices.get(), keyword.get(), choice);
}

}  // namespace

OSStatus Common::commonAddPPDArray_table(CFMutableArrayRef array, const ColorControlRow* table) {
  if (!array) return paramErr;
  OSStatus status = noErr;
  // The walk ends at the first row without a control, whatever its type, so rows behind such a row
  // are not reached.
  for (CFIndex i = 0; table && table[i].control; ++i) {
    if (!ColorRowHasKeyword(table[i])) continue;
    CFRef<CFStringRef> keyword = Ascii(table[i].keyword);
    if (!keyword) {
      status = paramErr;
      continue;
    }
    CFArrayAppendValue(array, keyword.get());
  }
  return status;
}

void Common::commonSetControlTitleFromLocalizeString(ColorControlRow* row) {
  if (!row || !row->titleKey || !row->control) return;
  CFRef<CFStringRef> key = Ascii(row->titleKey);
  CFRef<CFStringRef> title = Localized(key.get());
  if (!title) return;
  switch (row->type) {
    case kColorRowLabel:
      if (auto* label = dynamic_cast<NSTextField*>(row->control)) label->setStringValue(title.get());
      break;
    case kColorRowCheckBox:
    case kColorRowPushButton:
      if (auto* button = dynamic_cast<NSButton*>(row->control)) button->setTitle(title.get());
      break;
    case kColorRowTabView:
      if (auto* tabs = dynamic_cast<NSTabView*>(row->control)) {
        // Labels are paired with tabs by position, so this order has to follow the order of the
        // tabs in the view.
        CFStringRef labels[] = {CFSTR("Image"), CFSTR("Text"), CFSTR("Graphics"), CFSTR("Simulation")};
        for (NSInteger i = 0; i < 4; ++i) {
          NSTabViewItem* item = tabs->tabViewItemAtIndex(i);
          CFRef<CFStringRef> label = Localized(labels[i]);
          if (item && label) item->setLabel(label.get());
        }
      }
      break;
    default:  // a pop-up's items come from the PPD
      break;
  }
}

// The index found doubles as the menu index, because a pop-up's items are built in the order of
// the choice records. With duplicates the first record wins; items appended after the choices,
// such as registered profiles, are not found.
SInt32 Common::commonFindPPDKeyPairsMatch_option_choice(CFArrayRef list, CFStringRef option, CFStringRef choice) {
  if (!list || !option || !choice) return -1;
  CFIndex n = CFArrayGetCount(list);
  for (CFIndex i = 0; i < n; ++i) {
    CFTypeRef record = CFArrayGetValueAtIndex(list, i);
    if (Same(PPDChoiceRecordGet(record, kPPDChoiceOptionKeyword), option) &&
        Same(PPDChoiceRecordGet(record, kPPDChoiceKeyword), choice))
      return static_cast<SInt32>(i);
  }
  return -1;
}

SInt32 Common::commonGetTicketValueWithSInt32_option_choice(const ColorControlRow* row, CFStringRef option,
                                                            CFTypeRef choice) {
  if (!row) return 0;
  if (row->type == kColorRowCheckBox) {
    if (!choice || CFGetTypeID(choice) != CFStringGetTypeID()) return 0;
    auto text = static_cast<CFStringRef>(choice);
    return Same(text, CFSTR("True")) || Same(text, CFSTR("TRUE")) || Same(text, CFSTR("true")) ? 1 : 0;
  }
  if (row->type == kColorRowPopUp) {
    // A missing or non-text value must not become 0 here, since that would name the first item; -1
    // stands for no choice.
    if (!choice || CFGetTypeID(choice) != CFStringGetTypeID()) return -1;
    return commonFindPPDKeyPairsMatch_option_choice(row->choices.get(), option, static_cast<CFStringRef>(choice));
  }
  return 0;
}

SInt32 Common::commonGetDefualtValueFromPPDWithSInt32(const ColorControlRow* row) {
  if (!row || !row->choices || CFArrayGetCount(row->choices.get()) == 0) return 0;
  // The default is read from the first record, then looked up in the same list: a default equal to
  // the third record's keyword gives 2, and an unlisted one gives -1, which clears a pop-up's
  // selection. For a check box the text becomes 1 or 0.
  CFStringRef defaultChoice = PPDChoiceRecordGet(CFArrayGetValueAtIndex(row->choices.get(), 0), kPPDChoiceDefaultChoice);
  CFRef<CFStringRef> keyword = Utf8(row->keyword);
  return commonGetTicketValueWithSInt32_option_choice(row, keyword.get(), defaultChoice);
}

SInt32 Common::commonGetControlValueWithSInt32(const ColorControlRow* row) {
  if (NSButton* box = CheckBox(row)) return box->intValue();
  if (NSPopUpButton* popUp = PopUp(row)) return static_cast<SInt32>(popUp->indexOfSelectedItem());
  return 0;
}

void Common::commonSetControlValueWithSInt32_value(ColorControlRow* row, SInt32 value) {
  if (NSButton* box = CheckBox(row)) {
    box->setIntValue(value);
  } else if (NSPopUpButton* popUp = PopUp(row)) {
    // With 5 items, 4 is selected and 5 is ignored, so the current item stays. A negative value
    // passes this test.
    if (value < popUp->numberOfItems()) popUp->selectItemAtIndex(value);
  }
}

// Unlike commonGetControlValueWithSInt32, this gives a check box's place in the choice list, not
// its state: with "True" listed before "False", a checked box gives 0.
SInt32 Common::commonGetControlValueFromPPDWithSInt32(const ColorControlRow* row) {
  if (NSPopUpButton* popUp = PopUp(row)) return static_cast<SInt32>(popUp->indexOfSelectedItem());
  if (NSButton* box = CheckBox(row)) return CheckBoxRecordIndex(row, box);
  return 0;
}

CFRef<CFStringRef> Common::commonGetControlValueFromPPDWithNSString(const ColorControlRow* row) {
  if (NSPopUpButton* popUp = PopUp(row)) {
    NSMenuItem* item = popUp->selectedItem();
    return item ? item->title() : CFRef<CFStringRef>();
  }
  if (NSButton* box = CheckBox(row)) {
    SInt32 i = CheckBoxRecordIndex(row, box);
    // An index of 0 or more also proves that the choice list exists, so the array can be read
    // below.
    if (i < 0) return CFRef<CFStringRef>();
    return CFRef<CFStringRef>::Retain(PPDChoiceRecordGet(CFArrayGetValueAtIndex(row->choices.get(), i), kPPDChoiceText));
  }
  return CFRef<CFStringRef>();
}

void Common::commonDefaultFromPPDInfo(ColorControlRow* table) {
  for (CFIndex i = 0; table && table[i].control; ++i)
    if (ColorRowHasKeyword(table[i]))
      commonSetControlValueWithSInt32_value(&table[i], commonGetDefualtValueFromPPDWithSInt32(&table[i]));
}

SInt32 Common::commonGetSummaryTextQuickColor_itemName_adddict_addArray(const char* summaryKey, CFStringRef value,
                                                                       CFMutableDictionaryRef dict,
                                                                       CFMutableArrayRef array) {
  // Without the plug-in bundle nothing is added and the call still counts as a success, so 0 does
  // not prove that an item was added.
  if (!pluginBundle) return 0;
  CFRef<CFStringRef> key = Ascii(summaryKey);
  CFRef<CFStringRef> name = Localized(key.get());
  // A value that could not be had (a pop-up without an item at that place) is no item.
  if (!name || !value || !dict || !array) return paramErr;
  // The dictionary holds the value under the localised name, and the array keeps the order of the
  // calls. Adding a name twice replaces its value in the dictionary but leaves two entries in the
  // array.
  CFDictionarySetValue(dict, name.get(), value);
  CFArrayAppendValue(array, name.get());
  return 0;
}

SInt32 Common::commonGetSummaryText_adddict_addArray(const ColorControlRow* table, CFMutableDictionaryRef dict,
                                                     CFMutableArrayRef array) {
  if (!pluginBundle) return 0;
  SInt32 status = 0;
  for (CFIndex i = 0; table && table[i].control; ++i) {
    if (!table[i].summaryKey) continue;
    CFRef<CFStringRef> value = commonGetControlValueFromPPDWithNSString(&table[i]);
    if (commonGetSummaryTextQuickColor_itemName_adddict_addArray(table[i].summaryKey, value.get(), dict, array) != 0)
      status = paramErr;
  }
  return status;
}

Boolean Common::commonCFTypeIsValid_type(CFTypeRef object, CFTypeID type) {
  // The null test has to come first, as CFGetTypeID must not be given null.
  return object && CFGetTypeID(object) == type;
}

ColorControlTable Common::commonControlTableCompound_count(ColorControlRow* const* tables, SInt16 count) {
  CFIndex total = 0;
  for (SInt16 t = 0; tables && t < count; ++t) total += ColorTableCountBeforeEnd(tables[t]);
  // The extra row becomes the end row: tables of 3 and 4 rows give 8, with the end at index 7.
  // Without it a walk that looks for kColorRowEnd would run past the array.
  ColorControlTable joined(new (std::nothrow) ColorControlRow[static_cast<size_t>(total) + 1]);
  if (!joined) return joined;
  CFIndex at = 0;
  for (SInt16 t = 0; tables && t < count; ++t) {
    CFIndex n = ColorTableCountBeforeEnd(tables[t]);
    // Rows keep the order of the tables, so a lookup that takes the first match prefers the
    // earlier table when an identifier occurs in both.
    for (CFIndex i = 0; i < n; ++i) joined[at++] = tables[t][i];
  }
  // The value-initialised last row is the end row.
  return joined;
}

SInt32 Common::commonConvertToCSTValue_convalue(const ColorControlRow* row, SInt32 value) {
  if (!row || row->type != kColorRowPopUp) return value;
  // Index 0 becomes 1 and index 3 becomes 4, while a negative index becomes 0, which keeps an
  // empty selection distinct from the first item.
  return value < 0 ? 0 : value + 1;
}

SInt32 Common::commonConvertFromCSTValue_convalue(const ColorControlRow* row, SInt32 value) {
  if (!row || row->type != kColorRowPopUp) return value;
  // This is not a full inverse: 4 goes back to index 3, but 0 and 1 both give index 0, so an empty
  // selection converted there and back ends at the first item.
  return value < 1 ? 0 : value - 1;
}
