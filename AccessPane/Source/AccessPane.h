// The security pane as the print dialog meets it: the plug-in's principal class, which
// hands out the pane, and the pane, which owns its view, row table and control table,
// answers the dialog, checks the required fields, enables its controls and keeps its
// values in the model dictionary in their stored forms.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "NSNib.h"
#include "NSObjectProtocol.h"
#include "PDEControlData.h"
#include "PDECoreContext.h"
#include "PDECoreRecords.h"
#include "PDEPlugIn.h"
#include "SecurityControlRow.h"

class NSButton;
class NSMatrix;
class NSPopUpButton;
class NSTextField;
class NSView;

class AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A : public PDEPanel, public NSObjectProtocol {
 public:
  // The pane for the dialog's callback, or none when the queue has no PPD.
  static std::unique_ptr<AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A> initWithCallback(
      std::shared_ptr<PDEPluginCallback> callback, NSBundle* bundle);
  ~AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A() override;

  void ControlTable();
  void updateUI();
  void updatePaperSize(CFStringRef notification);
  void UpdateCST();
  // YES when no required field failed; printing (YES) or saving (NO).  A password that
  // could not be protected is left to SecurityProtectionCheck.
  bool SecurityErrorCheck(bool loadTiming);
  // YES when every password of an enabled field is stored encrypted; otherwise one alert
  // names the passwords that could not be protected and the answer is NO.
  bool SecurityProtectionCheck();
  void SecurityEnableControls();
  void summarySupport(SInt32 index, CFMutableDictionaryRef summary, CFMutableArrayRef order);

  NSView* panelView() override;
  CFRef<CFStringRef> panelName() override;
  CFRef<CFStringRef> panelKind() override;
  CFRef<CFArrayRef> supportedPPDOptionKeys() override;
  void willShow() override;
  bool shouldHide() override;
  bool shouldPrint() override;
  void PPDOptionKeyValueDidChange(CFStringRef option, CFStringRef choice) override;
  bool restoreValuesAndReturnError(CFTypeRef* error) override;
  bool saveValuesAndReturnError(CFTypeRef* error) override;
  CFRef<CFDictionaryRef> summaryInfo() override;

  void SecurityAction(NSObject* sender);
  void getPPDSettingsFromPrintSettings();
  void writePPDSettingsToPrintSettings();

  // The nib's outlets and actions.
  bool setValueForKey(std::string_view key, NSObject* value) override;
  bool respondsToSelector(std::string_view selector) const override;
  bool performSelector(std::string_view selector, NSObject* sender) override;

  // Read by the tests and the print dialog's script: the row table (none before it is
  // built) and the controls.
  const SecurityControlRow* rows() const { return SecurityTable.get(); }
  CTblRef controlTable() const { return mCTLtableRef; }

 private:
  AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A() = default;
  static const QVConnections<AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A>& Connections();
  bool LoadNib();
  SecurityOutlets Outlets() const;
  CFIndex RowIndex(const SecurityControlRow* row) const { return row - SecurityTable.get(); }
  bool Unprotected(const SecurityControlRow* row) const { return unprotected_.count(RowIndex(row)) != 0; }
  void StorePassword(CFMutableDictionaryRef model, CFStringRef key, SecurityControlRow* row);

  std::shared_ptr<PDEPluginCallback> pdePluginCallbackObject;
  CFRef<CFStringRef> thePDEName;
  ppd_file_t* ppd = nullptr;         // borrowed from the dialog
  NSBundle* pluginBundle = nullptr;
  int8_t flagAdmin = 0;
  std::unique_ptr<SecurityControlRow[], SecurityTableDelete> SecurityTable;
  NSView* pdeView = nullptr;
  NSPopUpButton* waitModePopUp = nullptr;
  NSButton* userAuthenticationCheckBox = nullptr;
  NSButton* sectionManagementCheckBox = nullptr;
  NSMatrix* userRadioButton = nullptr;
  NSTextField* securePasswordEditText = nullptr;
  NSTextField* userNameEditText = nullptr;
  NSTextField* userPasswordEditText = nullptr;
  NSTextField* sectionNameEditText = nullptr;
  NSTextField* sectionPasswordEditText = nullptr;
  NSTextField* waitModeStaticText = nullptr;
  NSTextField* secureTitleStaticText = nullptr;
  NSTextField* securePasswordStaticText = nullptr;
  NSTextField* userNameStaticText = nullptr;
  NSTextField* userPasswordStaticText = nullptr;
  NSTextField* sectionNameStaticText = nullptr;
  NSTextField* sectionPasswordStaticText = nullptr;
  CTblRef mCTLtableRef = nullptr;  // owned
  PDECoreContext mCoreContext{};
  PDECoreSession mSession{};
  PDECoreSession* mQVSession = nullptr;
  const ppd_const_t* mPPDCstTable = nullptr;  // owned by the constraints list's node
  SInt32 mPPDCstTableCount = 0;
  NSNibObjects nibObjects_;  // what the nib made; the view and its controls
  // Rows (by index) whose password the cipher could not store, or whose stored password
  // it could not read: none of them is in the model dictionary as a password.
  std::set<CFIndex> unprotected_;
  bool observing_ = false;
};

// The alert texts of the required-field check and the modal alert that shows them.
class SecurityUtil_A6C13B9D_815F_4830_91F3_60096E9CC20A : public NSObject {
 public:
  // A modal alert with the message, the default button only and no informative text.
  static void showAlert(CFStringRef message);
  // The alert line for an empty required field (a new text), or none when the bundle
  // cannot be found.  Printing (loadTiming YES) takes "EmptyStringAlert" with item,
  // action, item; saving takes "EmptyStringAlertOnChange" with action, item.
  static CFStringRef SecurityEmptyAlert(CFStringRef bundleIdentifier, CFStringRef actionKey, CFStringRef itemKey,
                                        bool loadTiming);
  static CFTypeRef BoxNumberZeroValueAlert(CFTypeRef object);
};

// A format from a strings table filled with text arguments only: "%@" takes the next
// argument, "%n$@" the n-th, "%%" is a percent sign.  A format that asks for anything else
// (another conversion, more arguments than given) is not used as a format: the result is
// its text as it stands.  A new text; none for no format.
CFStringRef QVSecurityCreateAlertText(CFStringRef format, const CFStringRef* arguments, CFIndex count);

class AccessPanePlugIn_A6C13B9D_815F_4830_91F3_60096E9CC20A : public PDEPlugIn {
 public:
  bool initWithBundle(NSBundle* bundle) override;
  std::optional<PDEPanelList> PDEPanelsForType(CFStringRef type, std::shared_ptr<PDEPluginCallback> hostInfo) override;

 private:
  NSBundle* Bundle = nullptr;
};

// The pane's classes that its nib names, for the nib loader.
void QVRegisterAccessPaneClasses();
