// Stands in for the platform's CoreFoundation: reference-counted values (strings,
// numbers, booleans, data, dates, arrays, dictionaries, URLs), text encodings,
// XML property lists and file resources.  Objects are handed out with one reference
// by functions whose name has Create or Copy, lent by the others; CFRef<> holds one
// reference for C++ callers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef int64_t SInt64;
typedef uint64_t UInt64;
typedef uint16_t UniChar;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;
typedef int32_t OSStatus;
typedef int16_t OSErr;
typedef double CFAbsoluteTime;
typedef double CFTimeInterval;

enum { noErr = 0, paramErr = -50, memFullErr = -108, fnfErr = -43, ioErr = -36 };

typedef const void* CFTypeRef;
typedef const struct QVCFAllocator* CFAllocatorRef;
typedef const struct QVCFString* CFStringRef;
typedef struct QVCFString* CFMutableStringRef;
typedef const struct QVCFNumber* CFNumberRef;
typedef const struct QVCFBoolean* CFBooleanRef;
typedef const struct QVCFData* CFDataRef;
typedef struct QVCFData* CFMutableDataRef;
typedef const struct QVCFDate* CFDateRef;
typedef const struct QVCFArray* CFArrayRef;
typedef struct QVCFArray* CFMutableArrayRef;
typedef const struct QVCFDictionary* CFDictionaryRef;
typedef struct QVCFDictionary* CFMutableDictionaryRef;
typedef const struct QVCFURL* CFURLRef;
typedef CFTypeRef CFPropertyListRef;

#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)
#define kCFAllocatorNull ((CFAllocatorRef) nullptr)

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex loc, CFIndex len) { return CFRange{loc, len}; }
enum { kCFNotFound = -1 };

typedef CFIndex CFComparisonResult;
enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

// ---- every object ----
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef cf);
// A readable text of any value (for diagnostics and the demo).
CFStringRef CFCopyDescription(CFTypeRef cf);

CFTypeID CFStringGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFBooleanGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFDateGetTypeID();
CFTypeID CFArrayGetTypeID();
CFTypeID CFDictionaryGetTypeID();
CFTypeID CFURLGetTypeID();

// ---- strings ----
typedef UInt32 CFStringEncoding;
enum : CFStringEncoding {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingMacJapanese = 1,
  kCFStringEncodingWindowsLatin1 = 0x0500,
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingShiftJIS = 0x0A01,
  kCFStringEncodingDOSJapanese = 0x0420,
  kCFStringEncodingUnicode = 0x0100,
  kCFStringEncodingUTF16 = 0x0100,
  kCFStringEncodingUTF16BE = 0x10000100,
  kCFStringEncodingUTF16LE = 0x14000100,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingInvalidId = 0xffffffffU,
};

typedef CFOptionFlags CFStringCompareFlags;
enum : CFStringCompareFlags {
  kCFCompareCaseInsensitive = 1,
  kCFCompareBackwards = 4,
  kCFCompareAnchored = 8,
  kCFCompareNonliteral = 16,
  kCFCompareNumerically = 64,
};

// A constant string that lives for the whole process; the same text gives the same object.
CFStringRef QVCFConstantString(const char* utf8);
#define CFSTR(s) QVCFConstantString("" s "")

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding enc);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding enc, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef str, CFRange range);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...);
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                 CFStringRef format, va_list args);
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef str);

CFIndex CFStringGetLength(CFStringRef str);
UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx);
void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer);
// Copies the text, NUL-terminated, in the encoding; false when it does not fit or
// cannot be had in that encoding.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding enc);
// Converts a range; characters that have no form in the encoding become lossByte, or
// stop the conversion when lossByte is 0.  Returns the number of characters converted.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding enc, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef alloc, CFStringRef str, CFStringEncoding enc,
                                               UInt8 lossByte);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding enc);
// The CoreFoundation encoding of a Foundation (NSString) encoding number;
// kCFStringEncodingInvalidId for one it does not know.
CFStringEncoding CFStringConvertNSStringEncodingToEncoding(unsigned long encoding);
SInt32 CFStringGetIntValue(CFStringRef str);
double CFStringGetDoubleValue(CFStringRef str);

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags flags);
CFComparisonResult CFStringCompareWithOptions(CFStringRef a, CFStringRef b, CFRange rangeToCompare,
                                              CFStringCompareFlags flags);
CFRange CFStringFind(CFStringRef str, CFStringRef toFind, CFStringCompareFlags flags);
Boolean CFStringFindWithOptions(CFStringRef str, CFStringRef toFind, CFRange rangeToSearch,
                                CFStringCompareFlags flags, CFRange* result);
Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix);
Boolean CFStringHasSuffix(CFStringRef str, CFStringRef suffix);
CFArrayRef CFStringCreateArrayBySeparatingStrings(CFAllocatorRef alloc, CFStringRef str, CFStringRef separator);
CFStringRef CFStringCreateByCombiningStrings(CFAllocatorRef alloc, CFArrayRef array, CFStringRef separator);

void CFStringAppend(CFMutableStringRef str, CFStringRef appended);
void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding enc);
void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars);
void CFStringAppendFormat(CFMutableStringRef str, CFDictionaryRef formatOptions, CFStringRef format, ...);
void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef insertedStr);
void CFStringDelete(CFMutableStringRef str, CFRange range);
void CFStringReplace(CFMutableStringRef str, CFRange range, CFStringRef replacement);
void CFStringReplaceAll(CFMutableStringRef str, CFStringRef replacement);
CFIndex CFStringFindAndReplace(CFMutableStringRef str, CFStringRef find, CFStringRef replace, CFRange range,
                               CFStringCompareFlags flags);

typedef CFIndex CFStringNormalizationForm;
enum { kCFStringNormalizationFormD = 0, kCFStringNormalizationFormKD, kCFStringNormalizationFormC,
       kCFStringNormalizationFormKC };
void CFStringNormalize(CFMutableStringRef str, CFStringNormalizationForm form);

// Percent escapes: "%XX" sequences decoded as UTF-8; nullptr when malformed.
CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef alloc, CFStringRef str,
                                                       CFStringRef charactersToLeaveEscaped);

// ---- numbers and booleans ----
typedef CFIndex CFNumberType;
enum {
  kCFNumberSInt8Type = 1, kCFNumberSInt16Type = 2, kCFNumberSInt32Type = 3, kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5, kCFNumberFloat64Type = 6, kCFNumberCharType = 7, kCFNumberShortType = 8,
  kCFNumberIntType = 9, kCFNumberLongType = 10, kCFNumberLongLongType = 11, kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13, kCFNumberCFIndexType = 14,
};
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void* valuePtr);
// Stores the value converted to the type; false when the conversion lost something.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);
Boolean CFNumberIsFloatType(CFNumberRef number);
CFNumberType CFNumberGetType(CFNumberRef number);

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef b);

// ---- data and dates ----
CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
// A data object that takes the bytes over, without copying them.
CFDataRef QVCFDataCreateWithBytes(std::vector<UInt8>&& bytes);
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef alloc, CFIndex capacity);
CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFDataRef data);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data);
void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length);
void CFDataSetLength(CFMutableDataRef data, CFIndex length);

CFDateRef CFDateCreate(CFAllocatorRef alloc, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);
// Seconds since 2001-01-01 00:00:00 UTC.
CFAbsoluteTime CFAbsoluteTimeGetCurrent();

// ---- arrays ----
struct CFArrayCallBacks {
  CFIndex version;
};
extern const CFArrayCallBacks kCFTypeArrayCallBacks;  // values retained
CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef array);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity, const CFArrayCallBacks* callBacks);
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFArrayRef array);
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx);
CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void* value);
Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value);
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value);
void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value);
void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex idx);
void CFArrayRemoveAllValues(CFMutableArrayRef array);
void CFArrayAppendArray(CFMutableArrayRef array, CFArrayRef other, CFRange range);

// ---- dictionaries ----
struct CFDictionaryKeyCallBacks {
  CFIndex version;
};
struct CFDictionaryValueCallBacks {
  CFIndex version;
};
// Keys compared with CFEqual and retained; with null key callbacks keys are compared
// by identity and not retained.  Values are retained with kCFTypeDictionaryValueCallBacks.
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef dict);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFDictionaryRef dict);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value);
Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key);
// Keys and values in insertion order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values);
typedef void (*CFDictionaryApplierFunction)(const void* key, const void* value, void* context);
void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier, void* context);
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value);
void CFDictionaryReplaceValue(CFMutableDictionaryRef dict, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key);
void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict);
// Whether a container may be changed (created mutable); false for other values.
Boolean QVCFIsMutable(CFTypeRef cf);

// ---- URLs ----
typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0 };
// "file://" and the percent-escaped absolute path ("/" ends a folder's URL).
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle style,
                                       Boolean isDirectory);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
// Parses an absolute URL text (RFC 3986 characters only); nullptr when it is none.
CFURLRef CFURLCreateWithString(CFAllocatorRef alloc, CFStringRef urlString, CFURLRef baseURL);
CFStringRef CFURLGetString(CFURLRef url);
CFStringRef CFURLCopyScheme(CFURLRef url);
CFStringRef CFURLCopyNetLocation(CFURLRef url);
CFStringRef CFURLCopyHostName(CFURLRef url);
SInt32 CFURLGetPortNumber(CFURLRef url);
// The path with escapes replaced; nullptr for a URL without a path.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);

typedef SInt32 CFURLError;
enum { kCFURLUnknownError = -10, kCFURLResourceNotFoundError = -12, kCFURLResourceAccessViolationError = -13 };
// Reads a file: URL's bytes into *resourceData (properties are not supported).
Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef alloc, CFURLRef url, CFDataRef* resourceData,
                                                 CFDictionaryRef* properties, CFArrayRef desiredProperties,
                                                 SInt32* errorCode);
// Writes the bytes over a file: URL's resource, creating it with mode 0666 less the
// file-creation mask.
Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef dataToWrite, CFDictionaryRef propertiesToWrite,
                                              SInt32* errorCode);

// ---- property lists ----
typedef CFOptionFlags CFPropertyListMutabilityOptions;
enum : CFPropertyListMutabilityOptions {
  kCFPropertyListImmutable = 0,
  kCFPropertyListMutableContainers = 1,
  kCFPropertyListMutableContainersAndLeaves = 2,
};
// Parses the platform's XML property-list form; nullptr (and an error text when asked)
// for anything malformed.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef alloc, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption, CFStringRef* errorString);
// The XML form of a property list; nullptr when it holds a value a property list
// cannot (a URL, a non-string key, a text that is not valid Unicode).
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef plist);
// Whether the XML writer can carry the string (XML 1.0 has no form for most control
// characters, U+FFFE and U+FFFF, the reader refuses them).
Boolean QVCFPropertyListCanCarry(CFStringRef s);
// The same for the string that UTF-8 bytes decode to (CFStringCreateWithBytes, not an
// external representation); false when they are no UTF-8.
Boolean QVCFPropertyListCanCarryUTF8(const char* bytes, size_t n);
Boolean CFPropertyListIsValid(CFPropertyListRef plist);
CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef alloc, CFPropertyListRef plist,
                                               CFOptionFlags mutabilityOption);

// ---- C++ ownership ----
// Holds one reference.  CFRef<T>(x) adopts a reference handed out by Create or Copy;
// CFRef<T>::Retain(x) takes a new one on a lent value.
template <class T>
class CFRef {
 public:
  CFRef() noexcept : p_(nullptr) {}
  explicit CFRef(T p) noexcept : p_(p) {}
  CFRef(const CFRef& o) noexcept : p_(o.p_) {
    if (p_) CFRetain(p_);
  }
  CFRef(CFRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~CFRef() {
    if (p_) CFRelease(p_);
  }
  CFRef& operator=(CFRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  static CFRef Retain(T p) {
    if (p) CFRetain(p);
    return CFRef(p);
  }
  T get() const noexcept { return p_; }
  operator T() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Gives the reference up to the caller.
  T release() noexcept {
    T p = p_;
    p_ = nullptr;
    return p;
  }
  void reset(T p = nullptr) noexcept {
    if (p_) CFRelease(p_);
    p_ = p;
  }
  // For out-parameters of Create/Copy functions: releases the old value first.
  T* out() noexcept {
    reset();
    return &p_;
  }

 private:
  T p_;
};

// The reference's count is CFRef's own: releasing or retaining through it would unbalance
// it (use reset(), release() or Retain()).
template <class T>
void CFRelease(const CFRef<T>&) = delete;
template <class T>
CFTypeRef CFRetain(const CFRef<T>&) = delete;

// The whole text as UTF-8 (a U+0000 inside kept).  false, with *out empty, for none or for
// a text holding half of a surrogate pair, which UTF-8 cannot carry.
bool QVCFStringGetUTF8(CFStringRef s, std::string* out);
// The same as a value: empty for none or for a text UTF-8 cannot carry.
std::string QVCFStringToUTF8(CFStringRef s);
