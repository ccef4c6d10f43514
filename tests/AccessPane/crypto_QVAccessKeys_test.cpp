// The key file: what it must hold to be used, and the key lookup over its table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "QVAccessKeys.h"
#include "QVAesCipher.h"
#include "crypto_TestKeys.h"

namespace fs = std::filesystem;

namespace {

// A fresh root folder and one generated key set per test. InstallKeyFile writes keys to the path
// the loader reads, so a test that needs another value changes keys before that call.
class KeyFile : public testing::Test {
 protected:
  TempRoot root;
  TestKeys keys = TestKeys::Generate(7);
};

TEST_F(KeyFile, PathLiesUnderTheRoot) {
  EXPECT_EQ(root.path() + "/Library/Printers/QUARVEL/ZPX540-1/Security/com.quarvel.printers.ZPX540-1.keys.plist",
            QVAccessKeyFilePath());
}

TEST_F(KeyFile, LoadsEveryValueInOrderWithTheEndRecordLast) {
  ASSERT_TRUE(InstallKeyFile(keys));
  QVAccessKeySettings s;
  ASSERT_EQ(0, QVAccessKeySettingsLoad(&s));
  // The loaded table is one longer than the file's records: the end record stands behind them, so
  // the loop stops at records.size() and back() is checked on its own.
  ASSERT_EQ(102u, s.table.size());
  for (size_t i = 0; i < keys.records.size(); ++i) {
    EXPECT_EQ(keys.records[i].identifier, s.table[i].identifier);
    EXPECT_EQ(keys.records[i].subIdentifier, s.table[i].subIdentifier);
    EXPECT_EQ(0, std::memcmp(keys.records[i].material.data(), s.table[i].material, 20)) << i;
  }
  EXPECT_EQ(0xFFFFFFFFu, s.table.back().identifier);
  EXPECT_EQ(0, std::memcmp(keys.endMaterial.data(), s.table.back().material, 20));
  EXPECT_EQ(0, std::memcmp(keys.placement.data(), s.placement, 20));
  EXPECT_EQ(keys.keyTemplate, std::string(s.keyTemplate, 20));
  EXPECT_EQ(keys.paneIdentifier, s.paneIdentifier);
  EXPECT_EQ(keys.paneSubIdentifier, s.paneSubIdentifier);

  UInt32 id = 0, sub = 0;
  EXPECT_EQ(0, QVAccessGetPaneKeyRecord(&id, &sub));
  EXPECT_EQ(keys.paneIdentifier, id);
  EXPECT_EQ(keys.paneSubIdentifier, sub);
}

// Changes the first match and returns the text unchanged when there is none. A table row whose
// pattern stops matching therefore installs an intact file, and the load that should fail then
// succeeds, which shows up as a test failure.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct Broken {
  const char* name;
  // Returns whether the file was put in place; the test asserts on it, so a failed write is not
  // taken for a refusal by the loader.
  std::function<bool(const TestKeys&, const std::string& path)> install;
};

// The default mode gives write permission to the owner alone, so rows about content are not
// refused for their permissions.
bool Xml(const std::string& path, const std::string& text, unsigned mode = 0644) { return WriteFile(path, text, mode); }

// Takes the keys by value: the edit works on a copy, and the fixture's own set stays as generated
// for the checks after the load.
std::string WithKeys(TestKeys k, const std::function<void(TestKeys&)>& edit) {
  edit(k);
  return KeyFileXml(k);
}

const std::string kPlistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";

const Broken kBroken[] = {
    {"missing", [](const TestKeys&, const std::string&) { return true; }},
    {"not a property list", [](const TestKeys&, const std::string& p) { return Xml(p, "AesKeyTb = {}"); }},
    {"root is an array",
     [](const TestKeys&, const std::string& p) { return Xml(p, kPlistHead + "<array/></plist>\n"); }},
    {"format version 2",
     [](const TestKeys& k, const std::string& p) {
       return Xml(p, Replace(KeyFileXml(k), "<key>FormatVersion</key><integer>1", "<key>FormatVersion</key><integer>2"));
     }},
    {"no key record",
     [](const TestKeys& k, const std::string& p) { return Xml(p, Replace(KeyFileXml(k), "<key>KeyRecord</key>", "<key>Other</key>")); }},
    {"template of 19 digits",
     [](const TestKeys& k, const std::string& p) {
       return Xml(p, WithKeys(k, [](TestKeys& t) { t.keyTemplate.pop_back(); }));
     }},
    {"template with a letter",
     [](const TestKeys& k, const std::string& p) {
       // The length stays 20, so the digit test has to catch this one.
       return Xml(p, WithKeys(k, [](TestKeys& t) { t.keyTemplate[3] = 'x'; }));
     }},
    {"placement repeats a position",
     [](const TestKeys& k, const std::string& p) {
       // The count stays 20 and the values stay in range, but one position is now filled twice and
       // another not at all.
       return Xml(p, WithKeys(k, [](TestKeys& t) { t.placement[1] = t.placement[0]; }));
     }},
    {"placement position 20",
     [](const TestKeys& k, const std::string& p) {
       return Xml(p, WithKeys(k, [](TestKeys& t) {
                    // Valid positions run from 0 to 19. Turning 19 into 20 keeps the entries
                    // distinct and their count at 20, which leaves the upper bound as the rule
                    // under test.
                    for (auto& v : t.placement)
                      if (v == 19) v = 20;
                  }));
     }},
    {"placement of 19 entries",
     [](const TestKeys& k, const std::string& p) {
       std::string x = KeyFileXml(k);
       return Xml(p, Replace(x, "<key>Placement</key><array><integer>" + std::to_string(k.placement[0]) + "</integer>",
                             "<key>Placement</key><array>"));
     }},
    {"no records",
     [](const TestKeys& k, const std::string& p) {
       return Xml(p, WithKeys(k, [](TestKeys& t) { t.records.clear(); }));
     }},
    {"material of 19 bytes",
     [](const TestKeys& k, const std::string& p) {
       // 20 bytes end in one "=" of base64, 19 bytes in two.
       std::string x = KeyFileXml(k);
       size_t at = x.find("<key>Material</key><data>") + std::strlen("<key>Material</key><data>");
       // Twenty bytes take 28 base64 characters, the last a single padding sign at offset 27.
       // Overwriting offsets 26 and 27 cuts the last group from two bytes to one: 6 * 3 + 1 = 19,
       // with the text length unchanged.
       x.replace(at + 26, 2, "==");
       return Xml(p, x);
     }},
    {"identifier 0",
     [](const TestKeys& k, const std::string& p) {
       // Placed on the first record, 0 keeps the identifiers ascending, so the order rule is not
       // what refuses the file. The next row uses the last record for the same reason.
       return Xml(p, WithKeys(k, [](TestKeys& t) { t.records.front().identifier = 0; }));
     }},
    {"identifier 0xFFFFFFFF",
     [](const TestKeys& k, const std::string& p) {
       return Xml(p, WithKeys(k, [](TestKeys& t) { t.records.back().identifier = 0xFFFFFFFFu; }));
     }},
    {"records out of order",
     [](const TestKeys& k, const std::string& p) {
       return Xml(p, WithKeys(k, [](TestKeys& t) { std::swap(t.records[0], t.records[5]); }));
     }},
    {"a record twice",
     [](const TestKeys& k, const std::string& p) {
       // The copy lands next to its source, so equal neighbours must be refused as well as
       // descending ones.
       return Xml(p, WithKeys(k, [](TestKeys& t) { t.records.insert(t.records.begin() + 1, t.records[0]); }));
     }},
    {"sub-identifier below 0",
     [](const TestKeys& k, const std::string& p) {
       // Without the closing tag the pattern can also match the start of a longer number: for 3 it
       // matches 35, which becomes -15, still below 0.
       return Xml(p, Replace(KeyFileXml(k), "<key>SubIdentifier</key><integer>" + std::to_string(k.paneSubIdentifier),
                             "<key>SubIdentifier</key><integer>-1"));
     }},
    {"identifier above 32 bits",
     [](const TestKeys& k, const std::string& p) {
       // 4294967296 is 2 to the power 32, the first value that does not fit; cut to 32 bits it
       // would turn into 0.
       return Xml(p, Replace(KeyFileXml(k), "<key>Identifier</key><integer>" + std::to_string(k.paneIdentifier),
                             "<key>Identifier</key><integer>4294967296"));
     }},
    {"identifier as a real",
     [](const TestKeys& k, const std::string& p) {
       return Xml(p, Replace(KeyFileXml(k), "<key>Identifier</key><integer>" + std::to_string(k.paneIdentifier) + "</integer>",
                             "<key>Identifier</key><real>" + std::to_string(k.paneIdentifier) + ".5</real>"));
     }},
    {"no end material",
     [](const TestKeys& k, const std::string& p) { return Xml(p, Replace(KeyFileXml(k), "<key>EndMaterial</key>", "<key>End</key>")); }},
    {"writable by the group", [](const TestKeys& k, const std::string& p) { return Xml(p, KeyFileXml(k), 0664); }},
    {"writable by all", [](const TestKeys& k, const std::string& p) { return Xml(p, KeyFileXml(k), 0646); }},
    {"a folder",
     [](const TestKeys&, const std::string& p) { return fs::create_directories(p); }},
    {"larger than 256 KiB",
     [](const TestKeys& k, const std::string& p) {
       std::string x = KeyFileXml(k);
       // The pad goes into the root dictionary, and the document stays well formed. 300 * 1024 =
       // 307200 bytes are above the limit of 262144.
       return Xml(p, Replace(x, "<dict>", "<dict><key>Pad</key><string>" + std::string(300 * 1024, 'p') + "</string>"));
     }},
};

class BrokenKeyFile : public testing::TestWithParam<Broken> {
 protected:
  TempRoot root;
  TestKeys keys = TestKeys::Generate(8);
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

TEST_P(BrokenKeyFile, IsRefusedWithOneLogLine) {
  // Makes the folders first, so that in the row that installs nothing just the file itself is
  // missing.
  fs::create_directories(fs::path(QVAccessKeyFilePath()).parent_path());
  ASSERT_TRUE(GetParam().install(keys, QVAccessKeyFilePath()));
  // Capture starts after the installation and the count is taken before the further calls below,
  // so the one line belongs to this load.
  LogCapture capture;
  QVAccessKeySettings s;
  EXPECT_EQ(-1, QVAccessKeySettingsLoad(&s));
  EXPECT_TRUE(s.table.empty());
  ASSERT_EQ(1u, LogCapture::Lines().size());
  EXPECT_NE(std::string::npos, LogCapture::Lines()[0].find("key file")) << LogCapture::Lines()[0];

  // Starting from 1 shows that the failed call writes zeros. All ones would make the password
  // functions use the unencrypted form, so a caller that ignores the result must not be given that
  // value.
  UInt32 id = 1, sub = 1;
  EXPECT_EQ(-1, QVAccessGetPaneKeyRecord(&id, &sub));
  EXPECT_EQ(0u, id) << "never the plain form's 0xFFFFFFFF";
  EXPECT_EQ(0u, sub);
  UInt8 material[20];
  // An unusable file gives an error here and not the end material, which is the answer for an
  // unknown key in a good file.
  EXPECT_EQ(-1, GetAesKey(keys.records[0].identifier, 0, material));
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenKeyFile, testing::ValuesIn(kBroken));

TEST_F(KeyFile, AFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  ASSERT_TRUE(InstallKeyFile(keys));
  ASSERT_EQ(0, chown(QVAccessKeyFilePath().c_str(), 65534, 65534));
  QVAccessKeySettings s;
  EXPECT_EQ(-1, QVAccessKeySettingsLoad(&s));
}

TEST_F(KeyFile, AKeyRecordOfAllOnesIsTakenAsItStands) {
  // The same value is refused as a table identifier, where it marks the end record, but in the
  // pane's key record it passes through the loader unchanged.
  keys.paneIdentifier = 0xFFFFFFFFu;
  ASSERT_TRUE(InstallKeyFile(keys));
  UInt32 id = 0, sub = 0;
  ASSERT_EQ(0, QVAccessGetPaneKeyRecord(&id, &sub));
  EXPECT_EQ(0xFFFFFFFFu, id);
  EXPECT_EQ(keys.paneSubIdentifier, sub);
}

// ---- the lookup ----

struct Lookup {
  const char* name;
  // Picks the request and the record whose material is expected (nullptr: end record).
  std::function<const TestKeyRecord*(const TestKeys&, UInt32* id, UInt32* sub)> pick;
};

const Lookup kLookups[] = {
    {"first of two records by its sub-identifier",
     [](const TestKeys& k, UInt32* id, UInt32* sub) {
       const TestKeyRecord* r = k.FirstWithTwoRecords();
       *id = r->identifier;
       *sub = r->subIdentifier;
       return r;
     }},
    {"second of two records by its sub-identifier",
     [](const TestKeys& k, UInt32* id, UInt32* sub) {
       const TestKeyRecord* r = k.FirstWithTwoRecords() + 1;
       *id = r->identifier;
       *sub = r->subIdentifier;
       return r;
     }},
    {"sub-identifier 0 gives the first record",
     [](const TestKeys& k, UInt32* id, UInt32* sub) {
       const TestKeyRecord* r = k.FirstWithTwoRecords();
       *id = r->identifier;
       *sub = 0;
       return r;
     }},
    {"a single record by its sub-identifier",
     [](const TestKeys& k, UInt32* id, UInt32* sub) {
       const TestKeyRecord* r = k.FirstWithOneRecord();
       *id = r->identifier;
       *sub = r->subIdentifier;
       return r;
     }},
    {"a sub-identifier the identifier lacks",
     [](const TestKeys& k, UInt32* id, UInt32* sub) -> const TestKeyRecord* {
       const TestKeyRecord* r = k.FirstWithTwoRecords();
       *id = r->identifier;
       *sub = r[1].subIdentifier + 1;
       // A known identifier is not enough: with no matching pair the end record answers, not the
       // first record of that identifier.
       return nullptr;
     }},
    {"the next record's sub-identifier under another identifier",
     [](const TestKeys& k, UInt32* id, UInt32* sub) -> const TestKeyRecord* {
       const TestKeyRecord* r = k.FirstWithOneRecord();
       *id = r->identifier;
       *sub = r[1].subIdentifier;  // belongs to the following identifier
       // If both records happen to carry the same sub-identifier, the request is a true match for
       // r, so the expected result depends on the generated values.
       return r[1].subIdentifier == r->subIdentifier ? r : nullptr;
     }},
    {"an identifier the table lacks",
     [](const TestKeys& k, UInt32* id, UInt32* sub) -> const TestKeyRecord* {
       *id = k.records[0].identifier + 1;
       while (k.HasIdentifier(*id)) ++*id;
       *sub = 0;
       return nullptr;
     }},
    {"identifier 0xFFFFFFFF",
     [](const TestKeys&, UInt32* id, UInt32* sub) -> const TestKeyRecord* {
       *id = 0xFFFFFFFFu;
       *sub = 0xFFFFFFFFu;
       return nullptr;
     }},
};

class KeyLookup : public testing::TestWithParam<Lookup> {
 protected:
  TempRoot root;
  TestKeys keys = TestKeys::Generate(9);
};

void PrintTo(const Lookup& l, std::ostream* os) { *os << l.name; }

TEST_P(KeyLookup, SelectsTheRecordOrTheEndMaterial) {
  ASSERT_TRUE(InstallKeyFile(keys));
  UInt32 id = 0, sub = 0;
  // The pointer refers into keys, so keys must not change after this call. A null result stands
  // for the end record, whose material is taken on the next line.
  const TestKeyRecord* want = GetParam().pick(keys, &id, &sub);
  const auto& material = want ? want->material : keys.endMaterial;

  QVAccessKeySettings s;
  ASSERT_EQ(0, QVAccessKeySettingsLoad(&s));
  // The lookup gets no length, so the end record is what stops it. The result points into s.table
  // and stays usable while s lives; GetAesKey below must reach the same bytes from the file.
  const UInt8* got = QVAesKeyLookup(s.table.data(), id, sub);
  ASSERT_NE(nullptr, got);
  EXPECT_EQ(Hex(material.data(), 20), Hex(got, 20));
  UInt8 fromFile[20] = {};
  ASSERT_EQ(0, GetAesKey(id, sub, fromFile));
  EXPECT_EQ(Hex(material.data(), 20), Hex(fromFile, 20));
}

INSTANTIATE_TEST_SUITE_P(Table, KeyLookup, testing::ValuesIn(kLookups));

TEST(KeyLookupTable, OnlyTheEndRecord) {
  AesKeyRecord table[1] = {{0xFFFFFFFFu, 0, {9}}};
  // Compares addresses: the lookup returns a pointer to the record's own material, not a copy.
  EXPECT_EQ(table[0].material, QVAesKeyLookup(table, 5, 0));
  EXPECT_EQ(nullptr, QVAesKeyLookup(nullptr, 5, 0));
}

}  // namespace
