// Stands in for the platform's printing services as the print-dialog plug-ins meet them:
// the print session with its current printer and its data (the queue's PPD), the
// printer's identifier and device URI, the job's print settings, the document's page
// format and paper, and the notification that the destination's paper changed.  The
// print dialog (the host) makes these objects; plug-ins only borrow them.
//
// Objects are reference-counted with PMRetain and PMRelease; functions whose name has
// Create or Copy hand over one reference, the others lend.  Results are the platform's
// status codes (kPMNoError on success).
#pragma once

#include "CoreFoundation.h"

typedef struct QVPMPrintSession* PMPrintSession;
typedef struct QVPMPrinter* PMPrinter;
typedef struct QVPMPrintSettings* PMPrintSettings;
typedef struct QVPMPageFormat* PMPageFormat;
typedef struct QVPMPaper* PMPaper;
typedef const void* PMObject;

enum : OSStatus {
  kPMNoError = noErr,
  kPMGeneralError = -30870,
  kPMOutOfScope = -30871,
  kPMInvalidParameter = paramErr,
  kPMNoDefaultPrinter = -30872,
  kPMNotImplemented = -30873,
  kPMNoSuchEntry = -30874,
  kPMInvalidPrintSettings = -30875,
  kPMInvalidPageFormat = -30876,
  kPMValueOutOfRange = -30877,
  kPMInvalidPrintSession = -30879,
  kPMInvalidPrinter = -30880,
  kPMKeyNotFound = -30895,
};

typedef UInt16 PMOrientation;
enum : PMOrientation {
  kPMPortrait = 1,
  kPMLandscape = 2,
  kPMReversePortrait = 3,
  kPMReverseLandscape = 4,
};

typedef UInt32 PMDataFormat;
enum : PMDataFormat { kPMDataFormatXMLDefault = 0 };

// Points (1/72 inch).
struct PMRect {
  double top;
  double left;
  double bottom;
  double right;
};

// The session data key under which the print dialog keeps the queue's open PPD: a data
// object whose first pointer-sized bytes hold the address of the CUPS PPD record.
#define kPMPPDReferenceKey CFSTR("kPMPPDReference")
// Posted by the print dialog when the paper of the destination changes; the sender is
// the print settings.
#define kPMPrintDestinationPaperDidChangeNotification CFSTR("PMPrintDestinationPaperDidChangeNotification")

// The data form of page formats and print settings is an XML property list whose root
// dictionary names the paper and orientation under these keys.  In print settings they
// describe the destination paper, the one the document is scaled to.
#define kQVPMPaperNameKey CFSTR("PMPaperName")
#define kQVPMPaperWidthKey CFSTR("PMPaperWidth")
#define kQVPMPaperHeightKey CFSTR("PMPaperHeight")
#define kQVPMOrientationKey CFSTR("PMOrientation")

// ---- every object ----
OSStatus PMRetain(PMObject object);
OSStatus PMRelease(PMObject object);

// ---- print session ----
OSStatus PMCreateSession(PMPrintSession* session);
// The printer is lent; kPMInvalidPrinter when the session has none.
OSStatus PMSessionGetCurrentPrinter(PMPrintSession session, PMPrinter* currentPrinter);
// The session keeps a reference to the printer; a null printer clears it.
OSStatus PMSessionSetCurrentPMPrinter(PMPrintSession session, PMPrinter printer);
// The data is lent; kPMKeyNotFound (and a null data) when the key holds nothing.
OSStatus PMSessionGetDataFromSession(PMPrintSession session, CFStringRef key, CFTypeRef* data);
// A null data removes the key.
OSStatus PMSessionSetDataInSession(PMPrintSession session, CFStringRef key, CFTypeRef data);

// ---- printer ----
// A printer of the given identifier; a null device URI makes one without a URI.
OSStatus QVPMPrinterCreate(CFStringRef printerID, CFURLRef deviceURI, PMPrinter* printer);
// Lent; null for a null printer.
CFStringRef PMPrinterGetID(PMPrinter printer);
// kPMNoSuchEntry when the printer has no device URI.
OSStatus PMPrinterCopyDeviceURI(PMPrinter printer, CFURLRef* deviceURI);

// ---- print settings ----
OSStatus PMCreatePrintSettings(PMPrintSettings* settings);
// The value is lent; kPMKeyNotFound (and a null value) when the key holds nothing.
OSStatus PMPrintSettingsGetValue(PMPrintSettings settings, CFStringRef key, CFTypeRef* value);
// The settings keep the very value (a mutable dictionary stays shared with the caller);
// a null value removes the key.  The lock flag is accepted and has no effect.
OSStatus PMPrintSettingsSetValue(PMPrintSettings settings, CFStringRef key, CFTypeRef value, Boolean locked);
// The whole settings as an XML property list; kPMInvalidPrintSettings when they hold a
// value that a property list cannot.
OSStatus PMPrintSettingsCreateDataRepresentation(PMPrintSettings settings, CFDataRef* data, PMDataFormat format);

// ---- paper and page format ----
// A paper of the given name and size in points.
OSStatus QVPMPaperCreate(CFStringRef name, double width, double height, PMPaper* paper);
// A paper whose name is the very value given, none or not a text included, as a damaged
// page format can hold it.
OSStatus QVPMPaperCreateWithNameValue(CFTypeRef name, double width, double height, PMPaper* paper);
// Lent; what the paper holds as its name, whatever it is.
OSStatus PMPaperGetName(PMPaper paper, CFStringRef* name);

// A portrait page format on the paper (retained).
OSStatus PMCreatePageFormatWithPMPaper(PMPageFormat* pageFormat, PMPaper paper);
// Reads the data form (see the keys above).  The orientation defaults to portrait; data
// without a complete paper (name, width and height) gives a page format without paper.
// kPMInvalidParameter for data that is no XML property-list dictionary.
OSStatus PMPageFormatCreateWithDataRepresentation(CFDataRef data, PMPageFormat* pageFormat);
// Lent; kPMNoSuchEntry when the page format has no paper.
OSStatus PMGetPageFormatPaper(PMPageFormat pageFormat, PMPaper* paper);
// The paper's own rectangle, (0, 0) to (height, width), whatever the orientation;
// kPMNoSuchEntry without paper.
OSStatus PMGetUnadjustedPaperRect(PMPageFormat pageFormat, PMRect* paperRect);
OSStatus PMGetOrientation(PMPageFormat pageFormat, PMOrientation* orientation);
// kPMValueOutOfRange for a value outside 1 to 4.  The lock flag has no effect.
OSStatus PMSetOrientation(PMPageFormat pageFormat, PMOrientation orientation, Boolean lock);
