#include "QVSnmpCommunity.h"

#include "CoreFoundation.h"
#include "QVProfileReader.h"
#include "QVSys.h"

std::string QVSnmpReadCommunity() {
  std::string path = QVRootPath("/Library/Preferences/com.quarvel.printers.ZPX540-1.plist");
  CFRef<CFPropertyListRef> root = QVPListLoadRoot(path.c_str());
  if (root && CFGetTypeID(root) == CFDictionaryGetTypeID()) {
    CFTypeRef v = CFDictionaryGetValue(static_cast<CFDictionaryRef>(root.get()), CFSTR("SNMPReadCommunity"));
    char buf[256];
    if (CFGetTypeID(v) == CFStringGetTypeID() &&
        CFStringGetCString(static_cast<CFStringRef>(v), buf, sizeof buf, kCFStringEncodingUTF8) && buf[0])
      return buf;
  }
  return "glimor";
}
