// The security pane's view as one table: a row for each of its sixteen controls (what the
// control is, its kind, the key its value is stored under, the localisation key of its
// title, its current value), and the functions over rows that the pane's steps share.
#pragma once

#include <cstdint>

#include "CoreFoundation.h"
#include "QVPrinting.h"

class NSControl;
typedef struct ppd_file_s ppd_file_t;
struct CTbl;

// Model-dictionary keys of the rows that are no PPD options.
#define kQVSecurityKeyPrefix "com.quarvel.printers.ZPX540-1."
#define kQVSecurityUserTypeKey kQVSecurityKeyPrefix "userType"
#define kQVSecuritySecureKey kQVSecurityKeyPrefix "secureKey"
#define kQVSecurityUserNameKey kQVSecurityKeyPrefix "userName"
#define kQVSecurityUserKey kQVSecurityKeyPrefix "userKey"
#define kQVSecuritySectionNameKey kQVSecurityKeyPrefix "sectionName"
#define kQVSecuritySectionKey kQVSecurityKeyPrefix "sectionKey"
#define kQVSecurityLoginNameKey kQVSecurityKeyPrefix "loginName"
// The pane's own bundle, by which every initialiser finds its strings table.
#define kQVSecurityBundleIdentifier "com.quarvel.print.pde.ZPX540-1.Security"

enum : SInt16 {
  kSecurityKindStaticText = 2,
  kSecurityKindPopUp = 3,
  kSecurityKindCheckBox = 4,
  kSecurityKindRadioGroup = 5,  // a matrix of two cells: row 0 public user, row 1 private
  kSecurityKindEditText = 6,
  kSecurityKindEnd = -1,  // 0xFFFF
};

struct SecurityControlRow {
  NSControl* control;     // an outlet of the nib; borrowed
  SInt16 kind;
  const char* key;        // model-dictionary key (the PPD keyword for pop-up and check boxes)
  CFStringRef titleKey;   // localisation key of the title; none for the radio group
  CFRef<CFStringRef> value;  // in-memory value; none until set
  uintptr_t appendColon;  // static texts: non-zero appends ":" to the title
};

// The sixteen controls in the order of the table's rows 0 to 15.
struct SecurityOutlets {
  NSControl* waitModePopUp;
  NSControl* userAuthenticationCheckBox;
  NSControl* sectionManagementCheckBox;
  NSControl* userRadioButton;
  NSControl* securePasswordEditText;
  NSControl* userNameEditText;
  NSControl* userPasswordEditText;
  NSControl* sectionNameEditText;
  NSControl* sectionPasswordEditText;
  NSControl* waitModeStaticText;
  NSControl* secureTitleStaticText;
  NSControl* securePasswordStaticText;
  NSControl* userNameStaticText;
  NSControl* userPasswordStaticText;
  NSControl* sectionNameStaticText;
  NSControl* sectionPasswordStaticText;
};

enum { kSecurityTableRows = 17 };  // sixteen controls and the end row
// A new table (SecurityTableFree releases it) with every value none; none without memory.
SecurityControlRow* SecurityTableCreate(const SecurityOutlets& outlets);
void SecurityTableFree(SecurityControlRow* table);
struct SecurityTableDelete {
  void operator()(SecurityControlRow* table) const { SecurityTableFree(table); }
};
// Stores a copy of the value (none clears it), releasing the previous one.
void SecurityRowSetValue(SecurityControlRow* row, CFStringRef value);

// ---- rows and controls ----
void setDefaults(ppd_file_t* ppd, SecurityControlRow* table);
CFStringRef getDefaultValueFromPPD(ppd_file_t* ppd, const char* key);
int setPPDValueToControl(SecurityControlRow* row, CFStringRef value);
CFStringRef getPPDValueFromControl(const SecurityControlRow* row);  // new text or none
CFMutableArrayRef CustomSupportedPPDOptionKeys(const SecurityControlRow* table);  // new or none
SInt32 searchTableIndex(const SecurityControlRow* table, const NSControl* control);
void initializeUI(ppd_file_t* ppd, SecurityControlRow* table, CFStringRef bundleIdentifier);
void initializePopup(ppd_file_t* ppd, SecurityControlRow* row);
void initializeCheckBox(SecurityControlRow* row, CFStringRef bundleIdentifier);
void initializeStaticText(SecurityControlRow* row, CFStringRef bundleIdentifier);
void initializeRadioButton(SecurityControlRow* row, CFStringRef bundleIdentifier);
void initializeEditText(ppd_file_t* ppd, SecurityControlRow* row);
CFStringRef getLocalizeValueFromPPD(ppd_file_t* ppd, const char* option, const char* choice);  // new or none
CFStringRef getLocalizeValueFromControl(const SecurityControlRow* row, ppd_file_t* ppd);         // new or none
// Enables every entry of the control table and every item of its pop-ups.
void mEnableALL(CTbl* table);
int checkPPDModelName();

// ---- the plain forms of the model dictionary (the pane itself stores coded forms) ----
void ticketGetPrintSettings(SecurityControlRow* table, PMPrintSettings settings, PMPrintSession session);
// Password rows are never written: this form would keep them in the clear.
void ticketWritePrintSettings(const SecurityControlRow* table, PMPrintSettings settings, PMPrintSession session);

// The localised text of the key from the default table of the bundle with that
// identifier (the key itself when the table lacks it); none when there is no such bundle.
CFStringRef QVSecurityCopyLocalizedString(CFStringRef bundleIdentifier, CFStringRef key);
