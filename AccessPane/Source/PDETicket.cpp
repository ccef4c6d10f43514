#include "PDETicket.h"

#include "PDEModelDictionary.h"

CFStringRef ticketGetPrintQueueName(PMPrintSession session) { return PDECurrentPrinterID(session); }

CFMutableDictionaryRef ticketGetModelDictionary(PMPrintSettings settings, PMPrintSession session) {
  return ticketGetModelDictionaryFor(settings, CFSTR("ZPX540-1"), ticketGetPrintQueueName(session), nullptr);
}

CFMutableDictionaryRef ticketGetModelDictionaryFor(PMPrintSettings settings, CFStringRef productName,
                                                   CFStringRef printer, Boolean* productFound) {
  return PDEModelDictionary(settings, productName, printer, productFound);
}

void ticketCFDictionaryMapToTicket(PMPrintSettings settings, CFDictionaryRef dict) {
  PDECopyModelEntriesToTop(settings, dict);
}

void ticketCopyToRoot(PMPrintSettings settings, PMPrintSession session) {
  if (CFMutableDictionaryRef model = ticketGetModelDictionary(settings, session))
    ticketCFDictionaryMapToTicket(settings, model);
}
