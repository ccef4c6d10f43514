#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CoreFoundation.h"
#include "QVTestText.h"

namespace {

using qvtest::Text;

// The result is empty if the bytes are not valid UTF-8, which the test of invalid input relies on.
CFRef<CFStringRef> Str(const char* utf8) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

TEST(CFString, LengthsCountUTF16UnitsAndSurrogatePairsStayWhole) {
  auto s = Str("a\xF0\x9F\x98\x80" "b");  // a, U+1F600, b
  ASSERT_TRUE(s);
  EXPECT_EQ(CFStringGetLength(s), 4);
  EXPECT_EQ(CFStringGetCharacterAtIndex(s, 1), 0xD83D);
  EXPECT_EQ(Text(s), "a\xF0\x9F\x98\x80" "b");
  // A lone surrogate has no UTF-8 form.
  CFRef<CFStringRef> half(CFStringCreateWithSubstring(nullptr, s, CFRangeMake(0, 2)));
  char buf[16];
  EXPECT_FALSE(CFStringGetCString(half, buf, sizeof buf, kCFStringEncodingUTF8));
  CFRef<CFDataRef> none(CFStringCreateExternalRepresentation(nullptr, half, kCFStringEncodingUTF8, 0));
  EXPECT_FALSE(none);
}

TEST(CFString, InvalidUTF8IsRefused) {
  // In order: a lead byte alone, an overlong slash, an encoded surrogate, a code point above
  // U+10FFFF, a byte that UTF-8 does not use, and a sequence cut short.
  const char* bad[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "ab\xFF", "\xE2\x82"};
  for (const char* b : bad) EXPECT_FALSE(Str(b)) << b;
}

// Four characters and the terminator need five bytes. With four the call fails and does not return
// a shortened text.
TEST(CFString, GetCStringNeedsRoomForTheTerminator) {
  auto s = Str("abcd");
  char buf[5];
  EXPECT_TRUE(CFStringGetCString(s, buf, 5, kCFStringEncodingUTF8));
  EXPECT_FALSE(CFStringGetCString(s, buf, 4, kCFStringEncodingUTF8));
}

// One text in a legacy encoding and in UTF-8. The test converts in both directions, so the bytes
// must be the ones the encoder itself would choose.
struct EncodingCase {
  CFStringEncoding enc;
  std::string bytes;
  const char* utf8;
};

TEST(CFString, LegacyEncodingsDecodeAndEncode) {
  const EncodingCase cases[] = {
      {kCFStringEncodingMacRoman, "\x80\x8E\xA5", "\xC3\x84\xC3\xA9\xE2\x80\xA2"},  // Ä é •
      {kCFStringEncodingISOLatin1, "\xC4\xE9", "\xC3\x84\xC3\xA9"},
      {kCFStringEncodingWindowsLatin1, "\x80\x93", "\xE2\x82\xAC\xE2\x80\x9C"},  // € “
      {kCFStringEncodingShiftJIS, "\x82\xA0\x5C", "\xE3\x81\x82\\"},           // あ backslash
      {kCFStringEncodingMacJapanese, "\x82\xA0\x5C\x80\xFD", "\xE3\x81\x82\xC2\xA5\\\xC2\xA9"},  // あ ¥ \ ©
      {kCFStringEncodingASCII, "plain", "plain"},
  };
  for (const auto& c : cases) {
    CFRef<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                                 static_cast<CFIndex>(c.bytes.size()), c.enc, false));
    ASSERT_TRUE(s) << c.enc;
    EXPECT_EQ(Text(s), c.utf8) << c.enc;
    char back[64];
    ASSERT_TRUE(CFStringGetCString(s, back, sizeof back, c.enc)) << c.enc;
    EXPECT_EQ(std::string(back), c.bytes) << c.enc;
  }
  // A second byte that looks like a special Mac Japanese byte stays part of its character.
  const std::string sjis = "\x83\x5C";  // katakana SO in Shift-JIS
  CFRef<CFStringRef> so(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(sjis.data()), 2,
                                                kCFStringEncodingMacJapanese, false));
  ASSERT_TRUE(so);
  EXPECT_EQ(CFStringGetLength(so), 1);
  EXPECT_EQ(CFStringGetCharacterAtIndex(so, 0), 0x30BD);
  // Characters with no form in the encoding.
  char buf[16];
  EXPECT_FALSE(CFStringGetCString(Str("\xE3\x81\x82"), buf, sizeof buf, kCFStringEncodingISOLatin1));
  EXPECT_FALSE(CFStringGetCString(Str("\xC3\xA9"), buf, sizeof buf, kCFStringEncodingASCII));
}

TEST(CFString, FormatHandlesPrintfConversionsAndValues) {
  CFRef<CFStringRef> f(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s%04d|%@|%x|%ld|%.2f|%%"), "InMenu", 7,
                                                CFSTR("v\xC3\xA9"), 255, 123456789012L, 1.5));
  EXPECT_EQ(Text(f), "InMenu0007|v\xC3\xA9|ff|123456789012|1.50|%");
}

TEST(CFString, CompareFindAndEdit) {
  EXPECT_EQ(CFStringCompare(CFSTR("Letter"), CFSTR("letter"), kCFCompareCaseInsensitive), kCFCompareEqualTo);
  EXPECT_NE(CFStringCompare(CFSTR("Letter"), CFSTR("letter"), 0), kCFCompareEqualTo);
  EXPECT_EQ(CFStringCompare(CFSTR("a10"), CFSTR("a9"), kCFCompareNumerically), kCFCompareGreaterThan);
  CFRange r = CFStringFind(CFSTR("x:AddURL:ENDy:AddURL:END"), CFSTR(":AddURL:END"), 0);
  EXPECT_EQ(r.location, 1);
  r = CFStringFind(CFSTR("x:AddURL:ENDy:AddURL:END"), CFSTR(":addurl:end"), kCFCompareCaseInsensitive | kCFCompareBackwards);
  EXPECT_EQ(r.location, 13);
  EXPECT_EQ(CFStringFind(CFSTR("abc"), CFSTR("d"), 0).location, kCFNotFound);
  CFRef<CFMutableStringRef> m(CFStringCreateMutableCopy(nullptr, 0, CFSTR("a-b-c")));
  EXPECT_EQ(CFStringFindAndReplace(m, CFSTR("-"), CFSTR("--"), CFRangeMake(0, CFStringGetLength(m)), 0), 2);
  EXPECT_EQ(Text(m), "a--b--c");
  CFStringAppend(m, m);
  EXPECT_EQ(Text(m), "a--b--ca--b--c");
  // An immutable string is not changed.
  CFStringAppend(const_cast<CFMutableStringRef>(CFSTR("const")), CFSTR("x"));
  EXPECT_EQ(Text(CFSTR("const")), "const");
  CFRef<CFMutableStringRef> nfc(CFStringCreateMutableCopy(nullptr, 0, Str("e\xCC\x81")));
  CFStringNormalize(nfc, kCFStringNormalizationFormC);
  EXPECT_EQ(Text(nfc), "\xC3\xA9");
  CFRef<CFArrayRef> parts(CFStringCreateArrayBySeparatingStrings(nullptr, CFSTR("a:arg:b:arg:"), CFSTR(":arg:")));
  ASSERT_EQ(CFArrayGetCount(parts), 3);
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(parts, 2))), "");
  EXPECT_EQ(CFStringGetIntValue(CFSTR(" 42abc")), 42);
  EXPECT_EQ(CFStringGetIntValue(CFSTR("NULL")), 0);
}

TEST(CFNumber, ConversionsReportLoss) {
  int64_t big = 0x100000005LL;
  CFRef<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
  int32_t low = 0;
  // The value needs 33 bits. The call reports the loss but still stores the low 32 bits, here 5,
  // so a caller that ignores the result goes on with a wrong number.
  EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, &low));
  EXPECT_EQ(low, 5);
  int32_t neg = -7;
  CFRef<CFNumberRef> m(CFNumberCreate(nullptr, kCFNumberSInt32Type, &neg));
  int64_t wide = 0;
  EXPECT_TRUE(CFNumberGetValue(m, kCFNumberSInt64Type, &wide));
  EXPECT_EQ(wide, -7);
  double d = -7.0;
  CFRef<CFNumberRef> f(CFNumberCreate(nullptr, kCFNumberDoubleType, &d));
  // An integer and a floating-point number of the same value are equal, so their hashes must agree
  // too. Otherwise a dictionary could miss a key stored in the other form.
  EXPECT_TRUE(CFEqual(m, f));
  EXPECT_EQ(CFHash(m), CFHash(f));
  EXPECT_TRUE(CFNumberIsFloatType(f));
}

TEST(CFDictionary, KeysOfAnyTypeOrderAndOwnership) {
  CFRef<CFMutableDictionaryRef> d(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  int32_t one = 1;
  CFRef<CFNumberRef> k1(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
  CFRef<CFStringRef> v(Str("value"));
  // Only the change in this count is checked, because its starting value depends on who else holds
  // the string. Setting the value adds one reference and removing it gives that one back.
  CFIndex before = CFGetRetainCount(v);
  CFDictionarySetValue(d, CFSTR("b"), v);
  CFDictionarySetValue(d, k1, kCFBooleanTrue);
  CFDictionarySetValue(d, CFSTR("a"), CFSTR("x"));
  EXPECT_EQ(CFGetRetainCount(v), before + 1);
  double onePointZero = 1.0;
  CFRef<CFNumberRef> k2(CFNumberCreate(nullptr, kCFNumberDoubleType, &onePointZero));
  // The entry was stored under the integer 1 and is found with 1.0, since keys are matched by
  // equality and not by type or address.
  EXPECT_EQ(CFDictionaryGetValue(d, k2), kCFBooleanTrue);
  const void* keys[3];
  CFDictionaryGetKeysAndValues(d, keys, nullptr);
  // Keys come back in the order they were set, b, 1, a, and not sorted.
  EXPECT_TRUE(CFEqual(keys[0], CFSTR("b")));
  EXPECT_TRUE(CFEqual(keys[2], CFSTR("a")));
  CFDictionaryRemoveValue(d, CFSTR("b"));
  EXPECT_EQ(CFGetRetainCount(v), before);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("a")), CFSTR("x"));
  EXPECT_EQ(CFDictionaryGetCount(d), 2);
  // A mutable key is copied, so changing it later does not move the entry.
  CFRef<CFMutableStringRef> mk(CFStringCreateMutableCopy(nullptr, 0, CFSTR("k")));
  CFDictionarySetValue(d, mk, CFSTR("kv"));
  CFStringAppend(mk, CFSTR("2"));
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("k")), CFSTR("kv"));
  CFRef<CFDictionaryRef> frozen(CFDictionaryCreateCopy(nullptr, d));
  EXPECT_FALSE(QVCFIsMutable(frozen));
  // The cast gets past the type check only. The copy is immutable at run time, so the write has no
  // effect.
  CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(frozen.get()), CFSTR("new"), CFSTR("v"));
  EXPECT_FALSE(CFDictionaryContainsKey(frozen, CFSTR("new")));
  EXPECT_TRUE(CFEqual(frozen, d));
}

TEST(CFURL, FilePathsRoundTripWithEscapes) {
  auto path = Str("/Library/Application Support/QUARVEL/a%b\xC3\xA9.plist");
  CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false));
  ASSERT_TRUE(url);
  EXPECT_EQ(Text(CFURLGetString(url)), "file:///Library/Application%20Support/QUARVEL/a%25b%C3%A9.plist");
  CFRef<CFStringRef> back(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  EXPECT_TRUE(CFEqual(back, path));
  CFRef<CFURLRef> parsed(CFURLCreateWithString(nullptr, CFURLGetString(url), nullptr));
  ASSERT_TRUE(parsed);
  CFRef<CFStringRef> again(CFURLCopyFileSystemPath(parsed, kCFURLPOSIXPathStyle));
  EXPECT_TRUE(CFEqual(again, path));
}

TEST(CFURL, ParsesNetworkURLsAndRefusesNonURLs) {
  CFRef<CFURLRef> u(CFURLCreateWithString(nullptr, CFSTR("lpd://127.0.0.1:5515/queue"), nullptr));
  ASSERT_TRUE(u);
  CFRef<CFStringRef> scheme(CFURLCopyScheme(u)), loc(CFURLCopyNetLocation(u)), host(CFURLCopyHostName(u));
  EXPECT_EQ(Text(scheme), "lpd");
  EXPECT_EQ(Text(loc), "127.0.0.1:5515");
  EXPECT_EQ(Text(host), "127.0.0.1");
  EXPECT_EQ(CFURLGetPortNumber(u), 5515);
  const char* bad[] = {"", "no scheme", "/just/a/path", "file:///a b", "file:///bad%zz", "1http://x"};
  for (const char* b : bad) EXPECT_FALSE(CFRef<CFURLRef>(CFURLCreateWithString(nullptr, Str(b), nullptr))) << b;
}

}  // namespace
