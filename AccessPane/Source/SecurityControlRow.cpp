/*
 * Drives the security pane's controls from one table with a row per control, so that the same
 * loops can title, fill and store them. SecurityTableCreate ties rows to outlets, initializeUI
 * gives the controls their titles and choices, and setDefaults puts the PPD's defaults into rows
 * and controls. setDefaults must follow initializeUI, because a pop-up value is matched against
 * the items added there. Each row's value is the shared state: the ticket functions move it
 * between the table and the print settings' model dictionary without touching the controls.
 */
#include "SecurityControlRow.h"

#include <cups/ppd.h>
#include <syslog.h>

#include <cstring>
#include <new>

#include "NSBundle.h"
#include "NSButton.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "NSTextField.h"
#include "PDEControlData.h"
#include "PDETicket.h"
#include "QVPPD.h"
#include "QVSecurityKeyFilter.h"
#include "QVSys.h"

namespace {

// The rows in table order; the controls come from the outlets.
struct RowDef {
  // A pointer to member, so that this constant table can name an outlet before any SecurityOutlets
  // object exists.
  NSControl* SecurityOutlets::*outlet;
  SInt16 kind;
  const char* key;
  const char* titleKey;
  uintptr_t appendColon;
};

// The array's size is fixed: one initialiser too many fails to compile, but one too few leaves a
// zeroed row whose null outlet member SecurityTableCreate would follow. Change kSecurityTableRows
// together with the list. The radio row has no title key because its two cells carry titles of
// their own.
const RowDef kRows[kSecurityTableRows - 1] = {
    {&SecurityOutlets::waitModePopUp, kSecurityKindPopUp, "PrintModeZPX540", "PrintModeZPX540", 0},
    {&SecurityOutlets::userAuthenticationCheckBox, kSecurityKindCheckBox, "QVAuthenticationZPX540", "QVAuthenticationZPX540", 0},
    {&SecurityOutlets::sectionManagementCheckBox, kSecurityKindCheckBox, "QVSectionManagementZPX540", "QVSectionManagementZPX540", 0},
    {&SecurityOutlets::userRadioButton, kSecurityKindRadioGroup, kQVSecurityUserTypeKey, nullptr, 0},
    {&SecurityOutlets::securePasswordEditText, kSecurityKindEditText, kQVSecuritySecureKey, "SecurePass", 0},
    {&SecurityOutlets::userNameEditText, kSecurityKindEditText, kQVSecurityUserNameKey, "UserName", 0},
    {&SecurityOutlets::userPasswordEditText, kSecurityKindEditText, kQVSecurityUserKey, "UserPass", 0},
    {&SecurityOutlets::sectionNameEditText, kSecurityKindEditText, kQVSecuritySectionNameKey, "SectionName", 0},
    {&SecurityOutlets::sectionPasswordEditText, kSecurityKindEditText, kQVSecuritySectionKey, "SectionPass", 0},
    {&SecurityOutlets::waitModeStaticText, kSecurityKindStaticText, nullptr, "PrintModeZPX540", 1},
    {&SecurityOutlets::secureTitleStaticText, kSecurityKindStaticText, nullptr, "SecureTitle", 0},
    {&SecurityOutlets::securePasswordStaticText, kSecurityKindStaticText, nullptr, "SecurePass", 1},
    {&SecurityOutlets::userNameStaticText, kSecurityKindStaticText, nullptr, "UserName", 1},
    {&SecurityOutlets::userPasswordStaticText, kSecurityKindStaticText, nullptr, "UserPass", 1},
    {&SecurityOutlets::sectionNameStaticText, kSecurityKindStaticText, nullptr, "SectionName", 1},
    {&SecurityOutlets::sectionPasswordStaticText, kSecurityKindStaticText, nullptr, "SectionPass", 1},
};

// CFGetTypeID crashes on null, hence the first test. Values from the model dictionary and from
// menu items can be of any type, so they are tested here before a cast.
bool IsString(CFTypeRef v) { return v && CFGetTypeID(v) == CFStringGetTypeID(); }

CFRef<CFStringRef> Text(const char* utf8) {
  return CFRef<CFStringRef>(utf8 ? CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8) : nullptr);
}

// Case counts, so True and true differ; two nulls are not equal.
bool Equal(CFStringRef a, CFStringRef b) { return a && b && CFStringCompare(a, b, 0) == kCFCompareEqualTo; }

// The key text of a row (its key as ASCII).
CFRef<CFStringRef> KeyText(const SecurityControlRow* row) {
  return CFRef<CFStringRef>(row->key ? CFStringCreateWithCString(kCFAllocatorDefault, row->key, kCFStringEncodingASCII)
                                     : nullptr);
}

CFStringRef CopyOrNone(CFStringRef s) { return s ? CFStringCreateCopy(kCFAllocatorDefault, s) : nullptr; }

bool StoredRow(const SecurityControlRow* row) { return row->kind != kSecurityKindStaticText && row->key; }

}  // namespace

SecurityControlRow* SecurityTableCreate(const SecurityOutlets& outlets) {
  auto* table = new (std::nothrow) SecurityControlRow[kSecurityTableRows];
  if (!table) return nullptr;
  for (int i = 0; i < kSecurityTableRows - 1; ++i) {
    const RowDef& d = kRows[i];
    table[i] = {outlets.*d.outlet, d.kind, d.key, d.titleKey ? QVCFConstantString(d.titleKey) : nullptr, {},
                d.appendColon};
  }
  // The walks over the table check no index, so without this row they would run past the array.
  table[kSecurityTableRows - 1] = {nullptr, kSecurityKindEnd, nullptr, nullptr, {}, 0};
  return table;
}

void SecurityTableFree(SecurityControlRow* table) {
  // Runs each row's destructor, which lets go of its value. Edit fields tied by QVTextFieldSetup
  // still point at their rows, so they must not handle a change after this.
  delete[] table;
}

void SecurityRowSetValue(SecurityControlRow* row, CFStringRef value) {
  if (!row) return;
  // The copy is made before reset drops the old value, so passing the row's own value works.
  row->value.reset(CopyOrNone(value));
}

CFStringRef QVSecurityCopyLocalizedString(CFStringRef bundleIdentifier, CFStringRef key) {
  if (!bundleIdentifier || !key) return nullptr;
  NSBundle* bundle = NSBundle::bundleWithIdentifier(bundleIdentifier);
  if (!bundle) return nullptr;
  // release hands the reference over, so the caller has to release the string.
  return bundle->localizedStringForKey(key, nullptr, nullptr).release();
}

// ---- defaults ----

CFStringRef getDefaultValueFromPPD(ppd_file_t* ppd, const char* key) {
  if (!ppd || !key) return nullptr;
  ppd_option_t* option = QVPPDFindOption(ppd, key);
  if (!option) return nullptr;
  // Keywords are ASCII; the platform's default encoding reads any byte.
  return CFStringCreateWithCString(kCFAllocatorDefault, QVPPDKeyword(option->defchoice), kCFStringEncodingMacRoman);
}

void setDefaults(ppd_file_t* ppd, SecurityControlRow* table) {
  if (!table) return;
  for (SecurityControlRow* row = table; row->kind != kSecurityKindEnd; ++row) {
    if (row->kind == kSecurityKindStaticText) continue;
    CFRef<CFStringRef> value(getDefaultValueFromPPD(ppd, row->key));
    if (!value) {
      // Keys that the PPD does not know fall back by kind: empty text, public or False. A pop-up
      // has no fallback, so its row ends up without a value and its control is left alone. Retain
      // gives the CFRef a reference of its own to release.
      switch (row->kind) {
        case kSecurityKindEditText: value = CFRef<CFStringRef>::Retain(CFSTR("")); break;
        case kSecurityKindRadioGroup: value = CFRef<CFStringRef>::Retain(CFSTR("public")); break;
        case kSecurityKindCheckBox: value = CFRef<CFStringRef>::Retain(CFSTR("False")); break;
        default: break;
      }
    }
    // Done for null as well, so that a value from an earlier call does not linger.
    SecurityRowSetValue(row, value.get());
    if (value) setPPDValueToControl(row, value.get());
  }
}

// ---- value into control and back ----

int setPPDValueToControl(SecurityControlRow* row, CFStringRef value) {
  // 0 covers both success and nothing to do; 1 means that the value matched no state or item, and
  // the control then stays as it was.
  if (!row || !value || !row->control) return 0;
  switch (row->kind) {
    case kSecurityKindPopUp: {
      auto* popUp = dynamic_cast<NSPopUpButton*>(row->control);
      if (!popUp) return 0;
      for (NSInteger i = 0; i < popUp->numberOfItems(); ++i) {
        // The represented object holds the PPD keyword, while the title is display text, so the
        // match does not depend on the wording shown.
        CFTypeRef object = popUp->itemAtIndex(i)->representedObject();
        if (IsString(object) && Equal(static_cast<CFStringRef>(object), value)) {
          popUp->selectItemAtIndex(i);
          return 0;
        }
      }
      QVSysLog(LOG_ERR, "[PopUp] index is Not Found");
      return 1;
    }
    case kSecurityKindCheckBox: {
      auto* box = dynamic_cast<NSButton*>(row->control);
      if (!box) return 0;
      if (Equal(value, CFSTR("True"))) {
        box->setState(NSControlStateValueOn);
      } else if (Equal(value, CFSTR("False"))) {
        box->setState(NSControlStateValueOff);
      } else {
        QVSysLog(LOG_ERR, "[CheckBox] Error!");
        return 1;
      }
      return 0;
    }
    case kSecurityKindRadioGroup: {
      auto* matrix = dynamic_cast<NSMatrix*>(row->control);
      if (!matrix) return 0;
      NSInteger cellRow;
      if (Equal(value, CFSTR("public"))) {
        cellRow = 0;
      } else if (Equal(value, CFSTR("private"))) {
        cellRow = 1;
      } else {
        QVSysLog(LOG_ERR, "[RadioButton] Error!");
        return 1;
      }
      // selectedColumn is negative when no cell is selected; column 0 is used then.
      NSInteger column = matrix->selectedColumn() < 0 ? 0 : matrix->selectedColumn();
      matrix->selectCellAtRow_column(cellRow, column);
      return 0;
    }
    case kSecurityKindEditText:
      // Changes the shown text alone. A plain field puts its saved text back when editing ends, so
      // text set in the middle of editing also needs QVTextFieldSetOldValue.
      row->control->setStringValue(value);
      return 0;
    default:
      return 0;
  }
}

CFStringRef getPPDValueFromControl(const SecurityControlRow* row) {
  // The reverse of setPPDValueToControl, with the same words for each state. The result is a new
  // reference that the caller releases, or null when the control has no value to give.
  if (!row || !row->control) return nullptr;
  switch (row->kind) {
    case kSecurityKindPopUp: {
      auto* popUp = dynamic_cast<NSPopUpButton*>(row->control);
      NSMenuItem* item = popUp ? popUp->selectedItem() : nullptr;
      CFTypeRef object = item ? item->representedObject() : nullptr;
      return IsString(object) ? CFStringCreateCopy(kCFAllocatorDefault, static_cast<CFStringRef>(object)) : nullptr;
    }
    case kSecurityKindCheckBox: {
      auto* box = dynamic_cast<NSButton*>(row->control);
      if (!box) return nullptr;
      NSControlStateValue state = box->state();
      if (state == NSControlStateValueOff) return CFStringCreateCopy(kCFAllocatorDefault, CFSTR("False"));
      if (state == NSControlStateValueOn) return CFStringCreateCopy(kCFAllocatorDefault, CFSTR("True"));
      if (state != NSControlStateValueMixed) QVSysLog(LOG_ERR, "Error!(%d)", static_cast<int>(state));
      return nullptr;
    }
    case kSecurityKindRadioGroup: {
      auto* matrix = dynamic_cast<NSMatrix*>(row->control);
      if (!matrix) return nullptr;
      NSInteger selected = matrix->selectedRow();
      // -1 is a matrix with no selection; it counts as public, the same as the fallback in
      // setDefaults.
      if (selected == 0 || selected == -1) return CFStringCreateCopy(kCFAllocatorDefault, CFSTR("public"));
      if (selected == 1) return CFStringCreateCopy(kCFAllocatorDefault, CFSTR("private"));
      return nullptr;
    }
    case kSecurityKindEditText: {
      CFRef<CFStringRef> text = row->control->stringValue();
      return text ? CFStringCreateCopy(kCFAllocatorDefault, text.get()) : nullptr;
    }
    default:
      return nullptr;
  }
}

CFMutableArrayRef CustomSupportedPPDOptionKeys(const SecurityControlRow* table) {
  if (!table) return nullptr;
  CFMutableArrayRef keys = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  if (!keys) return nullptr;
  // Collects title keys, not keys. For the pop-up and the check boxes the two are the same text,
  // but an edit row adds a name such as SecurePass, and the radio row, having no title key, adds
  // nothing.
  for (const SecurityControlRow* row = table; row->kind != kSecurityKindEnd; ++row)
    if (row->kind != kSecurityKindStaticText && row->titleKey) CFArrayAppendValue(keys, row->titleKey);
  return keys;
}

SInt32 searchTableIndex(const SecurityControlRow* table, const NSControl* control) {
  if (!table || !control) return -1;
  // Compares addresses, so the control must be the very object the outlets gave; the result can be
  // used as an index into the table.
  for (SInt32 i = 0; table[i].kind != kSecurityKindEnd; ++i)
    if (table[i].control == control) return i;
  return -1;
}

// ---- set-up of the controls ----

void initializeUI(ppd_file_t* ppd, SecurityControlRow* table, CFStringRef bundleIdentifier) {
  if (!table) return;
  for (SecurityControlRow* row = table; row->kind != kSecurityKindEnd; ++row) {
    switch (row->kind) {
      case kSecurityKindStaticText: initializeStaticText(row, bundleIdentifier); break;
      case kSecurityKindPopUp: initializePopup(ppd, row); break;
      case kSecurityKindCheckBox: initializeCheckBox(row, bundleIdentifier); break;
      case kSecurityKindRadioGroup: initializeRadioButton(row, bundleIdentifier); break;
      case kSecurityKindEditText: initializeEditText(ppd, row); break;
      default: break;
    }
  }
}

void initializePopup(ppd_file_t* ppd, SecurityControlRow* row) {
  if (!row || !row->key) return;
  auto* popUp = dynamic_cast<NSPopUpButton*>(row->control);
  if (!popUp) return;
  // Clears the items first, so that a second call does not double them.
  popUp->removeAllItems();
  ppd_option_t* option = QVPPDFindOption(ppd, row->key);
  if (!option) {
    QVSysLog(LOG_ERR, "init Popup Error!");
    popUp->setHidden(true);
    return;
  }
  for (int i = 0; i < option->num_choices; ++i) {
    const ppd_choice_t& choice = option->choices[i];
    const char* keywordBytes = QVPPDKeyword(choice.choice);
    CFRef<CFStringRef> title = Text(choice.text);
    // A text that is no UTF-8 still gets its item, titled by its keyword, so that item i
    // stays choice i.
    if (!title) title = CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, keywordBytes, kCFStringEncodingMacRoman));
    // Through the menu, so that two choices of the same text keep an item each.
    NSMenuItem* item = popUp->menu()->addItemWithTitle_action_keyEquivalent(title ? title.get() : CFSTR(""), "", CFSTR(""));
    // Has to match the text that getDefaultValueFromPPD makes for this choice, since
    // setPPDValueToControl searches for it; both therefore start from QVPPDKeyword.
    CFRef<CFStringRef> keyword(CFStringCreateWithCString(kCFAllocatorDefault, keywordBytes, kCFStringEncodingASCII));
    item->setRepresentedObject(keyword.get());
  }
}

void initializeCheckBox(SecurityControlRow* row, CFStringRef bundleIdentifier) {
  if (!row || !row->titleKey) return;
  auto* box = dynamic_cast<NSButton*>(row->control);
  if (!box) return;
  CFRef<CFStringRef> title(QVSecurityCopyLocalizedString(bundleIdentifier, row->titleKey));
  if (!title) {
    QVSysLog(LOG_ERR, "init CheckBox Error!");
    box->setHidden(true);
    return;
  }
  box->setTitle(title.get());
}

void initializeStaticText(SecurityControlRow* row, CFStringRef bundleIdentifier) {
  if (!row || !row->titleKey || !row->control) return;
  CFRef<CFStringRef> title(QVSecurityCopyLocalizedString(bundleIdentifier, row->titleKey));
  if (!title) {
    QVSysLog(LOG_ERR, "init StaticText Error!");
    row->control->setHidden(false);
    return;
  }
  if (row->appendColon) {
    // The colon goes onto a mutable copy, where 0 means no length limit: a title User name is
    // shown as User name:.
    CFRef<CFMutableStringRef> withColon(CFStringCreateMutableCopy(kCFAllocatorDefault, 0, title.get()));
    CFStringAppend(withColon.get(), CFSTR(":"));
    row->control->setStringValue(withColon.get());
  } else {
    row->control->setStringValue(title.get());
  }
}

void initializeRadioButton(SecurityControlRow* row, CFStringRef bundleIdentifier) {
  if (!row) return;
  auto* matrix = dynamic_cast<NSMatrix*>(row->control);
  if (!matrix) return;
  CFRef<CFStringRef> publicUser(QVSecurityCopyLocalizedString(bundleIdentifier, CFSTR("UserTypePublic")));
  CFRef<CFStringRef> privateUser(QVSecurityCopyLocalizedString(bundleIdentifier, CFSTR("UserTypePrivate")));
  // Row 0 is public and row 1 private, the order that setPPDValueToControl and
  // getPPDValueFromControl count on. Both titles and both cells are checked before either title is
  // set, so the group is not left half titled.
  NSCell* first = matrix->cellAtRow_column(0, 0);
  NSCell* second = matrix->cellAtRow_column(1, 0);
  if (!publicUser || !privateUser || !first || !second) {
    QVSysLog(LOG_ERR, "init RadioButton Error!");
    matrix->setHidden(false);
    return;
  }
  first->setTitle(publicUser.get());
  second->setTitle(privateUser.get());
}

void initializeEditText(ppd_file_t*, SecurityControlRow* row) {
  // The PPD is not consulted: the field is just emptied, and setDefaults gives it a value later.
  if (row && row->control) row->control->setStringValue(CFSTR(""));
}

// ---- summary texts ----

CFStringRef getLocalizeValueFromPPD(ppd_file_t* ppd, const char* option, const char* choice) {
  if (!ppd || !option || !choice) return nullptr;
  ppd_option_t* o = QVPPDFindOption(ppd, option);
  if (!o || o->num_choices <= 0) return nullptr;
  // The choice is compared with the keyword as QVPPDKeyword gives it, so pass a value in the form
  // getPPDValueFromControl returns. A choice text that is not UTF-8 gives null, like a choice that
  // was not found.
  for (int i = 0; i < o->num_choices; ++i)
    if (std::strcmp(QVPPDKeyword(o->choices[i].choice), choice) == 0)
      return CFStringCreateWithCString(kCFAllocatorDefault, o->choices[i].text, kCFStringEncodingUTF8);
  return nullptr;
}

CFStringRef getLocalizeValueFromControl(const SecurityControlRow* row, ppd_file_t* ppd) {
  if (!row || !row->control) return nullptr;
  switch (row->kind) {
    case kSecurityKindPopUp: {
      auto* popUp = dynamic_cast<NSPopUpButton*>(row->control);
      if (!popUp || !popUp->selectedItem()) return nullptr;
      return popUp->titleOfSelectedItem().release();
    }
    case kSecurityKindCheckBox: {
      auto* box = dynamic_cast<NSButton*>(row->control);
      if (!box) return nullptr;
      bool on;
      if (box->state() == NSControlStateValueOn) on = true;
      else if (box->state() == NSControlStateValueOff) on = false;
      else return nullptr;
      // The PPD's own wording comes first; On and Off step in when it has no such option or
      // choice.
      CFStringRef text = getLocalizeValueFromPPD(ppd, row->key, on ? "True" : "False");
      return text ? text : CFStringCreateCopy(kCFAllocatorDefault, on ? CFSTR("On") : CFSTR("Off"));
    }
    case kSecurityKindEditText:
      return row->control->stringValue().release();
    default:
      return nullptr;
  }
}

void mEnableALL(CTbl* table) {
  if (!table) return;
  // Entries count from 0 but their items from 1, hence the <= in the inner loop. Items are
  // switched on just for pop-ups.
  for (SInt32 i = 0; i < PDEControlDataTblGetCount(table); ++i) {
    PDEControlData* entry = PDEControlDataGetByIndex(table, i);
    PDEControlDataSetEnabled(entry, true);
    if (PDEControlDataKind(entry) != kPDEControlKindPopup) continue;
    for (SInt32 item = 1; item <= PDEControlDataItemGetCount(entry); ++item) PDEControlDataItemSetEnabled(entry, item, true);
  }
}

int checkPPDModelName() { return 0; }

// ---- plain model-dictionary forms ----

void ticketGetPrintSettings(SecurityControlRow* table, PMPrintSettings settings, PMPrintSession session) {
  if (!table) return;
  CFMutableDictionaryRef model = ticketGetModelDictionary(settings, session);
  if (!model) return;
  for (SecurityControlRow* row = table; row->kind != kSecurityKindEnd; ++row) {
    if (!StoredRow(row)) continue;
    CFRef<CFStringRef> key = KeyText(row);
    CFTypeRef value = key ? CFDictionaryGetValue(model, key.get()) : nullptr;
    // An entry that is missing or not a string leaves the row's value alone, so defaults set
    // earlier survive. The controls do not change until setPPDValueToControl is called.
    if (IsString(value)) SecurityRowSetValue(row, static_cast<CFStringRef>(value));
  }
}

void ticketWritePrintSettings(const SecurityControlRow* table, PMPrintSettings settings, PMPrintSession session) {
  if (!table) return;
  CFMutableDictionaryRef model = ticketGetModelDictionary(settings, session);
  if (!model) return;
  for (const SecurityControlRow* row = table; row->kind != kSecurityKindEnd; ++row) {
    // Unchanged means in the clear: a password is stored only encrypted, by the pane.
    if (!StoredRow(row) || !row->value || qvaccess::IsEditTextPassword(row->key)) continue;
    CFRef<CFStringRef> key = KeyText(row);
    // A row skipped above leaves any entry already in the dictionary as it was; nothing is
    // removed.
    if (key) CFDictionarySetValue(model, key.get(), row->value);
  }
}
