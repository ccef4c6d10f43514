/*
 * Decides which characters a restricted text field keeps. CheckUniCharString walks the UTF-16
 * units, has each one turned into a code point, puts that to the filter chosen by type and deletes
 * the rejected ones from the text.
 */
#include "QVChromaKeyFilter.h"

#include <cstring>

namespace qvchroma {

UInt32 UCFindComposedCharAtIndex(const UniChar* units, CFIndex count, CFIndex index, CFIndex* next) {
  if (!units || index < 0 || index >= count) return 0;
  UInt32 unit = units[index];
  UInt32 codePoint = unit;
  // For D83D DE00 the first unit gives F400 and the second 200; with 10000 added this makes
  // U+1F600.
  if (unit >= 0xD800 && unit <= 0xDFFF && index + 1 < count)
    codePoint = (((unit << 10) & 0xFFC00) | (units[index + 1] & 0x3FF)) + 0x10000;
  if (next) *next = index + 1;
  return codePoint;
}

Boolean AsciiKeyFilter(UInt32 c) { return c >= 0x20 && c <= 0x7E; }

Boolean AsciiKeyFilterAppoint(UInt32 c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
  // strchr would find the string's terminator for 0, and a larger code point could be cut down to
  // a listed character, so both are excluded first.
  return c != 0 && c < 0x80 && std::strchr("!#$%&'()-.^_{}~`", static_cast<int>(c)) != nullptr;
}

Boolean AlphaNumericKeyFilter(UInt32 c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

Boolean NumericKeyFilter(UInt32 c) { return c >= '0' && c <= '9'; }

Boolean WideCharKeyFilter(UInt32 c) { return c != '"' && c != '+'; }

Boolean FilterEditTextInputKey(SInt32 type, UInt32 c) {
  switch (type) {
    case kKeyFilterPrintableAscii:
      return AsciiKeyFilter(c);
    case kKeyFilterFileName:
      return AsciiKeyFilterAppoint(c);
    case kKeyFilterAlphaNumeric:
      return AlphaNumericKeyFilter(c);
    case kKeyFilterNumeric:
      return NumericKeyFilter(c);
    default:
      return WideCharKeyFilter(c);
  }
}

void CheckUniCharString(const UniChar* units, CFIndex count, SInt32 type, CFMutableStringRef text) {
  if (!units || count <= 0 || !text) return;
  // Every unit is visited: the high unit of a pair is judged by the pair's code point, the
  // low unit (combined with what follows) by a code point that every filter judges alike.
  CFIndex position = 0;
  for (CFIndex i = 0; i < count;) {
    CFIndex next = i;
    UInt32 c = UCFindComposedCharAtIndex(units, count, i, &next);
    if (next == i) break;
    if (!FilterEditTextInputKey(type, c)) {
      // The position counts in the shrinking text while i counts in the units. With "a+b" and '+'
      // rejected, the deletion at 1 moves b there, and the step back and forward leaves the
      // position at 1.
      if (position < CFStringGetLength(text)) CFStringDelete(text, CFRangeMake(position, 1));
      --position;
    }
    ++position;
    i = next;
  }
}

}  // namespace qvchroma
