// The security pane's core context and the plain functions that sit directly on the
// session and the context: the context's set-up, the model dictionary of the current
// printer, the job-ticket writers that put a PPD choice into the model dictionary and
// mark it in the PPD, and thin wrappers around the print session, print settings and
// page format that the print dialog hands over.  The print settings and the page format
// are asked for at every use, so each call sees the dialog's current objects.
#pragma once

#include "CoreFoundation.h"
#include "PDEControlData.h"
#include "PDECoreRecords.h"
#include "PPDUIOption.h"
#include "QVPrinting.h"

struct PDECoreContext {
  CFStringRef pluginName;      // left empty by the pane
  CFStringRef title;           // left empty by the pane
  CFStringRef ppdProductName;  // the constant "ZPX540-1", not owned
  CFRef<CFStringRef> printQueueName;  // the current printer's identifier
  _PPDUIOption ppdPapers;      // the PPD's "PageSize", set up once
  _UIConstraintsList CstList;  // filled and emptied by the constraints engine
};

// ---- context accessors (the session is not checked) ----
PDECoreContext* QVPDECoreGetContextArgument(PDECoreSession* session);
PDECoreContext* PDECoreGetContextArgument(PDECoreSession* session);
CFStringRef PDECoreGetPPDProductNameArgument(PDECoreSession* session);
CFStringRef PDECoreGetPluginNameArgument(PDECoreSession* session);
CFStringRef PDECoreGetPrintQueueNameArgument(PDECoreSession* session);
_PPDUIOption* PDECoreGetPPDPapers(PDECoreSession* session);

// Sets the product name, the current printer's identifier and "PageSize" up; a part that
// cannot be had stays empty.  Always 0.
OSStatus PDECoreOnInitialize(PDECoreSession* session);
// What the context holds beyond the pane's life: the printer identifier and "PageSize".
// The constraints list is the engine's to release first.
void PDECoreContextRelease(PDECoreContext* context);
// The model dictionary of the context's printer (lent by the print settings), made on
// first use; none, with a line in the system log, when it cannot be had.
CFMutableDictionaryRef PDECoreGetModelDictionary(PDECoreSession* session);

// ---- job ticket ----
// 0 and *value (lent) when the model dictionary holds a text under the key; else -1 and
// *value untouched.
OSStatus PDECustomGetJobTicketPPDDict(PDECoreSession* session, CFStringRef key, CFStringRef* value);
// The control's selected choice into the model dictionary under the control's key, and
// marked in the PPD unless marked already.
void PDECustomSetJobTicketWithArgument(PDEControlData* control, PDECoreSession* session);
void UpdateTicketWithPPDOption(PDECoreSession* session, _PPDUIOption* option, SInt32 index);
void UpdateTicketWithPDEControl(PDEControlData* control, PDECoreSession* session);
OSStatus PDECustomSetJobTicketPPDDict(PDECoreSession* session, CFStringRef key, CFStringRef value);
OSStatus PDECustomGetJobTicketPPDDictRoot(PDECoreSession* session, CFStringRef key, CFStringRef* value);
OSStatus PDECustomGetJobTicketSInt32DictPMPrintSettingsRef(PDECoreSession* session, const char* key, SInt32* value);
OSStatus PDECustomGetJobTicketSInt32DictPMPageFormatRef(PDECoreSession* session, const char* key, SInt32* value);

// ---- print session, print settings and page format ----
OSStatus QVGetPrintSettings(PDECoreSession* session, PMPrintSettings* settings);
OSStatus QVGetPageFormat(PDECoreSession* session, PMPageFormat* format);
OSStatus QVGetDocumentPaperRect(PDECoreSession* session, PMRect* rect);
SInt32 QVIsPrintSettingsItem(PMPrintSettings settings, CFStringRef key);
OSStatus QVPrintSettingsSetItem(PMPrintSettings settings, CFStringRef key, CFTypeRef value, Boolean locked);
OSStatus QVPrintSettingsGetCFDictionary(PMPrintSettings settings, CFStringRef key, CFTypeRef* value);
OSStatus QVPrintSettingsGetCFNumber(PMPrintSettings settings, CFStringRef key, CFTypeRef* value);
OSStatus QVPrintSettingsGetString(PMPrintSettings settings, CFStringRef key, CFStringRef* value);
OSStatus QVPrintSettingsGetBoolean(PMPrintSettings settings, CFStringRef key, Boolean* value);
OSStatus QVPrintSettingsGetSInt32(PMPrintSettings settings, CFStringRef key, SInt32* value);
// The name of the paper of a page format made from the print settings' data form.  The
// page format is gone when the function returns, so *name receives its own reference to
// the name (none when there is no name), which the caller releases.  -50 without
// settings or name; else always 0.
OSStatus QVPrintSettingsGetPaperName(PMPrintSettings settings, CFStringRef* name);
// The page format's paper name (lent).  Without a page format kPMInvalidPageFormat,
// before anything reaches the printing services.
OSStatus QVPageFormatGetPaperName(PMPageFormat format, CFStringRef* name);
OSStatus QVPageFormatGetOrientation(PMPageFormat format, PMOrientation* orientation);
// Only "com.apple.print.PageFormat.PMOrientation": the orientation as the print settings
// number it (reverse portrait 4, reverse landscape 3).  Any other key: -1 and *value -1.
OSStatus QVPageFormatGetSInt32(PMPageFormat format, CFStringRef key, SInt32* value);

// ---- others ----
// The bundle's localised text (Copy rule); none without a session.
CFStringRef QVCopyLocalizedStringFromTableInBundle(PDECoreSession* session, CFStringRef key, CFStringRef table);
void CoArrayAddObject(CFMutableArrayRef array, CFTypeRef object);
