/*
 * Builds a table of records from control definitions and drives AppKit controls through those
 * records according to their kind. CTblCreate attaches option records from the PPD, CTblUISetByPPD
 * then fills titles and menus and hides controls, and the record accessors translate between a
 * control's state, a choice's index in its option and the choice's PPD keyword. The position of a
 * menu item doubles as its choice index, so menus must keep the order of the option's choices.
 * Pointers to records stay valid until CTblRelease.
 */
#include "PDEControlData.h"

#include <syslog.h>

#include <new>
#include <string>
#include <vector>

#include "AppKit.h"
#include "PDECorePPD.h"
#include "QVCFUtilities.h"
#include "QVSys.h"

namespace {

// dynamic_cast gives null both for a missing view and for a view of another class, so one test
// after any of these three casts covers both cases.
NSControl* AsControl(NSView* view) { return dynamic_cast<NSControl*>(view); }
NSPopUpButton* AsPopup(NSView* view) { return dynamic_cast<NSPopUpButton*>(view); }
NSMatrix* AsMatrix(NSView* view) { return dynamic_cast<NSMatrix*>(view); }

bool IsTextField(UInt32 kind) { return kind == kPDEControlKindEditText || kind == kPDEControlKindUnicodeEditText; }
bool HasChoices(UInt32 kind) {
  return kind == kPDEControlKindCheckBox || kind == kPDEControlKindPopup || kind == kPDEControlKindRadioGroup;
}

// A matrix is a radio group only along one row or one column; a 1 x 1 matrix is a row.
struct RadioLine {
  bool valid = false;
  bool oneRow = false;
  NSInteger length = 0;
};

// With 4 rows and 1 column the result is valid, oneRow false and length 4. With 2 rows and 3
// columns, or without a matrix, it stays invalid with length 0.
RadioLine LineOf(const NSMatrix* matrix) {
  RadioLine line;
  if (!matrix) return line;
  const NSInteger rows = matrix->numberOfRows(), columns = matrix->numberOfColumns();
  if (rows == 1) {
    line = {true, true, columns};
  } else if (columns == 1) {
    line = {true, false, rows};
  }
  return line;
}

// A missing matrix needs no test here, because LineOf marks it invalid and that is checked before
// matrix is used. The line passed in must therefore belong to this same matrix.
NSCell* RadioCell(const NSMatrix* matrix, const RadioLine& line, SInt32 index) {
  if (!line.valid || index < 0) return nullptr;
  return line.oneRow ? matrix->cellAtRow_column(0, index) : matrix->cellAtRow_column(index, 0);
}

// Item arguments count from 1; item 0 stands for item 1.
SInt32 ItemIndex(SInt32 item) { return item <= 0 ? 0 : item - 1; }

std::string Utf8(CFStringRef text) { return QVCFStringToUTF8(text); }

std::shared_ptr<NSImage> ImageAt(CFURLRef url) {
  if (!url) return nullptr;
  CFRef<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  if (!path) return nullptr;
  return NSImage::imageWithContentsOfFile(Utf8(path.get()));
}

void ShowImage(NSView* control, std::shared_ptr<NSImage> image) {
  if (auto* imageView = dynamic_cast<NSImageView*>(control)) {
    imageView->setImage(std::move(image));
  } else if (auto* button = dynamic_cast<NSButton*>(control)) {
    button->setImage(std::move(image));
  }
}

// In AppKit a pop-up is a kind of button, so its test must come first or the button branch would
// take it.
void SetTitle(NSView* control, CFStringRef title) {
  if (auto* popup = AsPopup(control)) {
    popup->setTitle(title);
  } else if (auto* button = dynamic_cast<NSButton*>(control)) {
    button->setTitle(title);
  } else if (auto* box = dynamic_cast<NSBox*>(control)) {
    box->setTitle(title);
  }
}

// The style is read anew at each call, and a missing entry counts as light. A label coloured by
// PDEControlDataSetEnabled keeps its colour after a switch of appearance until it is set again.
bool IsDarkAppearance() {
  CFStringRef style = NSUserDefaults::standardUserDefaults()->stringForKey(kQVAppleInterfaceStyleKey);
  return style && CFStringCompare(style, CFSTR("Dark"), 0) == kCFCompareEqualTo;
}

// With duplicate ids the lowest index wins. Id 0 is not special here: it matches the first record
// whose id is 0, such as one made without a definition.
PDEControlData* FirstWithID(CTblRef table, UInt32 id) {
  if (!table || !table->items) return nullptr;
  for (SInt16 i = 0; i < table->count; ++i)
    if (table->items[i].id == id) return &table->items[i];
  return nullptr;
}

}  // namespace

// ---- the table ----

void CTblCreate(CTblRef* place, const PDEControlDef* defs, SInt16 count, ppd_file_t* ppd) {
  if (!place) return;
  CTbl* table = new (std::nothrow) CTbl{nullptr, 0};
  *place = table;
  if (!table || count <= 0) return;
  // The trailing () zeroes the records, so fields not set below start at 0 or empty. That includes
  // initEnable: unless the table's user sets it, CTblUISetByPPD hides the control.
  table->items.reset(new (std::nothrow) PDEControlData[count]());
  if (!table->items) return;
  // Set once the allocation has succeeded, so a table without records keeps count 0 and loops over
  // it do nothing.
  table->count = count;
  for (SInt16 i = 0; i < count; ++i) {
    // Without definitions the records are still made, but blank, with kind 0 and no control. The
    // reference keeps the temporary definition alive until the end of this pass.
    const PDEControlDef& def = defs ? defs[i] : PDEControlDef{};
    PDEControlData& data = table->items[i];
    // Passing through SInt32 extends the sign: id -2 is stored as 0xFFFFFFFE, and CTblGetID casts
    // it back to -2. A search by id must use the extended form.
    data.id = static_cast<UInt32>(static_cast<SInt32>(def.id));
    data.control = def.control;
    data.kind = static_cast<UInt32>(def.kind & 0xFFFFFFFFu);
    data.key = def.key;
    // Labels name their option only for the title; they get no option record.
    if (ppd && def.key && data.kind != kPDEControlKindStaticText) {
      std::string keyword = Utf8(def.key);
      // The record owns this option until CTblRelease deletes it. Without it the integer accessors
      // neither read nor set a pop-up.
      data.ppdInfo = CreatePPDUIOption(ppd, keyword.c_str());
    }
    // Items stay as the framework enables them, not as the menu would on showing.
    if (data.kind == kPDEControlKindPopup)
      if (NSPopUpButton* popup = AsPopup(data.control)) popup->setAutoenablesItems(false);
  }
}

void CTblRelease(CTblRef* place) {
  if (!place || !*place) return;
  CTbl* table = *place;
  for (SInt16 i = 0; table->items && i < table->count; ++i) {
    PDEControlData& data = table->items[i];
    // ppdInfo is a plain pointer that deleting the table would not free, so this loop must run
    // before the delete. control and key are borrowed and left alone.
    DeletePPDUIOption(data.ppdInfo);
    data.ppdInfo = nullptr;
    data.editString.reset();
    data.defString.reset();
    data.lentText.reset();
    data.string.reset();
  }
  delete table;
  *place = nullptr;
}

SInt32 CTblGetID(CTblRef table, const NSView* control) {
  if (!table) return 0;
  for (SInt16 i = 0; table->items && i < table->count; ++i)
    if (table->items[i].control == control) return static_cast<SInt32>(table->items[i].id);
  return -1;
}

// Runs after CTblCreate and after the records' initEnable has been set. It hides controls but
// never shows one, so a control hidden by an earlier run stays hidden until something else shows
// it.
void CTblUISetByPPD(CTblRef table, ppd_file_t* ppd, const PPDKeyTableEntry* keyTable) {
  if (!table || !table->items) return;
  for (SInt16 i = 0; i < table->count; ++i) {
    PDEControlData& data = table->items[i];
    switch (data.kind) {
      case kPDEControlKindCheckBox:
        if (data.key) initTxtTitleByPPD(ppd, data.control, data.key, false);
        break;
      case kPDEControlKindPopup:
        if (data.key) initPopupByPPD(ppd, AsPopup(data.control), data.key);
        break;
      case kPDEControlKindStaticText:
        if (data.key) initTxtTitleByPPD(ppd, data.control, data.key, true);
        break;
      case kPDEControlKindIcon:
        if (data.control) data.control->setHidden(true);
        break;
      default:
        break;
    }
    // A nonzero initEnable ends the work on this record; its related controls are not hidden on
    // its account, though another record may still hide them.
    if (data.initEnable != 0) continue;
    if (data.control) data.control->setHidden(true);
    if (!keyTable || data.id == 0) continue;
    // A row with controlId 0 ends the key table, which is why records with id 0 were skipped
    // above. The first row for the id decides, and the break ignores later ones.
    for (const PPDKeyTableEntry* row = keyTable; row->controlId != 0; ++row) {
      if (row->controlId != data.id) continue;
      if (const RelatedControlList* related = row->pRelated) {
        const SInt32 n = related->count < kRelatedControlMax ? related->count : kRelatedControlMax;
        for (SInt32 k = 0; related->ids && k < n; ++k)
          if (PDEControlData* other = FirstWithID(table, static_cast<UInt32>(related->ids[k])))
            if (other->control) other->control->setHidden(true);
      }
      break;
    }
  }
}

SInt16 PDEControlDataTblGetCount(CTblRef table) { return table ? table->count : 0; }

// The pointer leads into the table's own array, so changes made through it change the table, and
// it must not be used after CTblRelease.
PDEControlData* PDEControlDataGetByIndex(CTblRef table, SInt32 index) {
  if (!table || !table->items || index < 0 || index >= table->count) return nullptr;
  return &table->items[index];
}

PDEControlData* PDEControlDataGetByID(CTblRef table, UInt32 id) { return FirstWithID(table, id); }

// ---- fields ----

UInt32 PDEControlDataID(const PDEControlData* data) { return data ? data->id : 0; }
NSView* PDEControlDataControl(const PDEControlData* data) { return data ? data->control : nullptr; }
UInt32 PDEControlDataKind(const PDEControlData* data) { return data ? data->kind : 0xFFFFFFFFu; }
CFStringRef PDEControlDataKey(const PDEControlData* data) { return data ? data->key : nullptr; }
_PPDUIOption* PDEControlDataPPDInfo(const PDEControlData* data) { return data ? data->ppdInfo : nullptr; }
UInt8 PDEControlDataInitEnable(const PDEControlData* data) { return data ? data->initEnable : 0; }
SInt32 PDEControlDataMinValue(const PDEControlData* data) { return data ? data->minValue : -1; }
SInt32 PDEControlDataMaxValue(const PDEControlData* data) { return data ? data->maxValue : -1; }
SInt32 PDEControlDataDefValue(const PDEControlData* data) { return data ? data->defValue : -1; }
// This is the value stored in the record. PDEControlDataSetIntValue does not update it;
// PDEControlDataGetIntValue asks the control itself.
SInt32 PDEControlDataValue(const PDEControlData* data) { return data ? data->value : -1; }
uintptr_t PDEControlDataData(const PDEControlData* data) { return data ? data->data : 0; }

CFStringRef PDEControlDataDefString(const PDEControlData* data) {
  return data && IsTextField(data->kind) ? data->defString.get() : nullptr;
}
CFStringRef PDEControlDataString(const PDEControlData* data) {
  return data && IsTextField(data->kind) ? data->string.get() : nullptr;
}
CFStringRef PDEControlDataGetEditTextString(const PDEControlData* data) {
  return data && IsTextField(data->kind) ? data->editString.get() : nullptr;
}

// ---- the control, by kind ----

void PDEControlDataSetHidden(PDEControlData* data, Boolean hidden) {
  if (data && data->control) data->control->setHidden(hidden);
}

Boolean PDEControlDataIsHidden(const PDEControlData* data) { return data && data->control && data->control->isHidden(); }

// For a label this is the control's own flag, which PDEControlDataSetEnabled leaves alone, so a
// label it has greyed can still report enabled.
Boolean PDEControlDataIsEnabled(const PDEControlData* data) {
  NSControl* control = data ? AsControl(data->control) : nullptr;
  return control && control->isEnabled();
}

void PDEControlDataSetEnabled(PDEControlData* data, Boolean enabled) {
  if (!data || !data->control) return;
  switch (data->kind) {
    case kPDEControlKindDataBrowser:
    case kPDEControlKindGroupBox:
      return;
    case kPDEControlKindStaticText:
      // A label keeps its own enabled state; only its colour tells the user.
      if (auto* label = dynamic_cast<NSTextField*>(data->control))
        label->setTextColor(!enabled ? NSColor::grayColor()
                                     : IsDarkAppearance() ? NSColor::whiteColor() : NSColor::blackColor());
      return;
    default:
      if (NSControl* control = AsControl(data->control)) control->setEnabled(enabled);
      return;
  }
}

// -1 means no usable control; a pop-up also needs its option record, and a radio group must be a
// single line. With the third item selected the result is 2 zero-based and 3 otherwise. Without a
// selection AppKit's index of -1 becomes 0 in the count from 1.
SInt32 PDEControlDataGetIntValue(const PDEControlData* data, Boolean zeroBased) {
  if (!data || !data->control) return -1;
  const SInt32 base = zeroBased ? 0 : 1;
  switch (data->kind) {
    case kPDEControlKindPopup: {
      NSPopUpButton* popup = AsPopup(data->control);
      if (!data->ppdInfo || !popup) return -1;
      return static_cast<SInt32>(popup->indexOfSelectedItem()) + base;
    }
    case kPDEControlKindRadioGroup: {
      NSMatrix* matrix = AsMatrix(data->control);
      RadioLine line = LineOf(matrix);
      if (!line.valid) return -1;
      return static_cast<SInt32>(line.oneRow ? matrix->selectedColumn() : matrix->selectedRow()) + base;
    }
    default: {
      NSControl* control = AsControl(data->control);
      return control ? control->intValue() : -1;
    }
  }
}

void PDEControlDataSetIntValue(PDEControlData* data, SInt32 value, Boolean zeroBased) {
  if (!data || !data->control) return;
  const SInt32 index = zeroBased ? value : value - 1;
  switch (data->kind) {
    case kPDEControlKindPopup:
      if (NSPopUpButton* popup = AsPopup(data->control); popup && data->ppdInfo) popup->selectItemAtIndex(index);
      return;
    case kPDEControlKindRadioGroup: {
      NSMatrix* matrix = AsMatrix(data->control);
      RadioLine line = LineOf(matrix);
      if (!line.valid) return;
      if (line.oneRow)
        matrix->selectCellAtRow_column(0, index);
      else
        matrix->selectCellAtRow_column(index, 0);
      return;
    }
    default:
      // Passes value, not index: a check box's state must not be shifted by the count from 1.
      if (NSControl* control = AsControl(data->control)) control->setIntValue(value);
      return;
  }
}

// A pop-up is counted even without an option record, unlike in PDEControlDataGetIntValue. An empty
// menu gives 0, while kinds without items give -1.
SInt32 PDEControlDataItemGetCount(const PDEControlData* data) {
  if (!data || !data->control) return -1;
  if (data->kind == kPDEControlKindPopup) {
    NSPopUpButton* popup = AsPopup(data->control);
    return popup ? static_cast<SInt32>(popup->numberOfItems()) : -1;
  }
  if (data->kind == kPDEControlKindRadioGroup) {
    NSMatrix* matrix = AsMatrix(data->control);
    RadioLine line = LineOf(matrix);
    return line.valid ? static_cast<SInt32>(line.length) : -1;
  }
  return -1;
}

Boolean PDEControlDataItemIsEnabled(const PDEControlData* data, SInt32 item) {
  if (!data || !data->control) return false;
  if (data->kind == kPDEControlKindPopup) {
    NSPopUpButton* popup = AsPopup(data->control);
    NSMenuItem* menuItem = popup ? popup->itemAtIndex(ItemIndex(item)) : nullptr;
    return menuItem && menuItem->isEnabled();
  }
  if (data->kind == kPDEControlKindRadioGroup) {
    NSMatrix* matrix = AsMatrix(data->control);
    NSCell* cell = RadioCell(matrix, LineOf(matrix), ItemIndex(item));
    return cell && cell->isEnabled();
  }
  return false;
}

// Item 3 is looked up at index 2. An item that is not found, or a kind without items, leaves
// everything unchanged.
void PDEControlDataItemSetEnabled(PDEControlData* data, SInt32 item, Boolean enabled) {
  if (!data || !data->control) return;
  if (data->kind == kPDEControlKindPopup) {
    NSPopUpButton* popup = AsPopup(data->control);
    if (NSMenuItem* menuItem = popup ? popup->itemAtIndex(ItemIndex(item)) : nullptr) menuItem->setEnabled(enabled);
  } else if (data->kind == kPDEControlKindRadioGroup) {
    NSMatrix* matrix = AsMatrix(data->control);
    if (NSCell* cell = RadioCell(matrix, LineOf(matrix), ItemIndex(item))) cell->setEnabled(enabled);
  }
}

void PDEControlDataSetStringValue(PDEControlData* data, CFStringRef text) {
  if (!data || !text || data->kind != kPDEControlKindStaticText) return;
  if (NSControl* control = AsControl(data->control)) control->setStringValue(text);
}

void PDEControlDataDefSetString(PDEControlData* data, CFStringRef text) {
  if (!data || !text || !IsTextField(data->kind)) return;
  // Shares the caller's string by retaining it, whereas PDEControlDataSetEditTextString takes a
  // copy; a mutable string passed here must not be changed afterwards.
  data->defString = CFRef<CFStringRef>::Retain(text);
}

void PDEControlDataSetEditTextString(PDEControlData* data, CFStringRef text) {
  if (!data || !text || !IsTextField(data->kind)) return;
  data->editString.reset(CFStringCreateCopy(kCFAllocatorDefault, text));
}

// defValue must already count pop-up and radio items from 1, as mInitControlDetailInfo leaves it:
// option index 2 is stored there as 3 and selects index 2 again here. A text field without a
// stored default is cleared.
void PDEControlDataSetDefault(PDEControlData* data) {
  if (!data) return;
  if (HasChoices(data->kind)) {
    PDEControlDataSetIntValue(data, data->defValue, false);
  } else if (IsTextField(data->kind) && QVRespondsToSelector(data->control, "setStringValue:")) {
    if (NSControl* control = AsControl(data->control)) control->setStringValue(data->defString ? data->defString.get() : CFSTR(""));
  }
}

// Takes the default straight from the option record, whose defIndex counts from 0, and ignores the
// record's defValue and defString. An 'etxt' field is left unchanged.
void PDEControlDataSetDefaultSetting(PDEControlData* data) {
  if (!data || !data->ppdInfo) return;
  if (HasChoices(data->kind)) {
    PDEControlDataSetIntValue(data, data->ppdInfo->defIndex, true);
  } else if (data->kind == kPDEControlKindUnicodeEditText) {
    CFStringRef text = PPDUIOptionGetDefaultAlias(data->ppdInfo);
    if (NSControl* control = AsControl(data->control); control && text) control->setStringValue(text);
  }
}

CFStringRef PDEControlDataGetPPDValueString(PDEControlData* data) {
  if (!data) return nullptr;
  switch (data->kind) {
    case kPDEControlKindCheckBox: {
      const SInt32 state = PDEControlDataGetIntValue(data, true);
      if (!data->ppdInfo) return state == 0 ? CFSTR("False") : CFSTR("True");
      return PPDUIOptionIndexToKey(data->ppdInfo, state);
    }
    case kPDEControlKindPopup:
    case kPDEControlKindRadioGroup:
      if (!data->ppdInfo) return nullptr;
      return PPDUIOptionIndexToKey(data->ppdInfo, PDEControlDataGetIntValue(data, true));
    case kPDEControlKindEditText:
    case kPDEControlKindUnicodeEditText: {
      NSControl* control = AsControl(data->control);
      CFRef<CFStringRef> text = control ? control->stringValue() : CFRef<CFStringRef>();
      // An empty or missing text is reported as the four-letter word NULL, not as a null pointer,
      // so a caller must compare the text to notice it.
      if (!text || CFStringGetLength(text.get()) == 0) return CFSTR("NULL");
      data->lentText = std::move(text);
      return data->lentText;
    }
    default:
      QVSysLog(LOG_ERR, "unsupported type kind:%d", static_cast<int>(data->kind));
      return nullptr;
  }
}

void PDEControlDataSetPPDValueString(PDEControlData* data, CFStringRef text) {
  if (!data) return;
  switch (data->kind) {
    case kPDEControlKindCheckBox:
      if (!data->ppdInfo) {
        PDEControlDataSetIntValue(data, text && CFStringCompare(text, CFSTR("True"), 0) == kCFCompareEqualTo ? 1 : 0,
                                  true);
      } else {
        // A negative index means that no choice matched the keyword. The option's default is then
        // selected, so the control does not keep its former state.
        SInt32 index = PPDUIOptionKeyToIndex(data->ppdInfo, text);
        PDEControlDataSetIntValue(data, index >= 0 ? index : data->ppdInfo->defIndex, true);
      }
      return;
    case kPDEControlKindPopup:
    case kPDEControlKindRadioGroup: {
      if (!data->ppdInfo) return;
      SInt32 index = PPDUIOptionKeyToIndex(data->ppdInfo, text);
      PDEControlDataSetIntValue(data, index >= 0 ? index : data->ppdInfo->defIndex, true);
      return;
    }
    case kPDEControlKindEditText:
    case kPDEControlKindUnicodeEditText:
      if (NSControl* control = AsControl(data->control); control && text) control->setStringValue(text);
      return;
    default:
      return;
  }
}

void PDEControlDataSetIconByURL(PDEControlData* data, CFURLRef url) {
  if (!data || !data->control) return;
  if (std::shared_ptr<NSImage> image = ImageAt(url)) ShowImage(data->control, std::move(image));
}

// ---- controls and menus ----

void initPopupByPPD(ppd_file_t* ppd, NSPopUpButton* popup, CFStringRef keyword) {
  if (!popup) return;
  // Cleared before the lookup, so a failed one leaves an empty, hidden pop-up and no old items. A
  // successful call does not show a pop-up that was hidden earlier.
  popup->removeAllItems();
  std::vector<CFRef<CFStringRef>> titles;
  if (!keyword || !QVPPDOptionTexts(ppd, Utf8(keyword).c_str(), nullptr, &titles)) {
    popup->setHidden(true);
    return;
  }
  for (const auto& title : titles) popup->addItemWithTitle(title.get());
}

void initTxtTitleByPPD(ppd_file_t* ppd, NSView* control, CFStringRef keyword, Boolean colon) {
  if (!control || !keyword) return;
  CFRef<CFStringRef> text;
  if (!QVPPDOptionTexts(ppd, Utf8(keyword).c_str(), &text, nullptr)) return;
  if (colon) {
    CFRef<CFStringRef> withColon(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%@:"), text.get()));
    if (NSControl* c = AsControl(control)) c->setStringValue(withColon.get());
  } else {
    SetTitle(control, text.get());
  }
}

// A row of 4 cells gives 4 columns and 1 row; a 2 x 3 matrix gives 0 and 0. If any argument is
// missing, neither output is written.
void mGetRadioItemNum(const NSMatrix* matrix, SInt32* columns, SInt32* rows) {
  if (!matrix || !columns || !rows) return;
  *columns = static_cast<SInt32>(matrix->numberOfColumns());
  *rows = static_cast<SInt32>(matrix->numberOfRows());
  if (*columns != 1 && *rows != 1) *columns = *rows = 0;
}

// Turns an index from 0 into the record's form: for a pop-up, defIndex 2 becomes defValue 3. With
// valuesGiven, or without an option record, the present defValue is taken as the index, and a
// second such call would add 1 again.
void mInitControlDetailInfo(PDEControlData* data, Boolean valuesGiven) {
  if (!data) return;
  switch (data->kind) {
    case kPDEControlKindCheckBox:
      if (!valuesGiven && data->ppdInfo) data->defValue = data->ppdInfo->defIndex;
      data->defValue = data->defValue != 0 ? 1 : 0;
      data->value = data->defValue;
      return;
    case kPDEControlKindPopup:
    case kPDEControlKindRadioGroup:
      if (!valuesGiven && data->ppdInfo) data->defValue = data->ppdInfo->defIndex;
      data->defValue += 1;
      data->value = data->defValue;
      return;
    case kPDEControlKindUnicodeEditText:
      // The limit 0 means no fixed maximum length. The working text is a string of its own, so
      // editing it leaves defString as it was.
      data->string.reset(CFStringCreateMutable(kCFAllocatorDefault, 0));
      if (!valuesGiven && !data->defString) data->defString.reset(CFStringCreateCopy(kCFAllocatorDefault, CFSTR("")));
      if (data->string && data->defString) CFStringReplaceAll(data->string, data->defString);
      return;
    default:
      return;
  }
}

void CCRebuildPopupMenuWithPPDOption(NSPopUpButton* popup, const _PPDUIOption* option) {
  if (!popup || !option) return;
  popup->removeAllItems();
  for (SInt16 i = 0; option->choices && i < option->numChoices; ++i) {
    CFStringRef alias = option->choices[i].alias;
    popup->addItemWithTitle(alias ? alias : CFSTR(""));
  }
}

// Applies constraints in one direction: when option1 is installed with choice1 and option2 is this
// pop-up's option, the item of choice2 is disabled. If choice2 has index 3, that is the item at
// index 3.
void CCDisableMenuItemsWithInstallableOption(NSPopUpButton* popup, const _PPDUIOption* option,
                                             PDECoreSession* session) {
  if (!popup || !option || !session) return;
  // Needed for pop-ups that did not come through CTblCreate: with automatic enabling on, the menu
  // could undo the disabled states when shown.
  popup->setAutoenablesItems(false);
  ppd_file_t* ppd = nullptr;
  GetPPDReference(session, &ppd);
  if (!ppd) return;
  CFRef<CFDictionaryRef> installed(CreatePPDInstallableOptionDict(ppd));
  CFRef<CFArrayRef> constraints(CreatePPDConstraintsArray(ppd));
  if (installed && constraints) {
    for (CFIndex i = 0; i < CFArrayGetCount(constraints.get()); ++i) {
      auto constraint = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndexWithType(constraints.get(), i, kQVTypeCodeDictionary));
      auto text = [constraint](CFStringRef key) {
        return static_cast<CFStringRef>(CFDictionaryGetValueWithType(constraint, key, kQVTypeCodeString));
      };
      CFStringRef option1 = text(CFSTR("option1")), choice1 = text(CFSTR("choice1"));
      CFStringRef option2 = text(CFSTR("option2")), choice2 = text(CFSTR("choice2"));
      if (!option1 || !option2) continue;
      auto installedChoice =
          static_cast<CFStringRef>(CFDictionaryGetValueWithType(installed.get(), option1, kQVTypeCodeString));
      if (!CFStringEqualTo(installedChoice, choice1, false) || !CFStringEqualTo(option2, option->keyword, false))
        continue;
      // The choice's index in the option serves as the item's position, so the menu must list this
      // option's choices in order, as CCRebuildPopupMenuWithPPDOption does.
      SInt32 index = PPDUIOptionKeyToIndex(option, choice2);
      if (NSMenuItem* item = index >= 0 ? popup->itemAtIndex(index) : nullptr) item->setEnabled(false);
    }
  }
  FreePPDReference(ppd);
}

// The buffer must hold as many bytes as the menu has items; a first call without a buffer tells
// that number.
SInt32 CCGetPopupButtonItemState(const NSPopUpButton* popup, UInt8* states) {
  if (!popup) return -1;
  const NSInteger n = popup->numberOfItems();
  for (NSInteger i = 0; states && i < n; ++i) states[i] = popup->itemAtIndex(i)->isEnabled() ? 1 : 0;
  return static_cast<SInt32>(n);
}

// Works on a bare view without a record, so it asks whether the view accepts an image before it
// loads the file. If no image results, the present one stays.
void CCControlSetIconWithPath(NSView* control, CFURLRef url) {
  if (!control || !QVRespondsToSelector(control, "setImage:")) return;
  if (std::shared_ptr<NSImage> image = ImageAt(url)) ShowImage(control, std::move(image));
}

void CCControlSetHidden(NSView* control, Boolean hidden) {
  if (control && QVRespondsToSelector(control, "setHidden:")) control->setHidden(hidden);
}

void CCControlSetStaticText(NSView* control, CFStringRef text) {
  if (!control || !QVRespondsToSelector(control, "setStringValue:")) return;
  if (NSControl* c = AsControl(control)) c->setStringValue(text);
}
