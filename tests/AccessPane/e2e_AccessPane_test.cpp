// The installed security pane in the print-dialog host, driven by the host's script as a
// user drives it; what it leaves in the print settings is read with Python's plistlib,
// and the stored passwords are decrypted with the openssl command line under the key and
// vector derived from the installed key file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "QVAccessKeys.h"
#include "QVSys.h"
#include "QVTestFolder.h"
#include "crypto_TestKeys.h"

namespace {

// Each test hands a user script to the print-dialog host, which Host::Run starts as a child
// process through the shell, and checks the Outcome that Run gathers from its exit status, output,
// log and printed property list. SetUp must install the key file before the run, because the host
// reads it from the temporary root. Decrypted works from the same in-memory keys that SetUp wrote
// out, so a stored password can be opened without asking the host. The prefix starts the names of
// the pane's text settings in both the top and the model dictionary.
const std::string kPrefix = "com.quarvel.printers.ZPX540-1.";

// Status stays -1 unless the shell exits normally, and both maps stay empty when the host prints
// no property list. Reading a missing key with operator[] gives an empty string, so an expected ""
// matches an absent entry as well as an empty one.
struct Outcome {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> top, model;  // as plistlib reads them
  std::vector<std::string> log;
  // The search starts with a line break, which the first line of output has too because Run puts
  // one in front.
  bool Printed() const { return out.find("\nJob printed.") != std::string::npos; }
  // Matches a whole line, indent included: "  Section Name: Sales" needs its two leading spaces.
  bool Shows(const std::string& line) const { return out.find("\n" + line + "\n") != std::string::npos; }
};

class Host : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on without its key
  // file.
  void SetUp() override { ASSERT_TRUE(InstallKeyFile(keys)); }

  Outcome Run(const std::string& script, const std::string& settingsXml = "") {
    Outcome o;
    std::string scriptPath = folder.Sub("script"), outPath = folder.Sub("out"), errPath = folder.Sub("err");
    std::string logPath = folder.Sub("log");
    qvtest::WriteTextFile(scriptPath, script);
    std::remove(logPath.c_str());
    std::string cmd = "QUARVEL_LOG_CAPTURE=" + logPath + " timeout 60 " QV_TEST_HOST " --ppd " + ppd +
                      " --printer-id Queue_1 --script " + scriptPath;
    if (!settingsXml.empty()) {
      qvtest::WriteTextFile(folder.Sub("settings.plist"), settingsXml);
      cmd += " --settings " + folder.Sub("settings.plist");
    }
    cmd += " " QV_TEST_BUNDLE " >" + outPath + " 2>" + errPath;
    int rc = std::system(cmd.c_str());
    o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    o.out = "\n" + qvtest::ReadTextFile(outPath);
    o.err = qvtest::ReadTextFile(errPath);
    std::istringstream log(qvtest::ReadTextFile(logPath));
    for (std::string line; std::getline(log, line);) o.log.push_back(line.substr(line.find(' ') + 1));
    size_t begin = o.out.find("<?xml"), end = o.out.find("</plist>");
    if (begin == std::string::npos || end == std::string::npos) return o;
    qvtest::WriteTextFile(folder.Sub("printed.plist"), o.out.substr(begin, end + 8 - begin));
    std::string dump = ::Run("python3 " QV_TEST_PLIST_DUMP " " + folder.Sub("printed.plist") + " Queue_1");
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
      size_t space = line.find(' '), eq = line.find('=');
      auto& into = line.compare(0, space, "top") == 0 ? o.top : o.model;
      into[line.substr(space + 1, eq - space - 1)] = line.substr(eq + 1);
    }
    return o;
  }

  // What openssl makes of a stored password under the pane's key record.
  std::string Decrypted(const std::string& storedHex) const {
    const TestKeyRecord* record = nullptr;
    // The first match wins, so with two records for the identifier a pane sub-identifier of 0
    // takes the earlier one, while any other value must match exactly.
    for (const auto& r : keys.records)
      if (r.identifier == keys.paneIdentifier && (keys.paneSubIdentifier == 0 || r.subIdentifier == keys.paneSubIdentifier)) {
        record = &r;
        break;
      }
    // This text is not hex, so it can't equal an expected value and shows up plainly in the
    // failure message.
    if (!record) return "no record";
    std::string key, iv;
    DeriveWithSha256Sum(keys.ContextOf(record->material), &key, &iv);
    // The padding is still on the result, so tests compare with Hex(Padded(...)): "1234" has 4
    // bytes and is followed by 12 bytes of value 11.
    return OpensslCbc(false, key, iv, Unhex(storedHex));
  }

  TempRoot root;
  TestKeys keys = TestKeys::Generate(5);
  qvtest::TempFolder folder{"qve2e"};
  std::string ppd = QV_TEST_PPD;
};

TEST_F(Host, ConstructionGivesThePPDDefaultsAndFallbacks) {
  // No print command is needed: a script that runs out is still expected to end in a printed job.
  Outcome o = Run("");
  ASSERT_EQ(0, o.status) << o.err;
  EXPECT_TRUE(o.Printed()) << o.out;
  EXPECT_TRUE(o.Shows("Summary of Security:")) << o.out;
  EXPECT_TRUE(o.Shows("  Print Mode: Normal Print")) << o.out;
  EXPECT_TRUE(o.Shows("  User Authentication: Public User")) << o.out;
  EXPECT_TRUE(o.Shows("  Section Management: Off")) << o.out;
  const std::map<std::string, std::string> expected = {
      {"PrintModeZPX540", "Normal"},
      {"QVAuthenticationZPX540", "False"},
      {"QVSectionManagementZPX540", "False"},
      {kPrefix + "userType", "public"},
      {kPrefix + "secureKey", ""},
      {kPrefix + "userName", ""},
      {kPrefix + "userKey", ""},
      {kPrefix + "sectionName", ""},
      {kPrefix + "sectionKey", ""},
      {kPrefix + "loginName", QVFullUserName()},
  };
  // Each entry must stand in the model dictionary and, copied for the job, at the top level.
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(value, o.model[key]) << key;
    EXPECT_EQ(value, o.top[key]) << key;
  }
}

TEST_F(Host, EveryFieldReachesThePrintSettingsInItsStoredForm) {
  Outcome o = Run(
      "show Security\n"
      "choose waitModePopUp \"Secure Print\"\n"
      "type securePasswordEditText 12+34\n"
      "toggle userAuthenticationCheckBox\n"
      "choose userRadioButton \"Private User\"\n"
      "type userNameEditText \"\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E\"\n"
      "type userPasswordEditText \"pass+ word+\"\n"
      "toggle sectionManagementCheckBox\n"
      "type sectionNameEditText Sales\n"
      "type sectionPasswordEditText s3+cret\n"
      "print\n");
  ASSERT_EQ(0, o.status) << o.err;
  ASSERT_TRUE(o.Printed()) << o.out << o.err;
  EXPECT_EQ("SecurePrint", o.top["PrintModeZPX540"]);
  EXPECT_EQ("True", o.top["QVAuthenticationZPX540"]);
  EXPECT_EQ("True", o.top["QVSectionManagementZPX540"]);
  EXPECT_EQ("private", o.top[kPrefix + "userType"]);
  EXPECT_EQ("E5B1B1E794B020E5A4AAE9838E", o.top[kPrefix + "userName"]);
  EXPECT_EQ("53616C6573", o.top[kPrefix + "sectionName"]);
  // The filters kept what the printer takes: no '+' in any password, no space in the user
  // password.
  EXPECT_EQ(Hex(Padded("1234")), Decrypted(o.top[kPrefix + "secureKey"]));
  EXPECT_EQ(Hex(Padded("password")), Decrypted(o.top[kPrefix + "userKey"]));
  EXPECT_EQ(Hex(Padded("s3cret")), Decrypted(o.top[kPrefix + "sectionKey"]));
  EXPECT_TRUE(o.Shows("  User Name: \xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E")) << o.out;
  EXPECT_TRUE(o.Shows("  Section Name: Sales")) << o.out;
  // Passwords appear nowhere in the dialog's output.
  for (const char* secret : {"1234", "password", "pass+ word", "s3+cret", "s3cret"})
    EXPECT_EQ(std::string::npos, o.out.find(secret)) << secret;
}

// The dialog saves the pane before it asks whether to print: the save's check switches
// the failing features off (with the alert), so the job prints without them.
TEST_F(Host, PrintingWithAFailingRequiredFieldPrintsWithTheFeatureSwitchedOff) {
  // Three characters are too few for the secure password, where "abcd" passes in the next test,
  // and the private user has no name. The alert's answer stands ahead of print, whose save brings
  // the alert up.
  Outcome o = Run(
      "choose waitModePopUp \"Secure Print\"\n"
      "type securePasswordEditText abc\n"
      "toggle userAuthenticationCheckBox\n"
      "choose userRadioButton \"Private User\"\n"
      "alert OK\n"
      "print\n");
  ASSERT_EQ(0, o.status) << o.err;
  ASSERT_TRUE(o.Printed()) << o.out;
  EXPECT_EQ("Normal", o.top["PrintModeZPX540"]);
  EXPECT_EQ("False", o.top["QVAuthenticationZPX540"]);
  EXPECT_TRUE(o.Shows("  Print Mode: Normal Print")) << o.out;
  EXPECT_TRUE(o.Shows("  User Authentication: Public User")) << o.out;
}

TEST_F(Host, PrintingWithPassingFieldsCopiesEveryTextEntryOfTheModelDictionary) {
  // The inner dictionary is found by model and then by queue, so Queue_1 must equal the
  // --printer-id that Run passes. The colour mode is no setting of this pane, so finding it at the
  // top level shows that foreign entries are copied too.
  std::string stored =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>ZPX540-1</key><dict><key>Queue_1</key><dict>\n"
      "<key>QVColorModeZPX540</key><string>Gray</string>\n"
      "</dict></dict>\n</dict>\n</plist>\n";
  Outcome o = Run("choose waitModePopUp \"Secure Print\"\ntype securePasswordEditText abcd\n", stored);
  ASSERT_TRUE(o.Printed()) << o.out;
  EXPECT_EQ("SecurePrint", o.top["PrintModeZPX540"]);
  EXPECT_EQ("Gray", o.top["QVColorModeZPX540"]);
  EXPECT_EQ(Hex(Padded("abcd")), Decrypted(o.top[kPrefix + "secureKey"]));
}

TEST_F(Host, StoredValuesComeBackAndBadOnesAreTakenAsStored) {
  // The user name is valid hex (54 61 72 6F is "Taro"), the section name has the wrong type, and
  // "ABC" has an odd number of digits and so makes no whole bytes.
  std::string stored =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>ZPX540-1</key><dict><key>Queue_1</key><dict>\n"
      "<key>PrintModeZPX540</key><string>HoldPrint</string>\n"
      "<key>QVAuthenticationZPX540</key><string>True</string>\n"
      "<key>" + kPrefix + "userType</key><string>private</string>\n"
      "<key>" + kPrefix + "userName</key><string>5461726F</string>\n"
      "<key>" + kPrefix + "sectionName</key><integer>7</integer>\n"
      "<key>" + kPrefix + "userKey</key><string>ABC</string>\n"
      "<key>" + kPrefix + "secureKey</key><string>00112233445566778899AABBCCDDEEFF</string>\n"
      "<key>" + kPrefix + "sectionKey</key><string>XYZ</string>\n"
      "</dict></dict>\n</dict>\n</plist>\n";
  Outcome o = Run("", stored);
  ASSERT_EQ(0, o.status) << o.err;
  ASSERT_TRUE(o.Printed()) << o.out << o.err;
  EXPECT_TRUE(o.Shows("  Print Mode: Hold Print")) << o.out;
  EXPECT_TRUE(o.Shows("  User Authentication: Private User")) << o.out;
  EXPECT_TRUE(o.Shows("  User Name: Taro")) << o.out;
  EXPECT_EQ("5461726F", o.top[kPrefix + "userName"]);
  // A number where a text belongs is not read; the field's own value is stored over it.
  EXPECT_EQ("", o.model[kPrefix + "sectionName"]);
  // Stored passwords that do not decrypt are taken as stored, and stored again encrypted.
  EXPECT_EQ(Hex(Padded("ABC")), Decrypted(o.top[kPrefix + "userKey"]));
}

// libcups opens a choice written "Custom" under another name; the pane stores, restores
// and constrains with the PPD's own keyword.
TEST_F(Host, ACustomPrintModeIsStoredAndRestoredAsThePPDWritesIt) {
  std::string text = qvtest::ReadTextFile(QV_TEST_PPD);
  // After the three modes, whose places the pane knows.
  const std::string last = "*PrintModeZPX540 HoldPrint/Hold Print: \"\"\n";
  ASSERT_NE(std::string::npos, text.find(last));
  text.insert(text.find(last) + last.size(), "*PrintModeZPX540 Custom/Custom Mode: \"\"\n");
  text += "*UIConstraints: *PrintModeZPX540 Custom *QVSectionManagementZPX540 True\n";
  ppd = folder.Sub("custom.ppd");
  ASSERT_TRUE(qvtest::WriteTextFile(ppd, text));

  Outcome chosen = Run("choose waitModePopUp \"Custom Mode\"\ntoggle sectionManagementCheckBox\n");
  EXPECT_NE(0, chosen.status) << chosen.out;
  EXPECT_NE(std::string::npos, chosen.err.find("disabled")) << chosen.err;
  chosen = Run("choose waitModePopUp \"Custom Mode\"\n");
  ASSERT_EQ(0, chosen.status) << chosen.err;
  ASSERT_TRUE(chosen.Printed()) << chosen.out;
  EXPECT_EQ("Custom", chosen.model["PrintModeZPX540"]);
  EXPECT_EQ("Custom", chosen.top["PrintModeZPX540"]);

  std::string stored =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>ZPX540-1</key><dict><key>Queue_1</key><dict>\n"
      "<key>PrintModeZPX540</key><string>Custom</string>\n"
      "</dict></dict>\n</dict>\n</plist>\n";
  Outcome restored = Run("", stored);
  ASSERT_EQ(0, restored.status) << restored.err;
  ASSERT_TRUE(restored.Printed()) << restored.out;
  EXPECT_TRUE(restored.Shows("  Print Mode: Custom Mode")) << restored.out;
  EXPECT_EQ("Custom", restored.top["PrintModeZPX540"]);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The password key file broken in each way a user may meet: every password that the pane
// cannot protect holds the job back (the dialog stays open) after an alert, and none
// reaches the printer, neither empty nor as an earlier ciphertext.
class KeyFiles : public Host, public ::testing::WithParamInterface<KeyFileFault> {
 protected:
  // Held once per print with an alert that took its answer, then printed once.
  void ExpectHeldThenPrinted(const Outcome& o, size_t held) {
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ(held, Count(o.err, "Security stops the job; the dialog stays open")) << o.err;
    EXPECT_EQ(std::string::npos, o.err.find("never asked for")) << o.err;
    EXPECT_EQ(1u, Count(o.out, "Print settings:")) << o.out;
    EXPECT_TRUE(o.Printed()) << o.out;
    bool logged = false;
    for (const auto& line : o.log) logged = logged || line.find("key file") != std::string::npos;
    EXPECT_TRUE(logged);
  }
};

TEST_P(KeyFiles, PasswordsTypedInAFreshDialogHoldTheJobAndAreNeverSent) {
  if (!BreakKeyFile(GetParam())) GTEST_SKIP() << "another owner needs root";
  Outcome o = Run(
      "choose waitModePopUp \"Secure Print\"\n"
      "type securePasswordEditText abcd\n"
      "toggle userAuthenticationCheckBox\n"
      "choose userRadioButton \"Private User\"\n"
      "type userNameEditText Taro\n"
      "type userPasswordEditText secret\n"
      "toggle sectionManagementCheckBox\n"
      "type sectionNameEditText Sales\n"
      "type sectionPasswordEditText s3cret\n"
      "alert OK\n"
      "print\n"
      // The user gives the three features up and prints again.
      "choose waitModePopUp \"Normal Print\"\n"
      "toggle userAuthenticationCheckBox\n"
      "toggle sectionManagementCheckBox\n"
      "print\n");
  ExpectHeldThenPrinted(o, 1);
  EXPECT_EQ("Normal", o.top["PrintModeZPX540"]);
  EXPECT_EQ("5461726F", o.top[kPrefix + "userName"]);
  EXPECT_EQ("53616C6573", o.top[kPrefix + "sectionName"]);
  for (const char* key : {"secureKey", "userKey", "sectionKey"}) {
    EXPECT_EQ(0u, o.top.count(kPrefix + key)) << key;
    EXPECT_EQ(0u, o.model.count(kPrefix + key)) << key;
  }
  for (const char* secret : {"abcd", "secret", "s3cret"}) EXPECT_EQ(std::string::npos, o.out.find(secret)) << secret;
}

TEST_P(KeyFiles, RestoredPasswordsAreNotSentAgainNorInPlaceOfANewOne) {
  Outcome first = Run(
      "choose waitModePopUp \"Secure Print\"\n"
      "type securePasswordEditText abcd\n"
      "toggle userAuthenticationCheckBox\n"
      "choose userRadioButton \"Private User\"\n"
      "type userNameEditText Taro\n"
      "type userPasswordEditText secret\n"
      "print\n");
  ASSERT_TRUE(first.Printed()) << first.out << first.err;
  const std::string secureCipher = first.top[kPrefix + "secureKey"], userCipher = first.top[kPrefix + "userKey"];
  ASSERT_EQ(Hex(Padded("abcd")), Decrypted(secureCipher));
  ASSERT_EQ(Hex(Padded("secret")), Decrypted(userCipher));
  const std::string printed = qvtest::ReadTextFile(folder.Sub("printed.plist"));
  if (!BreakKeyFile(GetParam())) GTEST_SKIP() << "another owner needs root";

  // The same settings again: printing as they stand, then with a new secure password,
  // then with both features given up.
  Outcome o = Run(
      "alert OK\n"
      "print\n"
      "type securePasswordEditText wxyz\n"
      "alert OK\n"
      "print\n"
      "choose waitModePopUp \"Normal Print\"\n"
      "toggle userAuthenticationCheckBox\n"
      "print\n",
      printed);
  ExpectHeldThenPrinted(o, 2);
  EXPECT_EQ("Normal", o.top["PrintModeZPX540"]);
  EXPECT_EQ(std::string::npos, o.out.find(secureCipher));
  EXPECT_EQ(std::string::npos, o.out.find(userCipher));
  EXPECT_EQ(0u, o.top.count(kPrefix + "secureKey"));
  EXPECT_EQ(0u, o.model.count(kPrefix + "secureKey"));
  // The user password that could not be read was shown empty and stored as such.
  EXPECT_EQ("", o.top[kPrefix + "userKey"]);
  EXPECT_EQ("", o.model[kPrefix + "userKey"]);
}

INSTANTIATE_TEST_SUITE_P(Broken, KeyFiles,
                         ::testing::Values(KeyFileFault::kMissing, KeyFileFault::kWritableByAll,
                                           KeyFileFault::kAnotherOwner, KeyFileFault::kUnusableRecord),
                         [](const ::testing::TestParamInfo<KeyFileFault>& info) {
                           return std::string(KeyFileFaultName(info.param));
                         });

TEST_F(Host, AnotherPaneMarkingTheAuthenticationSwitchesTheBoxOn) {
  Outcome o = Run("ppd QVAuthenticationZPX540 True\n");
  ASSERT_EQ(0, o.status) << o.err;
  ASSERT_TRUE(o.Printed()) << o.out;
  EXPECT_EQ("True", o.top["QVAuthenticationZPX540"]);
  // The user type is still public, so this line reads the same as with authentication off; the
  // stored "True" is what tells the two apart.
  EXPECT_TRUE(o.Shows("  User Authentication: Public User")) << o.out;
}

TEST_F(Host, TheConstraintsTakeSecurePrintAwayWhenThePaperOrTheDiskForbidIt) {
  // Without the hard disk the pop-up's secure and hold items cannot be chosen.
  Outcome blocked = Run("ppd QVHardDisk False\nchoose waitModePopUp \"Secure Print\"\n");
  EXPECT_NE(0, blocked.status) << blocked.out;
  EXPECT_NE(std::string::npos, blocked.err.find("disabled")) << blocked.err;
  // An envelope as the paper moves the print mode off secure print.
  Outcome moved = Run(
      "choose waitModePopUp \"Secure Print\"\n"
      "type securePasswordEditText abcd\n"
      "paper Env10 297 684\n");
  ASSERT_EQ(0, moved.status) << moved.err;
  ASSERT_TRUE(moved.Printed()) << moved.out;
  EXPECT_NE("SecurePrint", moved.top["PrintModeZPX540"]);
  EXPECT_FALSE(moved.top["PrintModeZPX540"].empty());
}

}  // namespace
