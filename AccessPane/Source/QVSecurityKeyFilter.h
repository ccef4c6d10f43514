// What the security pane's edit fields accept: the edit-info table (each field's key
// filter, width limit, and whether it is a password and required), the key filters over
// one code point, the display width of a text, and NFC.  The colour pane has functions
// of the same names with other tests; these live in their own namespace so that the two
// families never meet.
#pragma once

#include "CoreFoundation.h"

namespace qvaccess {

// Key-filter types of the edit-info table.
enum : UInt32 {
  kEditTypeWideChar = 0,  // and any type not listed
  kEditTypeWideChar2 = 1,
  kEditTypeAscii = 2,
  kEditTypeAscii2 = 3,
  kEditTypeAlphaNumeric = 4,
  kEditTypeNumeric = 5,
};

struct EditTextInfo {
  const char* key;  // model-dictionary key of the field's row; none ends the table
  UInt32 type;
  UInt32 maxLength;  // display-width limit
  UInt8 isPassword;
  UInt8 isRequired;
};
// Five entries and the end entry.
extern const EditTextInfo myEditInfTable[];

// Lookups compare the key exactly; an unknown key (or none) gives type 0, limit 0, not a
// password, not required.
CFIndex GetEditInfoTableSize();
UInt32 GetEditTextType(const char* key);
UInt32 GetEditTextMaxLength(const char* key);
Boolean IsEditTextRequired(const char* key);
Boolean IsEditTextPassword(const char* key);

// The filters, each over one code point.
Boolean WideCharKeyFilter(UInt32 c);      // all but the yen signs U+00A5, U+FFE5
Boolean WideCharKeyFilter2(UInt32 c);     // U+0021..U+007E but '"'
Boolean AsciiKeyFilter(UInt32 c);         // U+0021..U+007E but '"'
Boolean AsciiKeyFilter2(UInt32 c);        // U+0020..U+007E but '"' and '+'
Boolean AlphaNumericKeyFilter(UInt32 c);  // 0-9, A-Z, a-z
Boolean NumericKeyFilter(UInt32 c);       // 0-9
// Control keys (3, 8, 9, 13, 16, 27-31, 127); no field uses it.
Boolean SpecialKeyFilter(UInt32 c);
// The filter of the key's type applied to the code point; a password key also refuses '+'.
Boolean FilterEditTextInputKey(const char* key, UInt32 c);

// The code point at index: a surrogate unit is combined with the unit after it, a
// surrogate at the last index is taken alone; *next (when given) is index + 1.  0 for an
// index outside the units.
UInt32 UCFindComposedCharAtIndex(const UniChar* units, CFIndex count, CFIndex index, CFIndex* next);
// A new text of the units that pass the key's filter, in order, a surrogate pair kept or
// dropped whole and a surrogate outside a pair dropped; none for no units or a count of 0.
CFStringRef CheckUniCharString(const UniChar* units, CFIndex count, const char* key);

// A new text in normalisation form C; none for none or when it cannot be normalised.
CFStringRef stringConvertNormalize(CFStringRef text);

// Whether the code point takes two cells on the printer's panel.
Boolean IsDoubleWidthCodePoint(UInt32 c);
// The double-width ranges ({first, last}, ascending) and their count.
struct WidthRange {
  UInt32 first;
  UInt32 last;
};
const WidthRange* DoubleWidthRanges(CFIndex* count);

}  // namespace qvaccess

// Display width: 2 for each character of the double-width table, else 1, up to the first
// U+0000; a surrogate pair is one character.  0 for none or an empty text.
CFIndex CFStringGetEastAsianWidth(CFStringRef text);
