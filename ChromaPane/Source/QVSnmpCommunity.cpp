/*
 * Looks up the SNMP read community in a property list and falls back to a built-in name when the
 * file does not load as a dictionary.
 */
#include "QVSnmpCommunity.h"

#include "CoreFoundation.h"
#include "QVProfileReader.h"
#include "QVSys.h"

#ifndef QV_PREFERENCES_FILE
#error "QV_PREFERENCES_FILE must name the machine-wide preferences file"
#endif

std::string QVSnmpReadCommunity() {
  std::string path = QVRootPath(QV_PREFERENCES_FILE);
  CFRef<CFPropertyListRef> root = QVPListLoadRoot(path.c_str());
  if (root && CFGetTypeID(root) == CFDictionaryGetTypeID()) {
    CFTypeRef v = CFDictionaryGetValue(static_cast<CFDictionaryRef>(root.get()), CFSTR("SNMPReadCommunity"));
    char buf[256];
    // An empty text, or one over 255 UTF-8 bytes, also gives the default.
    if (CFGetTypeID(v) == CFStringGetTypeID() &&
        CFStringGetCString(static_cast<CFStringRef>(v), buf, sizeof buf, kCFStringEncodingUTF8) && buf[0])
      return buf;
  }
  return "glimor";
}
