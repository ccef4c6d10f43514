// Typed access, text helpers, the decimal parser, property lists from a path, the system
// version and the tracer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "QVCFUtilities.h"
#include "QVDebug.h"
#include "crypto_TestKeys.h"
#include "QVTestText.h"

namespace {

CFRef<CFStringRef> S(const char* utf8) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

using qvtest::Text;

// One value of each kind the type codes name, and one they do not (data).
struct Kinds {
  CFRef<CFMutableDictionaryRef> dict{CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks)};
  CFRef<CFMutableArrayRef> array{CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks)};
  CFRef<CFStringRef> string = S("text");
  CFRef<CFURLRef> url{CFURLCreateWithString(nullptr, CFSTR("file:///tmp/x"), nullptr)};
  CFRef<CFNumberRef> number;
  CFRef<CFDataRef> data{CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("ab"), 2)};
  Kinds() {
    int v = 7;
    number.reset(CFNumberCreate(nullptr, kCFNumberIntType, &v));
  }
  // The value of a kind, in the order of the type codes 1 to 6, then data.
  CFTypeRef Value(int kind) const {
    // The results are borrowed: Kinds keeps its references, so the object must outlive the use of
    // them. kCFBooleanTrue is a system constant and needs no reference.
    switch (kind) {
      case 1: return dict.get();
      case 2: return array.get();
      case 3: return string.get();
      case 4: return url.get();
      case 5: return number.get();
      case 6: return kCFBooleanTrue;
      default: return data.get();
    }
  }
};

TEST(TypedGetters, EveryKindAgainstEveryTypeCode) {
  Kinds k;
  CFRef<CFMutableDictionaryRef> holder(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFRef<CFMutableArrayRef> list(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  for (int kind = 1; kind <= 7; ++kind) {
    CFDictionarySetValue(holder, CFSTR("v"), k.Value(kind));
    // Emptying the array puts the current kind at index 0; the dictionary needs no such step
    // because setting the same key replaces the value.
    CFArrayRemoveAllValues(list);
    CFArrayAppendValue(list, k.Value(kind));
    for (int code = 0; code <= 9; ++code) {
      // Codes 0 and from 7 on test nothing; 1 to 6 want their own kind.
      const bool expect = code == 0 || code >= 7 || code == kind;
      // For example, data (kind 7) comes back for codes 0, 7, 8 and 9 and gives none for 1 to 6,
      // while a number (kind 5) comes back for 5 as well as for those four.
      CFTypeRef want = expect ? k.Value(kind) : nullptr;
      EXPECT_EQ(want, CFDictionaryGetValueWithType(holder, CFSTR("v"), code)) << "kind " << kind << " code " << code;
      EXPECT_EQ(want, CFArrayGetValueAtIndexWithType(list, 0, code)) << "kind " << kind << " code " << code;
      // A non-null start value shows that a type mismatch overwrites the out value with null and
      // does not merely leave it.
      CFTypeRef out = CFSTR("sentinel");
      EXPECT_EQ(expect, CFDictionaryGetValueIfPresentWithType(holder, CFSTR("v"), &out, code) != 0);
      EXPECT_EQ(want, out) << "the out value receives none too";
    }
  }
}

TEST(TypedGetters, MissingArgumentsAndEmptyContainersGiveNone) {
  Kinds k;
  CFRef<CFMutableDictionaryRef> empty(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  for (int code : {0, 3}) {
    EXPECT_EQ(nullptr, CFDictionaryGetValueWithType(empty, CFSTR("v"), code));
    EXPECT_EQ(nullptr, CFDictionaryGetValueWithType(nullptr, CFSTR("v"), code));
    // An array passed as a dictionary: the getter has to check the container's own type before it
    // uses it as one, and answers none.
    EXPECT_EQ(nullptr, CFDictionaryGetValueWithType(reinterpret_cast<CFDictionaryRef>(k.array.get()), CFSTR("v"), code));
  }
  CFRef<CFMutableDictionaryRef> holder(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(holder, CFSTR("v"), k.string.get());
  EXPECT_EQ(nullptr, CFDictionaryGetValueWithType(holder, nullptr, 0));
  EXPECT_EQ(nullptr, CFDictionaryGetValueWithType(holder, CFSTR("absent"), 0));
  // The stored value is a string and code 3 asks for one, so the missing out value alone decides
  // the answer.
  EXPECT_FALSE(CFDictionaryGetValueIfPresentWithType(holder, CFSTR("v"), nullptr, 3))
      << "without an out value the answer is no, even for a right value";

  CFRef<CFMutableArrayRef> list(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  CFArrayAppendValue(list, k.string.get());
  CFArrayAppendValue(list, k.number.get());
  // The list holds a string at 0 and a number at 1, so 2 is the first index beyond the end.
  EXPECT_EQ(k.number.get(), CFArrayGetValueAtIndexWithType(list, 1, 5));
  EXPECT_EQ(nullptr, CFArrayGetValueAtIndexWithType(list, 2, 0)) << "index equal to the count";
  EXPECT_EQ(nullptr, CFArrayGetValueAtIndexWithType(list, -1, 0));
  EXPECT_EQ(nullptr, CFArrayGetValueAtIndexWithType(nullptr, 0, 0));
  EXPECT_EQ(nullptr, CFArrayGetValueAtIndexWithType(reinterpret_cast<CFArrayRef>(holder.get()), 0, 0));

  EXPECT_TRUE(CFTypeIsValid(k.string, CFStringGetTypeID()));
  EXPECT_FALSE(CFTypeIsValid(k.string, CFNumberGetTypeID()));
  EXPECT_FALSE(CFTypeIsValid(nullptr, CFStringGetTypeID()));
}

TEST(TextHelpers, EmptyEqualAndIntValue) {
  EXPECT_TRUE(CFStringIsEmpty(nullptr));
  EXPECT_TRUE(CFStringIsEmpty(CFSTR("")));
  EXPECT_FALSE(CFStringIsEmpty(CFSTR(" ")));

  struct Case {
    CFStringRef a, b;
    bool caseSensitive, equal;
  } cases[] = {
      {CFSTR("PageSize"), CFSTR("pagesize"), false, true}, {CFSTR("PageSize"), CFSTR("pagesize"), true, false},
      {CFSTR("PageSize"), CFSTR("PageSize"), true, true},  {CFSTR("PageSize"), CFSTR("PageSizes"), false, false},
      {nullptr, CFSTR("PageSize"), false, false},          {CFSTR("PageSize"), nullptr, false, false},
      {nullptr, nullptr, false, false},                    {nullptr, nullptr, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.equal, CFStringEqualTo(c.a, c.b, c.caseSensitive) != 0)
        << Text(c.a) << " / " << Text(c.b) << " sensitive " << c.caseSensitive;

  for (SInt32 v : {0, -5, 42, INT32_MIN, INT32_MAX}) {
    CFRef<CFStringRef> s(CFStringCreateWithIntValue(v));
    EXPECT_EQ(std::to_string(v), Text(s));
  }
}

TEST(Str2num, Table) {
  // One leading minus is accepted and reading stops at the first character that is no digit, so
  // 1-2 gives 1. A plus sign or a space in front stops it at once and gives 0. 4294967297 is 2 to
  // the power 32 plus 1, hence 1.
  struct Case {
    const char* text;
    SInt32 value;
  } cases[] = {
      {"-12a", -12}, {"1-2", 1},          {"007", 7},          {"+5", 0},
      {" 5", 0},     {"-", 0},            {"", 0},             {"-0", 0},
      {"123", 123},  {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"4294967297", 1},  // wraps modulo 2^32
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, str2num(c.text)) << '"' << c.text << '"';
  EXPECT_EQ(0, str2num(nullptr));
}

class PListFromPath : public testing::Test {
 protected:
  TempRoot root;
  std::string Path(const char* name) { return root.path() + "/" + name; }
};

TEST_F(PListFromPath, ReadsImmutableOrMutableAndLeavesTheRootUntested) {
  ASSERT_TRUE(WriteFile(Path("d.plist"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key>"
                        "<array><string>v</string></array></dict></plist>\n"));
  ASSERT_TRUE(WriteFile(Path("a.plist"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
                        "<integer>1</integer></array></plist>\n"));
  CFRef<CFStringRef> d = S(Path("d.plist").c_str());
  CFRef<CFPropertyListRef> fixed(MyPListCreateDictionaryFromPath(d));
  ASSERT_TRUE(CFTypeIsValid(fixed, CFDictionaryGetTypeID()));
  EXPECT_FALSE(QVCFIsMutable(fixed));
  CFRef<CFPropertyListRef> changeable(MyPListCreateDictionaryMutableFromPath(d));
  ASSERT_TRUE(CFTypeIsValid(changeable, CFDictionaryGetTypeID()));
  EXPECT_TRUE(QVCFIsMutable(changeable));
  // The mutable form reaches down to the nested containers: the array under k can be changed too,
  // not just the root dictionary.
  EXPECT_TRUE(QVCFIsMutable(CFDictionaryGetValue(static_cast<CFDictionaryRef>(changeable.get()), CFSTR("k"))));

  CFRef<CFStringRef> a = S(Path("a.plist").c_str());
  // The general reader returns an array root as it is, so a caller that needs a dictionary must
  // test the type itself.
  CFRef<CFPropertyListRef> array(MyPListCreateFromPathString(a, 0));
  EXPECT_TRUE(CFTypeIsValid(array, CFArrayGetTypeID()));
}

TEST_F(PListFromPath, MissingUnreadableOrMalformedGiveNone) {
  ASSERT_TRUE(WriteFile(Path("bad.plist"), "<plist><dict><key>k</key></dict>"));
  // Writing a file below dir makes dir itself a folder, the case of a path that exists but cannot
  // be read as a file.
  ASSERT_TRUE(WriteFile(Path("dir/inner"), "x"));
  for (const char* name : {"missing.plist", "bad.plist", "dir"}) {
    CFRef<CFStringRef> p = S(Path(name).c_str());
    CFRef<CFPropertyListRef> plist(MyPListCreateFromPathString(p, 0));
    EXPECT_FALSE(plist) << name;
  }
  EXPECT_EQ(nullptr, MyPListCreateFromPathString(nullptr, 0));
}

class SystemVersion : public testing::Test {
 protected:
  // The variable belongs to the whole process; removing it here keeps one test's setting from
  // reaching the next, also after a failure.
  void TearDown() override { unsetenv("QUARVEL_SYSTEM_VERSION"); }
};

TEST_F(SystemVersion, PackedDigitsOrZeroWhenTheQueryFails) {
  unsetenv("QUARVEL_SYSTEM_VERSION");
  EXPECT_GE(GetSystemVersion(), 0x1040) << "the default is a system from 10.4 on";
  // Two digits of major version, then one for minor and one for patch: 10.4.9 packs to 0x1049 and
  // 11.2 to 0x1120. A minor of 15 is held at 9, so 10.15.7 gives 0x1097 and still sorts above
  // 10.4. One part, four parts, a sign, a letter or a three-digit major gives 0.
  struct Case {
    const char* setting;
    SInt32 version;
  } cases[] = {
      {"10.4", 0x1040},  {"10.4.9", 0x1049}, {"10.3.9", 0x1039}, {"10.15.7", 0x1097}, {"11.2", 0x1120},
      {"fail", 0},       {"10", 0},          {"10.x", 0},        {"10.4.9.1", 0},     {"-10.4", 0},
      {"100.1", 0},
  };
  for (const Case& c : cases) {
    setenv("QUARVEL_SYSTEM_VERSION", c.setting, 1);
    EXPECT_EQ(c.version, GetSystemVersion()) << c.setting;
  }
}

TEST(Tracer, StartGivesNoTracerAndTheLogCallsAcceptAnything) {
  LogCapture capture;
  // The log calls below get this null tracer, so they must cope with it and with format arguments
  // of both kinds, objects and C strings.
  QVDebug* t = QVDebug_A6C13B9D_815F_4830_91F3_60096E9CC20A::Start(nullptr, CFSTR("PDECoreOnInitialize"));
  EXPECT_EQ(nullptr, t);
  _DebugLog(t, CFSTR("thisPtr->printQueueName:%@"), CFSTR("queue"));
  _ErrorLog(t, CFSTR("Invalid Parameter"));
  _DebugLog(nullptr, CFSTR("Constraints [%s]:[%s] vs [%s]:[%s]"), "a", "b", "c", "d");
  _LogEnd(t);
  EXPECT_TRUE(LogCapture::Lines().empty());

  QVDebug tracer;
  int id = 0;
  // Made at run time because constant strings do not change their retain count. The test compares
  // the difference, not an absolute count.
  CFRef<CFStringRef> title = S("UIConstraintsPPDFinalize()");
  const CFIndex before = CFGetRetainCount(title);
  tracer.setTitle(&id, title);
  EXPECT_EQ(&id, tracer.getID());
  EXPECT_EQ(title.get(), tracer.getTitle());
  EXPECT_EQ(before + 1, CFGetRetainCount(title)) << "the tracer holds its title";
}

}  // namespace
