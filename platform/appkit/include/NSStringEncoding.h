// Foundation's text encodings, as NSString names them (CFStringConvertNSStringEncodingToEncoding
// gives the CoreFoundation encoding of each).
#pragma once

typedef unsigned long NSStringEncoding;
enum : NSStringEncoding {
  NSASCIIStringEncoding = 1,
  NSUTF8StringEncoding = 4,
  NSISOLatin1StringEncoding = 5,
  NSShiftJISStringEncoding = 8,
  NSUnicodeStringEncoding = 10,
  NSWindowsCP1252StringEncoding = 12,
  NSMacOSRomanStringEncoding = 30,
};
