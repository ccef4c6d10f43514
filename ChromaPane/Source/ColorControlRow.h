// The colour pane's control rows: every control of its two views is one row of a control
// table, and every PPD choice that a row's control offers is one choice record.
//
// Rules of the tables: the texts of a row are constants of the program (the table never
// frees them); a row stands for a PPD option exactly when its keyword is not the shared
// empty keyword; every table ends with one end row (no control, type 1032), counted in
// the view's row count.  Walks run from the first row up to the first row without a
// control; the rule engine and the joining of tables stop at the first row of type 1032
// instead, which is the same row when every outlet is connected.
#pragma once

#include <memory>

#include "CoreFoundation.h"

class NSView;  // a control of the window system

enum : SInt32 {
  kColorRowEnd = 1032,
  kColorRowLabel = 1034,
  kColorRowPopUp = 1035,
  kColorRowCheckBox = 1036,
  kColorRowPushButton = 1039,
  kColorRowTabView = 1040,
};

// The registered-profile list a pop-up offers after the PPD's choices.
enum : SInt16 { kColorProfileListNone = 0, kColorProfileListRGB = 1, kColorProfileListDST = 2, kColorProfileListSIM = 3 };

// The one empty keyword (and empty identifier) of rows that stand for no PPD option.
extern const char kColorEmptyKeyword[];

struct ColorControlRow {
  NSView* control = nullptr;             // the view's outlet; none in the end row
  SInt32 type = kColorRowEnd;
  const char* keyword = kColorEmptyKeyword;  // PPD option keyword, ASCII
  const char* titleKey = nullptr;        // localisation key of the title, or none
  const char* summaryKey = nullptr;      // localisation key of the summary item, or none
  const char* identifier = kColorEmptyKeyword;  // the name the colour-preset rules use
  SInt16 profileList = kColorProfileListNone;
  CFRef<CFMutableArrayRef> choices{};    // the option's PPDChoiceRecords, or none
};

// A table the caller owns; its rows share controls with the views.
using ColorControlTable = std::unique_ptr<ColorControlRow[]>;

inline bool ColorRowHasKeyword(const ColorControlRow& row) {
  return row.keyword && row.keyword != kColorEmptyKeyword && row.keyword[0] != '\0';
}

// The number of rows a walk visits: those before the first row without a control.
CFIndex ColorTableWalkCount(const ColorControlRow* table);
// The number of rows before the first end row (type 1032).
CFIndex ColorTableCountBeforeEnd(const ColorControlRow* table);

// A PPDChoiceRecord: an array of exactly five texts.
enum PPDChoiceRecordField : CFIndex {
  kPPDChoiceOptionKeyword = 0,
  kPPDChoiceDefaultChoice = 1,
  kPPDChoiceKeyword = 2,
  kPPDChoiceText = 3,
  kPPDChoiceConflict = 4,
  kPPDChoiceRecordCount = 5,
};
#define kPPDChoiceConflictTrue CFSTR("ConflictTrue")
#define kPPDChoiceConflictFalse CFSTR("ConflictFalse")

// The field of a choice record, lent; none when the value is no record of five texts.
CFStringRef PPDChoiceRecordGet(CFTypeRef record, CFIndex field);
