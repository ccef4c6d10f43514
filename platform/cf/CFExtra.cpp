// Small conversions that sit beside the value layer.
#include "CoreFoundation.h"

CFStringEncoding CFStringConvertNSStringEncodingToEncoding(unsigned long encoding) {
  // Foundation numbers other encodings as the CoreFoundation value with the top bit set.
  if (encoding & 0x80000000UL) return static_cast<CFStringEncoding>(encoding & 0x7FFFFFFFUL);
  switch (encoding) {
    case 1: return kCFStringEncodingASCII;                // NSASCIIStringEncoding
    case 4: return kCFStringEncodingUTF8;                 // NSUTF8StringEncoding
    case 5: return kCFStringEncodingISOLatin1;            // NSISOLatin1StringEncoding
    case 8: return kCFStringEncodingDOSJapanese;          // NSShiftJISStringEncoding (code page 932)
    case 10: return kCFStringEncodingUnicode;             // NSUnicodeStringEncoding
    case 12: return kCFStringEncodingWindowsLatin1;       // NSWindowsCP1252StringEncoding
    case 30: return kCFStringEncodingMacRoman;            // NSMacOSRomanStringEncoding
    default: return kCFStringEncodingInvalidId;
  }
}
