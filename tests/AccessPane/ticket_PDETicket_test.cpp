// The security pane's getter and copy of the model dictionary, on print settings laid out
// as both panes share them.
#include <gtest/gtest.h>

#include <string>

#include "PDETicket.h"
#include "QVTestText.h"

namespace {

using qvtest::Text;

// The CF type callbacks make the dictionary retain its keys and values and compare keys by
// content, so a CFSTR key finds an entry stored under an equal string made at run time. Capacity 0
// sets no limit on the entries.
CFRef<CFMutableDictionaryRef> Dict() {
  return CFRef<CFMutableDictionaryRef>(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

// One print job: empty settings plus a session whose current printer has the given identifier.
// Passing nullptr leaves the session without a printer set.
struct Job {
  explicit Job(const char* printer = "Queue_1") {
    PMCreatePrintSettings(&settings);
    PMCreateSession(&session);
    if (printer) {
      CFRef<CFStringRef> id(CFStringCreateWithCString(nullptr, printer, kCFStringEncodingUTF8));
      PMPrinter p = nullptr;
      QVPMPrinterCreate(id.get(), nullptr, &p);
      PMSessionSetCurrentPMPrinter(session, p);
      // Gives up the reference from the create call; the tests look up the printer through the
      // session afterwards, so the session has to hold its own.
      PMRelease(p);
    }
  }
  ~Job() {
    PMRelease(settings);
    PMRelease(session);
  }
  // Returns a borrowed value, not to be released by the caller. The status is ignored because v
  // starts as null, which is what the tests expect for an absent key.
  CFTypeRef Top(CFStringRef key) {
    CFTypeRef v = nullptr;
    PMPrintSettingsGetValue(settings, key, &v);
    return v;
  }
  // The final false leaves the entry unlocked.
  void SetTop(CFStringRef key, CFTypeRef value) { PMPrintSettingsSetValue(settings, key, value, false); }
  PMPrintSettings settings = nullptr;
  PMPrintSession session = nullptr;
};

TEST(Ticket, FirstUseMakesBothLevelsUnderTheProductNameAndThePrinter) {
  Job job;
  EXPECT_EQ(Text(ticketGetPrintQueueName(job.session)), "Queue_1");
  CFMutableDictionaryRef model = ticketGetModelDictionary(job.settings, job.session);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(CFDictionaryGetCount(model), 0);
  auto product = static_cast<CFDictionaryRef>(job.Top(CFSTR("ZPX540-1")));
  ASSERT_NE(product, nullptr);
  // Compares pointers, not contents: the getter must hand out the very object stored in the
  // settings, or entries written through it would not reach the job.
  EXPECT_EQ(CFDictionaryGetValue(product, CFSTR("Queue_1")), model);
  EXPECT_EQ(ticketGetModelDictionary(job.settings, job.session), model);
}

TEST(Ticket, FindsTheDictionaryTheOtherPaneMade) {
  Job job;
  CFRef<CFMutableDictionaryRef> model = Dict();
  CFDictionarySetValue(model.get(), CFSTR("QVEconoMode"), CFSTR("True"));
  CFRef<CFMutableDictionaryRef> product = Dict();
  CFDictionarySetValue(product.get(), CFSTR("Queue_1"), model.get());
  job.SetTop(CFSTR("ZPX540-1"), product.get());
  EXPECT_EQ(ticketGetModelDictionary(job.settings, job.session), model.get());

  // Another printer of the same session has a dictionary of its own.
  Job other("Queue_2");
  // Both jobs hold the same product object, so the Queue_2 dictionary added through the second job
  // shows up in product, whose count goes from 1 to 2.
  other.SetTop(CFSTR("ZPX540-1"), product.get());
  CFMutableDictionaryRef second = ticketGetModelDictionary(other.settings, other.session);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, model.get());
  EXPECT_EQ(CFDictionaryGetCount(product.get()), 2);
}

TEST(Ticket, NoPrinterOrALevelThatIsNoDictionaryGivesNone) {
  {
    Job job(nullptr);
    EXPECT_EQ(ticketGetPrintQueueName(job.session), nullptr);
    EXPECT_EQ(ticketGetModelDictionary(job.settings, job.session), nullptr);
  }
  {
    Job job;
    // A value of the wrong type at the product level must be left as it is, not replaced by a new
    // dictionary.
    job.SetTop(CFSTR("ZPX540-1"), CFSTR("a text"));
    EXPECT_EQ(ticketGetModelDictionary(job.settings, job.session), nullptr);
    EXPECT_EQ(Text(job.Top(CFSTR("ZPX540-1"))), "a text");
  }
  {
    Job job;
    CFRef<CFMutableDictionaryRef> product = Dict();
    // Here the product level is sound and the wrong type sits one level down, under the printer's
    // name.
    CFDictionarySetValue(product.get(), CFSTR("Queue_1"), CFSTR("a text"));
    job.SetTop(CFSTR("ZPX540-1"), product.get());
    EXPECT_EQ(ticketGetModelDictionary(job.settings, job.session), nullptr);
    ticketCopyToRoot(job.settings, job.session);  // nothing to copy
    EXPECT_EQ(job.Top(CFSTR("Queue_1")), nullptr);
  }
}

TEST(Ticket, ImmutableLevelsBecomeWritableCopiesWithTheirEntries) {
  Job job;
  CFRef<CFMutableDictionaryRef> entries = Dict();
  CFDictionarySetValue(entries.get(), CFSTR("QVBrightness"), CFSTR("Plus1"));
  // CFDictionaryCreateCopy yields an immutable dictionary. With both levels frozen, a writable
  // model can be stored only after the product level has been replaced too.
  CFRef<CFDictionaryRef> model(CFDictionaryCreateCopy(nullptr, entries.get()));
  CFRef<CFMutableDictionaryRef> products = Dict();
  CFDictionarySetValue(products.get(), CFSTR("Queue_1"), model.get());
  CFRef<CFDictionaryRef> frozen(CFDictionaryCreateCopy(nullptr, products.get()));
  job.SetTop(CFSTR("ZPX540-1"), frozen.get());

  CFMutableDictionaryRef writable = ticketGetModelDictionary(job.settings, job.session);
  ASSERT_NE(writable, nullptr);
  ASSERT_TRUE(QVCFIsMutable(writable));
  EXPECT_EQ(Text(CFDictionaryGetValue(writable, CFSTR("QVBrightness"))), "Plus1");
  // Writing and then fetching again shows that the writable copy was put back into the settings; a
  // copy merely handed out would lose userType on the next call.
  CFDictionarySetValue(writable, CFSTR("com.quarvel.printers.ZPX540-1.userType"), CFSTR("private"));
  CFMutableDictionaryRef again = ticketGetModelDictionary(job.settings, job.session);
  EXPECT_EQ(again, writable);
  EXPECT_EQ(Text(CFDictionaryGetValue(again, CFSTR("com.quarvel.printers.ZPX540-1.userType"))), "private");
}

TEST(Ticket, TheCopyToTheRootCarriesTheOtherPanesEntriesAndRemovesNothing) {
  Job job;
  CFMutableDictionaryRef model = ticketGetModelDictionary(job.settings, job.session);
  ASSERT_NE(model, nullptr);
  job.SetTop(CFSTR("QVSimSource"), CFSTR("Offset1"));  // an entry left at the top level
  int two = 2;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &two));
  CFDictionarySetValue(model, CFSTR("com.quarvel.printers.ZPX540-1.secureKey"), CFSTR("9F3A"));
  CFDictionarySetValue(model, CFSTR("QVImageRGBSource"), CFSTR("sRGB"));  // the colour pane's
  // Print settings are keyed by strings, so this entry has no place at the top level; the copy
  // must get past it and still deliver the text-keyed ones.
  CFDictionarySetValue(model, number.get(), CFSTR("not a text key"));
  ticketCopyToRoot(job.settings, job.session);
  EXPECT_EQ(Text(job.Top(CFSTR("com.quarvel.printers.ZPX540-1.secureKey"))), "9F3A");
  EXPECT_EQ(Text(job.Top(CFSTR("QVImageRGBSource"))), "sRGB");
  EXPECT_EQ(Text(job.Top(CFSTR("QVSimSource"))), "Offset1");
  // The copy works from the entries the model holds now, so a key dropped from it keeps its
  // earlier value at the top level.
  CFDictionaryRemoveValue(model, CFSTR("QVImageRGBSource"));
  ticketCFDictionaryMapToTicket(job.settings, model);
  EXPECT_EQ(Text(job.Top(CFSTR("QVImageRGBSource"))), "sRGB");
  // A null dictionary must be accepted; returning without a crash is the whole check.
  ticketCFDictionaryMapToTicket(job.settings, nullptr);
}

}  // namespace
