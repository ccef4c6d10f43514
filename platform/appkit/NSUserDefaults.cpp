/*
 * Keeps one process-wide dictionary of settings that is never freed, with type-checked reading for
 * strings and a single setter that also removes entries.
 */
#include "NSUserDefaults.h"

NSUserDefaults::NSUserDefaults()
    : values_(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                        &kCFTypeDictionaryValueCallBacks)) {}

NSUserDefaults* NSUserDefaults::standardUserDefaults() {
  static NSUserDefaults* d = new NSUserDefaults;
  return d;
}

CFTypeRef NSUserDefaults::objectForKey(CFStringRef key) const {
  return key ? CFDictionaryGetValue(values_.get(), key) : nullptr;
}

CFStringRef NSUserDefaults::stringForKey(CFStringRef key) const {
  CFTypeRef v = objectForKey(key);
  return v && CFGetTypeID(v) == CFStringGetTypeID() ? static_cast<CFStringRef>(v) : nullptr;
}

void NSUserDefaults::setObject_forKey(CFTypeRef value, CFStringRef key) {
  if (!key) return;
  // A CFType dictionary cannot hold null, so null serves as the request to remove the entry.
  if (value)
    CFDictionarySetValue(values_.get(), key, value);
  else
    CFDictionaryRemoveValue(values_.get(), key);
}
