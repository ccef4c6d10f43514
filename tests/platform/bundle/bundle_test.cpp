// Bundles: the strings-table format, opening bundle folders, localised texts, and loading
// a bundle's library (the tests' recorder plug-in).
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NSBundle.h"
#include "QVStringsTable.h"
#include "QVSys.h"
#include "QVTestText.h"

namespace {

using qvtest::Text;

CFRef<CFStringRef> S(const std::string& s) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8));
}

std::map<std::string, std::string> Pairs(CFDictionaryRef d) {
  std::map<std::string, std::string> m;
  CFIndex n = CFDictionaryGetCount(d);
  std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
  CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
  for (CFIndex i = 0; i < n; ++i)
    m[Text(static_cast<CFStringRef>(keys[static_cast<size_t>(i)]))] = Text(static_cast<CFStringRef>(values[static_cast<size_t>(i)]));
  return m;
}

// Hands the raw bytes over with their length, because UTF-16 text holds zero bytes that would end
// a C string early. The result is empty when the table is refused, and error then says why.
CFRef<CFDictionaryRef> Parse(const std::string& bytes, std::string* error) {
  return CFRef<CFDictionaryRef>(QVStringsTableCreateFromData(reinterpret_cast<const UInt8*>(bytes.data()),
                                                             static_cast<CFIndex>(bytes.size()), error));
}

// Builds UTF-16 bytes in the chosen order, with the byte-order mark first. A piece that is to be
// joined to another must drop its first two bytes, or a second mark lands in the middle of the
// text.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    // The braces build a string of exactly two characters, which keeps zero bytes. For 'N'
    // (U+004E) hi is 00 and lo is 4E, so little end first appends 4E 00.
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST(StringsTable, ReadsPairsCommentsAndEscapes) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    std::string bytes;
    Map pairs;
  };
  // In the raw-string rows the backslashes reach the parser; in the others C++ resolves the
  // escapes first. The surrogate pair works out as 0x10000 + (0xD83D - 0xD800) * 0x400 + (0xDE00 -
  // 0xDC00) = 0x1F600, the four UTF-8 bytes expected.
  const Case cases[] = {
      {"a pair", "\"Color Options\" = \"Farboptionen\";", {{"Color Options", "Farboptionen"}}},
      {"blanks and lines", "  \"a\"\n=\n\t\"b\"   ;\r\n\"c\"=\"d\";", {{"a", "b"}, {"c", "d"}}},
      {"comments", "/* one */ \"a\" = /* two\n lines */ \"b\"; // three\n// \"x\" = \"y\";\n", {{"a", "b"}}},
      {"escapes", R"("k" = "q\" b\\ n\n t\t r\r a\a b\b f\f v\v s\'";)", {{"k", "q\" b\\ n\n t\t r\r a\a b\b f\f v\v s'"}}},
      {"a \\U escape", R"("k" = "\U65D7\u00e9";)", {{"k", "旗é"}}},
      {"a surrogate pair", R"("k" = "\UD83D\UDE00";)", {{"k", "\xF0\x9F\x98\x80"}}},
      {"the short form", "\"Disk\";", {{"Disk", "Disk"}}},
      {"words without quotes", "Flag = On; Quick.Color-1 = \"x\";", {{"Flag", "On"}, {"Quick.Color-1", "x"}}},
      {"UTF-8 text", "\"Note\" = \"メモ\";", {{"Note", "メモ"}}},
      {"a byte-order mark", "\xEF\xBB\xBF\"a\" = \"b\";", {{"a", "b"}}},
      {"a later pair wins", "\"a\" = \"1\"; \"a\" = \"2\";", {{"a", "2"}}},
      {"an empty value", "\"a\" = \"\";", {{"a", ""}}},
      {"nothing", "", {}},
      {"only comments", "/* nothing here */\n// nor here", {}},
      {"UTF-16, little end first", Utf16(u"\"Note\" = \"メモ\";\n", false), {{"Note", "メモ"}}},
      {"UTF-16, big end first", Utf16(u"\"Note\" = \"メモ\"; /* c */", true), {{"Note", "メモ"}}},
      {"UTF-16 beyond the first plane", Utf16(u"\"k\" = \"\U0001F600\";", false), {{"k", "\xF0\x9F\x98\x80"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    CFRef<CFDictionaryRef> d = Parse(c.bytes, &error);
    // Stops at the first refused row, because Pairs would otherwise be given a null dictionary.
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(Pairs(d.get()), c.pairs);
  }
}

// One error anywhere must cost the whole table, even where complete pairs come before it. The
// messages are matched as parts of the full text, so a row pins down only the words that matter to
// it.
TEST(StringsTable, RefusesAMalformedTableWholeWithTheLine) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"a missing semicolon", "\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";", "line 3: expected ';' after the value of the key on line 2"},
      {"a missing semicolon at the end", "\"a\" = \"b\"", "line 1: expected ';'"},
      {"a missing equals sign", "\"a\" \"b\";", "line 1: expected '=' or ';' after the key"},
      {"a missing value", "\n\"a\" = ;", "line 2: expected a value after '=' in double quotes, found ';'"},
      {"a value cut off", "\"a\" =", "the table ends where a value after '=' should be"},
      {"an open quote", "\"a\" = \"b\";\n\"c\" = \"d;\n\n", "line 2: the text in quotes that starts here is never closed"},
      {"an open comment", "\"a\" = \"b\";\n/* never closed\n", "line 2: the comment that starts here is never closed"},
      {"an unknown escape", "\"a\" = \"\\q\";", "unknown escape: a backslash before 'q'"},
      {"a short \\U", "\"a\" = \"\\U12\";", "\\U needs four hexadecimal digits"},
      {"half a surrogate pair", "\"a\" = \"\\UD83D\";", "without its low surrogate"},
      {"a lone low surrogate", "\"a\" = \"\\UDE00\";", "without its high surrogate"},
      {"a NUL escape", "\"a\" = \"\\U0000\";", "NUL"},
      {"a stray character", "\"a\" = \"b\"; = \"c\";", "expected a key in double quotes, found '='"},
      {"broken UTF-8", "\"a\" = \"\xC3\x28\";", "broken UTF-8 sequence"},
      {"an overlong UTF-8 form", "\"a\" = \"\xC0\xAF\";", "invalid UTF-8 sequence"},
      {"UTF-8 cut off", "\"a\" = \"\xE3\x83", "ends inside a UTF-8 sequence"},
      {"UTF-16 without a byte-order mark", std::string("\"\0a\0\"\0", 6), "UTF-16 text needs a byte-order mark"},
      {"UTF-16 of an odd length", std::string("\xFF\xFE\"\0a", 5), "odd number of bytes"},
      {"UTF-16 with an unpaired surrogate", Utf16(u"\"a\" = \"", false) + std::string("\x3D\xD8", 2) + Utf16(u"\";", false).substr(2),
       "unpaired surrogate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(Parse(c.bytes, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// ---- bundle folders ----

std::vector<std::string> gLogged;
// Receives the log lines while a test runs. It is a plain function without an object, so it stores
// them in the global gLogged, which SetUp empties.
void Capture(int, const char* line) { gLogged.push_back(line); }

class BundleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array, since mkdtemp replaces the X characters in place. The finished
    // name is copied to dir_ afterwards.
    char tmpl[] = "/tmp/qvbundle.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The language variables of whoever runs the tests would otherwise decide which localisation a
    // bundle picks.
    for (const char* v : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
      const char* old = std::getenv(v);
      // The flag tells an unset variable from one set to an empty text, and a null pointer must
      // not be used to build a std::string.
      saved_.push_back({v, old ? old : "", old != nullptr});
      unsetenv(v);
    }
    // The list outlives each test, so lines from an earlier one would spoil the counts.
    gLogged.clear();
    QVSysLogSetHook(Capture);
  }
  void TearDown() override {
    QVSysLogSetHook(nullptr);
    // Variables that were unset at the start are removed again, because a test may have set them
    // in the meantime.
    for (const auto& s : saved_) {
      if (s.set)
        setenv(s.name.c_str(), s.value.c_str(), 1);
      else
        unsetenv(s.name.c_str());
    }
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }

  // Creates the missing parent folders first, since opening a file for writing does not make them.
  // The path stands in single quotes in the shell command, so rel must not contain one.
  void Write(const std::string& rel, const std::string& text) {
    std::string p = dir_ + "/" + rel;
    ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + p + "')\"").c_str()), 0);
    // Binary mode keeps UTF-16 text and library bytes unchanged. The temporary stream closes at
    // the end of the statement, so the file is complete when the caller goes on.
    std::ofstream(p, std::ios::binary) << text;
  }

  static std::string Info(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
  }

  // A bundle of texts only, whose name is unique to the test.
  NSBundle* TextBundle(const std::string& name) {
    // The name goes into both the folder and the identifier. Bundles are also found by identifier,
    // so two tests sharing a name could meet each other's bundle.
    std::string root = name + ".plugin/Contents/";
    Write(root + "Info.plist", Info("<key>CFBundleIdentifier</key><string>com.quarvel.test." + name +
                                    "</string><key>CFBundleDevelopmentRegion</key><string>en</string>"));
    // English is the development region and thus the last language tried. Its "Disk" is in the
    // short form, where the key is its own text, while the table Other gives the same key a
    // different text.
    Write(root + "Resources/en.lproj/Localizable.strings", "\"Color Options\" = \"Colour Options\";\n\"Disk\";");
    Write(root + "Resources/en.lproj/Other.strings", "\"Disk\" = \"Hard Disk\";");
    Write(root + "Resources/ja.lproj/Localizable.strings", Utf16(u"\"Color Options\" = \"カラー\";", false));
    Write(root + "Resources/fr_CA.lproj/Localizable.strings", "\"Color Options\" = \"Couleur (CA)\";");
    Write(root + "Resources/de.lproj/Localizable.strings", "\"Color Options\" = \"Farbe\"\n\"Disk\" = \"Platte\";");
    // The same resource exists here and directly in Resources, so a path lookup has to choose
    // between the Japanese copy and the general one. The icon below exists only in the general
    // place.
    Write(root + "Resources/ja.lproj/PDEMain.nib", "ja nib");
    Write(root + "Resources/PDEMain.nib", "nib");
    Write(root + "Resources/fileExist.icns", "icon");
    std::string error;
    NSBundle* b = NSBundle::bundleWithPath(dir_ + "/" + name + ".plugin", &error);
    // A fatal assertion cannot be used in a function that returns a value, so callers check the
    // pointer themselves.
    EXPECT_NE(b, nullptr) << error;
    return b;
  }

  std::string L(NSBundle* b, const char* key, const char* value = nullptr, const char* table = nullptr) {
    CFRef<CFStringRef> k = key ? S(key) : CFRef<CFStringRef>();
    CFRef<CFStringRef> v = value ? S(value) : CFRef<CFStringRef>();
    CFRef<CFStringRef> t = table ? S(table) : CFRef<CFStringRef>();
    return Text(b->localizedStringForKey(k.get(), v.get(), t.get()).get());
  }

  struct Saved {
    std::string name, value;
    bool set;
  };
  std::vector<Saved> saved_;
  std::string dir_;
};

// Each folder breaks one requirement: being a folder, having an Info.plist, that file being well
// formed, its root being a dictionary, and its identifier being a string. An identifier of the
// wrong type, the integer 4, is reported just like a missing one.
TEST_F(BundleFolder, RefusesFoldersThatAreNoBundles) {
  Write("File.plugin", "a file");
  Write("NoInfo.plugin/Contents/Resources/x", "");
  Write("Malformed.plugin/Contents/Info.plist", "<plist><dict><key>a</key>");
  Write("Array.plugin/Contents/Info.plist", "<plist version=\"1.0\"><array/></plist>");
  Write("NoId.plugin/Contents/Info.plist", Info("<key>NSPrincipalClass</key><string>X</string>"));
  Write("NumberId.plugin/Contents/Info.plist", Info("<key>CFBundleIdentifier</key><integer>4</integer>"));
  struct Case {
    const char* folder;
    const char* error;
  };
  const Case cases[] = {
      {"Missing.plugin", "no bundle folder at"},
      {"File.plugin", "no bundle folder at"},
      {"NoInfo.plugin", "has no Contents/Info.plist"},
      {"Malformed.plugin", "has a malformed Contents/Info.plist"},
      {"Array.plugin", "it is not a dictionary"},
      {"NoId.plugin", "names no CFBundleIdentifier"},
      {"NumberId.plugin", "names no CFBundleIdentifier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string error;
    EXPECT_EQ(NSBundle::bundleWithPath(dir_ + "/" + c.folder, &error), nullptr);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(BundleFolder, OneObjectPerFolderFoundByIdentifier) {
  NSBundle* b = TextBundle("Same");
  ASSERT_TRUE(b);
  EXPECT_EQ(NSBundle::bundleWithPath(dir_ + "/./Same.plugin/"), b);
  EXPECT_EQ(NSBundle::bundleWithIdentifier(CFSTR("com.quarvel.test.Same")), b);
  EXPECT_EQ(NSBundle::bundleWithIdentifier(CFSTR("com.quarvel.test.Nobody")), nullptr);
  EXPECT_EQ(Text(b->bundleIdentifier()), "com.quarvel.test.Same");
  EXPECT_FALSE(b->isLoaded());
  EXPECT_EQ(b->executablePath(), "");  // texts only: nothing to load
  std::string error;
  EXPECT_FALSE(b->loadAndReturnError(&error));
  EXPECT_NE(error.find("names no CFBundleExecutable"), std::string::npos) << error;
}

// Checks both the chosen text and the order of languages behind it. One bundle object serves all
// rows, so the environment has to be read at each lookup and not just once when the bundle is
// opened.
TEST_F(BundleFolder, LocalisedTextsFollowTheUsersLanguage) {
  NSBundle* b = TextBundle("Texts");
  ASSERT_TRUE(b);
  struct Case {
    const char* var;
    const char* value;
    const char* text;
    std::vector<std::string> localizations;
  };
  // The codeset and modifier are ignored: "ja_JP.eucJP@mod" finds no ja_JP folder and falls back
  // to ja. French of France does not borrow from fr_CA but goes on to English. LANGUAGE holds a
  // list whose order is kept, and an entry without a folder, such as xx, drops out.
  const Case cases[] = {
      {nullptr, nullptr, "Colour Options", {"en"}},
      {"LANG", "C", "Colour Options", {"en"}},
      {"LANG", "ja_JP.UTF-8", "カラー", {"ja", "en"}},
      {"LC_ALL", "ja_JP.eucJP@mod", "カラー", {"ja", "en"}},
      {"LANG", "fr_CA.UTF-8", "Couleur (CA)", {"fr_CA", "en"}},
      {"LANG", "fr_FR.UTF-8", "Colour Options", {"en"}},
      {"LANGUAGE", "fr_CA:ja", "Couleur (CA)", {"fr_CA", "ja", "en"}},
      {"LANGUAGE", "xx:ja", "カラー", {"ja", "en"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    // Clears what the row before has set. LC_MESSAGES is not in the list because no row sets it
    // and SetUp has removed it.
    for (const char* v : {"LANG", "LANGUAGE", "LC_ALL"}) unsetenv(v);
    if (c.var) setenv(c.var, c.value, 1);
    EXPECT_EQ(L(b, "Color Options"), c.text);
    EXPECT_EQ(b->preferredLocalizations(), c.localizations);
  }
  // The last row leaves LANGUAGE set, and it would mix with the LANG set next.
  unsetenv("LANGUAGE");
  setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(b->pathForResource("PDEMain", "nib"), dir_ + "/Texts.plugin/Contents/Resources/ja.lproj/PDEMain.nib");
  EXPECT_EQ(b->pathForResource("fileExist", "icns"), dir_ + "/Texts.plugin/Contents/Resources/fileExist.icns");
  EXPECT_EQ(b->pathForResource("Missing", "nib"), "");
  // The malformed German table has caused no log line, since no language used here leads to it.
  EXPECT_TRUE(gLogged.empty());
}

// The order is the text in the table, then the caller's value if it is not empty, then the key
// itself. A missing table counts as a missing key, and a null key with no value gives an empty
// string, not null.
TEST_F(BundleFolder, UntranslatedKeysShowAsThemselvesOrTheirValue) {
  NSBundle* b = TextBundle("Keys");
  ASSERT_TRUE(b);
  EXPECT_EQ(L(b, "Disk"), "Disk");  // the short form
  EXPECT_EQ(L(b, "Disk", nullptr, "Other"), "Hard Disk");
  EXPECT_EQ(L(b, "Disk", nullptr, ""), "Disk");  // an empty table name is the default table
  EXPECT_EQ(L(b, "Card"), "Card");
  EXPECT_EQ(L(b, "Card", "Memory Card"), "Memory Card");
  EXPECT_EQ(L(b, "Card", ""), "Card");
  EXPECT_EQ(L(b, "Card", nullptr, "NoSuchTable"), "Card");
  EXPECT_EQ(L(b, nullptr, "fallback"), "fallback");
  EXPECT_EQ(L(b, nullptr), "");
}

TEST_F(BundleFolder, MalformedTableIsRefusedOnceAndTheNextLanguageServes) {
  NSBundle* b = TextBundle("Broken");
  ASSERT_TRUE(b);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(L(b, "Color Options"), "Colour Options");
  EXPECT_EQ(L(b, "Disk"), "Disk");  // nothing of the refused table is used
  // Two lookups give a single line, so the refusal is remembered and the file is not reported
  // again each time.
  ASSERT_EQ(gLogged.size(), 1u);
  EXPECT_NE(gLogged[0].find("de.lproj/Localizable.strings refused: line 2: expected ';'"), std::string::npos)
      << gLogged[0];
}

// ---- loading ----

TEST_F(BundleFolder, LoadsALibraryAndKnowsTheBundleOfItsClasses) {
  std::string error;
  NSBundle* b = NSBundle::bundleWithPath(QV_TEST_RECORDER_BUNDLE, &error);
  ASSERT_TRUE(b) << error;
  // Has to come before principalClass, which loads the library as part of its work. A test that
  // loaded the same folder earlier in the process would break this line, since there is one object
  // per folder.
  EXPECT_EQ(b->classNamed("QVRecorderPanel_TEST"), nullptr);  // nothing known before loading
  const QVBundleClass* principal = b->principalClass(&error);
  ASSERT_TRUE(principal) << error;
  EXPECT_TRUE(b->isLoaded());
  EXPECT_STREQ(principal->name, "QVRecorderPlugIn_TEST");
  EXPECT_EQ(NSBundle::bundleForClass("QVRecorderPanel_TEST"), b);
  EXPECT_EQ(NSBundle::bundleForClass("QVNoSuchClass"), nullptr);
  ASSERT_NE(b->classNamed("QVRecorderPanel_TEST"), nullptr);
  // A class can be exported without a create function, so code that makes objects from classes
  // found by name has to check for null first.
  EXPECT_EQ(b->classNamed("QVRecorderPanel_TEST")->create, nullptr);
  // The caller owns what create returns, and the pointer deletes it at the end of the test.
  std::unique_ptr<NSObject> made(principal->create());
  EXPECT_NE(made, nullptr);
  EXPECT_TRUE(b->loadAndReturnError(&error));  // loading again changes nothing
}

// Info.plist is complete here and the file is a real library, so the absent entry point is the
// only reason left for the failure.
TEST_F(BundleFolder, ALibraryWithoutTheEntryPointStaysUnloaded) {
  Write("NoEntry.plugin/Contents/Info.plist",
        Info("<key>CFBundleIdentifier</key><string>com.quarvel.test.NoEntry</string>"
             "<key>CFBundleExecutable</key><string>NoEntry</string>"
             "<key>NSPrincipalClass</key><string>X</string>"));
  std::ifstream in(QV_TEST_NOENTRY_LIB, std::ios::binary);
  Write("NoEntry.plugin/Contents/MacOS/NoEntry",
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  NSBundle* b = NSBundle::bundleWithPath(dir_ + "/NoEntry.plugin");
  ASSERT_TRUE(b);
  // The second round shows that a failed load leaves no half-loaded state: it fails with the same
  // message instead of passing as already loaded. principalClass, which also tries to load, must
  // give null as well.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    EXPECT_FALSE(b->loadAndReturnError(&error));
    EXPECT_NE(error.find("does not export QVBundleExportedClasses"), std::string::npos) << error;
    EXPECT_EQ(b->principalClass(&error), nullptr);
  }
  EXPECT_FALSE(b->isLoaded());
}

}  // namespace
