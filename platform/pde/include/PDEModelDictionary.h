// The model dictionary: the print settings hold, under a product name, a dictionary of
// printers, and under a printer's identifier the dictionary in which every plug-in of
// that product keeps its choices.  The plug-ins share it by convention only, so the way
// to it and its copy to the top level of the print settings, where the printer's
// driver reads it, are kept here once for all of them.
#pragma once

#include "CoreFoundation.h"
#include "QVPrinting.h"

// The identifier of the session's current printer (lent), or none.
CFStringRef PDECurrentPrinterID(PMPrintSession session);
// The model dictionary (lent) under productName and printer, both levels made on first
// use; none without a printer identifier or when a level is no dictionary.  A level
// that the print settings hold in immutable form is replaced there by a mutable copy of
// it.  *productFound (when given) tells whether the product level is a dictionary,
// made on first use even when there is no printer identifier.
CFMutableDictionaryRef PDEModelDictionary(PMPrintSettings settings, CFStringRef productName, CFStringRef printer,
                                          Boolean* productFound);
// Sets every text-keyed entry of the dictionary (none when it is no dictionary) at the
// top level of the print settings; removes nothing.  false, with nothing copied, when
// the work buffers cannot be had.
bool PDECopyModelEntriesToTop(PMPrintSettings settings, CFDictionaryRef dict);
