// What the security pane's row tests share: the pane's sixteen controls as the nib makes
// them, a plug-in bundle folder with its strings table, the system-log capture file, and
// a small PPD of the pane's three options.
#pragma once

#include <string>
#include <vector>

#include "NSBundle.h"
#include "NSButton.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "QVSecurityTextField.h"
#include "QVTestFolder.h"
#include "SecurityControlRow.h"

// The print-mode choices with the secure-print one second, as the printer's PPD has them.
extern const char* const kSecurityPPD;
// The English texts of every key the pane looks up.
extern const char* const kSecurityStrings;

struct PaneControls {
  PaneControls();
  SecurityOutlets Outlets();

  NSPopUpButton waitMode;
  NSButton authentication, sectionManagement;
  NSMatrix userType;
  QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A securePassword;
  QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A userName;
  QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A userPassword;
  QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A sectionName;
  QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A sectionPassword;
  NSTextField waitModeLabel, secureTitle, securePasswordLabel, userNameLabel, userPasswordLabel, sectionNameLabel,
      sectionPasswordLabel;
};

// A bundle folder with that identifier and, unless strings is null, an English strings
// table; opened.  The bundle lives for the rest of the process.
NSBundle* MakeBundle(const qvtest::TempFolder& folder, const char* identifier, const char* strings);

// Lines the process writes to the system log from now on, read from the capture file.
class LogLines {
 public:
  LogLines();
  ~LogLines();
  std::vector<std::string> Take();  // the lines so far (text only), then starts afresh

 private:
  qvtest::TempFolder folder_{"qvlog"};
  std::string path_;
};

std::string Utf8(CFStringRef s);  // "<none>" for none
CFRef<CFStringRef> Cf(const char* utf8);
