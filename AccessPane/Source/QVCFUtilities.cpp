/*
 * Wraps Core Foundation lookups, comparisons and file reads so that missing or wrongly typed input
 * gives nullptr, false or 0. The typed getters test the container first and then the entry through
 * PassesTypeTest, so callers can pass an unchecked object. Reading a property list goes from path
 * to URL to data to parsed object and gives up at the first step that fails. The version query
 * parses its text field by field on each call and keeps nothing between calls.
 */
#include "QVCFUtilities.h"

#include <cstdlib>
#include <cstring>

namespace {

bool PassesTypeTest(CFTypeRef value, int typeCode) {
  switch (typeCode) {
    case kQVTypeCodeDictionary: return CFTypeIsValid(value, CFDictionaryGetTypeID());
    case kQVTypeCodeArray: return CFTypeIsValid(value, CFArrayGetTypeID());
    case kQVTypeCodeString: return CFTypeIsValid(value, CFStringGetTypeID());
    case kQVTypeCodeURL: return CFTypeIsValid(value, CFURLGetTypeID());
    case kQVTypeCodeNumber: return CFTypeIsValid(value, CFNumberGetTypeID());
    case kQVTypeCodeBoolean: return CFTypeIsValid(value, CFBooleanGetTypeID());
    default: return true;
  }
}

// One decimal field of a version text: 0 to 99, or -1.
int VersionField(const char** p) {
  const char* s = *p;
  if (*s < '0' || *s > '9') return -1;
  int v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s - '0');
    // Tested inside the loop, so a long run of digits is refused at its third significant digit
    // and v cannot overflow. *p moves only on success.
    if (v > 99) return -1;
    ++s;
  }
  *p = s;
  return v;
}

// The stand-in of the platform's 'sysv' query: 0, or -1 when it fails.
int QuerySystemVersion(SInt32* response) {
  const char* setting = std::getenv("QUARVEL_SYSTEM_VERSION");
  const char* p = setting && *setting ? setting : "10.6.8";
  const int major = VersionField(&p);
  // A major version alone is refused: 10 fails here, while 10.6 passes with bugfix 0.
  if (major < 1 || *p != '.') return -1;
  ++p;
  const int minor = VersionField(&p);
  if (minor < 0) return -1;
  int bugfix = 0;
  if (*p == '.') {
    ++p;
    bugfix = VersionField(&p);
    if (bugfix < 0) return -1;
  }
  // Text left after the last field makes the query fail, as in 10.6b or 10.6.8.1. What passes is
  // packed four bits to a digit: 10.6.8 gives 0x1068, and 10.15.7 gives 0x1097 because its minor
  // is capped at 9.
  if (*p) return -1;
  *response = ((major / 10) << 12) | ((major % 10) << 8) | ((minor > 9 ? 9 : minor) << 4) | (bugfix > 9 ? 9 : bugfix);
  return 0;
}

}  // namespace

Boolean CFTypeIsValid(CFTypeRef cf, CFTypeID type) { return cf && CFGetTypeID(cf) == type; }

CFTypeRef CFDictionaryGetValueWithType(CFDictionaryRef dict, CFTypeRef key, int typeCode) {
  if (!CFTypeIsValid(dict, CFDictionaryGetTypeID()) || !key) return nullptr;
  if (CFDictionaryGetCount(dict) == 0) return nullptr;
  const void* value = nullptr;
  if (!CFDictionaryGetValueIfPresent(dict, key, &value)) return nullptr;
  return PassesTypeTest(value, typeCode) ? value : nullptr;
}

Boolean CFDictionaryGetValueIfPresentWithType(CFDictionaryRef dict, CFTypeRef key, CFTypeRef* value, int typeCode) {
  if (!value) return false;
  *value = CFDictionaryGetValueWithType(dict, key, typeCode);
  return *value != nullptr;
}

CFTypeRef CFArrayGetValueAtIndexWithType(CFArrayRef array, CFIndex index, int typeCode) {
  if (!CFTypeIsValid(array, CFArrayGetTypeID())) return nullptr;
  // CFArrayGetValueAtIndex has no defined result for an index outside the array, so the range is
  // settled first.
  if (index < 0 || index >= CFArrayGetCount(array)) return nullptr;
  CFTypeRef value = CFArrayGetValueAtIndex(array, index);
  return PassesTypeTest(value, typeCode) ? value : nullptr;
}

Boolean CFStringIsEmpty(CFStringRef text) { return !text || CFStringGetLength(text) == 0; }

CFStringRef CFStringCreateWithIntValue(SInt32 value) {
  return CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%d"), static_cast<int>(value));
}

Boolean CFStringEqualTo(CFStringRef a, CFStringRef b, Boolean caseSensitive) {
  if (!a || !b) return false;
  const CFStringCompareFlags flags = caseSensitive ? 0 : CFStringCompareFlags{kCFCompareCaseInsensitive};
  return CFStringCompare(a, b, flags) == kCFCompareEqualTo;
}

SInt32 str2num(const char* text) {
  if (!text) return 0;
  // Unsigned, because signed overflow would be undefined while this wraps: 4294967297 gives 1.
  UInt32 value = 0;
  bool negative = false;
  for (size_t i = 0; text[i]; ++i) {
    const char c = text[i];
    if (c == '-' && i == 0) {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      value = value * 10u + static_cast<UInt32>(c - '0');
    } else {
      break;
    }
  }
  // Negates modulo 2^32: for -5 the value becomes 4294967291, which the cast turns into -5. A lone
  // '-' gives 0.
  if (negative) value = 0u - value;
  return static_cast<SInt32>(value);
}

CFPropertyListRef MyPListCreateFromPathString(CFStringRef path, CFOptionFlags mutabilityOption) {
  if (!CFTypeIsValid(path, CFStringGetTypeID())) return nullptr;
  CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, false));
  if (!url) return nullptr;
  CFRef<CFDataRef> data;
  SInt32 error = 0;
  if (!CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, data.out(), nullptr, nullptr, &error) ||
      !data)
    return nullptr;
  return CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, mutabilityOption, nullptr);
}

CFPropertyListRef MyPListCreateDictionaryFromPath(CFStringRef path) {
  return MyPListCreateFromPathString(path, kCFPropertyListImmutable);
}

CFPropertyListRef MyPListCreateDictionaryMutableFromPath(CFStringRef path) {
  return MyPListCreateFromPathString(path, kCFPropertyListMutableContainers);
}

SInt32 GetSystemVersion() {
  SInt32 response = 0;
  // A result of 0 can only mean failure, since major is at least 1 and even 1.0 packs to 0x0100.
  return QuerySystemVersion(&response) == 0 ? response : 0;
}
