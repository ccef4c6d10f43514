// The security pane's control table: each record binds one control of the pane's view to
// a numeric id, a control kind, a PPD option keyword and, for a control that shows a PPD
// option, that option's record.  The table-driven code (enabling, the UI constraints,
// writing a control's choice into the print settings) works on records, never on outlets,
// and reads and changes a control only through the accessors below, which send the
// control the messages of its kind.
//
// Values of pop-ups and radio groups count from 1 unless the caller asks for 0-based
// values; item arguments always count from 1 (item 0 is taken as item 1); a check box's
// value is its state 0 or 1.  No operation reports an error: a missing handle, record or
// control gives nothing, or the result listed for a missing record.
#pragma once

#include <cstdint>
#include <memory>

#include "CoreFoundation.h"
#include "PDECoreRecords.h"
#include "PPDUIOption.h"

class NSView;
class NSPopUpButton;
class NSMatrix;

// Four-character kind codes, the first character in the most significant byte.
typedef UInt32 PDEControlKind;
constexpr PDEControlKind QVFourCharCode(const char (&code)[5]) {
  return (static_cast<UInt32>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<UInt32>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<UInt32>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<UInt32>(static_cast<unsigned char>(code[3]));
}
enum : PDEControlKind {
  kPDEControlKindPopup = QVFourCharCode("popb"),
  kPDEControlKindCheckBox = QVFourCharCode("cbox"),
  // A matrix of button cells with exactly one row or exactly one column.
  kPDEControlKindRadioGroup = QVFourCharCode("rgrp"),
  kPDEControlKindStaticText = QVFourCharCode("stxt"),
  kPDEControlKindEditText = QVFourCharCode("etxt"),
  kPDEControlKindUnicodeEditText = QVFourCharCode("eutx"),
  kPDEControlKindIcon = QVFourCharCode("icon"),
  kPDEControlKindDataBrowser = QVFourCharCode("datb"),
  kPDEControlKindGroupBox = QVFourCharCode("grpb"),
};

// One input entry of CTblCreate.
struct PDEControlDef {
  SInt16 id;
  NSView* control;
  UInt64 kind;      // the kind code in the low 32 bits
  CFStringRef key;  // PPD option keyword, or none
};

struct PDEControlData {
  UInt32 id;                // the definition's id, sign-extended
  NSView* control;          // borrowed: the pane's view holds it
  UInt32 kind;
  CFStringRef key;          // borrowed from the definition
  CFRef<CFStringRef> editString;  // the text last stored for a text field
  _PPDUIOption* ppdInfo;    // owned, or none
  UInt8 initEnable;         // 0: CTblUISetByPPD hides the control
  SInt32 minValue;
  SInt32 maxValue;
  SInt32 defValue;          // a pop-up's or radio group's item from 1; a check box's 0 or 1
  CFRef<CFStringRef> defString;   // a text field's default text
  SInt32 value;             // same form as defValue
  CFRef<CFMutableStringRef> string;  // an 'eutx' field's working text
  uintptr_t data;           // for the table's user
  // The text a text field last handed out as its PPD form, kept so that the lent string
  // stays valid until the next such call or the table's release.
  CFRef<CFStringRef> lentText;
};

struct CTbl {
  std::unique_ptr<PDEControlData[]> items;
  SInt16 count;
};
typedef CTbl* CTblRef;

// ---- the table ----
// *place receives a new table of count records, filled from the definitions in order;
// with a PPD, keyed records of every kind but 'stxt' get their option's record.  Pop-ups
// stop enabling their items automatically.  Nothing without a place.
void CTblCreate(CTblRef* place, const PDEControlDef* defs, SInt16 count, ppd_file_t* ppd);
// Releases the table and what its records own; *place becomes none.
void CTblRelease(CTblRef* place);
// The id of the first record holding that very control; -1 when none does or the table
// is empty; 0 without a table.
SInt32 CTblGetID(CTblRef table, const NSView* control);
// Titles, pop-up items and visibility from the PPD; hides every control whose record has
// initEnable 0, and the controls that the keyword table relates to it.
void CTblUISetByPPD(CTblRef table, ppd_file_t* ppd, const PPDKeyTableEntry* keyTable);
SInt16 PDEControlDataTblGetCount(CTblRef table);
PDEControlData* PDEControlDataGetByIndex(CTblRef table, SInt32 index);
PDEControlData* PDEControlDataGetByID(CTblRef table, UInt32 id);

// ---- fields ----
UInt32 PDEControlDataID(const PDEControlData* data);
NSView* PDEControlDataControl(const PDEControlData* data);
UInt32 PDEControlDataKind(const PDEControlData* data);  // 0xFFFFFFFF for no record
CFStringRef PDEControlDataKey(const PDEControlData* data);
_PPDUIOption* PDEControlDataPPDInfo(const PDEControlData* data);
UInt8 PDEControlDataInitEnable(const PDEControlData* data);
SInt32 PDEControlDataMinValue(const PDEControlData* data);
SInt32 PDEControlDataMaxValue(const PDEControlData* data);
SInt32 PDEControlDataDefValue(const PDEControlData* data);
SInt32 PDEControlDataValue(const PDEControlData* data);
uintptr_t PDEControlDataData(const PDEControlData* data);
// Text fields ('etxt', 'eutx') only; none for every other kind.
CFStringRef PDEControlDataDefString(const PDEControlData* data);
CFStringRef PDEControlDataString(const PDEControlData* data);
CFStringRef PDEControlDataGetEditTextString(const PDEControlData* data);

// ---- the control, by kind ----
void PDEControlDataSetHidden(PDEControlData* data, Boolean hidden);
Boolean PDEControlDataIsHidden(const PDEControlData* data);
Boolean PDEControlDataIsEnabled(const PDEControlData* data);
// Labels are enabled and disabled by their text colour alone; data browsers and group
// boxes are left as they are.
void PDEControlDataSetEnabled(PDEControlData* data, Boolean enabled);
SInt32 PDEControlDataGetIntValue(const PDEControlData* data, Boolean zeroBased);
void PDEControlDataSetIntValue(PDEControlData* data, SInt32 value, Boolean zeroBased);
SInt32 PDEControlDataItemGetCount(const PDEControlData* data);
Boolean PDEControlDataItemIsEnabled(const PDEControlData* data, SInt32 item);
void PDEControlDataItemSetEnabled(PDEControlData* data, SInt32 item, Boolean enabled);
void PDEControlDataSetStringValue(PDEControlData* data, CFStringRef text);
void PDEControlDataDefSetString(PDEControlData* data, CFStringRef text);
void PDEControlDataSetEditTextString(PDEControlData* data, CFStringRef text);
void PDEControlDataSetDefault(PDEControlData* data);
void PDEControlDataSetDefaultSetting(PDEControlData* data);
// The PPD form of the control's value, lent (from the option record, the record or a
// constant), or none.
CFStringRef PDEControlDataGetPPDValueString(PDEControlData* data);
void PDEControlDataSetPPDValueString(PDEControlData* data, CFStringRef text);
void PDEControlDataSetIconByURL(PDEControlData* data, CFURLRef url);

// ---- controls and menus ----
void initPopupByPPD(ppd_file_t* ppd, NSPopUpButton* popup, CFStringRef keyword);
void initTxtTitleByPPD(ppd_file_t* ppd, NSView* control, CFStringRef keyword, Boolean colon);
// Both counts from the matrix; both 0 unless it has one row or one column.
void mGetRadioItemNum(const NSMatrix* matrix, SInt32* columns, SInt32* rows);
// The record's default and current value, from its option unless valuesGiven.
void mInitControlDetailInfo(PDEControlData* data, Boolean valuesGiven);
void CCRebuildPopupMenuWithPPDOption(NSPopUpButton* popup, const _PPDUIOption* option);
// Disables the items that the PPD's constraints forbid under the installed options;
// never enables one.
void CCDisableMenuItemsWithInstallableOption(NSPopUpButton* popup, const _PPDUIOption* option,
                                             PDECoreSession* session);
// One byte per item, 1 enabled, 0 not (written when a buffer is given); the number of
// items, -1 without a pop-up.
SInt32 CCGetPopupButtonItemState(const NSPopUpButton* popup, UInt8* states);
void CCControlSetIconWithPath(NSView* control, CFURLRef url);
void CCControlSetHidden(NSView* control, Boolean hidden);
void CCControlSetStaticText(NSView* control, CFStringRef text);
