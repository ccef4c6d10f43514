// Acting as the user: each function does what the user's click or keys do to a control,
// through the control's own messages, and refuses what the user could not do: acting on
// a hidden or disabled control, choosing a disabled item, or reaching past the window of
// a modal run.  Each answers 0 when the act was done, or -1 with the reason.
//
// The print-dialog host's script reaches these through QVPerformUserAction
// (QVUserActions.h), which finds a control by its identifier: in the window of the
// running modal session when there is one, else in the shown panel's view.
#pragma once

#include <string>
#include <string_view>

#include "NSButton.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "NSTabView.h"
#include "NSTableView.h"
#include "NSTextField.h"
#include "NSWindow.h"

// A click on a push button, check box or radio button.
int QVUserClick(NSButton* button, std::string* why = nullptr);
// Opening the pop-up's menu and choosing an item; the action is sent.
int QVUserChooseItem(NSPopUpButton* popUp, NSInteger index, std::string* why = nullptr);
// The first item of that title.
int QVUserChooseItemTitled(NSPopUpButton* popUp, CFStringRef title, std::string* why = nullptr);
int QVUserSelectTab(NSTabView* tabView, NSInteger index, std::string* why = nullptr);
int QVUserSelectTabLabeled(NSTabView* tabView, CFStringRef label, std::string* why = nullptr);
// A click on a cell of the matrix; the matrix's action is sent.
int QVUserSelectCell(NSMatrix* matrix, NSInteger row, NSInteger column, std::string* why = nullptr);
int QVUserSelectCellTitled(NSMatrix* matrix, CFStringRef title, std::string* why = nullptr);

// Clicking into the field (its whole text selected).
int QVUserClickIntoField(NSTextField* field, std::string* why = nullptr);
// Placing the caret or selection in the field being edited (clicking into it first).
int QVUserSelectInField(NSTextField* field, NSRange range, std::string* why = nullptr);
// Typing: one key per character (a surrogate pair is one character) at the caret.
int QVUserTypeText(NSTextField* field, CFStringRef text, std::string* why = nullptr);
// Pasting: the whole text at once, one change.
int QVUserPaste(NSTextField* field, CFStringRef text, std::string* why = nullptr);
int QVUserPressDelete(NSTextField* field, std::string* why = nullptr);
// Return: the field is asked to end its editing and, when it agrees, sends its action.
int QVUserLeaveField(NSTextField* field, std::string* why = nullptr);
// The script's "type": click into the field, type the text over all of it (an empty
// text deletes it), leave the field.
int QVUserReplaceText(NSTextField* field, CFStringRef text, std::string* why = nullptr);

// A click on a row (-1: the empty part of the table).
int QVUserClickTableRow(NSTableView* table, NSInteger row, std::string* why = nullptr);
// The first row (from the top) of which a text cell shows the text; -1 for none.
NSInteger QVTableRowShowing(NSTableView* table, CFStringRef text);
// A click on that row.
int QVUserClickTableRowShowing(NSTableView* table, CFStringRef text, std::string* why = nullptr);
// A click on the check-box cell of that column in the row.
int QVUserClickTableCell(NSTableView* table, CFStringRef column, NSInteger row, std::string* why = nullptr);

// The view, or the first of its descendants (depth first), whose identifier is the name.
NSView* QVFindViewWithIdentifier(NSView* root, std::string_view name);
