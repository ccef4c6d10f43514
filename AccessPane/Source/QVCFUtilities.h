// Small helpers of the security pane over the object model: type-tested access to
// dictionaries and arrays, text helpers, a decimal parser, property lists read from a
// path and the system version.  Every object handed out is lent unless the name says
// Create.
#pragma once

#include "CoreFoundation.h"

// Type codes of the typed getters; 0, and any code from 7 on, test nothing.
enum {
  kQVTypeCodeAny = 0,
  kQVTypeCodeDictionary = 1,
  kQVTypeCodeArray = 2,
  kQVTypeCodeString = 3,
  kQVTypeCodeURL = 4,
  kQVTypeCodeNumber = 5,
  kQVTypeCodeBoolean = 6,
};

// Yes when cf is given and of the type.
Boolean CFTypeIsValid(CFTypeRef cf, CFTypeID type);
// The value under key when dict is a non-empty dictionary holding key and the value
// passes the type test of typeCode; else nullptr.
CFTypeRef CFDictionaryGetValueWithType(CFDictionaryRef dict, CFTypeRef key, int typeCode);
// *value := CFDictionaryGetValueWithType (nullptr included); yes when it is not nullptr.
// Without value: no, and nothing happens.
Boolean CFDictionaryGetValueIfPresentWithType(CFDictionaryRef dict, CFTypeRef key, CFTypeRef* value, int typeCode);
// The element at index when array is an array, index lies in 0 to count - 1 and the
// element passes the type test.
CFTypeRef CFArrayGetValueAtIndexWithType(CFArrayRef array, CFIndex index, int typeCode);

// Yes for nullptr or a text of length 0.
Boolean CFStringIsEmpty(CFStringRef text);
// "%d" of value.
CFStringRef CFStringCreateWithIntValue(SInt32 value);
// No when either is nullptr; else whether they are equal, ignoring case unless
// caseSensitive is set.
Boolean CFStringEqualTo(CFStringRef a, CFStringRef b, Boolean caseSensitive);
// Decimal digits with an optional leading '-'; the first other byte ends the number.
// Numbers outside the signed 32-bit range wrap modulo 2^32.
SInt32 str2num(const char* text);

// The property list in the file at path (option 0 immutable, 1 mutable containers), or
// nullptr when the file cannot be read or does not parse.  The root is not tested.
CFPropertyListRef MyPListCreateFromPathString(CFStringRef path, CFOptionFlags mutabilityOption);
CFPropertyListRef MyPListCreateDictionaryFromPath(CFStringRef path);
CFPropertyListRef MyPListCreateDictionaryMutableFromPath(CFStringRef path);

// The system version as packed decimal digits (10.4.9 is 0x1049), 0 when the query fails.
// Stands in for the platform's version query (selector 'sysv'): the version is the
// setting QUARVEL_SYSTEM_VERSION ("major.minor[.bugfix]", minor and bugfix above 9 count
// as 9), 10.6.8 when unset; a setting that is no such version makes the query fail.
SInt32 GetSystemVersion();
