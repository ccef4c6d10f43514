// The security pane's names for the model dictionary: the dictionary of the session's
// current printer inside the print settings, under the product name "ZPX540-1" and the
// printer's identifier, shared with the colour pane by convention, and its copy to the
// top level of the print settings, where the printer's driver reads it.
#pragma once

#include "CoreFoundation.h"
#include "QVPrinting.h"

// The identifier of the session's current printer (lent), or none.
CFStringRef ticketGetPrintQueueName(PMPrintSession session);
// The model dictionary (lent), both levels made on first use; none without a current
// printer or when a level is no dictionary.  A level that the print settings hold in
// immutable form is replaced there by a mutable copy of it.
CFMutableDictionaryRef ticketGetModelDictionary(PMPrintSettings settings, PMPrintSession session);
// The same for a given product name and printer identifier; *productFound (when given)
// tells whether the product level is a dictionary, made on first use even when there
// is no printer identifier.
CFMutableDictionaryRef ticketGetModelDictionaryFor(PMPrintSettings settings, CFStringRef productName,
                                                   CFStringRef printer, Boolean* productFound);
// Sets every text-keyed entry of the dictionary at the top level; removes nothing.
void ticketCFDictionaryMapToTicket(PMPrintSettings settings, CFDictionaryRef dict);
// The model dictionary, when there is one, copied to the top level.
void ticketCopyToRoot(PMPrintSettings settings, PMPrintSession session);
