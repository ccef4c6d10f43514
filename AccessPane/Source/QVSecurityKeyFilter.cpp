/*
 * Decides which characters the security pane's edit fields may hold and measures how wide a text
 * displays. A field's key is looked up in one constant table, whose entry gives the filter type,
 * the width limit and the flags. CheckUniCharString splits UTF-16 units into characters and puts
 * each through FilterEditTextInputKey, which goes from key to type to filter. Normalising and
 * measuring do not use that table; the edit fields run both before they filter. No state is kept
 * between calls, and a returned CFStringRef is the caller's to release.
 */
#include "QVSecurityKeyFilter.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qvaccess {

namespace {

#define QV_SECURITY_KEY(last) "com.quarvel.printers.ZPX540-1." last

// The included file supplies the initialisers. IsDoubleWidthCodePoint runs a binary search over
// them, so the ranges must stay ascending and must not overlap.
const WidthRange kDoubleWidth[] = {
#include "QVEastAsianWidthTable.inc"
};

bool IsHigh(UniChar u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(UniChar u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsSurrogate(UniChar u) { return u >= 0xD800 && u <= 0xDFFF; }

const EditTextInfo* Find(const char* key) {
  if (!key) return nullptr;
  for (const EditTextInfo* e = myEditInfTable; e->key; ++e)
    if (std::strcmp(e->key, key) == 0) return e;
  return nullptr;
}

std::vector<UniChar> Units(CFStringRef text) {
  std::vector<UniChar> units(static_cast<size_t>(CFStringGetLength(text)));
  if (!units.empty()) CFStringGetCharacters(text, CFRangeMake(0, static_cast<CFIndex>(units.size())), units.data());
  return units;
}

}  // namespace

// Find walks to the entry with no key, so new entries go above it and GetEditInfoTableSize changes
// with them. The number after the type is a display width: 64 for the user name holds 64 narrow or
// 32 double-width characters.
const EditTextInfo myEditInfTable[] = {
    {QV_SECURITY_KEY("secureKey"), kEditTypeAscii2, 8, 1, 1},
    {QV_SECURITY_KEY("userName"), kEditTypeWideChar, 64, 0, 1},
    {QV_SECURITY_KEY("userKey"), kEditTypeAscii, 64, 1, 0},
    {QV_SECURITY_KEY("sectionName"), kEditTypeWideChar2, 8, 0, 0},
    {QV_SECURITY_KEY("sectionKey"), kEditTypeAscii, 8, 1, 0},
    {nullptr, 0, 0, 0, 0},
};

CFIndex GetEditInfoTableSize() { return 5; }

UInt32 GetEditTextType(const char* key) {
  const EditTextInfo* e = Find(key);
  return e ? e->type : 0;
}

UInt32 GetEditTextMaxLength(const char* key) {
  const EditTextInfo* e = Find(key);
  return e ? e->maxLength : 0;
}

Boolean IsEditTextRequired(const char* key) {
  const EditTextInfo* e = Find(key);
  return e && e->isRequired == 1;
}

Boolean IsEditTextPassword(const char* key) {
  const EditTextInfo* e = Find(key);
  return e && e->isPassword == 1;
}

// Form C does not fold the full-width yen U+FFE5 into U+00A5, so both have to be listed.
Boolean WideCharKeyFilter(UInt32 c) { return c != 0x00A5 && c != 0xFFE5; }
Boolean WideCharKeyFilter2(UInt32 c) { return c >= 0x21 && c <= 0x7E && c != '"'; }
Boolean AsciiKeyFilter(UInt32 c) { return c >= 0x21 && c <= 0x7E && c != '"'; }
Boolean AsciiKeyFilter2(UInt32 c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '+'; }
Boolean AlphaNumericKeyFilter(UInt32 c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
Boolean NumericKeyFilter(UInt32 c) { return c >= '0' && c <= '9'; }

Boolean SpecialKeyFilter(UInt32 c) {
  switch (c) {
    case 3: case 8: case 9: case 13: case 16: case 27: case 28: case 29: case 30: case 31: case 127:
      return true;
    default:
      return false;
  }
}

Boolean FilterEditTextInputKey(const char* key, UInt32 c) {
  // A stored password reads back only up to its first '+', so a password that holds one
  // would reach the printer cut short: no password field takes it, whatever its type.
  if (c == '+' && IsEditTextPassword(key)) return false;
  // An unknown or null key has type 0 and reaches the default branch, so it gets the loosest
  // filter, not a refusal.
  switch (GetEditTextType(key)) {
    case kEditTypeWideChar2: return WideCharKeyFilter2(c);
    case kEditTypeAscii: return AsciiKeyFilter(c);
    case kEditTypeAscii2: return AsciiKeyFilter2(c);
    case kEditTypeAlphaNumeric: return AlphaNumericKeyFilter(c);
    case kEditTypeNumeric: return NumericKeyFilter(c);
    default: return WideCharKeyFilter(c);
  }
}

UInt32 UCFindComposedCharAtIndex(const UniChar* units, CFIndex count, CFIndex index, CFIndex* next) {
  if (next) *next = index + 1;
  if (!units || index < 0 || index >= count) return 0;
  UInt32 u = units[index];
  // In hex, D83D DE00 gives F400 from the first unit, 200 from the second, and 1F600 once 10000 is
  // added. The order of the two halves is not tested, so the caller checks the pairing, as
  // CheckUniCharString does.
  if (IsSurrogate(static_cast<UniChar>(u)) && index + 1 < count)
    return (((u << 10) & 0xFFC00) | (units[index + 1] & 0x3FF)) + 0x10000;
  return u;
}

CFStringRef CheckUniCharString(const UniChar* units, CFIndex count, const char* key) {
  if (!units || count <= 0) return nullptr;
  std::vector<UniChar> kept;
  kept.reserve(static_cast<size_t>(count));
  for (CFIndex i = 0; i < count;) {
    CFIndex next;
    // next stays unused: it is one unit on even after a pair, so the loop steps by its own width.
    UInt32 c = UCFindComposedCharAtIndex(units, count, i, &next);
    // A pair goes as one character.  A surrogate outside a pair is no character: it has
    // no UTF-8 form, so the stored form could not be made, and it is dropped whatever
    // the filter.
    CFIndex width = (IsHigh(units[i]) && i + 1 < count && IsLow(units[i + 1])) ? 2 : 1;
    if (width == 1 && IsSurrogate(units[i])) {
      ++i;
      continue;
    }
    if (FilterEditTextInputKey(key, c)) kept.insert(kept.end(), units + i, units + i + width);
    i += width;
  }
  // If the filter refused every character this is an empty string, not null, and the field is then
  // emptied.
  return CFStringCreateWithCharacters(kCFAllocatorDefault, kept.data(), static_cast<CFIndex>(kept.size()));
}

CFStringRef stringConvertNormalize(CFStringRef text) {
  if (!text) return nullptr;
  std::vector<UniChar> units = Units(text);
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err) || !nfc) return nullptr;
  icu::UnicodeString in(reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()));
  icu::UnicodeString out = nfc->normalize(in, err);
  if (U_FAILURE(err)) return nullptr;
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(out.getBuffer()),
                                      out.length());
}

Boolean IsDoubleWidthCodePoint(UInt32 c) {
  const WidthRange* end = kDoubleWidth + sizeof kDoubleWidth / sizeof kDoubleWidth[0];
  // upper_bound finds the first range that starts above c, so only the one before it can hold c.
  // With ranges 10-1F and 30-3F, 35 lands on the second and passes; 25 lands on the first, which
  // ends below it, and fails.
  const WidthRange* r = std::upper_bound(kDoubleWidth, end, c, [](UInt32 v, const WidthRange& w) { return v < w.first; });
  return r != kDoubleWidth && c <= (r - 1)->last;
}

const WidthRange* DoubleWidthRanges(CFIndex* count) {
  if (count) *count = static_cast<CFIndex>(sizeof kDoubleWidth / sizeof kDoubleWidth[0]);
  return kDoubleWidth;
}

}  // namespace qvaccess

CFIndex CFStringGetEastAsianWidth(CFStringRef text) {
  if (!text) return 0;
  std::vector<UniChar> units = qvaccess::Units(text);
  CFIndex width = 0;
  // Stops at U+0000 even when more text follows, so a text that begins with one measures 0.
  for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    UInt32 c = units[i];
    if (qvaccess::IsHigh(units[i]) && i + 1 < units.size() && qvaccess::IsLow(units[i + 1])) {
      c = 0x10000 + ((static_cast<UInt32>(units[i]) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    width += qvaccess::IsDoubleWidthCodePoint(c) ? 2 : 1;
  }
  return width;
}
