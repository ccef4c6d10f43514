// The model dictionary: the print settings hold, under the product name, a dictionary
// of printers, and under the current printer's identifier the dictionary in which both
// panes keep their choices.  The getter finds or makes both levels; the copy sets every
// entry at the top level, where the printer's driver reads them.
#include <new>

#include "PDECommon.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

bool IsDictionary(CFTypeRef v) { return v && CFGetTypeID(v) == CFDictionaryGetTypeID(); }

CFRef<CFMutableDictionaryRef> NewDictionary() {
  return CFRef<CFMutableDictionaryRef>(
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

CFTypeRef SettingsValue(PMPrintSettings settings, CFStringRef key) {
  CFTypeRef value = nullptr;
  if (PMPrintSettingsGetValue(settings, key, &value) != kPMNoError) return nullptr;
  return value;
}

}  // namespace

CFStringRef Common::commonGetPPDProductName(const void*) { return CFSTR("ZPX540-1"); }

CFStringRef Common::commonGetPrintQueueName(PMPrintSession session) {
  PMPrinter printer = nullptr;
  if (!session || PMSessionGetCurrentPrinter(session, &printer) != kPMNoError || !printer) return nullptr;
  return PMPrinterGetID(printer);
}

CFDictionaryRef Common::commonCFDictionaryGetValueWithType_key(CFTypeRef dict, CFStringRef key) {
  if (!IsDictionary(dict) || !key) return nullptr;
  auto d = static_cast<CFDictionaryRef>(dict);
  if (CFDictionaryGetCount(d) == 0) return nullptr;
  CFTypeRef value = CFDictionaryGetValue(d, key);
  return IsDictionary(value) ? static_cast<CFDictionaryRef>(value) : nullptr;
}

CFMutableDictionaryRef Common::commonGetModelDictionary_session(PMPrintSettings settings, PMPrintSession session) {
  CFStringRef product = commonGetPPDProductName(nullptr);
  CFStringRef printer = commonGetPrintQueueName(session);
  if (!product || !settings) return nullptr;

  CFTypeRef level = SettingsValue(settings, product);
  if (!level) {
    CFRef<CFMutableDictionaryRef> fresh = NewDictionary();
    PMPrintSettingsSetValue(settings, product, fresh.get(), false);
    level = SettingsValue(settings, product);
  } else if (IsDictionary(level) && !QVCFIsMutable(level)) {
    // Settings restored from a saved form may hold the level immutable; the panes write
    // into it in place, so it is replaced by a copy that takes writes, with its entries.
    CFRef<CFMutableDictionaryRef> copy(
        CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(level)));
    PMPrintSettingsSetValue(settings, product, copy.get(), false);
    level = SettingsValue(settings, product);
  }
  if (!IsDictionary(level) || !printer) return nullptr;
  auto products = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(level));

  CFTypeRef model = CFDictionaryGetValue(products, printer);
  if (!model) {
    CFRef<CFMutableDictionaryRef> fresh = NewDictionary();
    CFDictionarySetValue(products, printer, fresh.get());
  } else if (IsDictionary(model) && !QVCFIsMutable(model)) {
    CFRef<CFMutableDictionaryRef> copy(
        CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(model)));
    CFDictionarySetValue(products, printer, copy.get());
  }
  return const_cast<CFMutableDictionaryRef>(commonCFDictionaryGetValueWithType_key(products, printer));
}

OSStatus Common::commonCFDictionaryMapToTicket_copyDict(PMPrintSettings settings, CFDictionaryRef dict) {
  CFIndex n = dict ? CFDictionaryGetCount(dict) : 0;
  // Room for n pointers and one byte more, zero-filled.
  size_t bytes = static_cast<size_t>(n) * sizeof(const void*) + 1;
  std::unique_ptr<unsigned char[]> keyBuffer(new (std::nothrow) unsigned char[bytes]());
  std::unique_ptr<unsigned char[]> valueBuffer(new (std::nothrow) unsigned char[bytes]());
  if (!keyBuffer || !valueBuffer) return memFullErr;
  if (n == 0) return noErr;
  auto keys = reinterpret_cast<const void**>(keyBuffer.get());
  auto values = reinterpret_cast<const void**>(valueBuffer.get());
  CFDictionaryGetKeysAndValues(dict, keys, values);
  for (CFIndex i = 0; i < n; ++i)
    if (keys[i] && CFGetTypeID(keys[i]) == CFStringGetTypeID())
      PMPrintSettingsSetValue(settings, static_cast<CFStringRef>(keys[i]), values[i], false);
  return noErr;
}
