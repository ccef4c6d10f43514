// The pane's names for the model dictionary, which the plug-in layer keeps for every
// plug-in of the product.
#include "PDECommon.h"
#include "PDEModelDictionary.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

bool IsDictionary(CFTypeRef v) { return v && CFGetTypeID(v) == CFDictionaryGetTypeID(); }

}  // namespace

CFStringRef Common::commonGetPPDProductName(const void*) { return CFSTR("ZPX540-1"); }

CFStringRef Common::commonGetPrintQueueName(PMPrintSession session) { return PDECurrentPrinterID(session); }

CFDictionaryRef Common::commonCFDictionaryGetValueWithType_key(CFTypeRef dict, CFStringRef key) {
  if (!IsDictionary(dict) || !key) return nullptr;
  auto d = static_cast<CFDictionaryRef>(dict);
  if (CFDictionaryGetCount(d) == 0) return nullptr;
  CFTypeRef value = CFDictionaryGetValue(d, key);
  return IsDictionary(value) ? static_cast<CFDictionaryRef>(value) : nullptr;
}

CFMutableDictionaryRef Common::commonGetModelDictionary_session(PMPrintSettings settings, PMPrintSession session) {
  return PDEModelDictionary(settings, commonGetPPDProductName(nullptr), commonGetPrintQueueName(session), nullptr);
}

OSStatus Common::commonCFDictionaryMapToTicket_copyDict(PMPrintSettings settings, CFDictionaryRef dict) {
  return PDECopyModelEntriesToTop(settings, dict) ? noErr : memFullErr;
}
