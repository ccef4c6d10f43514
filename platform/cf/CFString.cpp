// Strings: UTF-16 inside, since callers count lengths in UTF-16 units.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "CFInternal.h"
#include "QVUTF8.h"

// Converts text between UTF-16 strings and byte encodings, and builds, slices, compares, searches,
// edits, formats and describes CFString values on top of that. Creation paths decode bytes into a
// u16string and move it into a new QVCFString, while output paths encode its text field. Offsets
// and ranges in the CF calls count UTF-16 units. Readers reach the object through QVStr and
// editors through MutableStr, and most give a neutral result (null, 0, false or no change) when
// that yields null. UTF-8 conversion comes in a strict form, which rejects lone surrogates, and a
// lossy one, used for formatting, descriptions and number parsing.
bool QVUTF8ToUTF16(const char* s, size_t n, std::u16string* out) {
  // Plain char may be signed, so without this cast bytes from 0x80 up could pass the ASCII test as
  // negative numbers.
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t ascii = 0;
  while (ascii < n && p[ascii] < 0x80) ++ascii;
  out->resize(ascii);
  for (size_t k = 0; k < ascii; ++k) (*out)[k] = p[k];
  if (ascii == n) return true;
  // UTF-16 never needs more units than UTF-8 has bytes: the worst case is ASCII at one for one,
  // and a four-byte sequence gives only two units. One reservation is therefore enough.
  out->reserve(n);
  return QVDecodeUTF8(p, n, &ascii, [out](uint32_t cp) {
    if (cp >= 0x10000) {
      // Splits a code point above the BMP into a surrogate pair. U+1F600 less 0x10000 is 0xF600;
      // its top bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }) == QVUTF8Fault::kNone;
}

// Runs the same decoder as QVUTF8ToUTF16 but throws the code points away, so both functions accept
// the same input and nothing is allocated for output.
bool QVUTF8Valid(const char* s, size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t ascii = 0;
  while (ascii < n && p[ascii] < 0x80) ++ascii;
  return ascii == n || QVDecodeUTF8(p, n, &ascii, [](uint32_t) {}) == QVUTF8Fault::kNone;
}

// Strict: a surrogate without its partner returns false, and out then holds only what was
// converted before it. Callers must clear or overwrite out after a failure.
bool QVUTF16ToUTF8(const std::u16string& s, std::string* out) {
  size_t ascii = 0;
  while (ascii < s.size() && s[ascii] < 0x80) ++ascii;
  // Also drops whatever out held before, so the result replaces the old content and is not
  // appended to it.
  out->resize(ascii);
  for (size_t k = 0; k < ascii; ++k) (*out)[k] = static_cast<char>(s[k]);
  if (ascii == s.size()) return true;
  out->reserve(s.size() + 8);
  for (size_t i = ascii; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate must be followed at once by a low one. The length test comes first, so a
      // high surrogate in last place is rejected without reading past the end.
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      // Reverses the split made in QVUTF8ToUTF16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The extra step of i then passes over the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits. U+20AC gives 0xE2, 0x82, 0xAC. Surrogates can't reach
      // this branch, because they were paired or rejected above.
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

// Unlike QVUTF16ToUTF8, leaves out empty on failure, so a partial conversion never reaches the
// caller. The return value is what tells an empty string from a failed one.
bool QVCFStringGetUTF8(CFStringRef s, std::string* out) {
  out->clear();
  const QVCFString* q = QVStr(s);
  if (q && QVUTF16ToUTF8(q->text, out)) return true;
  out->clear();
  return false;
}

// Failure and an empty string look the same here. Call QVCFStringGetUTF8 where the difference
// matters.
std::string QVCFStringToUTF8(CFStringRef s) {
  std::string out;
  QVCFStringGetUTF8(s, &out);
  return out;
}

// Tries the strict conversion first, so well-formed text pays for no extra copy. Only when that
// fails is the text copied and each unpaired surrogate replaced by U+FFFD, the replacement
// character.
std::string QVStringToUTF8Lossy(CFStringRef s) {
  const QVCFString* q = QVStr(s);
  if (!q) return std::string();
  std::string out;
  if (QVUTF16ToUTF8(q->text, &out)) return out;
  std::u16string fixed = q->text;
  for (size_t i = 0; i < fixed.size(); ++i) {
    char16_t c = fixed[i];
    // A proper pair is stepped over whole; otherwise its low half would be taken for a lone
    // surrogate on the next turn and overwritten.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < fixed.size() && fixed[i + 1] >= 0xDC00 && fixed[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      fixed[i] = 0xFFFD;
    }
  }
  // This can't fail, as no lone surrogate is left. The partial output of the first attempt does no
  // harm, because the conversion starts by cutting out back to the ASCII prefix.
  QVUTF16ToUTF8(fixed, &out);
  return out;
}

CFStringRef QVCreateStringFromUTF16(std::u16string s) { return new QVCFString(std::move(s)); }

// Interns by UTF-8 spelling: equal spellings give the same object for the life of the process, so
// pointers may be kept and compared. The table is allocated once and never destroyed, which keeps
// it usable while other static objects are being torn down. Text that isn't valid UTF-8 yields an
// empty string, not null.
CFStringRef QVCFConstantString(const char* utf8) {
  static std::mutex m;
  static auto* table = new std::map<std::string, QVCFString*>();
  // Held across both lookup and insertion, so two threads asking for a new spelling at once can't
  // create two objects for it.
  std::lock_guard<std::mutex> lock(m);
  auto it = table->find(utf8);
  if (it != table->end()) return it->second;
  std::u16string text;
  if (!QVUTF8ToUTF16(utf8, std::strlen(utf8), &text)) text.clear();
  auto* s = new QVCFString(std::move(text));
  // Set before the string is entered in the table, so no other caller sees it with an ordinary
  // count.
  s->rc = -1;
  table->emplace(utf8, s);
  return s;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding enc,
                                    Boolean isExternalRepresentation) {
  if (numBytes < 0 || (numBytes > 0 && !bytes)) return nullptr;
  std::u16string text;
  size_t n = static_cast<size_t>(numBytes);
  // A UTF-8 byte order mark is dropped only for external representations. With the flag off, as
  // CFStringCreateWithCString passes it, the three bytes go on to the decoder like any others.
  if (enc == kCFStringEncodingUTF8 && isExternalRepresentation && n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
      bytes[2] == 0xBF) {
    bytes += 3;
    n -= 3;
  }
  if (!QVDecodeBytes(bytes, n, enc, &text)) return nullptr;
  return new QVCFString(std::move(text));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding enc) {
  if (!cStr) return nullptr;
  return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), static_cast<CFIndex>(std::strlen(cStr)),
                                 enc, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (numChars > 0 && !chars)) return nullptr;
  return new QVCFString(std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars)));
}

// An empty range at the very end is allowed: in a five-unit string, location 5 with length 0
// passes and location 5 with length 1 does not. The null test lets callers pass a lookup result
// straight in.
static bool RangeOK(const QVCFString* s, CFRange r) {
  return s && r.location >= 0 && r.length >= 0 && static_cast<size_t>(r.location + r.length) <= s->text.size();
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range) {
  const QVCFString* s = QVStr(str);
  if (!RangeOK(s, range)) return nullptr;
  return new QVCFString(s->text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
}

// An immutable string can be shared, so it is only retained and the same pointer comes back. A
// mutable one is duplicated, since later edits would otherwise show through the copy. Either way
// the caller has a reference to release.
CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
  const QVCFString* s = QVStr(str);
  if (!s) return nullptr;
  if (!s->mutable_) return static_cast<CFStringRef>(CFRetain(str));
  return new QVCFString(s->text);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) { return new QVCFString(std::u16string(), true); }

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef str) {
  const QVCFString* s = QVStr(str);
  if (!s) return nullptr;
  return new QVCFString(s->text, true);
}

CFIndex CFStringGetLength(CFStringRef str) {
  const QVCFString* s = QVStr(str);
  return s ? static_cast<CFIndex>(s->text.size()) : 0;
}

// Returns one UTF-16 unit, which may be half of a surrogate pair. An index out of range gives 0,
// the same value as a real U+0000 in the text.
UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx) {
  const QVCFString* s = QVStr(str);
  if (!s || idx < 0 || static_cast<size_t>(idx) >= s->text.size()) return 0;
  return s->text[static_cast<size_t>(idx)];
}

// Writes exactly range.length units with no terminator, so buffer must have room for that many. A
// bad range leaves buffer untouched.
void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer) {
  const QVCFString* s = QVStr(str);
  if (!RangeOK(s, range) || !buffer) return;
  std::memcpy(buffer, s->text.data() + range.location, static_cast<size_t>(range.length) * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding enc) {
  const QVCFString* s = QVStr(str);
  if (!s || !buffer || bufferSize <= 0) return false;
  std::string bytes;
  // All or nothing: the encoded text plus its terminating zero must fit, so five ASCII letters
  // need a bufferSize of 6. On failure the buffer becomes an empty C string instead of a truncated
  // one.
  if (!QVEncodeChars(s->text, enc, &bytes, 0) || bytes.size() + 1 > static_cast<size_t>(bufferSize)) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = 0;
  return true;
}

// Returns the number of UTF-16 units converted, while usedBufLen receives the bytes produced,
// including any byte order mark. With a null buffer nothing is written and maxBufLen is ignored,
// so a first call can measure the size needed.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding enc, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  const QVCFString* s = QVStr(str);
  if (usedBufLen) *usedBufLen = 0;
  if (!RangeOK(s, range)) return 0;
  std::string out;
  if (isExternalRepresentation && (enc == kCFStringEncodingUTF16 || enc == kCFStringEncodingUnicode)) {
    out.append("\xFF\xFE", 2);
  }
  CFIndex converted = 0;
  // Character by character, so that a buffer that fills up or a character with no
  // form in the encoding stops the conversion at a character boundary.
  for (CFIndex i = range.location; i < range.location + range.length; ++i) {
    size_t len = 1;
    char16_t c = s->text[static_cast<size_t>(i)];
    // Both halves of a pair go to the encoder together, since neither has a meaning alone. If the
    // range ends after the high half, that unit is passed by itself and the range isn't exceeded.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < range.location + range.length) len = 2;
    std::u16string one = s->text.substr(static_cast<size_t>(i), len);
    std::string piece;
    if (!QVEncodeChars(one, enc, &piece, lossByte)) break;
    // Tested before the piece is added, so a character is never cut. For "aé€" in UTF-8 with
    // maxBufLen 4, the first two take 3 bytes and the third would make 6: the result is 2 units
    // and 3 bytes used.
    if (buffer && static_cast<CFIndex>(out.size() + piece.size()) > maxBufLen) break;
    out += piece;
    converted += static_cast<CFIndex>(len);
    i += static_cast<CFIndex>(len) - 1;
  }
  if (buffer) std::memcpy(buffer, out.data(), out.size());
  if (usedBufLen) *usedBufLen = static_cast<CFIndex>(out.size());
  return converted;
}

CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef alloc, CFStringRef str, CFStringEncoding enc,
                                               UInt8 lossByte) {
  const QVCFString* s = QVStr(str);
  if (!s) return nullptr;
  std::string out;
  if (!QVEncodeChars(s->text, enc, &out, lossByte)) return nullptr;
  return CFDataCreate(alloc, reinterpret_cast<const UInt8*>(out.data()), static_cast<CFIndex>(out.size()));
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding enc) {
  // Three bytes per unit is the upper bound: a BMP character takes at most 3, and a surrogate pair
  // takes 4 for its two units. The terminator that CFStringGetCString needs is not counted in.
  if (enc == kCFStringEncodingUTF8) return length * 3;
  if (enc == kCFStringEncodingUTF16 || enc == kCFStringEncodingUTF16BE || enc == kCFStringEncodingUTF16LE)
    return length * 2;
  if (enc == kCFStringEncodingShiftJIS || enc == kCFStringEncodingMacJapanese || enc == kCFStringEncodingDOSJapanese)
    return length * 2;
  return length;
}

// Reads a leading decimal number and ignores what follows, so "12abc" gives 12 and text without a
// number gives 0. Values outside 32 bits are clamped: "3000000000" gives 2147483647.
SInt32 CFStringGetIntValue(CFStringRef str) {
  std::string u = QVStringToUTF8Lossy(str);
  const char* p = u.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  // For numbers too long even for long long, strtoll returns its own limit, which the clamps below
  // then reduce to the 32-bit limit of the same sign.
  long long v = std::strtoll(p, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<SInt32>(v);
}

double CFStringGetDoubleValue(CFStringRef str) {
  std::string u = QVStringToUTF8Lossy(str);
  // Parsing stops at the first character that doesn't fit, and text that doesn't start with a
  // number gives 0.
  return std::strtod(u.c_str(), nullptr);
}

// ---- comparing and finding ----
static std::u16string Folded(const std::u16string& s) {
  // Folding can change the length: "ß" becomes "ss". Offsets into the original text are therefore
  // not valid in the folded text. The result is copied out because getBuffer points into u, which
  // ends with this function.
  icu::UnicodeString u(reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()));
  u.foldCase();
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

// The range applies to a only; b is compared whole. A missing string or a bad range reports
// less-than, so that result alone doesn't prove an ordering.
CFComparisonResult CFStringCompareWithOptions(CFStringRef a, CFStringRef b, CFRange r, CFStringCompareFlags flags) {
  const QVCFString* x = QVStr(a);
  const QVCFString* y = QVStr(b);
  if (!x || !y || !RangeOK(x, r)) return kCFCompareLessThan;
  // The range is cut out before folding, because it counts units of the unfolded text.
  std::u16string p = x->text.substr(static_cast<size_t>(r.location), static_cast<size_t>(r.length));
  std::u16string q = y->text;
  if (flags & kCFCompareCaseInsensitive) {
    p = Folded(p);
    q = Folded(q);
  }
  if (flags & kCFCompareNumerically) {
    // Runs of digits compare by value.
    size_t i = 0, j = 0;
    while (i < p.size() && j < q.size()) {
      if (p[i] >= u'0' && p[i] <= u'9' && q[j] >= u'0' && q[j] <= u'9') {
        size_t i2 = i, j2 = j;
        while (i2 < p.size() && p[i2] >= u'0' && p[i2] <= u'9') ++i2;
        while (j2 < q.size() && q[j2] >= u'0' && q[j2] <= u'9') ++j2;
        std::u16string da = p.substr(i, i2 - i), db = q.substr(j, j2 - j);
        // Leading zeros go, so that "007" equals "7". For a run of zeros only, find_first_not_of
        // returns npos and min brings it down to the run's length, leaving an empty string that
        // equals any other zero.
        da.erase(0, std::min(da.find_first_not_of(u'0'), da.size()));
        db.erase(0, std::min(db.find_first_not_of(u'0'), db.size()));
        // Without leading zeros the longer run is the larger number, and equal lengths sort as
        // text. "file10" thus follows "file9", and no run is too long because none is converted to
        // an integer.
        if (da.size() != db.size()) return da.size() < db.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
        if (da != db) return da < db ? kCFCompareLessThan : kCFCompareGreaterThan;
        i = i2;
        j = j2;
      } else {
        if (p[i] != q[j]) return p[i] < q[j] ? kCFCompareLessThan : kCFCompareGreaterThan;
        ++i;
        ++j;
      }
    }
    if (i == p.size() && j == q.size()) return kCFCompareEqualTo;
    // One side ran out with everything before it equal, so the shorter remainder sorts first: "a"
    // comes before "a1".
    return i == p.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
  }
  // Orders by UTF-16 unit, not by code point or language: U+1F600, stored as 0xD83D 0xDE00, sorts
  // before U+FF5E.
  int c = p.compare(q);
  return c < 0 ? kCFCompareLessThan : c > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags flags) {
  // A null a has length 0 here, and the null test in CFStringCompareWithOptions then decides the
  // result.
  return CFStringCompareWithOptions(a, b, CFRangeMake(0, CFStringGetLength(a)), flags);
}

// An empty toFind is never found. On success the result is in units of str, not of the range, and
// on failure result is left as it was, which CFStringFind relies on.
Boolean CFStringFindWithOptions(CFStringRef str, CFStringRef toFind, CFRange r, CFStringCompareFlags flags,
                                CFRange* result) {
  const QVCFString* s = QVStr(str);
  const QVCFString* f = QVStr(toFind);
  if (!s || !f || !RangeOK(s, r) || f->text.empty()) return false;
  std::u16string hay = s->text.substr(static_cast<size_t>(r.location), static_cast<size_t>(r.length));
  std::u16string needle = f->text;
  bool ci = flags & kCFCompareCaseInsensitive;
  auto eq = [&](size_t at) {
    if (!ci) return hay.compare(at, needle.size(), needle) == 0;
    // Folds windows of the needle's own length, so a match always covers needle.size() units of
    // str. Text that matches only after folding to a different length, such as "ß" against "ss",
    // isn't found.
    return Folded(hay.substr(at, needle.size())) == Folded(needle);
  };
  // Must come before the subtraction below, which is unsigned and would wrap to a huge offset.
  if (needle.size() > hay.size()) return false;
  size_t last = hay.size() - needle.size();
  size_t found = std::u16string::npos;
  if (flags & kCFCompareAnchored) {
    // Anchored means a single try, at the start of the range or, when searching backwards, at its
    // end.
    size_t at = (flags & kCFCompareBackwards) ? last : 0;
    if (eq(at)) found = at;
  } else if (flags & kCFCompareBackwards) {
    // The decrement is part of the test, so at runs from last down to 0 and the loop ends without
    // using a wrapped value. With 5 units and a needle of 2 it tries 3, 2, 1, 0.
    for (size_t at = last + 1; at-- > 0;)
      if (eq(at)) { found = at; break; }
  } else if (!ci) {
    found = hay.find(needle);
  } else {
    for (size_t at = 0; at <= last; ++at)
      if (eq(at)) { found = at; break; }
  }
  if (found == std::u16string::npos) return false;
  if (result) *result = CFRangeMake(r.location + static_cast<CFIndex>(found), static_cast<CFIndex>(needle.size()));
  return true;
}

CFRange CFStringFind(CFStringRef str, CFStringRef toFind, CFStringCompareFlags flags) {
  // Preset to the not-found answer, which stands unless the search fills in a hit.
  CFRange r = CFRangeMake(kCFNotFound, 0);
  CFStringFindWithOptions(str, toFind, CFRangeMake(0, CFStringGetLength(str)), flags, &r);
  return r;
}

Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix) {
  const QVCFString* s = QVStr(str);
  const QVCFString* p = QVStr(prefix);
  // compare limits its count to the text there is, so a prefix longer than the string simply
  // compares unequal. An empty prefix always matches.
  return s && p && s->text.compare(0, p->text.size(), p->text) == 0 && s->text.size() >= p->text.size();
}

Boolean CFStringHasSuffix(CFStringRef str, CFStringRef suffix) {
  const QVCFString* s = QVStr(str);
  const QVCFString* p = QVStr(suffix);
  // The size test has to come first, because the start offset is an unsigned difference.
  return s && p && s->text.size() >= p->text.size() &&
         s->text.compare(s->text.size() - p->text.size(), p->text.size(), p->text) == 0;
}

CFArrayRef CFStringCreateArrayBySeparatingStrings(CFAllocatorRef, CFStringRef str, CFStringRef separator) {
  const QVCFString* s = QVStr(str);
  const QVCFString* sep = QVStr(separator);
  if (!s || !sep || sep->text.empty()) return nullptr;
  CFMutableArrayRef arr = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  size_t start = 0;
  // Each separator ends a piece, even an empty one: "a,,b" gives "a", "" and "b", a trailing
  // separator adds a final "", and an empty string gives one empty piece. The last piece is
  // appended before the loop is left.
  while (true) {
    size_t at = s->text.find(sep->text, start);
    CFRef<CFStringRef> piece(QVCreateStringFromUTF16(s->text.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start)));
    CFArrayAppendValue(arr, piece);
    if (at == std::u16string::npos) break;
    start = at + sep->text.size();
  }
  // The array had to be mutable while it was filled; clearing the flag hands the caller a fixed
  // one.
  QVAsMutable<QVCFArray>(arr, kQVTypeArray)->mutable_ = false;
  return arr;
}

CFStringRef CFStringCreateByCombiningStrings(CFAllocatorRef, CFArrayRef array, CFStringRef separator) {
  const QVCFString* sep = QVStr(separator);
  std::u16string out;
  for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i) {
    const QVCFString* s = QVStr(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i)));
    // The separator goes before each element but the first, whether or not the element is a
    // string, so one that QVStr rejects leaves an empty place. A null separator joins the pieces
    // directly.
    if (i && sep) out += sep->text;
    if (s) out += s->text;
  }
  return new QVCFString(std::move(out));
}

// ---- changing ----
static QVCFString* MutableStr(CFMutableStringRef s) { return QVAsMutable<QVCFString>(s, kQVTypeString); }

void CFStringAppend(CFMutableStringRef str, CFStringRef appended) {
  QVCFString* s = MutableStr(str);
  const QVCFString* a = QVStr(appended);
  if (s && a) s->text += std::u16string(a->text);  // copy first: appended may be str itself
}

void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding enc) {
  QVCFString* s = MutableStr(str);
  if (!s || !cStr) return;
  std::u16string t;
  // Decoded into a temporary first, so bytes that can't be decoded leave str unchanged.
  if (QVDecodeBytes(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), enc, &t)) s->text += t;
}

void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars) {
  QVCFString* s = MutableStr(str);
  if (s && chars && numChars > 0) s->text.append(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars));
}

void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef inserted) {
  QVCFString* s = MutableStr(str);
  const QVCFString* a = QVStr(inserted);
  // An index equal to the length is valid and appends. The text is copied because inserted may be
  // str itself.
  if (s && a && idx >= 0 && static_cast<size_t>(idx) <= s->text.size())
    s->text.insert(static_cast<size_t>(idx), std::u16string(a->text));
}

void CFStringDelete(CFMutableStringRef str, CFRange range) {
  QVCFString* s = MutableStr(str);
  if (RangeOK(s, range)) s->text.erase(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

// A zero-length range makes this an insertion, and an empty replacement makes it a deletion.
void CFStringReplace(CFMutableStringRef str, CFRange range, CFStringRef replacement) {
  QVCFString* s = MutableStr(str);
  const QVCFString* a = QVStr(replacement);
  if (RangeOK(s, range) && a)
    s->text.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length), std::u16string(a->text));
}

void CFStringReplaceAll(CFMutableStringRef str, CFStringRef replacement) {
  QVCFString* s = MutableStr(str);
  const QVCFString* a = QVStr(replacement);
  if (s && a) s->text = std::u16string(a->text);
}

CFIndex CFStringFindAndReplace(CFMutableStringRef str, CFStringRef find, CFStringRef replace, CFRange range,
                               CFStringCompareFlags flags) {
  QVCFString* s = MutableStr(str);
  const QVCFString* r = QVStr(replace);
  if (!s || !r) return 0;
  // Copied once up front, because replace may be the string being edited and its text would change
  // with the first hit.
  std::u16string rep = r->text;
  CFIndex count = 0;
  CFIndex from = range.location, end = range.location + range.length;
  CFRange hit;
  // Every pass searches only the part not yet handled. The backwards flag is removed because from
  // moves forward only. A range outside the string fails in the first search, giving 0.
  while (from <= end && CFStringFindWithOptions(str, find, CFRangeMake(from, end - from), flags & ~kCFCompareBackwards, &hit)) {
    s->text.replace(static_cast<size_t>(hit.location), static_cast<size_t>(hit.length), rep);
    // Keeps end on the same spot of the text as its length changes, and from skips the inserted
    // text so that it isn't searched again. Replacing "a" by "aa" in "aba" moves from, end from 0,
    // 3 to 2, 4 and then 5, 5, giving "aabaa" and a count of 2.
    end += static_cast<CFIndex>(rep.size()) - hit.length;
    from = hit.location + static_cast<CFIndex>(rep.size());
    ++count;
  }
  return count;
}

void CFStringNormalize(CFMutableStringRef str, CFStringNormalizationForm form) {
  QVCFString* s = MutableStr(str);
  if (!s) return;
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* n = nullptr;
  switch (form) {
    // ICU owns these shared instances, so n must not be deleted.
    case kCFStringNormalizationFormD: n = icu::Normalizer2::getNFDInstance(err); break;
    case kCFStringNormalizationFormKD: n = icu::Normalizer2::getNFKDInstance(err); break;
    case kCFStringNormalizationFormC: n = icu::Normalizer2::getNFCInstance(err); break;
    case kCFStringNormalizationFormKC: n = icu::Normalizer2::getNFKCInstance(err); break;
    default: return;
  }
  if (U_FAILURE(err) || !n) return;
  icu::UnicodeString in(reinterpret_cast<const UChar*>(s->text.data()), static_cast<int32_t>(s->text.size()));
  icu::UnicodeString out = n->normalize(in, err);
  // The text is assigned only after this check, so a failed normalization leaves the string as it
  // was.
  if (U_FAILURE(err)) return;
  s->text.assign(reinterpret_cast<const char16_t*>(out.getBuffer()), static_cast<size_t>(out.length()));
}

CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef, CFStringRef str, CFStringRef leaveEscaped) {
  const QVCFString* s = QVStr(str);
  if (!s) return nullptr;
  // Without a set of characters to replace, nothing is replaced.
  if (!leaveEscaped) return CFStringCreateCopy(nullptr, str);
  std::string u8;
  // Works on UTF-8 because an escape stands for a byte, not a character: "%C3%A9" must become the
  // two bytes 0xC3 0xA9 before they can be read as "é".
  if (!QVUTF16ToUTF8(s->text, &u8)) return nullptr;
  std::string out;
  for (size_t i = 0; i < u8.size(); ++i) {
    if (u8[i] != '%') {
      out.push_back(u8[i]);
      continue;
    }
    // A percent sign needs two hex digits after it, or the whole call returns null. In "%41" the
    // last index is 2 and passes; "%4" does not.
    if (i + 2 >= u8.size() || !isxdigit(static_cast<unsigned char>(u8[i + 1])) ||
        !isxdigit(static_cast<unsigned char>(u8[i + 2])))
      return nullptr;
    out.push_back(static_cast<char>(std::strtol(u8.substr(i + 1, 2).c_str(), nullptr, 16)));
    i += 2;
  }
  std::u16string t;
  // Escapes can spell bytes that aren't valid UTF-8, such as "%FF" alone; these also give null.
  if (!QVUTF8ToUTF16(out.data(), out.size(), &t)) return nullptr;
  return new QVCFString(std::move(t));
}

// ---- formatting ----
// printf conversions plus %@ (any value's description).  Each conversion is handed
// to snprintf on its own, so the argument types are those of printf.
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format, va_list args) {
  std::string fmt = QVStringToUTF8Lossy(format);
  std::string out;
  va_list ap;
  // Arguments are taken from a copy, so the caller's va_list isn't advanced and the caller still
  // ends it with its own va_end.
  va_copy(ap, args);
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      out.push_back(fmt[i]);
      continue;
    }
    // j walks over flags, then width and precision, then length letters, and stops on the
    // conversion character. For "%-5ld" len becomes "l" and conv becomes 'd'.
    size_t j = i + 1;
    while (j < fmt.size() && std::strchr("-+ #0'", fmt[j])) ++j;
    while (j < fmt.size() && (isdigit(static_cast<unsigned char>(fmt[j])) || fmt[j] == '.' || fmt[j] == '*')) ++j;
    std::string len;
    while (j < fmt.size() && std::strchr("hlqLjzt", fmt[j])) len.push_back(fmt[j++]);
    // A format that ends inside a conversion stops here, and the unfinished piece is not output.
    if (j >= fmt.size()) break;
    char conv = fmt[j];
    std::string conversion = fmt.substr(i, j - i + 1);
    if (conversion.find('*') != std::string::npos) {
      // Widths from arguments are not used by this system's formats.
      i = j;
      continue;
    }
    char buf[512];
    buf[0] = 0;
    switch (conv) {
      case '%': out.push_back('%'); break;
      case '@': {
        CFTypeRef v = va_arg(ap, CFTypeRef);
        // Strings go in bare. Through CFCopyDescription they would come out in quotes.
        if (CFGetTypeID(v) == kQVTypeString) {
          out += QVStringToUTF8Lossy(static_cast<CFStringRef>(v));
        } else {
          CFRef<CFStringRef> d(CFCopyDescription(v));
          out += QVStringToUTF8Lossy(d);
        }
        break;
      }
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
        // The type given to va_arg must match what the caller passed, or later arguments are
        // misread. Lengths "h" and "hh" fall to the int case, because variadic calls promote short
        // and char to int.
        if (len == "l") snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, long));
        else if (len == "ll" || len == "q" || len == "j") snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, long long));
        else if (len == "z" || len == "t") snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, size_t));
        else snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, int));
        out += buf;
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        if (len == "L") snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, long double));
        else snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, double));
        out += buf;
        break;
      case 's': {
        const char* s = va_arg(ap, const char*);
        std::string sp = conversion;
        // Strings have no length limit, so buf isn't used: the first snprintf only measures, and
        // the second writes into n + 1 bytes. The final resize removes the terminator.
        int n = snprintf(nullptr, 0, sp.c_str(), s ? s : "(null)");
        std::string tmp(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
        snprintf(tmp.data(), tmp.size(), sp.c_str(), s ? s : "(null)");
        tmp.resize(static_cast<size_t>(n > 0 ? n : 0));
        out += tmp;
        break;
      }
      case 'p':
        snprintf(buf, sizeof buf, "%p", va_arg(ap, void*));
        out += buf;
        break;
      default:
        // An unknown conversion is copied as written and takes no argument, so those after it stay
        // in step.
        out += conversion;
    }
    i = j;
  }
  va_end(ap);
  std::u16string t;
  // A %s argument may hold bytes that aren't UTF-8. The whole output is then read as ISO Latin-1,
  // which has a character for each byte, so the text is kept, though its non-ASCII parts may read
  // differently.
  if (!QVUTF8ToUTF16(out.data(), out.size(), &t)) {
    CFRef<CFStringRef> lossy(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(out.data()),
                                                     static_cast<CFIndex>(out.size()), kCFStringEncodingISOLatin1, false));
    return lossy.release();
  }
  return new QVCFString(std::move(t));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef opts, CFStringRef format, ...) {
  va_list ap;
  va_start(ap, format);
  CFStringRef s = CFStringCreateWithFormatAndArguments(alloc, opts, format, ap);
  va_end(ap);
  return s;
}

void CFStringAppendFormat(CFMutableStringRef str, CFDictionaryRef opts, CFStringRef format, ...) {
  va_list ap;
  va_start(ap, format);
  // The text is complete before str is touched, so str may itself be one of the arguments.
  CFRef<CFStringRef> s(CFStringCreateWithFormatAndArguments(nullptr, opts, format, ap));
  va_end(ap);
  CFStringAppend(str, s);
}

// ---- descriptions ----
static void Describe(CFTypeRef cf, std::string* out, int depth) {
  // The caller has already indented the first line, so pad is used only for the lines a container
  // adds: items at pad plus two spaces, the closing bracket at pad. An array inside an array has
  // depth 1, so its items start at column 4.
  std::string pad(static_cast<size_t>(depth) * 2, ' ');
  switch (CFGetTypeID(cf)) {
    case kQVTypeString:
      out->push_back('"');
      out->append(QVStringToUTF8Lossy(static_cast<CFStringRef>(cf)));
      out->push_back('"');
      break;
    case kQVTypeNumber: {
      auto* n = static_cast<const QVCFNumber*>(QVObj(cf));
      char b[64];
      if (n->isFloat) snprintf(b, sizeof b, "%g", n->d);
      else snprintf(b, sizeof b, "%lld", static_cast<long long>(n->i));
      *out += b;
      break;
    }
    case kQVTypeBoolean: *out += CFBooleanGetValue(static_cast<CFBooleanRef>(cf)) ? "true" : "false"; break;
    case kQVTypeData: *out += "<data " + std::to_string(CFDataGetLength(static_cast<CFDataRef>(cf))) + " bytes>"; break;
    case kQVTypeDate: *out += "<date " + std::to_string(CFDateGetAbsoluteTime(static_cast<CFDateRef>(cf))) + ">"; break;
    case kQVTypeURL: *out += QVStringToUTF8Lossy(CFURLGetString(static_cast<CFURLRef>(cf))); break;
    case kQVTypeArray: {
      *out += "(\n";
      auto* a = static_cast<const QVCFArray*>(QVObj(cf));
      for (auto v : a->values) {
        *out += pad + "  ";
        Describe(v, out, depth + 1);
        *out += ",\n";
      }
      *out += pad + ")";
      break;
    }
    case kQVTypeDictionary: {
      *out += "{\n";
      auto* d = static_cast<const QVCFDictionary*>(QVObj(cf));
      for (auto& [k, v, h] : d->entries) {
        *out += pad + "  ";
        Describe(k, out, depth + 1);
        *out += " = ";
        Describe(v, out, depth + 1);
        *out += ";\n";
      }
      *out += pad + "}";
      break;
    }
    default: *out += cf ? "<value>" : "(null)";
  }
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
  std::string out;
  Describe(cf, &out, 0);
  std::u16string t;
  // The result needs no check, because each piece Describe appends is either plain ASCII or comes
  // from the lossy conversion, which yields valid UTF-8.
  QVUTF8ToUTF16(out.data(), out.size(), &t);
  return new QVCFString(std::move(t));
}
