// The required-field check at print time and on saving, with its alert; the enabling of
// the feature groups; the summary; the alert formats of a translation.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "NSUserDefaults.h"
#include "pane_Fixture.h"

namespace {

using Lines = std::vector<std::string>;
using Steps = std::function<void(PaneTest&)>;

// The constants repeat the built bundle's English texts word for word, so a change to that strings
// table must be made here too. Each text ends in a newline because failures are joined into one
// alert. This one, for secure print, is expected at print time as well as on saving, so there is
// no print-time twin of it.
const char* const kSecureOnSave = "Secure Print has been switched off because the Password is missing.\n";
const char* const kUserOnPrint = "Enter the User Name. User Authentication needs a User Name before the job can print.\n";
const char* const kUserOnSave = "User Authentication has been switched off because the User Name is missing.\n";

// The mode is chosen first because the password field is disabled in any other print mode. The
// password goes in as given, so a caller can pass one that is too short.
void SecurePrint(PaneTest& t, const char* password) {
  t.Choose("waitModePopUp", "Secure Print");
  t.Type("securePasswordEditText", password);
}

// The order matters: the check box enables the radio buttons, and only the Private User choice
// enables the name field. The box is toggled rather than set, so calling this on a pane where it
// is already on would switch authentication off.
void PrivateUser(PaneTest& t, const char* name) {
  t.Toggle("userAuthenticationCheckBox");
  t.Select("userRadioButton", "Private User");
  t.Type("userNameEditText", name);
}

// Pins the length limit between 3 and 4 characters and the two outcomes of a failure. With "abc"
// the check fails either way, but printing leaves the mode at SecurePrint for the user to correct,
// while saving puts it back to Normal. An empty user name behaves the same: True stays when
// printing and becomes False on saving.
TEST(RequiredFields, CheckAtPrintTimeAndOnSaving) {
  struct Case {
    const char* what;
    Steps steps;
    bool printing;
    bool passes;
    std::string alert;       // one alert with these lines, or none
    // This is row 0 of the pane and the next field is row 1, read after the check so that a reset
    // made by the check shows in them.
    const char* printMode;   // row values after the check
    const char* authentication;
  } cases[] = {
      {"secure print, 3 characters, printing: saving wording", [](PaneTest& t) { SecurePrint(t, "abc"); }, true,
       false, kSecureOnSave, "SecurePrint", "False"},
      {"secure print, 4 characters, printing", [](PaneTest& t) { SecurePrint(t, "abcd"); }, true, true, "",
       "SecurePrint", "False"},
      {"secure print, 4 characters, saving", [](PaneTest& t) { SecurePrint(t, "abcd"); }, false, true, "",
       "SecurePrint", "False"},
      {"secure print, 3 characters, saving: back to the default mode", [](PaneTest& t) { SecurePrint(t, "abc"); },
       false, false, kSecureOnSave, "Normal", "False"},
      {"print mode not secure: the empty password is not examined",
       [](PaneTest& t) { t.Choose("waitModePopUp", "Hold Print"); }, true, true, "", "HoldPrint", "False"},
      {"private user, empty name, printing: print wording", [](PaneTest& t) { PrivateUser(t, ""); }, true, false,
       kUserOnPrint, "Normal", "True"},
      {"private user, empty name, saving: the box reset", [](PaneTest& t) { PrivateUser(t, ""); }, false, false,
       kUserOnSave, "Normal", "False"},
      {"public user, empty name: not examined",
       [](PaneTest& t) {
         t.Toggle("userAuthenticationCheckBox");
         t.Select("userRadioButton", "Public User");
       },
       true, true, "", "Normal", "True"},
      {"both failing: two lines, secure first",
       [](PaneTest& t) {
         SecurePrint(t, "");
         PrivateUser(t, "");
       },
       true, false, std::string(kSecureOnSave) + kUserOnPrint, "SecurePrint", "True"},
      {"both failing on saving: both features off",
       [](PaneTest& t) {
         SecurePrint(t, "ab");
         PrivateUser(t, "");
       },
       false, false, std::string(kSecureOnSave) + kUserOnSave, "Normal", "False"},
  };
  // A new pane for each case keeps a reset or a toggled box from one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaneTest t;
    c.steps(t);
    // Entering the values must not raise an alert by itself. The call also empties the list, so
    // that the later call returns just what the check has shown.
    EXPECT_EQ(Lines{}, t.Alerts());
    t.pane()->updateUI();
    EXPECT_EQ(c.passes, t.pane()->SecurityErrorCheck(c.printing));
    // Two failures still make one alert. The expected list has a single string holding both lines,
    // and two separate alerts would fail here.
    EXPECT_EQ(c.alert.empty() ? Lines{} : Lines{c.alert}, t.Alerts());
    EXPECT_EQ(c.printMode, t.RowValue(0));
    EXPECT_EQ(c.authentication, t.RowValue(1));
  }
}

// The check on saving reports through the alert, not through the return value: the save answers
// true although both features failed. The controls must then match the reset rows, with the pop-up
// back at item 0 and the dependent fields disabled again.
TEST(RequiredFields, SavingSwitchesTheFailedFeaturesOffOnScreenAndStillAnswersYes) {
  PaneTest t;
  SecurePrint(t, "ab");
  PrivateUser(t, "");
  EXPECT_TRUE(t.pane()->saveValuesAndReturnError(nullptr));
  EXPECT_EQ(1u, t.Alerts().size());
  EXPECT_EQ(0, t.Control<NSPopUpButton>("waitModePopUp")->indexOfSelectedItem());
  EXPECT_FALSE(t.Control<NSTextField>("securePasswordEditText")->isEnabled());
  EXPECT_EQ(NSControlStateValueOff, t.Control<NSButton>("userAuthenticationCheckBox")->state());
  EXPECT_FALSE(t.Control<NSTextField>("userNameEditText")->isEnabled());
  EXPECT_FALSE(t.Control<NSMatrix>("userRadioButton")->isEnabled());
  // The stored values follow.
  EXPECT_EQ("Normal", U8(CFDictionaryGetValue(t.host().Model(), CFSTR("PrintModeZPX540"))));
  // The model dictionary is what the dialog keeps, so a reset seen only on screen would bring the
  // failed feature back later.
  EXPECT_EQ("False", U8(CFDictionaryGetValue(t.host().Model(), CFSTR("QVAuthenticationZPX540"))));
}

// A refused print must write nothing to the top level of the print settings, and the same pane
// must print once the name is filled in. The name is stored as the hexadecimal digits of its
// bytes: "Taro" is 54 61 72 6F, hence "5461726F".
TEST(RequiredFields, PrintingRefusedLeavesTheRootUntouched) {
  PaneTest t;
  PrivateUser(t, "");
  EXPECT_FALSE(t.pane()->shouldPrint());
  EXPECT_EQ(nullptr, t.host().Top("QVAuthenticationZPX540"));
  t.Type("userNameEditText", "Taro");
  EXPECT_TRUE(t.pane()->shouldPrint());
  EXPECT_EQ("True", U8(t.host().Top("QVAuthenticationZPX540")));
  EXPECT_EQ("5461726F", U8(t.host().Top("com.quarvel.printers.ZPX540-1.userName")));
}

// ---- passwords that the cipher cannot store ----

std::string NotProtected(const std::string& item) {
  // One line of the alert for one password. Several lost passwords give several of these lines
  // joined in a single alert, in the order secure, user, section.
  return "The " + item + " could not be protected for the printer, so the job has not been printed.\n";
}

// Tells a missing key from an empty value, which mean different things here: a password that was
// typed but could not be encrypted has no key, while a stored one that could not be read back is
// left as an empty string.
std::string Stored(PaneTest& t, const char* key) {
  CFRef<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
  return CFDictionaryContainsKey(t.host().Model(), k.get()) ? U8(CFDictionaryGetValue(t.host().Model(), k.get()))
                                                            : "<absent>";
}

// Reads the field on screen, which may differ from the stored value: after a failed encryption the
// typed text is still shown while nothing is stored.
std::string Shown(PaneTest& t, const char* field) { return U8(t.Control<NSTextField>(field)->stringValue().get()); }

const char* const kPasswordKeys[] = {kQVSecuritySecureKey, kQVSecurityUserKey, kQVSecuritySectionKey};

// Needs a fresh pane, since the two check boxes are toggled from off. The section box comes before
// the section fields because it is what enables them. The values satisfy the required-field check,
// so an alert that follows can only concern the encryption.
void EveryFeatureOn(PaneTest& t) {
  SecurePrint(t, "abcd");
  PrivateUser(t, "Taro");
  t.Type("userPasswordEditText", "secret");
  t.Toggle("sectionManagementCheckBox");
  t.Type("sectionNameEditText", "Sales");
  t.Type("sectionPasswordEditText", "s3cret");
}

// Runs the tests below once for each way in which the key file can be unusable, and the pane has
// to behave alike for all of them.
class UnprotectedPasswords : public ::testing::TestWithParam<KeyFileFault> {};

// Separates keeping a setting from sending it. With no usable key the passwords are left out of
// the model dictionary and saving goes through quietly, but printing is refused until each feature
// whose password was lost is switched off.
TEST_P(UnprotectedPasswords, AreNotSentAndHoldTheJobWithAnAlert) {
  LogCapture log;
  PaneTest t;
  // The key file is spoiled after the pane is made and before a password is typed, so the fault is
  // met when the password is encrypted. A change of owner can't be made without root, and the case
  // is then skipped instead of failing.
  if (!BreakKeyFile(GetParam())) GTEST_SKIP() << "another owner needs root";
  EveryFeatureOn(t);
  for (const char* key : kPasswordKeys) EXPECT_EQ("<absent>", Stored(t, key)) << key;
  // The user name is only written as hexadecimal digits and needs no key, so it is stored even
  // when the passwords are not.
  EXPECT_EQ("5461726F", Stored(t, kQVSecurityUserNameKey));
  // The fields keep what the user typed, and saving switches no feature off.
  EXPECT_EQ("abcd", Shown(t, "securePasswordEditText"));
  EXPECT_EQ("secret", Shown(t, "userPasswordEditText"));
  EXPECT_EQ("s3cret", Shown(t, "sectionPasswordEditText"));
  EXPECT_TRUE(t.pane()->saveValuesAndReturnError(nullptr));
  EXPECT_EQ(Lines{}, t.Alerts());
  EXPECT_FALSE(t.pane()->shouldPrint());
  EXPECT_EQ(Lines{NotProtected("Password") + NotProtected("User Password") + NotProtected("Section Password")},
            t.Alerts());
  // The refusal comes before anything is copied to the top level. The rows still hold the user's
  // choice, unlike the reset that follows an empty password on saving.
  EXPECT_EQ(nullptr, t.host().Top("PrintModeZPX540"));
  EXPECT_EQ("SecurePrint", t.RowValue(0));
  bool logged = false;
  // The log is searched for the words "key file" only, as the rest of the line may differ from one
  // fault to another.
  for (const auto& line : LogCapture::Lines()) logged = logged || line.find("key file") != std::string::npos;
  EXPECT_TRUE(logged);

  // Only a feature that is on holds the job: with two of them off, the third is named.
  t.Choose("waitModePopUp", "Normal Print");
  t.Toggle("sectionManagementCheckBox");
  EXPECT_FALSE(t.pane()->shouldPrint());
  EXPECT_EQ(Lines{NotProtected("User Password")}, t.Alerts());
  // With the last of the three features off, no lost password matters any more and the job goes
  // through, still without a password key at the top level.
  t.Toggle("userAuthenticationCheckBox");
  EXPECT_TRUE(t.pane()->shouldPrint());
  EXPECT_EQ(Lines{}, t.Alerts());
  EXPECT_EQ("Normal", U8(t.host().Top("PrintModeZPX540")));
  for (const char* key : kPasswordKeys) EXPECT_EQ("<none>", U8(t.host().Top(key))) << key;
}

// Covers the other direction, a password encrypted while the key was good and read back when it is
// not. It has to be remembered as lost, because an empty field alone would look like a missing
// password and switch secure print off on saving.
TEST_P(UnprotectedPasswords, AStoredPasswordThatCannotBeReadIsNeitherShownNorSentAgain) {
  PaneTest t;
  SecurePrint(t, "abcd");
  PrivateUser(t, "Taro");
  t.Type("userPasswordEditText", "secret");
  ASSERT_TRUE(t.pane()->shouldPrint());
  const std::string cipher = U8(t.host().Top(kQVSecuritySecureKey));
  // The first print must really have stored an encrypted password, or the rest would prove
  // nothing: the 4 typed characters have become 32.
  ASSERT_EQ(32u, cipher.size());
  if (!BreakKeyFile(GetParam())) GTEST_SKIP() << "another owner needs root";

  // The dialog comes back with the stored settings.
  EXPECT_TRUE(t.pane()->restoreValuesAndReturnError(nullptr));
  EXPECT_EQ("", Shown(t, "securePasswordEditText"));
  EXPECT_EQ("", Shown(t, "userPasswordEditText"));
  // The key is present but empty after restoring. Typing a new password that cannot be encrypted
  // removes the key altogether, which is checked further down.
  EXPECT_EQ("", Stored(t, kQVSecuritySecureKey));
  EXPECT_EQ("", Stored(t, kQVSecurityUserKey));
  // Not an empty password to switch secure print off for, but one that is lost.
  EXPECT_TRUE(t.pane()->saveValuesAndReturnError(nullptr));
  EXPECT_EQ(Lines{}, t.Alerts());
  EXPECT_FALSE(t.pane()->shouldPrint());
  EXPECT_EQ(Lines{NotProtected("Password") + NotProtected("User Password")}, t.Alerts());

  // A new password cannot be protected either, and the earlier print's copy goes too.
  t.Type("securePasswordEditText", "wxyz");
  EXPECT_EQ("<absent>", Stored(t, kQVSecuritySecureKey));
  // The first print left its encrypted copy at the top level. If it stayed there, a job could go
  // out with the old password while the user had typed a new one.
  EXPECT_EQ("<none>", U8(t.host().Top(kQVSecuritySecureKey)));
  EXPECT_FALSE(t.pane()->shouldPrint());
  EXPECT_EQ(Lines{NotProtected("Password") + NotProtected("User Password")}, t.Alerts());
  // The user empties the user password: it is no longer a lost one.
  t.Type("userPasswordEditText", "");
  // An empty user password is allowed, so clearing the field settles that item and the alert names
  // only the secure print password.
  EXPECT_FALSE(t.pane()->shouldPrint());
  EXPECT_EQ(Lines{NotProtected("Password")}, t.Alerts());
}

INSTANTIATE_TEST_SUITE_P(KeyFiles, UnprotectedPasswords,
                         ::testing::Values(KeyFileFault::kMissing, KeyFileFault::kWritableByAll,
                                           KeyFileFault::kAnotherOwner, KeyFileFault::kUnusableRecord),
                         [](const ::testing::TestParamInfo<KeyFileFault>& info) {
                           // The name becomes part of the test's name, so it has to be unique
                           // among the values and made of letters, digits or underscores.
                           return std::string(KeyFileFaultName(info.param));
                         });

// Walks one pane through its groups in the order in which they unlock. The label colour for an
// enabled group depends on the interface style, compared with its case: "Dark" gives white, while
// "dark", "Light" and no style give black.
TEST(Enabling, GroupsFollowTheControlsAndLabelsTheAppearance) {
  struct Case {
    const char* style;  // AppleInterfaceStyle, or none
    const NSColor* on;
  } cases[] = {{nullptr, NSColor::blackColor()}, {"Dark", NSColor::whiteColor()}, {"Light", NSColor::blackColor()},
               {"dark", NSColor::blackColor()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style ? c.style : "none");
    CFRef<CFStringRef> style(c.style ? CFStringCreateWithCString(nullptr, c.style, kCFStringEncodingUTF8) : nullptr);
    // The style is set before the pane is made, so that the pane starts out with it.
    NSUserDefaults::standardUserDefaults()->setObject_forKey(style.get(), kQVAppleInterfaceStyleKey);
    PaneTest t;
    auto label = [&](const char* n) { return t.Control<NSTextField>(n)->textColor(); };
    // Asks through the common base class, so that text fields and the radio matrix can go through
    // the same check.
    auto enabled = [&](const char* n) { return t.Control<NSControl>(n)->isEnabled(); };
    // Everything off at first.
    for (const char* f : {"securePasswordEditText", "userNameEditText", "userPasswordEditText", "sectionNameEditText",
                          "sectionPasswordEditText", "userRadioButton"})
      EXPECT_FALSE(enabled(f)) << f;
    for (const char* l : {"secureTitleStaticText", "securePasswordStaticText", "userNameStaticText",
                          "userPasswordStaticText", "sectionNameStaticText", "sectionPasswordStaticText"})
      EXPECT_EQ(NSColor::grayColor(), label(l)) << l;
    t.Choose("waitModePopUp", "Secure Print");
    EXPECT_TRUE(enabled("securePasswordEditText"));
    EXPECT_EQ(c.on, label("secureTitleStaticText"));
    EXPECT_EQ(c.on, label("securePasswordStaticText"));
    t.Toggle("userAuthenticationCheckBox");
    EXPECT_TRUE(enabled("userRadioButton"));
    // Switching authentication on is not enough for the name field, because the choice starts at
    // Public User, which takes no name.
    EXPECT_FALSE(enabled("userNameEditText"));
    EXPECT_EQ(NSColor::grayColor(), label("userNameStaticText"));
    t.Select("userRadioButton", "Private User");
    EXPECT_TRUE(enabled("userNameEditText"));
    EXPECT_TRUE(enabled("userPasswordEditText"));
    EXPECT_EQ(c.on, label("userPasswordStaticText"));
    t.Toggle("sectionManagementCheckBox");
    EXPECT_TRUE(enabled("sectionNameEditText"));
    EXPECT_TRUE(enabled("sectionPasswordEditText"));
    EXPECT_EQ(c.on, label("sectionNameStaticText"));
    t.Choose("waitModePopUp", "Normal Print");
    EXPECT_FALSE(enabled("securePasswordEditText"));
    EXPECT_EQ(NSColor::grayColor(), label("secureTitleStaticText"));
  }
  // The defaults object is shared by the whole process, so a style left behind would change the
  // label colours in later tests.
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kQVAppleInterfaceStyleKey);
}

// Turns the summary dictionary into "title: value" lines in display order. The dictionary holds
// one entry for each title plus the order array, so five lines mean six entries. The count check
// would therefore catch a password that was put in the dictionary but left out of the order.
Lines Summary(PaneTest& t) {
  CFRef<CFDictionaryRef> s = t.pane()->summaryInfo();
  Lines out;
  auto order = static_cast<CFArrayRef>(CFDictionaryGetValue(s.get(), kPDESummaryDisplayOrderKey));
  if (!order) return {"<no order>"};
  for (CFIndex i = 0; i < CFArrayGetCount(order); ++i) {
    CFTypeRef title = CFArrayGetValueAtIndex(order, i);
    out.push_back(U8(title) + ": " + U8(CFDictionaryGetValue(s.get(), title)));
  }
  EXPECT_EQ(static_cast<CFIndex>(out.size()) + 1, CFDictionaryGetCount(s.get()));
  return out;
}

// The listed items depend on the controls: a user name appears for a private user only, and a
// section name whenever section management is on, even if it is empty. Passwords are set in the
// fullest case and must not appear.
TEST(Summary, ItemsInOrderPasswordsNever) {
  struct Case {
    const char* what;
    Steps steps;
    Lines items;
  } cases[] = {
      {"defaults: authentication listed with the public user", [](PaneTest&) {},
       {"Print Mode: Normal Print", "User Authentication: Public User", "Section Management: Off"}},
      {"public user: no user name",
       [](PaneTest& t) {
         t.Toggle("userAuthenticationCheckBox");
       },
       {"Print Mode: Normal Print", "User Authentication: Public User", "Section Management: Off"}},
      {"everything on",
       [](PaneTest& t) {
         SecurePrint(t, "1234");
         PrivateUser(t, "\xE5\xB1\xB1\xE7\x94\xB0");
         t.Type("userPasswordEditText", "userpass");
         t.Toggle("sectionManagementCheckBox");
         t.Type("sectionNameEditText", "Sales");
         t.Type("sectionPasswordEditText", "secpass");
       },
       {"Print Mode: Secure Print", "User Authentication: Private User", "User Name: \xE5\xB1\xB1\xE7\x94\xB0",
        "Section Management: On", "Section Name: Sales"}},
      {"section management on with an empty name",
       [](PaneTest& t) { t.Toggle("sectionManagementCheckBox"); },
       {"Print Mode: Normal Print", "User Authentication: Public User", "Section Management: On", "Section Name: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaneTest t;
    c.steps(t);
    EXPECT_EQ(c.items, Summary(t));
  }
}

// A format is filled in completely or returned as written. With 2 arguments "%@ %@ %@" comes back
// unchanged because the third has no value, and one foreign specifier such as %d or %n leaves a
// valid %@ beside it unfilled too. This matters because the format comes from a translator's file,
// not from the code.
TEST(AlertFormats, OnlyTextArgumentsAreFilledIn) {
  const CFStringRef args[] = {CFSTR("Item"), CFSTR("Action"), CFSTR("Item")};
  struct Case {
    const char* format;
    CFIndex count;
    const char* text;
  } cases[] = {
      {"Enter the %@. %@ needs a %@.", 3, "Enter the Item. Action needs a Item."},
      {"%2$@: enter the %1$@.", 3, "Action: enter the Item."},
      {"100%% of %@", 2, "100% of Item"},
      {"no arguments", 2, "no arguments"},
      {"%@ %@ %@", 2, "%@ %@ %@"},
      {"%d items for %@", 3, "%d items for %@"},
      {"%s", 3, "%s"},
      {"%n%@", 3, "%n%@"},
      {"%4$@", 3, "%4$@"},
      {"%0$@", 3, "%0$@"},
      {"%99999999999999999999$@", 3, "%99999999999999999999$@"},
      {"ends with %", 3, "ends with %"},
      {"%-10@", 3, "%-10@"},
  };
  for (const Case& c : cases) {
    CFRef<CFStringRef> text(QVSecurityCreateAlertText(CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, c.format, kCFStringEncodingUTF8)).get(), args, c.count));
    EXPECT_EQ(c.text, U8(text.get())) << c.format;
  }
  EXPECT_EQ(nullptr, QVSecurityCreateAlertText(nullptr, args, 3));
}

// A copy of the built bundle whose strings table has the alert formats given (none: no
// alert keys at all), or with another identifier.
std::string BundleCopy(const qvtest::TempFolder& folder, const char* alertFormats, const char* identifier) {
  // The copy lives in the caller's temporary folder, which must outlast the pane using the bundle.
  // The callers therefore declare the folder before the pane, so that it is destroyed last.
  std::string copy = folder.Sub("AccessPane.plugin");
  std::string cmd = "cp -R '" + PaneTest::BuiltBundle() + "' '" + copy + "'";
  EXPECT_EQ(0, system(cmd.c_str()));
  std::string table = copy + "/Contents/Resources/en.lproj/Localizable.strings";
  std::string kept, line;
  std::ifstream in(table);
  while (std::getline(in, line))
    if (line.find("EmptyStringAlert") == std::string::npos) kept += line + "\n";
  // The table was read into memory line by line, without either alert key, since both contain
  // "EmptyStringAlert". It is closed before the same path is opened for writing, which empties it.
  in.close();
  std::ofstream(table) << kept << (alertFormats ? alertFormats : "");
  if (identifier) {
    std::ofstream(copy + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>CFBundleDevelopmentRegion</key><string>en</string>\n"
           "<key>CFBundleIdentifier</key><string>" << identifier << "</string>\n</dict>\n</plist>\n";
  }
  return copy;
}

TEST(AlertFormats, ATranslationAskingForMoreIsShownAsWritten) {
  qvtest::TempFolder folder{"qvpane"};
  PaneTest t(BundleCopy(folder,
                        "\"EmptyStringAlert\" = \"%@ %@ %@ %@ %s\";\n"
                        "\"EmptyStringAlertOnChange\" = \"%2$@ / %1$@\";\n",
                        nullptr));
  SecurePrint(t, "a");
  PrivateUser(t, "");
  EXPECT_FALSE(t.pane()->SecurityErrorCheck(true));
  // Arguments reach this format as feature, then field: "%2$@ / %1$@" gives "Password / Secure
  // Print". The second line asks for four texts and a %s, more than the arguments offer, so it
  // appears as written.
  EXPECT_EQ(Lines{"Password / Secure Print\n%@ %@ %@ %@ %s\n"}, t.Alerts());
}

TEST(AlertFormats, AStringsTableWithoutTheAlertKeys) {
  qvtest::TempFolder folder{"qvpane"};
  PaneTest t(BundleCopy(folder, nullptr, nullptr));
  PrivateUser(t, "");
  EXPECT_FALSE(t.pane()->SecurityErrorCheck(true));
  // A key missing from the table is shown under its own name, so the user still gets an alert and
  // the check still fails.
  EXPECT_EQ(Lines{"EmptyStringAlert\n"}, t.Alerts());
}

TEST(AlertFormats, WithoutThePaneBundleNoAlertButTheResetStillHappens) {
  qvtest::TempFolder folder{"qvpane"};
  PaneTest t(BundleCopy(folder, nullptr, "com.quarvel.print.pde.ZPX540-1.Elsewhere"));
  // Without its strings the check box is hidden from the user; its action still comes.
  auto* box = t.Control<NSButton>("userAuthenticationCheckBox");
  EXPECT_TRUE(box->isHidden());
  box->setState(NSControlStateValueOn);
  t.pane()->SecurityAction(box);
  auto* user = t.Control<NSMatrix>("userRadioButton");
  // Row 1 is Private User. Setting a control does not tell the pane about it, so the action is
  // sent by hand after each change.
  user->selectCellAtRow_column(1, 0);
  t.pane()->SecurityAction(user);
  ASSERT_TRUE(t.Control<NSTextField>("userNameEditText")->isEnabled());
  // The answer is yes here, whereas the same empty name fails the check when the bundle is found.
  // The reset below has to happen all the same.
  EXPECT_TRUE(t.pane()->SecurityErrorCheck(false));
  EXPECT_EQ(Lines{}, t.Alerts());
  EXPECT_EQ("False", t.RowValue(1));
}

}  // namespace
