/*
 * Builds a print job in memory for tests and reads back what was stored in it. The constructor
 * fills a callback object with a session, settings and page format, then points the job's session
 * record at it; the destructor releases those three. Setting values sit at two levels: directly in
 * the print settings, or in a nested dictionary chosen by the current printer's identifier. Log
 * capture goes through one static list shared by every log object.
 */
#include "core_TestJob.h"

#include "QVPPD.h"

#include <cstring>
#include <stdexcept>

#include "QVSys.h"

std::string Text(CFTypeRef s) {
  if (!s) return "<none>";
  if (CFGetTypeID(s) != CFStringGetTypeID()) return "<no text>";
  auto text = static_cast<CFStringRef>(s);
  // UTF-8 needs at most three bytes per UTF-16 unit, so four plus the terminator is enough: a
  // length of 3 gives 13 bytes.
  std::vector<char> buf(static_cast<size_t>(CFStringGetLength(text)) * 4 + 1);
  if (!CFStringGetCString(text, buf.data(), static_cast<CFIndex>(buf.size()), kCFStringEncodingUTF8)) return "<bad>";
  return buf.data();
}

CFRef<CFStringRef> Str(const char* utf8) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8));
}

TestJob::TestJob(ppd_file_t* ppd, const char* printer) {
  callback.ppd = ppd;
  PMCreateSession(&callback.session);
  PMCreatePrintSettings(&callback.settings);
  if (ppd) {
    // Stores the bytes of the pointer itself, not the PPD's contents, so the PPD must outlive the
    // job.
    CFRef<CFDataRef> address(CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(&ppd), sizeof ppd));
    PMSessionSetDataInSession(callback.session, kPMPPDReferenceKey, address.get());
  }
  if (printer) {
    PMPrinter p = nullptr;
    QVPMPrinterCreate(Str(printer).get(), nullptr, &p);
    PMSessionSetCurrentPMPrinter(callback.session, p);
    PMRelease(p);
  }
  SetPaper("A4", 595, 842);
  // The record holds an address inside this job, so it is valid only while the job lives.
  session.object = &callback;
}

TestJob::~TestJob() {
  if (callback.format) PMRelease(callback.format);
  PMRelease(callback.settings);
  PMRelease(callback.session);
}

void TestJob::SetPaper(const char* name, double width, double height, PMOrientation orientation) {
  // Replaces the previous format, if there is one; on the constructor's call it is still null.
  if (callback.format) PMRelease(callback.format);
  callback.format = nullptr;
  if (name) {
    PMPaper paper = nullptr;
    QVPMPaperCreate(Str(name).get(), width, height, &paper);
    PMCreatePageFormatWithPMPaper(&callback.format, paper);
    PMRelease(paper);
  } else {
    // A page format read from a data form that names no paper.
    CFRef<CFMutableDictionaryRef> empty(CFDictionaryCreateMutable(kCFAllocatorDefault, 0,
                                                                  &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks));
    CFRef<CFDataRef> data(CFPropertyListCreateXMLData(kCFAllocatorDefault, empty.get()));
    PMPageFormatCreateWithDataRepresentation(data.get(), &callback.format);
  }
  // The last argument leaves the orientation unlocked.
  PMSetOrientation(callback.format, orientation, false);
}

// Only the session entry goes; callback.ppd keeps its pointer, so ppdFile() still returns it.
void TestJob::DropPPD() { PMSessionSetDataInSession(callback.session, kPMPPDReferenceKey, nullptr); }

CFTypeRef TestJob::Top(CFStringRef key) const {
  CFTypeRef v = nullptr;
  PMPrintSettingsGetValue(callback.settings, key, &v);
  return v;
}

void TestJob::SetTop(CFStringRef key, CFTypeRef value) { PMPrintSettingsSetValue(callback.settings, key, value, false); }

// Walks from the settings to the product dictionary, then to the entry under the printer's
// identifier. Without create, a missing level yields null and nothing is changed.
static CFMutableDictionaryRef ModelOf(const TestJob& job, bool create) {
  PMPrinter printer = nullptr;
  PMSessionGetCurrentPrinter(job.callback.session, &printer);
  CFStringRef id = PMPrinterGetID(printer);
  if (!id) return nullptr;
  auto product = static_cast<CFMutableDictionaryRef>(const_cast<void*>(job.Top(CFSTR("ZPX540-1"))));
  auto newDict = [] {
    return CFRef<CFMutableDictionaryRef>(CFDictionaryCreateMutable(kCFAllocatorDefault, 0,
                                                                   &kCFTypeDictionaryKeyCallBacks,
                                                                   &kCFTypeDictionaryValueCallBacks));
  };
  if (!product) {
    if (!create) return nullptr;
    auto made = newDict();
    PMPrintSettingsSetValue(job.callback.settings, CFSTR("ZPX540-1"), made.get(), false);
    product = made.get();
  }
  auto model = static_cast<CFMutableDictionaryRef>(const_cast<void*>(CFDictionaryGetValue(product, id)));
  if (!model && create) {
    auto made = newDict();
    CFDictionarySetValue(product, id, made.get());
    // The pointer stays usable after made is destroyed because dictionaries from newDict retain
    // their values.
    model = made.get();
  }
  return model;
}

CFTypeRef TestJob::Model(CFStringRef key) const {
  CFMutableDictionaryRef model = ModelOf(*this, false);
  return model ? CFDictionaryGetValue(model, key) : nullptr;
}

// Creates whichever dictionary levels are missing before storing the value.
void TestJob::SetModel(CFStringRef key, CFTypeRef value) { CFDictionarySetValue(ModelOf(*this, true), key, value); }

static void Capture(int, const char* line) { TestLog::Lines().push_back(line); }

TestLog::TestLog() {
  Lines().clear();
  // The list is emptied before the hook is installed, so it starts with this object's lines.
  QVSysLogSetHook(Capture);
}

TestLog::~TestLog() { QVSysLogSetHook(nullptr); }

std::vector<std::string>& TestLog::Lines() {
  // Being static, the lines can still be read after the log object is gone.
  static std::vector<std::string> lines;
  return lines;
}

std::string MarkedChoice(ppd_file_t* ppd, const char* option) {
  ppd_choice_t* marked = QVPPDFindMarkedChoice(ppd, option);
  return marked ? marked->choice : "";
}

void ForceMarked(ppd_file_t* ppd, const char* option, const char* choice) {
  ppd_choice_t* c = QVPPDFindChoice(QVPPDFindOption(ppd, option), choice);
  if (!c) throw std::runtime_error("no such choice");
  // The flag and the marked array are both updated, keeping the two records of a marked choice in
  // step.
  c->marked = 1;
  cupsArrayAdd(ppd->marked, c);
}
