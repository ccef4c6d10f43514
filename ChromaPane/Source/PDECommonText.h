// Text helpers the pane's common methods share: ASCII and UTF-8 texts of the program's
// constant keys, and localisation in the pane's own bundle.
#pragma once

#include "CoreFoundation.h"
#include "NSBundle.h"
#include "PDEPluginBundle.h"

inline CFRef<CFStringRef> QVChromaAscii(const char* s) {
  return CFRef<CFStringRef>(s ? CFStringCreateWithCString(kCFAllocatorDefault, s, kCFStringEncodingASCII) : nullptr);
}

inline CFRef<CFStringRef> QVChromaUtf8(const char* s) {
  return CFRef<CFStringRef>(s ? CFStringCreateWithCString(kCFAllocatorDefault, s, kCFStringEncodingUTF8) : nullptr);
}

// The key's text in the pane's bundle, default table, no default value: an untranslated
// key shows as itself.  None without a bundle.
inline CFRef<CFStringRef> QVChromaLocalized(CFStringRef key) {
  if (!pluginBundle || !key) return CFRef<CFStringRef>();
  return pluginBundle->localizedStringForKey(key, nullptr, nullptr);
}

inline bool QVChromaSame(CFStringRef a, CFStringRef b) {
  return a && b && CFStringCompare(a, b, 0) == kCFCompareEqualTo;
}
