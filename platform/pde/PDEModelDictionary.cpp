#include "PDEModelDictionary.h"

#include <memory>
#include <new>

namespace {

bool IsDictionary(CFTypeRef v) { return v && CFGetTypeID(v) == CFDictionaryGetTypeID(); }

CFTypeRef SettingsValue(PMPrintSettings settings, CFStringRef key) {
  CFTypeRef value = nullptr;
  return PMPrintSettingsGetValue(settings, key, &value) == kPMNoError ? value : nullptr;
}

CFRef<CFMutableDictionaryRef> EmptyDictionary() {
  return CFRef<CFMutableDictionaryRef>(
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

// Settings restored from a saved form may hold a level immutable; the plug-ins write
// into it in place, so it is replaced by a copy that takes writes, with its entries.
CFRef<CFMutableDictionaryRef> WritableCopy(CFTypeRef dict) {
  return CFRef<CFMutableDictionaryRef>(
      CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(dict)));
}

CFMutableDictionaryRef Writable(CFTypeRef dict) {
  return const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(dict));
}

}  // namespace

CFStringRef PDECurrentPrinterID(PMPrintSession session) {
  PMPrinter printer = nullptr;
  if (!session || PMSessionGetCurrentPrinter(session, &printer) != kPMNoError || !printer) return nullptr;
  return PMPrinterGetID(printer);
}

CFMutableDictionaryRef PDEModelDictionary(PMPrintSettings settings, CFStringRef productName, CFStringRef printer,
                                          Boolean* productFound) {
  if (productFound) *productFound = false;
  if (!settings || !productName) return nullptr;
  CFTypeRef product = SettingsValue(settings, productName);
  if (!product) {
    PMPrintSettingsSetValue(settings, productName, EmptyDictionary().get(), false);
    product = SettingsValue(settings, productName);
  } else if (IsDictionary(product) && !QVCFIsMutable(product)) {
    PMPrintSettingsSetValue(settings, productName, WritableCopy(product).get(), false);
    product = SettingsValue(settings, productName);
  }
  if (!IsDictionary(product)) return nullptr;
  if (productFound) *productFound = true;
  if (!printer) return nullptr;
  CFMutableDictionaryRef products = Writable(product);

  const void* model = nullptr;
  if (!CFDictionaryGetValueIfPresent(products, printer, &model)) {
    CFDictionarySetValue(products, printer, EmptyDictionary().get());
  } else if (IsDictionary(model) && !QVCFIsMutable(model)) {
    CFDictionarySetValue(products, printer, WritableCopy(model).get());
  }
  CFTypeRef value = CFDictionaryGetValue(products, printer);
  return IsDictionary(value) ? Writable(value) : nullptr;
}

bool PDECopyModelEntriesToTop(PMPrintSettings settings, CFDictionaryRef dict) {
  CFIndex n = IsDictionary(dict) ? CFDictionaryGetCount(dict) : 0;
  // The keys and values are lent by the dictionary for the length of the copy.
  std::unique_ptr<const void*[]> keys(new (std::nothrow) const void*[n + 1]());
  std::unique_ptr<const void*[]> values(new (std::nothrow) const void*[n + 1]());
  if (!keys || !values) return false;
  if (n == 0) return true;
  CFDictionaryGetKeysAndValues(dict, keys.get(), values.get());
  for (CFIndex i = 0; i < n; ++i)
    if (keys[i] && CFGetTypeID(keys[i]) == CFStringGetTypeID())
      PMPrintSettingsSetValue(settings, static_cast<CFStringRef>(keys[i]), values[i], false);
  return true;
}
