// The security pane's rows against its controls: set-up from the PPD and the strings
// table, defaults, values into controls and back with the log lines they leave, the
// summary texts and the plain model-dictionary forms.
#include <gtest/gtest.h>

#include "PDETicket.h"
#include "ppdui_TestPPD.h"
#include "rows_Fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Builds the pane's control table over a full set of controls and checks what its functions leave
// in the controls, the row values, the log and the model dictionary. setPPDValueToControl and
// getPPDValueFromControl carry keywords and texts to and from a row's control, while the ticket
// calls carry row values to and from the print settings. The two paths are separate, so a test
// picks the side it fills and reads. Titles come from the bundle opened in SetUp, which therefore
// precedes any set-up of the table. Tests that need a failed or absent set-up do not call Init.
class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle = MakeBundle(folder, kQVSecurityBundleIdentifier, kSecurityStrings);
    ASSERT_NE(nullptr, bundle);
    table = SecurityTableCreate(c.Outlets());
    ASSERT_NE(nullptr, table);
  }
  // The table points at controls that are members of the fixture, so it goes first, while they
  // still exist.
  void TearDown() override { SecurityTableFree(table); }
  // The usual set-up in its order: titles and choices first, then the two steps for the text
  // fields. A null or incomplete PPD would leave rows failed and hidden, so tests of that case
  // call initializeUI themselves.
  void Init(ppd_file_t* p) {
    initializeUI(p, table, Cf(kQVSecurityBundleIdentifier).get());
    QVTextFieldSetup(table);
    QVTextFieldClassCheck(table);
  }

  qvtest::TempFolder folder{"qvrows"};
  NSBundle* bundle = nullptr;
  PaneControls c;
  SecurityControlRow* table = nullptr;
  TestPPD ppd{kSecurityPPD};
  // Capture starts when the fixture is constructed, before SetUp, so lines logged while the bundle
  // and table are made would show up in a test's first Take.
  LogLines log;
};

// Pins the row order that the other tests rely on when they index the table: 0 the pop-up, 1 and 2
// the check boxes, 3 the radio group, 4 to 8 the text fields, 9 to 15 the labels, 16 the end row.
TEST_F(Rows, TableAsTheViewDescribesIt) {
  struct Row {
    SInt16 kind;
    const char* key;
    const char* titleKey;
    uintptr_t colon;
  } rows[] = {
      {kSecurityKindPopUp, "PrintModeZPX540", "PrintModeZPX540", 0},
      {kSecurityKindCheckBox, "QVAuthenticationZPX540", "QVAuthenticationZPX540", 0},
      {kSecurityKindCheckBox, "QVSectionManagementZPX540", "QVSectionManagementZPX540", 0},
      {kSecurityKindRadioGroup, "com.quarvel.printers.ZPX540-1.userType", nullptr, 0},
      {kSecurityKindEditText, "com.quarvel.printers.ZPX540-1.secureKey", "SecurePass", 0},
      {kSecurityKindEditText, "com.quarvel.printers.ZPX540-1.userName", "UserName", 0},
      {kSecurityKindEditText, "com.quarvel.printers.ZPX540-1.userKey", "UserPass", 0},
      {kSecurityKindEditText, "com.quarvel.printers.ZPX540-1.sectionName", "SectionName", 0},
      {kSecurityKindEditText, "com.quarvel.printers.ZPX540-1.sectionKey", "SectionPass", 0},
      {kSecurityKindStaticText, nullptr, "PrintModeZPX540", 1},
      {kSecurityKindStaticText, nullptr, "SecureTitle", 0},
      {kSecurityKindStaticText, nullptr, "SecurePass", 1},
      {kSecurityKindStaticText, nullptr, "UserName", 1},
      {kSecurityKindStaticText, nullptr, "UserPass", 1},
      {kSecurityKindStaticText, nullptr, "SectionName", 1},
      {kSecurityKindStaticText, nullptr, "SectionPass", 1},
      {kSecurityKindEnd, nullptr, nullptr, 0},
  };
  SecurityOutlets o = c.Outlets();
  // Reads the outlets structure as an array of sixteen control pointers. This holds as long as its
  // fields are all pointers declared in table order; a field added or moved there shifts the
  // comparison below.
  NSControl** outlets = &o.waitModePopUp;
  for (int i = 0; i < kSecurityTableRows; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].kind, table[i].kind);
    EXPECT_STREQ(rows[i].key, table[i].key);
    EXPECT_EQ(rows[i].titleKey ? rows[i].titleKey : "<none>", Utf8(table[i].titleKey));
    EXPECT_EQ(rows[i].colon, table[i].appendColon);
    EXPECT_EQ(nullptr, table[i].value);
    // Row 16 is the end mark and has no outlet, so the array must not be read at that index.
    EXPECT_EQ(i < 16 ? outlets[i] : nullptr, table[i].control);
  }
  CFRef<CFMutableArrayRef> keys(CustomSupportedPPDOptionKeys(table));
  ASSERT_TRUE(keys);
  std::vector<std::string> got;
  for (CFIndex i = 0; i < CFArrayGetCount(keys.get()); ++i)
    got.push_back(Utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(keys.get(), i))));
  // The list holds the title keys of rows 0 to 8, not the ticket keys: row 4 gives SecurePass
  // rather than its long key. The radio group has no title key and drops out, leaving eight, and
  // the labels do not add theirs again.
  EXPECT_EQ((std::vector<std::string>{"PrintModeZPX540", "QVAuthenticationZPX540", "QVSectionManagementZPX540",
                                      "SecurePass", "UserName", "UserPass", "SectionName", "SectionPass"}),
            got);
  NSButton stranger;
  EXPECT_EQ(0, searchTableIndex(table, &c.waitMode));
  EXPECT_EQ(1, searchTableIndex(table, &c.authentication));
  EXPECT_EQ(15, searchTableIndex(table, &c.sectionPasswordLabel));
  EXPECT_EQ(-1, searchTableIndex(table, &stranger));
  // The end row's control is null too, yet a null control must give -1 and not 16.
  EXPECT_EQ(-1, searchTableIndex(table, nullptr));
  EXPECT_EQ(-1, searchTableIndex(nullptr, &c.waitMode));
  EXPECT_EQ(nullptr, CustomSupportedPPDOptionKeys(nullptr));
}

TEST_F(Rows, SetUpFromThePPDAndTheStringsTable) {
  Init(ppd.get());
  // A complete set-up is silent, so any line here means that a title, a choice or a field was
  // refused.
  EXPECT_EQ(Lines{}, log.Take());
  ASSERT_EQ(3, c.waitMode.numberOfItems());
  const char* titles[] = {"Normal Print", "Secure Print", "Hold Print"};
  // Each menu item carries the PPD keyword as its represented object beside the visible title. The
  // keyword is what gets stored and matched, so translating a title does not change a saved value.
  const char* keywords[] = {"Normal", "SecurePrint", "HoldPrint"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(titles[i], Utf8(c.waitMode.itemAtIndex(i)->title().get()));
    EXPECT_EQ(keywords[i], Utf8(static_cast<CFStringRef>(c.waitMode.itemAtIndex(i)->representedObject())));
  }
  EXPECT_EQ("User Authentication", Utf8(c.authentication.title().get()));
  // The colon comes from the row's appendColon, not from the strings table: row 9 has 1 and gets
  // "Print Mode:", row 10 has 0 and stays "Secure Print".
  EXPECT_EQ("Print Mode:", Utf8(c.waitModeLabel.stringValue().get()));
  EXPECT_EQ("Secure Print", Utf8(c.secureTitle.stringValue().get()));
  EXPECT_EQ("Section Password:", Utf8(c.sectionPasswordLabel.stringValue().get()));
  EXPECT_EQ("Public User", Utf8(c.userType.cellAtRow_column(0, 0)->title().get()));
  EXPECT_EQ("Private User", Utf8(c.userType.cellAtRow_column(1, 0)->title().get()));
  EXPECT_EQ("", Utf8(c.userName.stringValue().get()));
}

// Takes away both sources of the set-up at once: a bundle identifier that finds nothing and a PPD
// that declares just the section management option.
TEST_F(Rows, SetUpWithoutTheBundleOrTheOptions) {
  TestPPD bare{"*OpenUI *QVSectionManagementZPX540: Boolean\n*DefaultQVSectionManagementZPX540: True\n"
               "*QVSectionManagementZPX540 True: \"\"\n*QVSectionManagementZPX540 False: \"\"\n"
               "*CloseUI: *QVSectionManagementZPX540\n"};
  // Hidden beforehand so that finding these two visible later proves the failed set-up showed
  // them.
  c.waitModeLabel.setHidden(true);
  c.userType.setHidden(true);
  initializeUI(bare.get(), table, CFSTR("com.quarvel.print.pde.NoSuchBundle"));
  Lines lines = log.Take();
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "init Popup Error!"));
  // Both check boxes fail, although the PPD does declare the option of the second one.
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), "init CheckBox Error!"));
  EXPECT_EQ(7, std::count(lines.begin(), lines.end(), "init StaticText Error!"));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "init RadioButton Error!"));
  // 1 + 2 + 7 + 1 = 11, which also shows that the five text fields log nothing.
  EXPECT_EQ(11u, lines.size());
  // A failed set-up hides a pop-up or a check box, and shows a label or the radio group.
  EXPECT_TRUE(c.waitMode.isHidden());
  EXPECT_TRUE(c.authentication.isHidden());
  EXPECT_FALSE(c.waitModeLabel.isHidden());
  EXPECT_FALSE(c.userType.isHidden());

  // Defaults: the pop-up keeps no value, each check box its default or "False".
  setDefaults(bare.get(), table);
  // An option missing from the PPD is no error for the defaults, unlike for the set-up.
  EXPECT_EQ(Lines{}, log.Take());
  EXPECT_EQ(nullptr, table[0].value);
  // The PPD lacks this option, so "False" is the fallback; row 2 below takes its True from the
  // PPD.
  EXPECT_EQ("False", Utf8(table[1].value));
  EXPECT_EQ(NSControlStateValueOff, c.authentication.state());
  EXPECT_EQ("True", Utf8(table[2].value));
  EXPECT_EQ(NSControlStateValueOn, c.sectionManagement.state());
  EXPECT_EQ("public", Utf8(table[3].value));
  // Text rows get an empty string rather than null, whereas the labels after them hold no value at
  // all.
  for (int i = 4; i <= 8; ++i) EXPECT_EQ("", Utf8(table[i].value)) << i;
  for (int i = 9; i <= 15; ++i) EXPECT_EQ(nullptr, table[i].value) << i;
}

TEST_F(Rows, DefaultsReplaceEarlierValues) {
  Init(ppd.get());
  // Values that differ from the defaults, so that a setDefaults which filled just the empty rows
  // would be caught.
  SecurityRowSetValue(&table[0], CFSTR("HoldPrint"));
  SecurityRowSetValue(&table[5], CFSTR("someone"));
  setDefaults(ppd.get(), table);
  EXPECT_EQ("Normal", Utf8(table[0].value));
  EXPECT_EQ(0, c.waitMode.indexOfSelectedItem());
  EXPECT_EQ("", Utf8(table[5].value));
  // The user type is a ticket key and not an option of the PPD, so there is no default to find.
  EXPECT_EQ(nullptr, getDefaultValueFromPPD(ppd.get(), kQVSecurityUserTypeKey));
  EXPECT_EQ(nullptr, getDefaultValueFromPPD(nullptr, "PrintModeZPX540"));
  EXPECT_EQ(nullptr, getDefaultValueFromPPD(ppd.get(), nullptr));
}

TEST_F(Rows, ValuesIntoControls) {
  Init(ppd.get());
  // Starting states opposite to the first value tried on each control: HoldPrint before
  // SecurePrint, on before False, private before public. A call that did nothing would then fail
  // its case.
  c.waitMode.selectItemAtIndex(2);
  c.authentication.setState(NSControlStateValueOn);
  c.userType.selectCellAtRow_column(1, 0);
  // The cases run in order on the same controls. A refused value must leave the control as the
  // last accepted one set it: after "True", both "On" and "true" return 1 and the check box still
  // reads "True".
  struct Case {
    int row;
    const char* value;
    int result;
    const char* line;  // logged, or none
    const char* after; // the control's value read back
  } cases[] = {
      {0, "SecurePrint", 0, nullptr, "SecurePrint"},
      {0, "secureprint", 1, "[PopUp] index is Not Found", "SecurePrint"},
      {1, "False", 0, nullptr, "False"},
      {1, "True", 0, nullptr, "True"},
      {1, "On", 1, "[CheckBox] Error!", "True"},
      {1, "true", 1, "[CheckBox] Error!", "True"},
      {3, "public", 0, nullptr, "public"},
      {3, "private", 0, nullptr, "private"},
      {3, "Public", 1, "[RadioButton] Error!", "private"},
      {5, "\xE5\xB1\xB1\xE7\x94\xB0", 0, nullptr, "\xE5\xB1\xB1\xE7\x94\xB0"},
      {9, "anything", 0, nullptr, "<none>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.row) + " " + k.value);
    EXPECT_EQ(k.result, setPPDValueToControl(&table[k.row], Cf(k.value).get()));
    // Take empties the capture, so a line is counted against the case that caused it.
    EXPECT_EQ(k.line ? Lines{k.line} : Lines{}, log.Take());
    CFRef<CFStringRef> back(getPPDValueFromControl(&table[k.row]));
    EXPECT_EQ(k.after, Utf8(back.get()));
  }
  // With no value or no row there is nothing to do, which counts as success and leaves no log
  // line.
  EXPECT_EQ(0, setPPDValueToControl(&table[0], nullptr));
  EXPECT_EQ(0, setPPDValueToControl(nullptr, CFSTR("True")));
  EXPECT_EQ(Lines{}, log.Take());
}

TEST_F(Rows, ControlStatesWithoutAValue) {
  Init(ppd.get());
  // No selected cell counts as the public user; a mixed check box reads as none, silently.
  c.userType.selectCellAtRow_column(-1, -1);
  CFRef<CFStringRef> user(getPPDValueFromControl(&table[3]));
  EXPECT_EQ("public", Utf8(user.get()));
  // Mixed has to be allowed before it is set, since AppKit turns it into on for a button with two
  // states.
  c.authentication.setAllowsMixedState(true);
  c.authentication.setState(NSControlStateValueMixed);
  CFRef<CFStringRef> mixed(getPPDValueFromControl(&table[1]));
  EXPECT_EQ(nullptr, mixed.get());
  // The summary text depends on the same reading, so it has none either.
  CFRef<CFStringRef> summary(getLocalizeValueFromControl(&table[1], ppd.get()));
  EXPECT_EQ(nullptr, summary.get());
  c.waitMode.selectItemAtIndex(-1);
  CFRef<CFStringRef> none(getPPDValueFromControl(&table[0]));
  EXPECT_EQ(nullptr, none.get());
  EXPECT_EQ(Lines{}, log.Take());
  CFRef<CFStringRef> label(getPPDValueFromControl(&table[9]));
  EXPECT_EQ(nullptr, label.get());
}

TEST_F(Rows, SummaryTexts) {
  Init(ppd.get());
  // The setters touch the controls and never the rows' values, which shows that the summary is
  // taken from the control's present state.
  struct Case {
    const char* what;
    int row;
    void (*set)(PaneControls&);
    const char* text;
  } cases[] = {
      {"pop-up: the selected choice's text", 0, [](PaneControls& p) { p.waitMode.selectItemAtIndex(1); }, "Secure Print"},
      {"check box on: the PPD's text of True", 1, [](PaneControls& p) { p.authentication.setState(1); }, "Enabled"},
      {"check box off: the PPD's text of False", 1, [](PaneControls& p) { p.authentication.setState(0); }, "Disabled"},
      {"no choice True: On", 2, [](PaneControls& p) { p.sectionManagement.setState(1); }, "On"},
      {"choice False: its text", 2, [](PaneControls& p) { p.sectionManagement.setState(0); }, "Off"},
      {"text field: its text", 7, [](PaneControls& p) { p.sectionName.setStringValue(CFSTR("Sales")); }, "Sales"},
      {"radio group: none", 3, [](PaneControls&) {}, "<none>"},
      {"label: none", 9, [](PaneControls&) {}, "<none>"},
  };
  // Row 2 shows the two ways to a text: off finds the PPD's choice and gives "Off", while on has
  // no choice True to look up and falls back to "On".
  for (const Case& k : cases) {
    k.set(c);
    CFRef<CFStringRef> text(getLocalizeValueFromControl(&table[k.row], ppd.get()));
    EXPECT_EQ(k.text, Utf8(text.get())) << k.what;
  }
  CFRef<CFStringRef> byKeyword(getLocalizeValueFromPPD(ppd.get(), "PrintModeZPX540", "HoldPrint"));
  EXPECT_EQ("Hold Print", Utf8(byKeyword.get()));
  // Keywords compare exactly.
  EXPECT_EQ(nullptr, getLocalizeValueFromPPD(ppd.get(), "PrintModeZPX540", "holdprint"));
  EXPECT_EQ(nullptr, getLocalizeValueFromPPD(ppd.get(), "NoSuchOption", "True"));
}

// Passes row values through the print settings and back: the write must leave out the passwords,
// and the read must take texts alone.
TEST_F(Rows, PlainModelDictionaryFormsNeverHoldAPassword) {
  PMPrintSettings settings = nullptr;
  PMPrintSession session = nullptr;
  PMCreatePrintSettings(&settings);
  PMCreateSession(&session);
  PMPrinter printer = nullptr;
  QVPMPrinterCreate(CFSTR("Queue_1"), nullptr, &printer);
  PMSessionSetCurrentPMPrinter(session, printer);
  // The session is used further on, so it must hold the printer itself by now.
  PMRelease(printer);

  const char* values[9] = {"SecurePrint", "True", "False", "private", "1234", "Taro", "secret", "Sales", "pw"};
  for (int i = 0; i < 9; ++i) SecurityRowSetValue(&table[i], Cf(values[i]).get());
  // A label's value must not reach the dictionary; it would raise the count below to 7.
  SecurityRowSetValue(&table[9], CFSTR("label"));
  ticketWritePrintSettings(table, settings, session);
  // Borrowed from the settings: the test does not release it, and must not use it after the
  // settings are released.
  CFMutableDictionaryRef model = ticketGetModelDictionary(settings, session);
  ASSERT_NE(nullptr, model);
  // Nine rows with values less the three passwords in rows 4, 6 and 8.
  EXPECT_EQ(6, CFDictionaryGetCount(model));
  for (int i = 0; i < 9; ++i) {
    CFTypeRef stored = CFDictionaryGetValue(model, Cf(table[i].key).get());
    bool password = i == 4 || i == 6 || i == 8;
    EXPECT_EQ(password ? "<none>" : values[i], Utf8(static_cast<CFStringRef>(stored))) << table[i].key;
  }

  // Read back: text values only, each into its row.
  CFDictionarySetValue(model, Cf(kQVSecurityUserNameKey).get(), CFSTR("Hanako"));
  // A number under a key that should hold a text, to be passed over on reading.
  int n = 7;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &n));
  CFDictionarySetValue(model, Cf(kQVSecuritySectionNameKey).get(), number.get());
  // Rows are emptied so that what they hold afterwards can have come from the dictionary alone.
  for (int i = 0; i < 9; ++i) SecurityRowSetValue(&table[i], nullptr);
  ticketGetPrintSettings(table, settings, session);
  EXPECT_EQ("Hanako", Utf8(table[5].value));
  EXPECT_EQ("SecurePrint", Utf8(table[0].value));
  // The number was skipped and not converted: the row stays null instead of becoming "7".
  EXPECT_EQ(nullptr, table[7].value);
  EXPECT_EQ(nullptr, table[4].value);
  PMRelease(settings);
  PMRelease(session);
}

}  // namespace
