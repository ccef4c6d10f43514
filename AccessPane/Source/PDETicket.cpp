/*
 * Reaches a printer's model dictionary through two levels of the print settings: the product name
 * leads to a dictionary, and the printer's identifier leads to the model dictionary inside it.
 * Missing levels are created and immutable ones replaced on the way, so the caller can write
 * straight into the result. Those entries stay nested until ticketCopyToRoot sets them at the top
 * level, so that call belongs after the writes it is to carry over.
 */
#include "PDETicket.h"

#include <memory>
#include <new>

namespace {

const CFStringRef kProductName = CFSTR("ZPX540-1");

bool IsDictionary(CFTypeRef v) { return v && CFGetTypeID(v) == CFDictionaryGetTypeID(); }

// A failed read and a missing key both give null, so callers treat either as absent.
CFTypeRef SettingsValue(PMPrintSettings settings, CFStringRef key) {
  CFTypeRef value = nullptr;
  return PMPrintSettingsGetValue(settings, key, &value) == kPMNoError ? value : nullptr;
}

CFRef<CFMutableDictionaryRef> EmptyDictionary() {
  return CFRef<CFMutableDictionaryRef>(
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

// A writable copy in place of an immutable dictionary (settings restored from a saved
// form), so that the entries the pane writes stay in the print settings.
CFRef<CFMutableDictionaryRef> WritableCopy(CFTypeRef dict) {
  return CFRef<CFMutableDictionaryRef>(
      CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(dict)));
}

}  // namespace

CFStringRef ticketGetPrintQueueName(PMPrintSession session) {
  PMPrinter printer = nullptr;
  if (!session || PMSessionGetCurrentPrinter(session, &printer) != kPMNoError || !printer) return nullptr;
  return PMPrinterGetID(printer);
}

CFMutableDictionaryRef ticketGetModelDictionary(PMPrintSettings settings, PMPrintSession session) {
  return ticketGetModelDictionaryFor(settings, kProductName, ticketGetPrintQueueName(session), nullptr);
}

CFMutableDictionaryRef ticketGetModelDictionaryFor(PMPrintSettings settings, CFStringRef productName,
                                                   CFStringRef printer, Boolean* productFound) {
  if (productFound) *productFound = false;
  if (!settings || !productName) return nullptr;
  CFTypeRef product = SettingsValue(settings, productName);
  if (!product) {
    PMPrintSettingsSetValue(settings, productName, EmptyDictionary().get(), false);
    // The value is read back instead of keeping the new dictionary, because later writes must
    // reach the object that the print settings actually hold.
    product = SettingsValue(settings, productName);
  } else if (IsDictionary(product) && !QVCFIsMutable(product)) {
    PMPrintSettingsSetValue(settings, productName, WritableCopy(product).get(), false);
    product = SettingsValue(settings, productName);
  }
  // A value of another type under the product name is left as it is, and no model dictionary is
  // returned.
  if (!IsDictionary(product)) return nullptr;
  if (productFound) *productFound = true;
  if (!printer) return nullptr;
  auto products = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(product));

  const void* model = nullptr;
  // The printer level follows the same pattern: create when absent, replace when immutable, leave
  // any other type alone. The final lookup then returns what the product dictionary holds.
  if (!CFDictionaryGetValueIfPresent(products, printer, &model)) {
    CFDictionarySetValue(products, printer, EmptyDictionary().get());
  } else if (IsDictionary(model) && !QVCFIsMutable(model)) {
    CFDictionarySetValue(products, printer, WritableCopy(model).get());
  }
  CFTypeRef value = CFDictionaryGetValue(products, printer);
  return IsDictionary(value) ? const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(value)) : nullptr;
}

void ticketCFDictionaryMapToTicket(PMPrintSettings settings, CFDictionaryRef dict) {
  if (!IsDictionary(dict)) return;
  CFIndex n = CFDictionaryGetCount(dict);
  // Room for n pointers and one byte more, zero-filled; nothing is copied without both.
  size_t bytes = static_cast<size_t>(n) * sizeof(const void*) + 1;
  // With 8-byte pointers, three entries need 3 * 8 + 1 = 25 bytes; an empty dictionary still
  // allocates one byte and then returns.
  std::unique_ptr<unsigned char[]> keyBuffer(new (std::nothrow) unsigned char[bytes]());
  std::unique_ptr<unsigned char[]> valueBuffer(new (std::nothrow) unsigned char[bytes]());
  if (!keyBuffer || !valueBuffer || n == 0) return;
  auto keys = reinterpret_cast<const void**>(keyBuffer.get());
  auto values = reinterpret_cast<const void**>(valueBuffer.get());
  CFDictionaryGetKeysAndValues(dict, keys, values);
  // Keys and values are borrowed from the dictionary, so nothing is released here. Entries whose
  // key is no text are skipped, since the print settings take text keys only.
  for (CFIndex i = 0; i < n; ++i)
    if (keys[i] && CFGetTypeID(keys[i]) == CFStringGetTypeID())
      PMPrintSettingsSetValue(settings, static_cast<CFStringRef>(keys[i]), values[i], false);
}

void ticketCopyToRoot(PMPrintSettings settings, PMPrintSession session) {
  if (CFMutableDictionaryRef model = ticketGetModelDictionary(settings, session))
    ticketCFDictionaryMapToTicket(settings, model);
}
