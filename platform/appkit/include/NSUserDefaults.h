// The user's defaults, as the panes read them (AppleInterfaceStyle).  They live in the
// process: the host or a test sets what the user's system would hold.
#pragma once

#include "CoreFoundation.h"

class NSUserDefaults {
 public:
  static NSUserDefaults* standardUserDefaults();

  // Lent until the entry changes; none when absent.
  CFTypeRef objectForKey(CFStringRef key) const;
  // The value when it is a text, else none.
  CFStringRef stringForKey(CFStringRef key) const;
  // Retains the value; none removes the entry.
  void setObject_forKey(CFTypeRef value, CFStringRef key);
  void removeObjectForKey(CFStringRef key) { setObject_forKey(nullptr, key); }

 private:
  NSUserDefaults();
  CFRef<CFMutableDictionaryRef> values_;
};

#define kQVAppleInterfaceStyleKey CFSTR("AppleInterfaceStyle")
