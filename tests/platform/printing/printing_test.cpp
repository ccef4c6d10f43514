// The printing services as the panes call them, and the notification centre.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "QVNotificationCenter.h"
#include "QVPrinting.h"
#include "QVTestText.h"

namespace {

// One reference to a printing object, released at the end of the test.
template <class T>
struct Held {
  // Stays null until a create call stores a reference through &x.p, so a test that leaves early at
  // a failed ASSERT has nothing to release.
  T p = nullptr;
  ~Held() {
    // One Held stands for one reference and must not be copied: each copy would release the same
    // object in its turn.
    if (p) PMRelease(p);
  }
};

// The CFRef takes over the reference that the Create call returns. As a temporary argument the
// string lives to the end of the full expression, which is long enough for the synchronous call in
// Post.
CFRef<CFStringRef> S(const char* s) { return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8)); }

using qvtest::Text;

// The body is pasted in without escaping or checking, so a case may pass markup that is no valid
// property list. The length comes from the string, and no terminating null goes into the data.
CFRef<CFDataRef> Xml(const std::string& body) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
  return CFRef<CFDataRef>(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), static_cast<CFIndex>(xml.size())));
}

TEST(PrintSession, CurrentPrinterIdentifierAndDeviceURI) {
  Held<PMPrintSession> session;
  ASSERT_EQ(PMCreateSession(&session.p), kPMNoError);
  PMPrinter current = nullptr;
  EXPECT_EQ(PMSessionGetCurrentPrinter(session.p, &current), kPMInvalidPrinter);
  EXPECT_EQ(current, nullptr);

  CFRef<CFURLRef> uri(CFURLCreateWithString(nullptr, CFSTR("dnssd://ZPX540-1._pdl-datastream._tcp.local./"), nullptr));
  ASSERT_TRUE(uri);
  {
    Held<PMPrinter> printer;
    ASSERT_EQ(QVPMPrinterCreate(CFSTR("ZPX540_1"), uri.get(), &printer.p), kPMNoError);
    ASSERT_EQ(PMSessionSetCurrentPMPrinter(session.p, printer.p), kPMNoError);
  }  // the session keeps its own reference
  // A Get call lends the printer: the session still owns the reference, so current does not go
  // into a Held, which would release it a second time.
  ASSERT_EQ(PMSessionGetCurrentPrinter(session.p, &current), kPMNoError);
  EXPECT_EQ(Text(PMPrinterGetID(current)), "ZPX540_1");

  CFURLRef copied = nullptr;
  ASSERT_EQ(PMPrinterCopyDeviceURI(current, &copied), kPMNoError);
  // A Copy call hands over a reference, so a CFRef takes it at once and the checks below cannot
  // leak it.
  CFRef<CFURLRef> held(copied);
  EXPECT_TRUE(CFEqual(copied, uri.get()));
  // The count is read through copied and later compared through uri. That works only when both
  // pointers name one object, so it also shows that the URL was retained and not duplicated. After
  // the reset the test reads through uri, whose reference it still holds.
  CFIndex before = CFGetRetainCount(copied);
  held.reset();  // the caller's reference is its own to release
  EXPECT_EQ(CFGetRetainCount(uri.get()), before - 1);

  Held<PMPrinter> bare;
  ASSERT_EQ(QVPMPrinterCreate(CFSTR("Plain"), nullptr, &bare.p), kPMNoError);
  // An impossible address as the starting value: the null check below passes only if the failing
  // call itself clears its result. The address is never followed. The same trick serves for data
  // and v in the tests below.
  CFURLRef none = reinterpret_cast<CFURLRef>(1);
  EXPECT_EQ(PMPrinterCopyDeviceURI(bare.p, &none), kPMNoSuchEntry);
  EXPECT_EQ(none, nullptr);

  // A null printer empties the session again. From here current may name a released printer, so it
  // is used only as a place for the next result.
  ASSERT_EQ(PMSessionSetCurrentPMPrinter(session.p, nullptr), kPMNoError);
  EXPECT_EQ(PMSessionGetCurrentPrinter(session.p, &current), kPMInvalidPrinter);
}

TEST(PrintSession, DataFromSessionCarriesThePPDAddress) {
  Held<PMPrintSession> session;
  ASSERT_EQ(PMCreateSession(&session.p), kPMNoError);
  CFTypeRef data = reinterpret_cast<CFTypeRef>(1);
  EXPECT_EQ(PMSessionGetDataFromSession(session.p, kPMPPDReferenceKey, &data), kPMKeyNotFound);
  EXPECT_EQ(data, nullptr);

  int record = 0;  // stands for the CUPS record
  void* address = &record;
  // The data holds the address, not the record: CFDataCreate copies the sizeof(void*) bytes of the
  // variable, hence &address. The record itself must outlive any use of the address read back.
  CFRef<CFDataRef> bytes(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&address), sizeof address));
  ASSERT_EQ(PMSessionSetDataInSession(session.p, kPMPPDReferenceKey, bytes.get()), kPMNoError);
  // Stored under the constant and fetched under a literal, so the lookup must go by the key's
  // text, and the constant's text must be exactly this.
  ASSERT_EQ(PMSessionGetDataFromSession(session.p, CFSTR("kPMPPDReference"), &data), kPMNoError);
  ASSERT_EQ(data, bytes.get());
  void* back = nullptr;
  // Copied out byte by byte, because a CFData byte pointer gives no promise of the alignment a
  // void* needs.
  std::memcpy(&back, CFDataGetBytePtr(static_cast<CFDataRef>(data)), sizeof back);
  EXPECT_EQ(back, &record);

  // A null value removes the entry, after which the key is reported as missing, just as in a new
  // session.
  ASSERT_EQ(PMSessionSetDataInSession(session.p, kPMPPDReferenceKey, nullptr), kPMNoError);
  EXPECT_EQ(PMSessionGetDataFromSession(session.p, kPMPPDReferenceKey, &data), kPMKeyNotFound);
}

TEST(PrintSettings, KeepTheVeryValueAndReportMissingKeys) {
  Held<PMPrintSettings> settings;
  ASSERT_EQ(PMCreatePrintSettings(&settings.p), kPMNoError);
  CFTypeRef v = reinterpret_cast<CFTypeRef>(1);
  EXPECT_EQ(PMPrintSettingsGetValue(settings.p, CFSTR("ZPX540-1"), &v), kPMKeyNotFound);
  EXPECT_EQ(v, nullptr);

  // A model dictionary handed over stays the caller's to change: a later get sees it.
  CFRef<CFMutableDictionaryRef> model(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  ASSERT_EQ(PMPrintSettingsSetValue(settings.p, CFSTR("ZPX540-1"), model.get(), false), kPMNoError);
  // The change comes after the value was set, so settings that had copied the dictionary would not
  // show it.
  CFDictionarySetValue(model.get(), CFSTR("QVEconoMode"), CFSTR("True"));
  ASSERT_EQ(PMPrintSettingsGetValue(settings.p, CFSTR("ZPX540-1"), &v), kPMNoError);
  // Compares pointers, not contents: an equal copy would fail here.
  ASSERT_EQ(v, model.get());
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(static_cast<CFDictionaryRef>(v), CFSTR("QVEconoMode")), CFSTR("True")));

  // The last argument is the locked flag. The entry set as locked here is still removed by the
  // next set, so the flag does not stop later changes.
  ASSERT_EQ(PMPrintSettingsSetValue(settings.p, CFSTR("ZPX540-1"), CFSTR("replaced"), true), kPMNoError);
  ASSERT_EQ(PMPrintSettingsGetValue(settings.p, CFSTR("ZPX540-1"), &v), kPMNoError);
  EXPECT_TRUE(CFEqual(v, CFSTR("replaced")));
  ASSERT_EQ(PMPrintSettingsSetValue(settings.p, CFSTR("ZPX540-1"), nullptr, false), kPMNoError);
  EXPECT_EQ(PMPrintSettingsGetValue(settings.p, CFSTR("ZPX540-1"), &v), kPMKeyNotFound);
}

TEST(PrintingServices, RefuseMissingAndForeignObjects) {
  Held<PMPrintSession> session;
  Held<PMPrintSettings> settings;
  ASSERT_EQ(PMCreateSession(&session.p), kPMNoError);
  ASSERT_EQ(PMCreatePrintSettings(&settings.p), kPMNoError);
  CFTypeRef v = nullptr;
  PMPrinter printer = nullptr;
  PMPaper paper = nullptr;
  PMOrientation o = 0;
  EXPECT_EQ(PMPrintSettingsGetValue(nullptr, CFSTR("k"), &v), kPMInvalidPrintSettings);
  // A live object of the wrong kind. The call has to tell the kind from the object itself, and
  // answers with the same code as for a null object.
  EXPECT_EQ(PMPrintSettingsGetValue(reinterpret_cast<PMPrintSettings>(session.p), CFSTR("k"), &v),
            kPMInvalidPrintSettings);
  // With a good object and a null key the code changes to kPMInvalidParameter: the object-specific
  // codes are kept for the object argument.
  EXPECT_EQ(PMPrintSettingsGetValue(settings.p, nullptr, &v), kPMInvalidParameter);
  EXPECT_EQ(PMPrintSettingsSetValue(settings.p, nullptr, CFSTR("v"), false), kPMInvalidParameter);
  EXPECT_EQ(PMSessionGetCurrentPrinter(reinterpret_cast<PMPrintSession>(settings.p), &printer),
            kPMInvalidPrintSession);
  EXPECT_EQ(PMSessionGetCurrentPrinter(session.p, nullptr), kPMInvalidParameter);
  // This call returns the string itself and no status, so null is its only way to report a missing
  // printer.
  EXPECT_EQ(PMPrinterGetID(nullptr), nullptr);
  EXPECT_EQ(PMGetPageFormatPaper(nullptr, &paper), kPMInvalidPageFormat);
  EXPECT_EQ(PMGetOrientation(nullptr, &o), kPMInvalidPageFormat);
  EXPECT_EQ(PMPaperGetName(nullptr, nullptr), kPMInvalidParameter);
  // A paper's width must be positive and finite. NaN needs its own case because each ordered
  // comparison with it is false, so a test such as width <= 0 would let it pass; infinity would
  // pass that test too. Nothing is created, so paper needs no release.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(QVPMPaperCreate(CFSTR("X"), bad, 842, &paper), kPMInvalidParameter) << bad;
}

TEST(PrintSettings, DataRepresentationIsTheXMLPropertyList) {
  Held<PMPrintSettings> settings;
  ASSERT_EQ(PMCreatePrintSettings(&settings.p), kPMNoError);
  SInt32 two = 2;
  CFRef<CFNumberRef> mapping(CFNumberCreate(nullptr, kCFNumberSInt32Type, &two));
  // The status of these two calls is not looked at here; the count of 2 below fails if either
  // value was not stored.
  PMPrintSettingsSetValue(settings.p, CFSTR("com.apple.print.PageToPaperMappingType"), mapping.get(), false);
  PMPrintSettingsSetValue(settings.p, CFSTR("QVQuickColor"), CFSTR("Custom"), false);

  CFDataRef data = nullptr;
  ASSERT_EQ(PMPrintSettingsCreateDataRepresentation(settings.p, &data, kPMDataFormatXMLDefault), kPMNoError);
  CFRef<CFDataRef> held(data);
  // The bytes are parsed again instead of being compared as text, so key order and white space in
  // the XML do not matter.
  CFRef<CFPropertyListRef> back(CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr));
  ASSERT_TRUE(back);
  // Must come before the cast below: static_cast checks nothing, and the dictionary calls need a
  // real dictionary.
  ASSERT_EQ(CFGetTypeID(back.get()), CFDictionaryGetTypeID());
  auto d = static_cast<CFDictionaryRef>(back.get());
  EXPECT_EQ(CFDictionaryGetCount(d), 2);
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(d, CFSTR("QVQuickColor")), CFSTR("Custom")));
  // The number has to come back as a number equal to 2, not as the text "2".
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(d, CFSTR("com.apple.print.PageToPaperMappingType")), mapping.get()));

  // held already owns the first data, so the variable can be used again for a result without
  // losing that reference.
  EXPECT_EQ(PMPrintSettingsCreateDataRepresentation(settings.p, &data, 7), kPMInvalidParameter);
  // A value that a property list cannot hold is refused, not dropped.
  CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, CFSTR("lpd://127.0.0.1/q"), nullptr));
  // A URL is a Core Foundation object but no property list type. Storing it is allowed; the
  // refusal comes only when the data form is made, and then for the settings as a whole, although
  // the other two entries would fit.
  PMPrintSettingsSetValue(settings.p, CFSTR("url"), url.get(), false);
  data = reinterpret_cast<CFDataRef>(1);
  EXPECT_EQ(PMPrintSettingsCreateDataRepresentation(settings.p, &data, kPMDataFormatXMLDefault),
            kPMInvalidPrintSettings);
  EXPECT_EQ(data, nullptr);
}

TEST(PageFormat, ReadFromTheDataForm) {
  struct Case {
    const char* what;
    std::string body;
    // The expected status of the creation. When it is not kPMNoError the loop stops there, so the
    // paper and orientation of such a row are mere fillers.
    OSStatus create;
    const char* paper;  // nullptr: no paper
    PMOrientation orientation;
  };
  // One size is a real and the other an integer on purpose: the reader must take both kinds of
  // number.
  const std::string full = "<key>PMPaperName</key><string>iso-a4</string>"
                           "<key>PMPaperWidth</key><real>595.28</real><key>PMPaperHeight</key><integer>842</integer>";
  // Three outcomes are told apart. A bad orientation such as 7 falls back to portrait and keeps
  // the paper; a paper entry of the wrong type gives a format without paper; only data that is not
  // a property list dictionary makes the creation fail. The last row is well-formed XML, but its
  // key has no value.
  const Case cases[] = {
      {"a whole paper", "<dict>" + full + "<key>PMOrientation</key><integer>2</integer></dict>", kPMNoError, "iso-a4",
       kPMLandscape},
      {"no orientation", "<dict>" + full + "</dict>", kPMNoError, "iso-a4", kPMPortrait},
      {"an orientation out of range", "<dict>" + full + "<key>PMOrientation</key><integer>7</integer></dict>",
       kPMNoError, "iso-a4", kPMPortrait},
      {"print settings without a destination paper", "<dict><key>QVQuickColor</key><string>Custom</string></dict>",
       kPMNoError, nullptr, kPMPortrait},
      {"a size that is text",
       "<dict><key>PMPaperName</key><string>A4</string><key>PMPaperWidth</key><string>595</string>"
       "<key>PMPaperHeight</key><integer>842</integer></dict>",
       kPMNoError, nullptr, kPMPortrait},
      {"a name that is a number",
       "<dict><key>PMPaperName</key><integer>4</integer><key>PMPaperWidth</key><integer>595</integer>"
       "<key>PMPaperHeight</key><integer>842</integer></dict>",
       kPMNoError, nullptr, kPMPortrait},
      {"no dictionary", "<array/>", kPMInvalidParameter, nullptr, 0},
      {"no property list", "<dict><key>a</key></dict>", kPMInvalidParameter, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that each row's format is released before the next row begins.
    Held<PMPageFormat> format;
    CFRef<CFDataRef> data = Xml(c.body);
    ASSERT_EQ(PMPageFormatCreateWithDataRepresentation(data.get(), &format.p), c.create);
    if (c.create != kPMNoError) continue;
    PMOrientation o = 0;
    ASSERT_EQ(PMGetOrientation(format.p, &o), kPMNoError);
    EXPECT_EQ(o, c.orientation);
    PMPaper paper = nullptr;
    PMRect rect{};
    if (!c.paper) {
      // A format without paper is still valid: its orientation was read above, and only the
      // questions about paper answer kPMNoSuchEntry.
      EXPECT_EQ(PMGetPageFormatPaper(format.p, &paper), kPMNoSuchEntry);
      EXPECT_EQ(PMGetUnadjustedPaperRect(format.p, &rect), kPMNoSuchEntry);
      continue;
    }
    ASSERT_EQ(PMGetPageFormatPaper(format.p, &paper), kPMNoError);
    CFStringRef name = nullptr;
    ASSERT_EQ(PMPaperGetName(paper, &name), kPMNoError);
    EXPECT_EQ(Text(name), c.paper);
    ASSERT_EQ(PMGetUnadjustedPaperRect(format.p, &rect), kPMNoError);
    // 595.28 has no exact binary form and the width is a difference of two edges, so the
    // comparison allows for a few units of rounding.
    EXPECT_DOUBLE_EQ(rect.right - rect.left, 595.28);
    EXPECT_DOUBLE_EQ(rect.bottom - rect.top, 842);
  }
}

TEST(PageFormat, PaperRectIsThePapersWhateverTheOrientation) {
  Held<PMPaper> paper;
  Held<PMPageFormat> format;
  ASSERT_EQ(QVPMPaperCreate(CFSTR("A5"), 420, 595, &paper.p), kPMNoError);
  ASSERT_EQ(PMCreatePageFormatWithPMPaper(&format.p, paper.p), kPMNoError);
  PMRelease(paper.p);  // the page format keeps the paper
  // Without this the Held would release the same reference again at the end of the test.
  paper.p = nullptr;
  for (PMOrientation o : {kPMPortrait, kPMLandscape, kPMReversePortrait, kPMReverseLandscape}) {
    ASSERT_EQ(PMSetOrientation(format.p, o, false), kPMNoError);
    PMOrientation back = 0;
    ASSERT_EQ(PMGetOrientation(format.p, &back), kPMNoError);
    EXPECT_EQ(back, o);
    PMRect r{};
    ASSERT_EQ(PMGetUnadjustedPaperRect(format.p, &r), kPMNoError);
    // The sides are not swapped for landscape: the 420 by 595 sheet stays 420 wide and 595 high in
    // all four orientations.
    EXPECT_EQ(r.right - r.left, 420);
    EXPECT_EQ(r.bottom - r.top, 595);
  }
  // 0 and 5 lie just below and just above the four valid orientations, 1 to 4.
  EXPECT_EQ(PMSetOrientation(format.p, 0, false), kPMValueOutOfRange);
  EXPECT_EQ(PMSetOrientation(format.p, 5, false), kPMValueOutOfRange);
  // Read after the refused orientations and long after the test gave up its own reference, so the
  // name can only come from the paper the format kept.
  PMPaper kept = nullptr;
  CFStringRef name = nullptr;
  ASSERT_EQ(PMGetPageFormatPaper(format.p, &kept), kPMNoError);
  ASSERT_EQ(PMPaperGetName(kept, &name), kPMNoError);
  EXPECT_EQ(Text(name), "A5");
}

TEST(PageFormat, DestinationPaperThroughTheSettingsDataForm) {
  // The way a pane finds the paper the job is scaled to.
  Held<PMPrintSettings> settings;
  ASSERT_EQ(PMCreatePrintSettings(&settings.p), kPMNoError);
  // US Letter in points, at 72 to the inch: 8.5 * 72 = 612 and 11 * 72 = 792.
  double w = 612, h = 792;
  CFRef<CFNumberRef> width(CFNumberCreate(nullptr, kCFNumberDoubleType, &w));
  CFRef<CFNumberRef> height(CFNumberCreate(nullptr, kCFNumberDoubleType, &h));
  // All three entries are needed. The page format reader takes a paper only from a text name and
  // two numeric sizes; as the table above shows, settings without them give kPMNoSuchEntry.
  PMPrintSettingsSetValue(settings.p, kQVPMPaperNameKey, CFSTR("Letter"), false);
  PMPrintSettingsSetValue(settings.p, kQVPMPaperWidthKey, width.get(), false);
  PMPrintSettingsSetValue(settings.p, kQVPMPaperHeightKey, height.get(), false);
  CFDataRef data = nullptr;
  ASSERT_EQ(PMPrintSettingsCreateDataRepresentation(settings.p, &data, kPMDataFormatXMLDefault), kPMNoError);
  CFRef<CFDataRef> held(data);
  Held<PMPageFormat> format;
  // The settings' bytes go to the page format reader unchanged, so both sides must agree on the
  // paper keys and on the XML form.
  ASSERT_EQ(PMPageFormatCreateWithDataRepresentation(data, &format.p), kPMNoError);
  PMPaper paper = nullptr;
  CFStringRef name = nullptr;
  ASSERT_EQ(PMGetPageFormatPaper(format.p, &paper), kPMNoError);
  ASSERT_EQ(PMPaperGetName(paper, &name), kPMNoError);
  EXPECT_EQ(Text(name), "Letter");
}

// ---- notification centre ----

struct Heard {
  // One entry per delivery, as "observer:notification", in the order the callbacks ran.
  std::vector<std::string> calls;
};

// The centre knows an observer by its address alone, so an Observer must stay where it is for as
// long as it is registered. All observers of a test write to one Heard, which makes their relative
// order visible.
struct Observer {
  std::string name;
  Heard* heard;
  // What the observer does when it hears something.
  const void* removeOnHearing = nullptr;
  // Each hearing adds one more registration while this is set, so it has to be switched off before
  // a post whose calls are to be counted.
  bool addOnHearing = false;
};

// The one callback for all observers; the observer pointer tells them apart. It records the call
// first and changes registrations afterwards, while the post is still under way.
void Hear(CFNotificationCenterRef center, void* observer, CFStringRef name, const void*, CFDictionaryRef) {
  auto* o = static_cast<Observer*>(observer);
  o->heard->calls.push_back(o->name + ":" + Text(name));
  if (o->removeOnHearing) CFNotificationCenterRemoveEveryObserver(center, o->removeOnHearing);
  // Null name and null sender: the new registration hears every notification, not just the one
  // being delivered.
  if (o->addOnHearing) CFNotificationCenterAddObserver(center, o, Hear, nullptr, nullptr, 0);
}

class Centre : public ::testing::Test {
 protected:
  // The local centre is shared by the whole process. A registration left behind would outlive the
  // fixture and point to an Observer that no longer exists.
  void TearDown() override {
    for (Observer* o : {&a, &b, &c}) CFNotificationCenterRemoveEveryObserver(center, o);
  }
  // The local centre calls the observers before the post returns, so a test can read heard.calls
  // straight after it.
  void Post(const char* name, const void* sender) {
    CFNotificationCenterPostNotification(center, S(name).get(), sender, nullptr, true);
  }
  CFNotificationCenterRef center = CFNotificationCenterGetLocalCenter();
  Heard heard;
  Observer a{"a", &heard}, b{"b", &heard}, c{"c", &heard};
  // Only the addresses matter, as two distinct senders; the values are never read.
  int sender1 = 0, sender2 = 0;
};

TEST_F(Centre, ObserversByNameAndSender) {
  // a hears this name from any sender, b hears it from sender1 only, and c hears any name, but
  // only from sender2.
  CFNotificationCenterAddObserver(center, &a, Hear, kPMPrintDestinationPaperDidChangeNotification, nullptr, 0);
  CFNotificationCenterAddObserver(center, &b, Hear, kPMPrintDestinationPaperDidChangeNotification, &sender1, 0);
  CFNotificationCenterAddObserver(center, &c, Hear, nullptr, &sender2, 0);
  struct Case {
    const char* name;
    const void* sender;
    std::vector<std::string> heard;
  };
  const std::string paper = "PMPrintDestinationPaperDidChangeNotification";
  // A post without a sender reaches a alone: null in a registration means any sender, but null in
  // a post does not match a registration bound to one. The expected lists are in order of
  // registration.
  const Case cases[] = {
      {"PMPrintDestinationPaperDidChangeNotification", &sender1, {"a:" + paper, "b:" + paper}},
      {"PMPrintDestinationPaperDidChangeNotification", &sender2, {"a:" + paper, "c:" + paper}},
      {"PMPrintDestinationPaperDidChangeNotification", nullptr, {"a:" + paper}},
      {"SomethingElse", &sender2, {"c:SomethingElse"}},
      {"SomethingElse", &sender1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + (k.sender == &sender1 ? " 1" : k.sender == &sender2 ? " 2" : " none"));
    heard.calls.clear();
    Post(k.name, k.sender);
    EXPECT_EQ(heard.calls, k.heard);
  }
}

TEST_F(Centre, RemovedObserversHearNothingMore) {
  CFNotificationCenterAddObserver(center, &a, Hear, CFSTR("one"), nullptr, 0);
  CFNotificationCenterAddObserver(center, &a, Hear, CFSTR("two"), nullptr, 0);
  CFNotificationCenterAddObserver(center, &a, Hear, CFSTR("two"), &sender1, 0);
  CFNotificationCenterAddObserver(center, &b, Hear, CFSTR("one"), nullptr, 0);

  // Before this, "two" from sender1 would have reached a twice, through the registration for any
  // sender and the one for sender1. Now one call is left.
  CFNotificationCenterRemoveObserver(center, &a, CFSTR("two"), &sender1);  // only that registration
  Post("two", &sender1);
  EXPECT_EQ(heard.calls, std::vector<std::string>({"a:two"}));

  heard.calls.clear();
  // Takes away only a's registration for "one": b still hears "one", and a still hears "two".
  CFNotificationCenterRemoveObserver(center, &a, CFSTR("one"), nullptr);
  Post("one", nullptr);
  Post("two", nullptr);
  EXPECT_EQ(heard.calls, std::vector<std::string>({"b:one", "a:two"}));

  heard.calls.clear();
  // With neither name nor sender given, the removal covers everything a has left, just as the call
  // for b below does.
  CFNotificationCenterRemoveObserver(center, &a, nullptr, nullptr);
  CFNotificationCenterRemoveEveryObserver(center, &b);
  Post("one", nullptr);
  Post("two", nullptr);
  EXPECT_TRUE(heard.calls.empty());
}

TEST_F(Centre, ChangesDuringAPostTakeEffectAtOnceForRemovalsAndNextTimeForAdditions) {
  // a is registered first, so it removes b after the post has begun but before b's turn. b must
  // then be skipped, though it was registered when the post started.
  a.removeOnHearing = &b;
  c.addOnHearing = true;
  CFNotificationCenterAddObserver(center, &a, Hear, CFSTR("n"), nullptr, 0);
  CFNotificationCenterAddObserver(center, &b, Hear, CFSTR("n"), nullptr, 0);
  CFNotificationCenterAddObserver(center, &c, Hear, CFSTR("n"), nullptr, 0);
  Post("n", nullptr);
  // The registration c added is not called in this same post. If it were, c would appear again,
  // and as each hearing adds another registration the post might never end.
  EXPECT_EQ(heard.calls, std::vector<std::string>({"a:n", "c:n"}));
  heard.calls.clear();
  c.addOnHearing = false;
  Post("n", nullptr);  // c now has two registrations: the one it added hears too
  EXPECT_EQ(heard.calls, std::vector<std::string>({"a:n", "c:n", "c:n"}));
}

}  // namespace
