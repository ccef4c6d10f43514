/*
 * Keeps a print job's objects as counted heap records: a session points to a printer, a page
 * format to a paper, and sessions and settings each carry a dictionary. Apart from PMRetain and
 * PMRelease, functions handed such an object check the kind in its header before they touch its
 * fields, so a null or mismatched one is refused. A new object starts with one reference, which
 * belongs to its creator. Sessions and page formats own a reference to what they point to and drop
 * it in their destructors, so releasing the last holder can free the object behind it too.
 */
#include "QVPrinting.h"

#include <atomic>
#include <cmath>

// Every object starts with this header so that PMRetain and PMRelease can take any of
// them and a function handed an object of the wrong kind can refuse it.
struct QVPMObjectHeader {
  // Only the first value is set; the others count up from it, so kPrinter is 0x514d5354 and kPaper
  // 0x514d5357. IsKind compares for equality alone.
  enum Kind : UInt32 { kSession = 0x514d5353, kPrinter, kSettings, kPageFormat, kPaper };
  explicit QVPMObjectHeader(Kind k) : kind(k) {}
  // Virtual because PMRelease deletes through the header type; the derived destructor must run to
  // give back a session's printer or a page format's paper.
  virtual ~QVPMObjectHeader() = default;
  Kind kind;
  // Mutable so that PMRetain can count through the const pointer that PMObject is. The initial 1
  // is the creator's reference.
  mutable std::atomic<long> references{1};
};

struct QVPMPrinter : QVPMObjectHeader {
  QVPMPrinter() : QVPMObjectHeader(kPrinter) {}
  CFRef<CFStringRef> identifier;
  CFRef<CFURLRef> deviceURI;
};

struct QVPMPrintSession : QVPMObjectHeader {
  QVPMPrintSession() : QVPMObjectHeader(kSession) {}
  ~QVPMPrintSession() override {
    if (printer) PMRelease(printer);
  }
  // An owned reference, or null while no printer is set.
  PMPrinter printer = nullptr;
  CFRef<CFMutableDictionaryRef> data;
};

struct QVPMPrintSettings : QVPMObjectHeader {
  QVPMPrintSettings() : QVPMObjectHeader(kSettings) {}
  CFRef<CFMutableDictionaryRef> values;
};

struct QVPMPaper : QVPMObjectHeader {
  QVPMPaper() : QVPMObjectHeader(kPaper) {}
  // Normally a text; a paper made by QVPMPaperCreateWithNameValue may hold anything.
  CFRef<CFTypeRef> name;
  double width = 0;
  double height = 0;
};

struct QVPMPageFormat : QVPMObjectHeader {
  QVPMPageFormat() : QVPMObjectHeader(kPageFormat) {}
  ~QVPMPageFormat() override {
    if (paper) PMRelease(paper);
  }
  // An owned reference. Null is a valid state: data without a usable paper still makes a page
  // format, so readers must test it.
  PMPaper paper = nullptr;
  PMOrientation orientation = kPMPortrait;
};

namespace {

// The handle passes through const void*, so the cast holds only while the header is the first base
// of each object type, at the object's own address. The pointer must be null or point to a live
// object, since the kind is read from its memory.
bool IsKind(const void* object, QVPMObjectHeader::Kind kind) {
  return object && static_cast<const QVPMObjectHeader*>(object)->kind == kind;
}

// The type callbacks make the dictionary retain its values and compare keys by content. That is
// why the getters can lend a value: it stays alive while the dictionary holds it.
CFMutableDictionaryRef NewDictionary() {
  return CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                   &kCFTypeDictionaryValueCallBacks);
}

bool IsString(CFTypeRef v) { return v && CFGetTypeID(v) == CFStringGetTypeID(); }

// The null test comes first because CFGetTypeID needs an object. On false, out may already have
// been written, with an infinity for example, so callers use it only after true.
bool NumberValue(CFTypeRef v, double* out) {
  if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberDoubleType, out) && std::isfinite(*out);
}

}  // namespace

OSStatus PMRetain(PMObject object) {
  if (!object) return kPMInvalidParameter;
  static_cast<const QVPMObjectHeader*>(object)->references.fetch_add(1);
  return kPMNoError;
}

OSStatus PMRelease(PMObject object) {
  if (!object) return kPMInvalidParameter;
  auto* header = const_cast<QVPMObjectHeader*>(static_cast<const QVPMObjectHeader*>(object));
  // fetch_sub returns the count before the subtraction, so 1 means this call gave up the last
  // reference. With two holders the first release sees 2 and deletes nothing.
  if (header->references.fetch_sub(1) == 1) delete header;
  return kPMNoError;
}

// ---- print session ----

OSStatus PMCreateSession(PMPrintSession* session) {
  if (!session) return kPMInvalidParameter;
  auto* s = new QVPMPrintSession;
  s->data = CFRef<CFMutableDictionaryRef>(NewDictionary());
  *session = s;
  return kPMNoError;
}

OSStatus PMSessionGetCurrentPrinter(PMPrintSession session, PMPrinter* currentPrinter) {
  if (!IsKind(session, QVPMObjectHeader::kSession)) return kPMInvalidPrintSession;
  if (!currentPrinter) return kPMInvalidParameter;
  if (!session->printer) return kPMInvalidPrinter;
  *currentPrinter = session->printer;
  return kPMNoError;
}

OSStatus PMSessionSetCurrentPMPrinter(PMPrintSession session, PMPrinter printer) {
  if (!IsKind(session, QVPMObjectHeader::kSession)) return kPMInvalidPrintSession;
  if (printer && !IsKind(printer, QVPMObjectHeader::kPrinter)) return kPMInvalidPrinter;
  // Retained before the old printer is released: if both are the same object and the session holds
  // its only reference, the other order would delete it before it is stored again.
  if (printer) PMRetain(printer);
  if (session->printer) PMRelease(session->printer);
  session->printer = printer;
  return kPMNoError;
}

OSStatus PMSessionGetDataFromSession(PMPrintSession session, CFStringRef key, CFTypeRef* data) {
  if (!IsKind(session, QVPMObjectHeader::kSession)) return kPMInvalidPrintSession;
  if (!key || !data) return kPMInvalidParameter;
  *data = CFDictionaryGetValue(session->data.get(), key);
  return *data ? kPMNoError : kPMKeyNotFound;
}

OSStatus PMSessionSetDataInSession(PMPrintSession session, CFStringRef key, CFTypeRef data) {
  if (!IsKind(session, QVPMObjectHeader::kSession)) return kPMInvalidPrintSession;
  if (!key) return kPMInvalidParameter;
  if (data)
    CFDictionarySetValue(session->data.get(), key, data);
  else
    CFDictionaryRemoveValue(session->data.get(), key);
  return kPMNoError;
}

// ---- printer ----

OSStatus QVPMPrinterCreate(CFStringRef printerID, CFURLRef deviceURI, PMPrinter* printer) {
  if (!printerID || !printer) return kPMInvalidParameter;
  auto* p = new QVPMPrinter;
  p->identifier = CFRef<CFStringRef>(CFStringCreateCopy(kCFAllocatorDefault, printerID));
  p->deviceURI = CFRef<CFURLRef>::Retain(deviceURI);
  *printer = p;
  return kPMNoError;
}

CFStringRef PMPrinterGetID(PMPrinter printer) {
  if (!IsKind(printer, QVPMObjectHeader::kPrinter)) return nullptr;
  return printer->identifier.get();
}

OSStatus PMPrinterCopyDeviceURI(PMPrinter printer, CFURLRef* deviceURI) {
  if (!IsKind(printer, QVPMObjectHeader::kPrinter)) return kPMInvalidPrinter;
  if (!deviceURI) return kPMInvalidParameter;
  *deviceURI = nullptr;
  // The result was cleared above, so a caller that ignores the status finds null here and not a
  // stale pointer.
  if (!printer->deviceURI) return kPMNoSuchEntry;
  *deviceURI = static_cast<CFURLRef>(CFRetain(printer->deviceURI.get()));
  return kPMNoError;
}

// ---- print settings ----

OSStatus PMCreatePrintSettings(PMPrintSettings* settings) {
  if (!settings) return kPMInvalidParameter;
  auto* s = new QVPMPrintSettings;
  s->values = CFRef<CFMutableDictionaryRef>(NewDictionary());
  *settings = s;
  return kPMNoError;
}

OSStatus PMPrintSettingsGetValue(PMPrintSettings settings, CFStringRef key, CFTypeRef* value) {
  if (!IsKind(settings, QVPMObjectHeader::kSettings)) return kPMInvalidPrintSettings;
  if (!key || !value) return kPMInvalidParameter;
  *value = CFDictionaryGetValue(settings->values.get(), key);
  return *value ? kPMNoError : kPMKeyNotFound;
}

OSStatus PMPrintSettingsSetValue(PMPrintSettings settings, CFStringRef key, CFTypeRef value, Boolean) {
  if (!IsKind(settings, QVPMObjectHeader::kSettings)) return kPMInvalidPrintSettings;
  if (!key) return kPMInvalidParameter;
  if (value)
    CFDictionarySetValue(settings->values.get(), key, value);
  else
    CFDictionaryRemoveValue(settings->values.get(), key);
  return kPMNoError;
}

OSStatus PMPrintSettingsCreateDataRepresentation(PMPrintSettings settings, CFDataRef* data, PMDataFormat format) {
  if (!IsKind(settings, QVPMObjectHeader::kSettings)) return kPMInvalidPrintSettings;
  if (!data || format != kPMDataFormatXMLDefault) return kPMInvalidParameter;
  *data = CFPropertyListCreateXMLData(kCFAllocatorDefault, settings->values.get());
  return *data ? kPMNoError : kPMInvalidPrintSettings;
}

// ---- paper and page format ----

OSStatus QVPMPaperCreate(CFStringRef name, double width, double height, PMPaper* paper) {
  // The finite tests are needed beside the comparisons: a NaN is not <= 0, and neither is positive
  // infinity, so both would pass as sizes.
  if (!name || !paper || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
    return kPMInvalidParameter;
  auto* p = new QVPMPaper;
  p->name = CFRef<CFTypeRef>(CFStringCreateCopy(kCFAllocatorDefault, name));
  p->width = width;
  p->height = height;
  *paper = p;
  return kPMNoError;
}

OSStatus QVPMPaperCreateWithNameValue(CFTypeRef name, double width, double height, PMPaper* paper) {
  // The text passed here only satisfies the null-name test and is replaced on the next line. A
  // null paper pointer is refused inside the call, so it is dereferenced only after success.
  OSStatus status = QVPMPaperCreate(CFSTR(""), width, height, paper);
  if (status == kPMNoError) (*paper)->name = CFRef<CFTypeRef>::Retain(name);
  return status;
}

OSStatus PMPaperGetName(PMPaper paper, CFStringRef* name) {
  // The cast converts and checks nothing. A paper from QVPMPaperCreateWithNameValue can yield
  // another type or null with kPMNoError, so callers test the type before using the name as text.
  if (!IsKind(paper, QVPMObjectHeader::kPaper) || !name) return kPMInvalidParameter;
  *name = static_cast<CFStringRef>(paper->name.get());
  return kPMNoError;
}

OSStatus PMCreatePageFormatWithPMPaper(PMPageFormat* pageFormat, PMPaper paper) {
  if (!pageFormat || !IsKind(paper, QVPMObjectHeader::kPaper)) return kPMInvalidParameter;
  auto* f = new QVPMPageFormat;
  // The page format takes its own reference; the caller keeps the one it had and still has to
  // release it.
  PMRetain(paper);
  f->paper = paper;
  *pageFormat = f;
  return kPMNoError;
}

OSStatus PMPageFormatCreateWithDataRepresentation(CFDataRef data, PMPageFormat* pageFormat) {
  if (!data || !pageFormat) return kPMInvalidParameter;
  // Owns the parsed tree; dict and the values read from it below are borrowed and last only as
  // long as this does.
  CFRef<CFPropertyListRef> plist(
      CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable, nullptr));
  if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID()) return kPMInvalidParameter;
  auto dict = static_cast<CFDictionaryRef>(plist.get());

  auto* f = new QVPMPageFormat;
  double orientation = 0;
  // Only whole numbers from 1 to 4 are taken: 3 gives reverse portrait, while 2.5 fails the floor
  // test and 0 the range, both leaving portrait in place.
  if (NumberValue(CFDictionaryGetValue(dict, kQVPMOrientationKey), &orientation) && orientation >= 1 &&
      orientation <= 4 && orientation == std::floor(orientation))
    f->orientation = static_cast<PMOrientation>(orientation);

  CFTypeRef name = CFDictionaryGetValue(dict, kQVPMPaperNameKey);
  double width = 0, height = 0;
  if (IsString(name) && NumberValue(CFDictionaryGetValue(dict, kQVPMPaperWidthKey), &width) &&
      NumberValue(CFDictionaryGetValue(dict, kQVPMPaperHeightKey), &height)) {
    PMPaper paper = nullptr;
    // The new paper's single reference moves straight into the page format, so there is no
    // PMRetain as in PMCreatePageFormatWithPMPaper; one here would keep the paper from ever being
    // freed. A size such as width 0 is refused by QVPMPaperCreate, and the page format then stays
    // without paper.
    if (QVPMPaperCreate(static_cast<CFStringRef>(name), width, height, &paper) == kPMNoError) f->paper = paper;
  }
  *pageFormat = f;
  return kPMNoError;
}

OSStatus PMGetPageFormatPaper(PMPageFormat pageFormat, PMPaper* paper) {
  if (!IsKind(pageFormat, QVPMObjectHeader::kPageFormat)) return kPMInvalidPageFormat;
  if (!paper) return kPMInvalidParameter;
  *paper = pageFormat->paper;
  return pageFormat->paper ? kPMNoError : kPMNoSuchEntry;
}

OSStatus PMGetUnadjustedPaperRect(PMPageFormat pageFormat, PMRect* paperRect) {
  if (!IsKind(pageFormat, QVPMObjectHeader::kPageFormat)) return kPMInvalidPageFormat;
  if (!paperRect) return kPMInvalidParameter;
  // PMRect runs top, left, bottom, right, so height comes before width: a paper 612 wide and 792
  // high gives {0, 0, 792, 612}, in landscape too.
  if (!pageFormat->paper) return kPMNoSuchEntry;
  *paperRect = PMRect{0, 0, pageFormat->paper->height, pageFormat->paper->width};
  return kPMNoError;
}

OSStatus PMGetOrientation(PMPageFormat pageFormat, PMOrientation* orientation) {
  if (!IsKind(pageFormat, QVPMObjectHeader::kPageFormat)) return kPMInvalidPageFormat;
  if (!orientation) return kPMInvalidParameter;
  *orientation = pageFormat->orientation;
  return kPMNoError;
}

OSStatus PMSetOrientation(PMPageFormat pageFormat, PMOrientation orientation, Boolean) {
  if (!IsKind(pageFormat, QVPMObjectHeader::kPageFormat)) return kPMInvalidPageFormat;
  // The four orientations are the consecutive values 1 to 4, so the two comparisons cover them; a
  // refused value leaves the old orientation.
  if (orientation < kPMPortrait || orientation > kPMReverseLandscape) return kPMValueOutOfRange;
  pageFormat->orientation = orientation;
  return kPMNoError;
}
