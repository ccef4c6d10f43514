/*
 * Connects a pane's session to its print data: the context, the PPD, the print settings and the
 * page format. A control's choice travels from its index through the option record to a keyword,
 * which is stored in the model dictionary and then marked in the PPD. PDECoreOnInitialize must run
 * before model access, because PDECoreGetModelDictionary needs the product name it stores in the
 * context. PPD references are taken for a single operation and given back with FreePPDReference,
 * while most values read from the settings are borrowed.
 */
#include "PDECoreContext.h"

#include <syslog.h>

#include <memory>
#include <string>
#include <vector>

#include "NSBundle.h"
#include "PDECorePPD.h"
#include "PDEPlugIn.h"
#include "PDETicket.h"
#include "QVDebug.h"
#include "QVSys.h"

namespace {

const CFStringRef kProductName = CFSTR("ZPX540-1");
const CFStringRef kOrientationKey = CFSTR("com.apple.print.PageFormat.PMOrientation");

// The null test must come first, since CFGetTypeID may not be called on null. Callers rely on this
// check before they cast to CFStringRef.
bool IsString(CFTypeRef v) { return v && CFGetTypeID(v) == CFStringGetTypeID(); }

// The text in the encoding, NUL-terminated in a buffer of the given size; false when it
// does not fit, does not convert, or (with nonEmpty) is empty.
bool TextInto(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding encoding, bool nonEmpty) {
  if (!text || !CFStringGetCString(text, buffer, size, encoding)) return false;
  return !nonEmpty || buffer[0] != '\0';
}

// Keywords the PPD can hold are at most 40 bytes: a longer one is no PPD keyword and is
// not marked.
void MarkKeywords(ppd_file_t* ppd, CFStringRef option, CFStringRef choice) {
  // Room for 40 bytes and the NUL. The limit counts UTF-8 bytes, so 20 characters of 3 bytes each,
  // 60 in all, do not fit.
  char optionText[41], choiceText[41];
  if (TextInto(option, optionText, sizeof optionText, kCFStringEncodingUTF8, true) &&
      TextInto(choice, choiceText, sizeof choiceText, kCFStringEncodingUTF8, true))
    QVPPDMarkUnlessMarked(ppd, optionText, choiceText);
}

// Unlike MarkKeywords, this takes up to 254 characters and accepts empty text, but a single
// character outside ASCII in either string means that nothing is marked.
void MarkASCII(ppd_file_t* ppd, CFStringRef option, CFStringRef choice) {
  char optionText[255], choiceText[255];
  if (TextInto(option, optionText, sizeof optionText, kCFStringEncodingASCII, false) &&
      TextInto(choice, choiceText, sizeof choiceText, kCFStringEncodingASCII, false))
    QVPPDMarkUnlessMarked(ppd, optionText, choiceText);
}

// The caller must give a non-null result back with FreePPDReference. Null means that no PPD was
// obtained.
ppd_file_t* PPDOf(PDECoreSession* session) {
  ppd_file_t* ppd = nullptr;
  GetPPDReference(session, &ppd);
  return ppd;
}

// Without a model dictionary the value is dropped and the caller is not told; the callers here go
// on to mark the PPD all the same.
void SetInModel(PDECoreSession* session, CFStringRef key, CFStringRef value) {
  if (CFMutableDictionaryRef model = PDECoreGetModelDictionary(session)) CFDictionarySetValue(model, key, value);
}

CFRef<CFStringRef> KeyFromText(const char* key) {
  return CFRef<CFStringRef>(key ? CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8) : nullptr);
}

// The last two orientations trade places: kPMReversePortrait, 3 in the print framework, gives 4,
// and kPMReverseLandscape, 4 there, gives 3. Anything else, 0 included, gives -1.
SInt32 MappedOrientation(PMOrientation orientation) {
  switch (orientation) {
    case kPMPortrait:
      return 1;
    case kPMLandscape:
      return 2;
    case kPMReversePortrait:
      return 4;
    case kPMReverseLandscape:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

// ---- context ----

PDECoreContext* QVPDECoreGetContextArgument(PDECoreSession* session) { return session->Context; }
// The session and its context must both exist: neither this reader nor the four after it tests
// them.
PDECoreContext* PDECoreGetContextArgument(PDECoreSession* session) { return session->Context; }
CFStringRef PDECoreGetPPDProductNameArgument(PDECoreSession* session) { return session->Context->ppdProductName; }
CFStringRef PDECoreGetPluginNameArgument(PDECoreSession* session) { return session->Context->pluginName; }
CFStringRef PDECoreGetPrintQueueNameArgument(PDECoreSession* session) { return session->Context->printQueueName; }
_PPDUIOption* PDECoreGetPPDPapers(PDECoreSession* session) { return &session->Context->ppdPapers; }

// Reports noErr in every case. Without a printer or a PPD the matching context fields keep what
// they had, so later code must allow for a missing queue name.
OSStatus PDECoreOnInitialize(PDECoreSession* session) {
  if (!session || !session->Context) return noErr;
  PDECoreContext* context = session->Context;
  QVDebug* tracer = QVDebug::Start(session, CFSTR("PDECoreOnInitialize"));
  context->ppdProductName = kProductName;
  PMPrinter printer = nullptr;
  if (PMSessionGetCurrentPrinter(QVGetPMPrintSession(session), &printer) == kPMNoError && printer) {
    if (CFStringRef id = PMPrinterGetID(printer)) {
      context->printQueueName = CFRef<CFStringRef>::Retain(id);
      _DebugLog(tracer, CFSTR("thisPtr->printQueueName:%@"), context->printQueueName.get());
    }
  }
  ppd_file_t* ppd = nullptr;
  if (GetPPDReference(session, &ppd) == noErr && ppd) {
    // Kept whatever the answer: without a marked size the record still holds every
    // size, with the default as the current one.
    SetupPPDUIOption(&context->ppdPapers, ppd, "PageSize");
    FreePPDReference(ppd);
  }
  _LogEnd(tracer);
  return noErr;
}

// Empties the context but does not free the context itself.
void PDECoreContextRelease(PDECoreContext* context) {
  if (!context) return;
  context->printQueueName.reset();
  ClearPPDUIOption(&context->ppdPapers);
}

// Print settings and product name are required, and the log line error1:0 means that just the
// product name was missing. A missing queue name or an unfound product is logged too, but the
// lookup's result is still returned.
CFMutableDictionaryRef PDECoreGetModelDictionary(PDECoreSession* session) {
  PMPrintSettings settings = nullptr;
  OSStatus status = QVGetPrintSettings(session, &settings);
  PDECoreContext* context = session ? session->Context : nullptr;
  CFStringRef product = context ? context->ppdProductName : nullptr;
  if (status != noErr || !product) {
    QVSysLog(LOG_ERR, "PDECoreGetModelDictionary error1:%d", static_cast<int>(status));
    QVSysLog(LOG_ERR, "PDECoreGetModelDictionary error3");
    return nullptr;
  }
  Boolean productFound = false;
  CFMutableDictionaryRef model = ticketGetModelDictionaryFor(settings, product, context->printQueueName, &productFound);
  if (!productFound || !context->printQueueName) QVSysLog(LOG_ERR, "PDECoreGetModelDictionary error3");
  return model;
}

// ---- job ticket ----

OSStatus PDECustomGetJobTicketPPDDict(PDECoreSession* session, CFStringRef key, CFStringRef* value) {
  // On failure *value is left untouched, so the status must be checked first. On success the
  // string is borrowed from the model dictionary and must be retained to outlast it.
  CFMutableDictionaryRef model = PDECoreGetModelDictionary(session);
  if (!model) {
    QVSysLog(LOG_ERR, "PDECoreGetModelDictionary ERR");
    return -1;
  }
  CFTypeRef found = key ? CFDictionaryGetValue(model, key) : nullptr;
  if (!IsString(found) || !value) return -1;
  *value = static_cast<CFStringRef>(found);
  return noErr;
}

// Uses the control's option record, or a temporary one made from its key.
// PDEControlDataGetIntValue gives -1 for a pop-up without a record, so the temporary one helps the
// other kinds. The range test drops that -1 as well: with 3 choices, 0 to 2 pass. curIndex then
// follows the control.
void PDECustomSetJobTicketWithArgument(PDEControlData* control, PDECoreSession* session) {
  CFStringRef key = PDEControlDataKey(control);
  if (!key) return;
  ppd_file_t* ppd = PPDOf(session);
  _PPDUIOption* option = PDEControlDataPPDInfo(control);
  PPDUIOptionPtr temporary;
  if (!option && ppd) {
    temporary.reset(CreatePPDUIOptionWithCFKey(ppd, key));
    option = temporary.get();
  }
  const SInt32 v = PDEControlDataGetIntValue(control, true);
  if (option && v >= 0 && v < option->numChoices) {
    option->curIndex = static_cast<SInt16>(v);
    if (CFStringRef choice = PPDUIOptionIndexToKey(option, v)) {
      SetInModel(session, key, choice);
      if (ppd) MarkKeywords(ppd, key, choice);
    }
  }
  FreePPDReference(ppd);
}

// Without a PPD nothing is written, whereas PDECustomSetJobTicketWithArgument can still update the
// model. The option's curIndex is not changed here.
void UpdateTicketWithPPDOption(PDECoreSession* session, _PPDUIOption* option, SInt32 index) {
  if (!session || !option || index < 0 || index >= option->numChoices) return;
  ppd_file_t* ppd = PPDOf(session);
  if (!ppd) return;
  if (CFStringRef choice = PPDUIOptionIndexToKey(option, index); choice && option->keyword) {
    SetInModel(session, option->keyword, choice);
    MarkASCII(ppd, option->keyword, choice);
  }
  FreePPDReference(ppd);
}

void UpdateTicketWithPDEControl(PDEControlData* control, PDECoreSession* session) {
  const UInt32 kind = PDEControlDataKind(control);
  // The integer value of a text field is not a choice index, so text fields must not reach the
  // update below.
  if (!control || kind == kPDEControlKindEditText || kind == kPDEControlKindUnicodeEditText) return;
  UpdateTicketWithPPDOption(session, PDEControlDataPPDInfo(control), PDEControlDataGetIntValue(control, true));
}

OSStatus PDECustomSetJobTicketPPDDict(PDECoreSession* session, CFStringRef key, CFStringRef value) {
  ppd_file_t* ppd = PPDOf(session);
  if (!ppd || !key || !value) return noErr;
  SetInModel(session, key, value);
  MarkASCII(ppd, key, value);
  FreePPDReference(ppd);
  return noErr;
}

// Reads the print settings themselves, not the model dictionary. The status covers just getting
// the settings; the outcome of the string lookup is dropped, so callers should set *value to null
// beforehand and test it afterwards.
OSStatus PDECustomGetJobTicketPPDDictRoot(PDECoreSession* session, CFStringRef key, CFStringRef* value) {
  PMPrintSettings settings = nullptr;
  OSStatus status = QVGetPrintSettings(session, &settings);
  if (status == noErr && settings) QVPrintSettingsGetString(settings, key, value);
  return status;
}

OSStatus PDECustomGetJobTicketSInt32DictPMPrintSettingsRef(PDECoreSession* session, const char* key, SInt32* value) {
  PMPrintSettings settings = nullptr;
  OSStatus status = QVGetPrintSettings(session, &settings);
  if (status != noErr || !settings) return status;
  CFRef<CFStringRef> text = KeyFromText(key);
  // -10 marks a key that is null or not valid UTF-8. *value is not written in that case, while a
  // failed read below sets it to -1.
  if (!text) return -10;
  status = QVPrintSettingsGetSInt32(settings, text.get(), value);
  if (status != noErr && value) *value = -1;
  return status;
}

OSStatus PDECustomGetJobTicketSInt32DictPMPageFormatRef(PDECoreSession* session, const char* key, SInt32* value) {
  PMPageFormat format = nullptr;
  OSStatus status = QVGetPageFormat(session, &format);
  if (status != noErr) return status;
  CFRef<CFStringRef> text = KeyFromText(key);
  if (!text) return -10;
  status = QVPageFormatGetSInt32(format, text.get(), value);
  if (status != noErr && value) *value = -1;
  return status;
}

// ---- print session, print settings and page format ----

OSStatus QVGetPrintSettings(PDECoreSession* session, PMPrintSettings* settings) {
  if (!session || !settings || !session->object) return -1;
  *settings = session->object->printSettings();
  return noErr;
}

OSStatus QVGetPageFormat(PDECoreSession* session, PMPageFormat* format) {
  if (!session || !format || !session->object) return -1;
  *format = session->object->pageFormat();
  return noErr;
}

OSStatus QVGetDocumentPaperRect(PDECoreSession* session, PMRect* rect) {
  if (!session || !session->object) return -1;
  return PMGetUnadjustedPaperRect(session->object->pageFormat(), rect);
}

SInt32 QVIsPrintSettingsItem(PMPrintSettings settings, CFStringRef key) {
  CFTypeRef value = nullptr;
  return PMPrintSettingsGetValue(settings, key, &value) == kPMNoError ? 1 : 0;
}

OSStatus QVPrintSettingsSetItem(PMPrintSettings settings, CFStringRef key, CFTypeRef value, Boolean locked) {
  return PMPrintSettingsSetValue(settings, key, value, locked);
}

// The type of the value is not checked here or in QVPrintSettingsGetCFNumber, so the caller must
// test it before casting.
OSStatus QVPrintSettingsGetCFDictionary(PMPrintSettings settings, CFStringRef key, CFTypeRef* value) {
  return PMPrintSettingsGetValue(settings, key, value);
}

OSStatus QVPrintSettingsGetCFNumber(PMPrintSettings settings, CFStringRef key, CFTypeRef* value) {
  return PMPrintSettingsGetValue(settings, key, value);
}

// Without value this just tells whether the lookup succeeds. A value that is no string gives -1
// and null, but a failed lookup leaves *value as it was. The string is borrowed.
OSStatus QVPrintSettingsGetString(PMPrintSettings settings, CFStringRef key, CFStringRef* value) {
  CFTypeRef found = nullptr;
  OSStatus status = PMPrintSettingsGetValue(settings, key, &found);
  if (status != kPMNoError || !value) return status;
  *value = nullptr;
  if (!IsString(found)) return -1;
  *value = static_cast<CFStringRef>(found);
  return noErr;
}

OSStatus QVPrintSettingsGetBoolean(PMPrintSettings settings, CFStringRef key, Boolean* value) {
  CFTypeRef found = nullptr;
  OSStatus status = PMPrintSettingsGetValue(settings, key, &found);
  if (status != kPMNoError || !value) return status;
  *value = 0;
  if (!found || CFGetTypeID(found) != CFBooleanGetTypeID()) return -1;
  *value = found == kCFBooleanTrue ? 1 : 0;
  return noErr;
}

OSStatus QVPrintSettingsGetSInt32(PMPrintSettings settings, CFStringRef key, SInt32* value) {
  CFTypeRef found = nullptr;
  OSStatus status = PMPrintSettingsGetValue(settings, key, &found);
  if (status != kPMNoError || !value) return status;
  // A wrong type leaves *value untouched here, whereas the string and boolean readers clear it
  // first.
  if (!found || CFGetTypeID(found) != CFNumberGetTypeID()) return -1;
  SInt32 number = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(found), kCFNumberSInt32Type, &number);
  *value = number;
  return noErr;
}

// Finds the paper by writing the settings out as XML data and reading that back as a page format.
// Failures on the way still give noErr with a null name, so *name must be tested; a name that is
// returned must be released by the caller.
OSStatus QVPrintSettingsGetPaperName(PMPrintSettings settings, CFStringRef* name) {
  if (!settings || !name) return paramErr;
  *name = nullptr;
  CFRef<CFDataRef> data;
  if (PMPrintSettingsCreateDataRepresentation(settings, data.out(), kPMDataFormatXMLDefault) != kPMNoError || !data)
    return noErr;
  PMPageFormat format = nullptr;
  if (PMPageFormatCreateWithDataRepresentation(data.get(), &format) != kPMNoError || !format) return noErr;
  // The name is the page format's; the caller's own reference keeps it once the page
  // format, made only for this question, is gone.
  PMPaper paper = nullptr;
  CFStringRef paperName = nullptr;
  if (PMGetPageFormatPaper(format, &paper) == kPMNoError && paper && PMPaperGetName(paper, &paperName) == kPMNoError &&
      paperName)
    *name = static_cast<CFStringRef>(CFRetain(paperName));
  PMRelease(format);
  return noErr;
}

// The name is borrowed here, unlike the one from QVPrintSettingsGetPaperName, and must not be
// released by the caller.
OSStatus QVPageFormatGetPaperName(PMPageFormat format, CFStringRef* name) {
  if (!format) return kPMInvalidPageFormat;
  PMPaper paper = nullptr;
  OSStatus status = PMGetPageFormatPaper(format, &paper);
  if (status != kPMNoError) return status;
  return PMPaperGetName(paper, name);
}

OSStatus QVPageFormatGetOrientation(PMPageFormat format, PMOrientation* orientation) {
  return PMGetOrientation(format, orientation);
}

OSStatus QVPageFormatGetSInt32(PMPageFormat format, CFStringRef key, SInt32* value) {
  if (!key || CFStringCompare(key, kOrientationKey, 0) != kCFCompareEqualTo) {
    if (value) *value = -1;
    return -1;
  }
  // Starts at 0, which MappedOrientation turns into -1, so a failed read that leaves it unset does
  // not look like a real orientation.
  PMOrientation orientation = 0;
  OSStatus status = PMGetOrientation(format, &orientation);
  if (value) *value = MappedOrientation(orientation);
  return status;
}

// ---- others ----

CFStringRef QVCopyLocalizedStringFromTableInBundle(PDECoreSession* session, CFStringRef key, CFStringRef table) {
  if (!session || !session->Bundle) return nullptr;
  // release() hands the reference over, so the caller owns the string and must release it.
  return session->Bundle->localizedStringForKey(key, nullptr, table).release();
}

void CoArrayAddObject(CFMutableArrayRef array, CFTypeRef object) {
  if (array && object) CFArrayAppendValue(array, object);
}
