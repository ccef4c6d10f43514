// The colour pane's shared helpers, as class methods of one class that every part of
// the pane calls.  Each group of methods lives in a source file of its own.
#pragma once

#include "CoreFoundation.h"
#include "QVPrinting.h"

class PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65 {
 public:
  // ---- the device walk request (PDECommonMIB.cpp) ----
  // Backs the profile file up, then asks for a walk of the printer's profile table when
  // the session's printer has an address; always 0.
  static int commonGetProfilesFromMIB(PMPrintSession session);
  // The protocol code of the session's current printer: 1 Bonjour, 0 lpd, 2 pap,
  // 3 usb, -1 anything else or nothing to be had.
  static SInt16 commoniGetProtocol(PMPrintSession session);
  static SInt16 commoniGetProtocolByUrl(CFStringRef deviceURI);
};
