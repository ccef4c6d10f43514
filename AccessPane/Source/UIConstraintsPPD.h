// The PPD's UI constraints applied to the pane's control table: when option 1 has
// choice 1, option 2 may not have choice 2.  A constraint in force disables the
// forbidden item (or the whole control), moves a control that shows the forbidden choice
// to an allowed one, writes that choice into the model dictionary and marks it in the
// PPD, and greys the labels that belong to a disabled control.  Values come from the
// model dictionary first (which holds the colour pane's choices too), then for
// "PageSize" from the document's paper, then from the PPD's current choice.  Keywords
// and values are compared exactly, case included.
#pragma once

#include "CoreFoundation.h"
#include "PDEControlData.h"
#include "PDECoreRecords.h"

typedef struct ppd_file_s ppd_file_t;

// Only the first this many constraints of the PPD can enter a pane's list.
enum { kUIConstraintsSelectableMax = 8192 };

// The security pane's keyword table: the print mode (pop-up 400, its label 450 related),
// user authentication (401) and section management (402), then the end row.
extern const PPDKeyTableEntry SetupPPDKeyTableSecurity[4];
enum { kSetupPPDKeyTableSecurityRows = 3 };

// One remembered value of a pass, newest first.  Both texts went through a 42-byte
// UTF-8 buffer: one longer than 41 bytes is held as the empty text.
struct UIConstraintsValuePair {
  CFRef<CFStringRef> keyword;
  CFRef<CFStringRef> value;
  char keywordText[42];
  char valueText[42];
};

// Copies every constraint of the PPD into the list.  0; -50 without PPD or list.
OSStatus UIConstraintsPPDInitializeArgument(ppd_file_t* ppd, _UIConstraintsList* list);
// The constraints among the first 8,192 whose option1 or option2 is one of the table's
// keywords, in PPD order, in a new node of the list's chain (which owns them); *count
// their number.  The array exists, empty, when nothing is selected.  None without a list.
const ppd_const_t* CreateUIConstrainstPPDListForEveryUserPaneArgument(const PPDKeyTableEntry* table, SInt32* count,
                                                                    _UIConstraintsList* list);
// One pass over a control table whose controls and items are all enabled.  0.
OSStatus UpdateUIConstraintsPPDArgument(const ppd_const_t* list, SInt32 count, const PPDKeyTableEntry* table,
                                        SInt32 rows, CTblRef controls, PDECoreSession* session);
// The evaluation of a pass; the cache (an array made with new[], *cacheCount pairs) is
// grown as values are found and is the caller's to release with
// UIConstraintsPPDReleaseValueCache.  0.
OSStatus UpdateUIConstraintsPPDImplementArgument(const ppd_const_t* list, SInt32 count, CTblRef controls,
                                                 UIConstraintsValuePair** cache, SInt32* cacheCount,
                                                 PDECoreSession* session);
void UIConstraintsPPDReleaseValueCache(UIConstraintsValuePair** cache, SInt32* cacheCount);
// Applies one constraint in force to the control that shows its option2.
void UIConstraintsPPDDisableSingleControlOrItemArgument(PDEControlData* control, ppd_file_t* ppd,
                                                        const ppd_const_t* constraint, PDECoreSession* session);
// A pop-up or radio group left with exactly one enabled item is disabled as a whole.
void vDisableBody(PDEControlData* control);
// A disabled control's related controls (its keyword-table row's list) are disabled too.
void UIConstraintsPPDDisableRelatedControl(CTblRef controls, PDEControlData* control, const PPDKeyTableEntry* table,
                                           SInt32 rows);
// Frees every per-pane list.  0, also without a list.
OSStatus ReleaseUIConstrainstPPDListForEveryUserPaneArgument(_UIConstraintsList* list);
// Frees the copy of the PPD's constraints.  0; -50 without a list.
OSStatus UIConstraintsPPDFinalize(_UIConstraintsList* list);
