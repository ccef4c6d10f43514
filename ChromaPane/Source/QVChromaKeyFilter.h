// The colour pane's key filters and string helpers: which characters its restricted text
// fields keep.  The security pane has a family of the same names with other tests; the
// colour pane's live in their own namespace so the two never meet.
#pragma once

#include "CoreFoundation.h"

namespace qvchroma {

// Filter types of the colour pane's fields.
enum : SInt32 {
  kKeyFilterPrintableAscii = 0,  // AsciiKeyFilter
  kKeyFilterFileName = 1,        // AsciiKeyFilterAppoint: the profile store's file-name characters
  kKeyFilterAlphaNumeric = 2,    // AlphaNumericKeyFilter
  kKeyFilterNumeric = 3,         // NumericKeyFilter
  // any other value: WideCharKeyFilter
};

// The code point at the index: a surrogate unit is combined with the unit after it (one at
// the last index is taken alone), so that a surrogate pair is judged as one character.
// *next always becomes index + 1.  0, with *next unchanged, when there are no units or the
// index lies outside them.
UInt32 UCFindComposedCharAtIndex(const UniChar* units, CFIndex count, CFIndex index, CFIndex* next);

// Whether the filter type keeps the code point.
Boolean FilterEditTextInputKey(SInt32 type, UInt32 codePoint);

// Deletes from text, in place, every character of the units that the filter rejects; text
// holds the same characters as the units.  Nothing for no units or a count of 0.
void CheckUniCharString(const UniChar* units, CFIndex count, SInt32 type, CFMutableStringRef text);

// U+0020 to U+007E.
Boolean AsciiKeyFilter(UInt32 codePoint);
// ASCII letters and digits and ! # $ % & ' ( ) - . ^ _ ` { } ~.
Boolean AsciiKeyFilterAppoint(UInt32 codePoint);
Boolean AlphaNumericKeyFilter(UInt32 codePoint);
Boolean NumericKeyFilter(UInt32 codePoint);
// Everything but U+0022 (") and U+002B (+).
Boolean WideCharKeyFilter(UInt32 codePoint);

}  // namespace qvchroma
