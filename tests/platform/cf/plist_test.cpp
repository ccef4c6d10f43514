#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CoreFoundation.h"
#include "QVPropertyListDocument.h"
#include "QVTestFolder.h"

namespace {

// Takes the length from the string, so zero bytes inside the test input are kept.
CFRef<CFDataRef> Data(const std::string& s) {
  return CFRef<CFDataRef>(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(s.data()), static_cast<CFIndex>(s.size())));
}

std::string Text(CFDataRef d) {
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), static_cast<size_t>(CFDataGetLength(d)));
}

// Gives an empty reference for malformed text and drops the error message. Containers are
// immutable unless the caller passes another option.
CFRef<CFPropertyListRef> Parse(const std::string& xml, CFOptionFlags mut = kCFPropertyListImmutable) {
  return CFRef<CFPropertyListRef>(CFPropertyListCreateFromXMLData(nullptr, Data(xml), mut, nullptr));
}

// Opens the plist element but does not close it, so each well-formed document has to append
// "</plist>" itself.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";

TEST(PropertyList, MalformedInputGivesNoValue) {
  // Each row has one fault, so a wrongly accepted row points to one missing check. The large
  // integer is above even the unsigned 64-bit limit of about 1.8e19. Byte C3 needs a continuation
  // byte, which "(" is not. Zero bytes are added through std::string because a literal would end
  // there.
  const struct {
    const char* what;
    std::string xml;
  } cases[] = {
      {"empty", ""},
      {"garbage", "\x01\x02 not xml at all"},
      {"truncated", kHead + "<dict><key>a</key><integer>1</integer>"},
      {"not a plist root", "<?xml version=\"1.0\"?><dict/>"},
      {"integer that is no number", kHead + "<integer>abc</integer></plist>"},
      {"integer with trailing junk", kHead + "<integer>12x</integer></plist>"},
      {"integer past 64 bits", kHead + "<integer>99999999999999999999</integer></plist>"},
      {"key without value", kHead + "<dict><key>a</key></dict></plist>"},
      {"value without key", kHead + "<dict><string>a</string></dict></plist>"},
      {"unknown element", kHead + "<dict><key>a</key><thing/></dict></plist>"},
      {"string holding an element", kHead + "<string>a<b/></string></plist>"},
      {"text between values", kHead + "<array>stray<true/></array></plist>"},
      {"two values", kHead + "<true/><false/></plist>"},
      {"no value", kHead + "</plist>"},
      {"invalid UTF-8 in a string", kHead + "<string>\xC3(</string></plist>"},
      {"bad base64", kHead + "<data>@@@@</data></plist>"},
      {"bad date", kHead + "<date>yesterday</date></plist>"},
      {"real that is no number", kHead + "<real>1.5.5</real></plist>"},
      {"key that is not UTF-8", kHead + "<dict><key>\xC3(</key><true/></dict></plist>"},
      {"text in a dictionary", kHead + "<dict><key>a</key><true/>stray</dict></plist>"},
      {"text before a dictionary's first key", kHead + "<dict>stray<key>a</key><true/></dict></plist>"},
      {"text before the one value", kHead + "stray<true/></plist>"},
      {"text in an empty array", kHead + "<array>stray</array></plist>"},
      {"a zero byte in the last tag", kHead + "<true/></plist" + std::string(1, '\0') + " x>"},
      {"true with content", kHead + "<true>1</true></plist>"},
      {"NUL bytes inside the last end tag", kHead + "<true/></plist" + std::string(8, '\0') + ">"},
      {"nested too deeply", [] {
         std::string s = kHead;
         // All 600 arrays are closed again, so the text is well formed and only the depth can
         // cause the refusal. The limit protects a reader that calls itself for each level from
         // running out of stack.
         for (int i = 0; i < 600; ++i) s += "<array>";
         for (int i = 0; i < 600; ++i) s += "</array>";
         return s + "</plist>";
       }()},
  };
  for (const auto& c : cases) {
    CFStringRef err = nullptr;
    CFRef<CFPropertyListRef> v(CFPropertyListCreateFromXMLData(nullptr, Data(c.xml), 0, &err));
    EXPECT_FALSE(v) << c.what;
    EXPECT_TRUE(err) << c.what;
    // The error string comes back with a reference that belongs to the caller.
    if (err) CFRelease(err);
    // Reading in place refuses exactly what the parser refuses.
    QVPListDocument doc;
    // A failed load must leave no root behind and must give a reason, so a caller can rely on
    // either sign.
    std::string why;
    EXPECT_FALSE(doc.Load(reinterpret_cast<const UInt8*>(c.xml.data()), c.xml.size(), &why)) << c.what;
    EXPECT_FALSE(doc.Root()) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(PropertyList, RoundTripsEveryValueType) {
  // The values sit at the edges of the format: blanks at both ends of a string, escaped markup
  // characters, an empty string, empty containers, and -2147483649, which is one below the 32-bit
  // range.
  std::string xml = kHead +
                    "<dict>\n\t<key>s</key><string> a &amp; &lt;b&gt; \xC3\xA9 </string>\n"
                    "\t<key>empty</key><string></string>\n"
                    "\t<key>i</key><integer>-2147483649</integer>\n"
                    "\t<key>r</key><real>0.25</real>\n"
                    "\t<key>t</key><true/><key>f</key><false/>\n"
                    "\t<key>d</key><data>AAEC/w==</data>\n"
                    "\t<key>when</key><date>2024-02-29T12:34:56Z</date>\n"
                    "\t<key>a</key><array><integer>1</integer><array/><dict/></array>\n"
                    "</dict></plist>";
  auto v = Parse(xml);
  ASSERT_TRUE(v);
  CFDictionaryRef d = static_cast<CFDictionaryRef>(v.get());
  EXPECT_FALSE(QVCFIsMutable(d));
  CFStringRef s = static_cast<CFStringRef>(CFDictionaryGetValue(d, CFSTR("s")));
  char buf[64];
  ASSERT_TRUE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8));
  // The entities are resolved and the outer blanks are kept, so strings are not trimmed like the
  // layout between elements.
  EXPECT_STREQ(buf, " a & <b> \xC3\xA9 ");
  int64_t i = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(d, CFSTR("i"))), kCFNumberSInt64Type, &i);
  EXPECT_EQ(i, -2147483649LL);
  // Eight base64 characters stand for six bytes, and the two padding signs take two away, which
  // leaves four.
  EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(CFDictionaryGetValue(d, CFSTR("d")))), 4);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("t")), kCFBooleanTrue);
  CFRef<CFDataRef> out(CFPropertyListCreateXMLData(nullptr, v));
  ASSERT_TRUE(out);
  auto again = Parse(Text(out));
  ASSERT_TRUE(again);
  // Compares values and not text, since the writer may lay out its elements differently from the
  // input above.
  EXPECT_TRUE(CFEqual(v, again));

  auto mutableRoot = Parse(xml, kCFPropertyListMutableContainers);
  EXPECT_TRUE(QVCFIsMutable(mutableRoot));
  // The option reaches nested containers too, not just the root.
  EXPECT_TRUE(QVCFIsMutable(CFDictionaryGetValue(static_cast<CFDictionaryRef>(mutableRoot.get()), CFSTR("a"))));
}

TEST(PropertyList, WriterRefusesWhatTheFormatCannotCarry) {
  CFRef<CFMutableDictionaryRef> d(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  int32_t one = 1;
  CFRef<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
  // The dictionary itself accepts a key of any type, but a key element holds only text, so the
  // refusal has to come from the writer.
  CFDictionarySetValue(d, n, CFSTR("number key"));
  EXPECT_FALSE(CFRef<CFDataRef>(CFPropertyListCreateXMLData(nullptr, d)));
  CFRef<CFMutableDictionaryRef> c(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  // XML 1.0 does not allow the control character U+0001, even as a character reference. Writing it
  // anyway would produce a file that no strict reader accepts.
  CFDictionarySetValue(c, CFSTR("ctl"), CFSTR("a\x01z"));
  EXPECT_FALSE(CFRef<CFDataRef>(CFPropertyListCreateXMLData(nullptr, c)));
}

// The parser's memory passes through hooks; these note the largest block it asks for.
size_t gLargestParserBlock = 0;
pugi::allocation_function gParserAllocate = nullptr;
void* NotingAllocate(size_t n) {
  gLargestParserBlock = std::max(gLargestParserBlock, n);
  return gParserAllocate(n);
}

// A copying parse takes one block a byte larger than the whole text; a parse in place
// takes only node pages, which are far smaller than a file of the profile's size.
TEST(PropertyListDocument, LargeTextsAreParsedWhereTheyLie) {
  std::string body = "<dict>\n";
  for (int i = 0; i < 3000; ++i) body += "\t<key>Cell" + std::to_string(10000 + i) + "</key><string>v" + std::to_string(i) + "</string>\n";
  body += "\t<key>last</key><string>a &amp; <![CDATA[<b>]]></string>\n</dict></plist>\n";
  char tmpl[] = "/tmp/qvdocXXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string file = std::string(tmpl) + "/p.plist";
  const struct {
    const char* what;
    std::string text;
    bool fromFile;
  } cases[] = {
      {"UTF-8 bytes", kHead + body, false},
      {"UTF-8 bytes after a byte-order mark", "\xEF\xBB\xBF" + kHead + body, false},
      {"without a final newline", kHead + body.substr(0, body.size() - 1), false},
      {"a file", kHead + body, true},
  };
  QVPListDocument doc;
  ASSERT_TRUE(doc.Load(reinterpret_cast<const UInt8*>(cases[0].text.data()), cases[0].text.size()));  // hooks set up
  gParserAllocate = pugi::get_memory_allocation_function();
  pugi::deallocation_function release = pugi::get_memory_deallocation_function();
  pugi::set_memory_management_functions(NotingAllocate, release);
  for (const auto& c : cases) {
    gLargestParserBlock = 0;
    bool loaded = false;
    if (c.fromFile) {
      std::ofstream(file, std::ios::binary) << c.text;
      CFRef<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
          nullptr, reinterpret_cast<const UInt8*>(file.data()), static_cast<CFIndex>(file.size()), false));
      loaded = doc.LoadResource(url);
    } else {
      loaded = doc.Load(reinterpret_cast<const UInt8*>(c.text.data()), c.text.size());
    }
    ASSERT_TRUE(loaded) << c.what;
    std::string_view v;
    EXPECT_TRUE(doc.Root().Get("Cell12999").GetString(&v) && v == "v2999") << c.what;
    EXPECT_TRUE(doc.Root().Get("last").GetString(&v) && v == "a & <b>") << c.what;
    EXPECT_LT(gLargestParserBlock, c.text.size() / 4) << c.what << ": the text was copied";
  }
  pugi::set_memory_management_functions(gParserAllocate, release);
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

// Python's plistlib is an independent reader and writer of the same format.
class PlistlibPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvplistXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  int Python(const std::string& script) {
    std::string py = dir_ + "/s.py";
    qvtest::WriteTextFile(py, script);
    return std::system((std::string(QV_PYTHON) + " '" + py + "' '" + dir_ + "'").c_str());
  }
  std::string Read(const std::string& name) { return qvtest::ReadTextFile(dir_ + "/" + name); }
  std::string dir_;
};

TEST_F(PlistlibPeer, FilesWrittenHereLoadInPlistlib) {
  auto v = Parse(kHead +
                 "<dict><key>RGB</key><dict><key>iNum</key><integer>-3</integer>"
                 "<key>FileName</key><dict><key>FileName0000</key><string>a&amp;b \xE6\x97\xA5</string></dict></dict>"
                 "<key>r</key><real>2.5</real><key>d</key><data>AAEC</data><key>t</key><true/>"
                 "<key>e</key><array/></dict></plist>");
  ASSERT_TRUE(v);
  CFRef<CFDataRef> out(CFPropertyListCreateXMLData(nullptr, v));
  // The stream is a temporary and closes at the end of this statement, before Python opens the
  // file.
  std::ofstream(dir_ + "/ours.plist", std::ios::binary) << Text(out);
  EXPECT_EQ(Python("import plistlib,sys\n"
                   "d=plistlib.load(open(sys.argv[1]+'/ours.plist','rb'))\n"
                   "assert d['RGB']['iNum']==-3, d\n"
                   "assert d['RGB']['FileName']['FileName0000']=='a&b \\u65e5', d\n"
                   "assert d['r']==2.5 and d['d']==b'\\x00\\x01\\x02' and d['t'] is True and d['e']==[]\n"),
            0);
}

TEST_F(PlistlibPeer, FilesWrittenByPlistlibReadHere) {
  // With sorting, a comes before z in the file, and without it z comes first. Reading must not
  // depend on the order of the keys.
  for (const char* sortKeys : {"True", "False"}) {
    ASSERT_EQ(Python(std::string("import plistlib,sys,datetime\n"
                                 "d={'z':1,'a':{'k':'\\u00e9<&>','n':-2147483648,'big':4294967296},"
                                 "'l':[True,False,1.5,b'\\xff\\x00'],'when':datetime.datetime(2020,1,2,3,4,5),"
                                 "'empty':'','sp':'  '}\n"
                                 "open(sys.argv[1]+'/theirs.plist','wb').write(plistlib.dumps(d,sort_keys=") +
                     sortKeys + "))\n"),
              0);
    auto v = Parse(Read("theirs.plist"));
    ASSERT_TRUE(v) << sortKeys;
    CFDictionaryRef d = static_cast<CFDictionaryRef>(v.get());
    CFDictionaryRef a = static_cast<CFDictionaryRef>(CFDictionaryGetValue(d, CFSTR("a")));
    char buf[32];
    ASSERT_TRUE(CFStringGetCString(static_cast<CFStringRef>(CFDictionaryGetValue(a, CFSTR("k"))), buf, sizeof buf,
                                   kCFStringEncodingUTF8));
    EXPECT_STREQ(buf, "\xC3\xA9<&>");
    int64_t big = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(a, CFSTR("big"))), kCFNumberSInt64Type, &big);
    // This is 2 to the power of 32. Its low 32 bits are all zero, so a reader that kept only those
    // would return 0.
    EXPECT_EQ(big, 4294967296LL);
    CFArrayRef l = static_cast<CFArrayRef>(CFDictionaryGetValue(d, CFSTR("l")));
    // Has to be fatal, because the elements at index 0 and 3 are read next.
    ASSERT_EQ(CFArrayGetCount(l), 4);
    EXPECT_EQ(CFArrayGetValueAtIndex(l, 0), kCFBooleanTrue);
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(CFArrayGetValueAtIndex(l, 3))), 2);
    // A string made only of blanks must keep both of them, although blanks between elements are
    // mere layout.
    EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(CFDictionaryGetValue(d, CFSTR("sp")))), 2);
    // Only the type is checked here, which shows that the date was not left as a string.
    EXPECT_EQ(CFGetTypeID(CFDictionaryGetValue(d, CFSTR("when"))), CFDateGetTypeID());
  }
}

}  // namespace
