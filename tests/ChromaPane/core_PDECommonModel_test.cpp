// The model dictionary inside the print settings: found or made on demand, read with a
// type check, and copied to the top level.
#include <gtest/gtest.h>

#include <string>

#include "PDECommon.h"
#include "QVPrinting.h"
#include "QVTestText.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

using qvtest::Text;

// These callbacks make the dictionary retain what it holds and compare keys by content, so a value
// can be found through another string object with the same characters.
CFRef<CFMutableDictionaryRef> Dict() {
  return CFRef<CFMutableDictionaryRef>(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

// Print settings and a session whose current printer is "Queue_1" (or none).
struct Job {
  explicit Job(bool printer = true) {
    PMCreatePrintSettings(&settings);
    PMCreateSession(&session);
    if (printer) {
      PMPrinter p = nullptr;
      QVPMPrinterCreate(CFSTR("Queue_1"), nullptr, &p);
      PMSessionSetCurrentPMPrinter(session, p);
      // Gives up the reference from the create call. From here on the printer lives through the
      // session's own hold on it.
      PMRelease(p);
    }
  }
  ~Job() {
    PMRelease(settings);
    PMRelease(session);
  }
  // Reads the top level of the print settings directly, past the functions under test. The result
  // is null for a missing key, and it is borrowed: nothing here releases it.
  CFTypeRef Top(CFStringRef key) {
    CFTypeRef v = nullptr;
    PMPrintSettingsGetValue(settings, key, &v);
    return v;
  }
  PMPrintSettings settings = nullptr;
  PMPrintSession session = nullptr;
};

TEST(ModelDictionary, FirstUseMakesBothLevelsAndLaterUsesFindTheSameObject) {
  Job job;
  // The model lies two levels down: product name "ZPX540-1", then queue name "Queue_1". Both
  // dictionaries are made by this call, and the comparisons of pointers below show that the stored
  // object itself is handed out, not a copy.
  CFMutableDictionaryRef model = Common::commonGetModelDictionary_session(job.settings, job.session);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(CFDictionaryGetCount(model), 0);
  CFTypeRef product = job.Top(CFSTR("ZPX540-1"));
  ASSERT_TRUE(product && CFGetTypeID(product) == CFDictionaryGetTypeID());
  EXPECT_EQ(CFDictionaryGetValue(static_cast<CFDictionaryRef>(product), CFSTR("Queue_1")), model);
  CFDictionarySetValue(model, CFSTR("QVEconoMode"), CFSTR("True"));
  EXPECT_EQ(Common::commonGetModelDictionary_session(job.settings, job.session), model);
  EXPECT_EQ(CFGetRetainCount(model), 1);  // the print settings hold it, the pane lends it
}

// The queue name is the second key of the path, so without a printer there is no place for the
// model. The product name does not depend on the printer and is the same for a null argument.
TEST(ModelDictionary, WithoutACurrentPrinterThereIsNone) {
  Job job(false);
  EXPECT_EQ(Common::commonGetModelDictionary_session(job.settings, job.session), nullptr);
  EXPECT_EQ(Common::commonGetPrintQueueName(job.session), nullptr);
  EXPECT_EQ(Common::commonGetPrintQueueName(nullptr), nullptr);
  EXPECT_EQ(Text(Common::commonGetPPDProductName(&job)), "ZPX540-1");
  EXPECT_EQ(Text(Common::commonGetPPDProductName(nullptr)), "ZPX540-1");
}

// Each block spoils one level: first the product entry, then the queue entry inside a proper
// product dictionary. In both cases the text found there must survive, so the call may not replace
// it with a new dictionary.
TEST(ModelDictionary, ALevelThatIsNoDictionaryGivesNoneAndStaysAsItIs) {
  {
    Job job;
    PMPrintSettingsSetValue(job.settings, CFSTR("ZPX540-1"), CFSTR("a text"), false);
    EXPECT_EQ(Common::commonGetModelDictionary_session(job.settings, job.session), nullptr);
    EXPECT_EQ(Text(job.Top(CFSTR("ZPX540-1"))), "a text");
  }
  {
    Job job;
    CFRef<CFMutableDictionaryRef> product = Dict();
    CFDictionarySetValue(product.get(), CFSTR("Queue_1"), CFSTR("a text"));
    PMPrintSettingsSetValue(job.settings, CFSTR("ZPX540-1"), product.get(), false);
    EXPECT_EQ(Common::commonGetModelDictionary_session(job.settings, job.session), nullptr);
    EXPECT_EQ(Text(CFDictionaryGetValue(product.get(), CFSTR("Queue_1"))), "a text");
  }
}

TEST(ModelDictionary, LevelsHandedBackImmutableAreReplacedByWritableCopies) {
  Job job;
  // As print settings restored from a saved form: both levels immutable, with entries of
  // another printer and of the security pane.
  CFRef<CFMutableDictionaryRef> stored = Dict();
  CFDictionarySetValue(stored.get(), CFSTR("com.quarvel.printers.ZPX540-1.userName"), CFSTR("4A6F"));
  // The inner dictionary is frozen before it is stored, the outer one after both queues are in.
  // The copies are shallow, so the frozen outer one still holds this same object, which the last
  // check of the test relies on.
  CFRef<CFDictionaryRef> model(CFDictionaryCreateCopy(nullptr, stored.get()));
  CFRef<CFMutableDictionaryRef> products = Dict();
  CFDictionarySetValue(products.get(), CFSTR("Queue_1"), model.get());
  CFDictionarySetValue(products.get(), CFSTR("Queue_2"), model.get());
  CFRef<CFDictionaryRef> frozen(CFDictionaryCreateCopy(nullptr, products.get()));
  // Checks the starting point: with a mutable dictionary the replacing would not be exercised at
  // all.
  ASSERT_FALSE(QVCFIsMutable(frozen.get()));
  PMPrintSettingsSetValue(job.settings, CFSTR("ZPX540-1"), frozen.get(), false);

  // Every level on the path has to be copied and also stored back. If only the copy were handed
  // out, the write below would be lost to the print settings.
  CFMutableDictionaryRef writable = Common::commonGetModelDictionary_session(job.settings, job.session);
  ASSERT_NE(writable, nullptr);
  EXPECT_TRUE(QVCFIsMutable(writable));
  EXPECT_EQ(Text(CFDictionaryGetValue(writable, CFSTR("com.quarvel.printers.ZPX540-1.userName"))), "4A6F");
  CFDictionarySetValue(writable, CFSTR("QVBrightness"), CFSTR("Plus1"));
  // The write is in the print settings, and the other printer's entry is kept.
  CFMutableDictionaryRef again = Common::commonGetModelDictionary_session(job.settings, job.session);
  // The second call finds mutable levels and returns the same object; another copy would make the
  // pointers differ.
  EXPECT_EQ(again, writable);
  EXPECT_EQ(Text(CFDictionaryGetValue(again, CFSTR("QVBrightness"))), "Plus1");
  auto product = static_cast<CFDictionaryRef>(job.Top(CFSTR("ZPX540-1")));
  EXPECT_TRUE(QVCFIsMutable(product));
  // Only the path to the current printer is made writable. The entry of the other queue is still
  // the original immutable object.
  EXPECT_EQ(CFDictionaryGetValue(product, CFSTR("Queue_2")), model.get());
}

// A result needs a non-null dictionary, a non-null key and a value that is itself a dictionary.
// The key "text" exists, but its value is a string, so it counts as not found; a container of the
// wrong type gives null as well.
TEST(ModelDictionary, TheTypedGetterAppliesItsFourTests) {
  CFRef<CFMutableDictionaryRef> inner = Dict();
  CFRef<CFMutableDictionaryRef> outer = Dict();
  CFDictionarySetValue(outer.get(), CFSTR("Queue_1"), inner.get());
  CFDictionarySetValue(outer.get(), CFSTR("text"), CFSTR("x"));
  CFRef<CFMutableDictionaryRef> empty = Dict();
  struct Case {
    CFTypeRef dict;
    CFStringRef key;
    bool found;
  } cases[] = {
      {outer.get(), CFSTR("Queue_1"), true}, {outer.get(), CFSTR("text"), false}, {outer.get(), CFSTR("none"), false},
      {outer.get(), nullptr, false},          {empty.get(), CFSTR("Queue_1"), false},
      {CFSTR("no dictionary"), CFSTR("Queue_1"), false}, {nullptr, CFSTR("Queue_1"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Common::commonCFDictionaryGetValueWithType_key(c.dict, c.key) != nullptr, c.found);
}

TEST(ModelDictionary, TheCopyCarriesEveryTextKeyedEntryAndRemovesNothing) {
  Job job;
  CFMutableDictionaryRef model = Common::commonGetModelDictionary_session(job.settings, job.session);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Common::commonCFDictionaryMapToTicket_copyDict(job.settings, model), 0);  // empty: nothing

  // This key has no counterpart in the model. It must still be there after the copy, which adds
  // entries and does not clear the top level first.
  PMPrintSettingsSetValue(job.settings, CFSTR("QVImageHalftone"), CFSTR("Fine"), false);  // left from before
  int seven = 7;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &seven));
  CFDictionarySetValue(model, CFSTR("QVEconoMode"), CFSTR("True"));
  CFDictionarySetValue(model, CFSTR("com.quarvel.printers.ZPX540-1.sectionName"), CFSTR("4142"));  // the other pane's
  CFDictionarySetValue(model, CFSTR("QVCount"), number.get());   // any value
  // The print settings are addressed by text keys, so this entry cannot be carried over. It is
  // passed by, and the call still returns 0.
  CFDictionarySetValue(model, number.get(), CFSTR("skipped"));  // a key that is no text
  EXPECT_EQ(Common::commonCFDictionaryMapToTicket_copyDict(job.settings, model), 0);
  EXPECT_EQ(Text(job.Top(CFSTR("QVEconoMode"))), "True");
  EXPECT_EQ(Text(job.Top(CFSTR("com.quarvel.printers.ZPX540-1.sectionName"))), "4142");
  // The pointers are equal, so the value goes over as it is, without being turned into text.
  EXPECT_EQ(job.Top(CFSTR("QVCount")), number.get());
  EXPECT_EQ(Text(job.Top(CFSTR("QVImageHalftone"))), "Fine");

  // Removing an option from the model is not passed on: after another copy the top level still
  // says "True". Code that wants an option gone has to remove it from the top level too.
  CFDictionaryRemoveValue(model, CFSTR("QVEconoMode"));
  EXPECT_EQ(Common::commonCFDictionaryMapToTicket_copyDict(job.settings, model), 0);
  EXPECT_EQ(Text(job.Top(CFSTR("QVEconoMode"))), "True");  // never removed from the top
}

}  // namespace
