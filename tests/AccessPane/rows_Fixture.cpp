/*
 * Supplies the sample PPD and matching strings, a set of controls, an on-disk bundle, log capture
 * and CFString conversion that pane tests build on. The PPD text and the string table share option
 * keywords, so a label can be looked up by the keyword of its option. Log capture works through a
 * process-wide environment variable, so one LogLines at a time should be alive.
 */
#include "rows_Fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

// There is no "*PPD-Adobe" line because TestPPD puts one in front of its body. The two on/off
// options differ on purpose of coverage: authentication is a Boolean with True, while section
// management is a PickOne whose "on" choice is Yes.
const char* const kSecurityPPD =
    "*FormatVersion: \"4.3\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"SECURITY.PPD\"\n"
    "*Manufacturer: \"Test\"\n"
    "*Product: \"(Test)\"\n"
    "*ModelName: \"Test\"\n"
    "*NickName: \"Test\"\n"
    "*OpenUI *PrintModeZPX540/Print Mode: PickOne\n"
    "*DefaultPrintModeZPX540: Normal\n"
    "*PrintModeZPX540 Normal/Normal Print: \"\"\n"
    "*PrintModeZPX540 SecurePrint/Secure Print: \"\"\n"
    "*PrintModeZPX540 HoldPrint/Hold Print: \"\"\n"
    "*CloseUI: *PrintModeZPX540\n"
    "*OpenUI *QVAuthenticationZPX540/User Authentication: Boolean\n"
    "*DefaultQVAuthenticationZPX540: False\n"
    "*QVAuthenticationZPX540 False/Disabled: \"\"\n"
    "*QVAuthenticationZPX540 True/Enabled: \"\"\n"
    "*CloseUI: *QVAuthenticationZPX540\n"
    "*OpenUI *QVSectionManagementZPX540/Section Management: PickOne\n"
    "*DefaultQVSectionManagementZPX540: False\n"
    "*QVSectionManagementZPX540 False/Off: \"\"\n"
    "*QVSectionManagementZPX540 Yes/Yes: \"\"\n"
    "*CloseUI: *QVSectionManagementZPX540\n";

// The %@ marks are filled in order: the first alert takes three values, the second takes two.
const char* const kSecurityStrings =
    "\"PDETitle\" = \"Security\";\n"
    "\"PrintModeZPX540\" = \"Print Mode\";\n"
    "\"QVAuthenticationZPX540\" = \"User Authentication\";\n"
    "\"QVSectionManagementZPX540\" = \"Section Management\";\n"
    "\"SecureTitle\" = \"Secure Print\";\n"
    "\"SecurePrint\" = \"Secure Print\";\n"
    "\"SecurePass\" = \"Password\";\n"
    "\"UserName\" = \"User Name\";\n"
    "\"UserPass\" = \"User Password\";\n"
    "\"SectionName\" = \"Section Name\";\n"
    "\"SectionPass\" = \"Section Password\";\n"
    "\"UserTypePublic\" = \"Public User\";\n"
    "\"UserTypePrivate\" = \"Private User\";\n"
    "\"EmptyStringAlert\" = \"Enter the %@. %@ needs the %@.\";\n"
    "\"EmptyStringAlertOnChange\" = \"%@ was switched off: the %@ is missing.\";\n";

PaneControls::PaneControls() {
  authentication.setButtonType(NSButtonTypeSwitch);
  sectionManagement.setButtonType(NSButtonTypeSwitch);
  userType.renewRows_columns(2, 1);
  for (NSTextField* label : {&waitModeLabel, &secureTitle, &securePasswordLabel, &userNameLabel, &userPasswordLabel,
                             &sectionNameLabel, &sectionPasswordLabel}) {
    label->setEditable(false);
    label->setBezeled(false);
  }
}

// The initializer is positional, so this order must match the fields of SecurityOutlets. The
// pointers refer to members and are valid only while this object lives.
SecurityOutlets PaneControls::Outlets() {
  return {&waitMode,        &authentication,   &sectionManagement,   &userType,          &securePassword,
          &userName,        &userPassword,     &sectionName,         &sectionPassword,   &waitModeLabel,
          &secureTitle,     &securePasswordLabel, &userNameLabel,    &userPasswordLabel, &sectionNameLabel,
          &sectionPasswordLabel};
}

// Files are written before the bundle is opened. Null strings give a bundle without a string
// table.
NSBundle* MakeBundle(const qvtest::TempFolder& folder, const char* identifier, const char* strings) {
  std::string root = folder.MakeFolder("AccessPane.plugin/Contents");
  std::string info =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>CFBundleDevelopmentRegion</key><string>en</string>\n"
      "<key>CFBundleIdentifier</key><string>" + std::string(identifier) + "</string>\n"
      "</dict>\n</plist>\n";
  qvtest::WriteTextFile(root + "/Info.plist", info);
  if (strings) {
    std::string lproj = folder.MakeFolder("AccessPane.plugin/Contents/Resources/en.lproj");
    qvtest::WriteTextFile(lproj + "/Localizable.strings", strings);
  }
  return NSBundle::bundleWithPath(folder.Sub("AccessPane.plugin"));
}

LogLines::LogLines() : path_(folder_.Sub("log")) { setenv("QUARVEL_LOG_CAPTURE", path_.c_str(), 1); }

LogLines::~LogLines() { unsetenv("QUARVEL_LOG_CAPTURE"); }

// Removing the file after reading makes each call return only what was logged since the one
// before. A file that doesn't exist gives an empty list.
std::vector<std::string> LogLines::Take() {
  std::vector<std::string> lines;
  std::ifstream in(path_);
  std::string line;
  // Each line is "<priority> <text>".
  while (std::getline(in, line)) lines.push_back(line.substr(line.find(' ') + 1));
  in.close();
  std::remove(path_.c_str());
  return lines;
}

std::string Utf8(CFStringRef s) {
  if (!s) return "<none>";
  // CFStringGetLength counts UTF-16 units, which need at most three UTF-8 bytes each, so four plus
  // the terminator is ample: 5 units reserve 21 bytes. The resize below trims to the text.
  std::string out(static_cast<size_t>(CFStringGetLength(s)) * 4 + 1, '\0');
  if (!CFStringGetCString(s, out.data(), static_cast<CFIndex>(out.size()), kCFStringEncodingUTF8)) return "<unreadable>";
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

CFRef<CFStringRef> Cf(const char* utf8) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}
