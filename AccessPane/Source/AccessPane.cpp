// The pane's life cycle: construction, the one refresh that every operation of the dialog
// runs, the user's actions, and the model dictionary in the stored forms.
#include "AccessPane.h"

#include <syslog.h>

#include <cstring>

#include "NSButton.h"
#include "NSClassRegistry.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "NSTextField.h"
#include "PDETicket.h"
#include "QVAccessKeys.h"
#include "QVEditText.h"
#include "QVNotificationCenter.h"
#include "QVProperty.h"
#include "QVSecurityKeyFilter.h"
#include "QVSecurityTextField.h"
#include "QVSys.h"
#include "UIConstraintsPPD.h"

using Pane = AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A;
using PlugIn = AccessPanePlugIn_A6C13B9D_815F_4830_91F3_60096E9CC20A;

namespace {

const char* const kNibName = "AccessPane";

bool IsString(CFTypeRef v) { return v && CFGetTypeID(v) == CFStringGetTypeID(); }

CFRef<CFStringRef> Ascii(const char* text) {
  return CFRef<CFStringRef>(text ? CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingASCII) : nullptr);
}

// The loops that read and write the model dictionary share this test, so they cover the same rows:
// labels and rows without a key never reach the dictionary.
bool StoredRow(const SecurityControlRow* row) { return row->kind != kSecurityKindStaticText && row->key; }

// The observer is the bare pane pointer given at registration, so the registration must not
// outlive the pane; the destructor removes it.
void PaperChanged(CFNotificationCenterRef, void* observer, CFStringRef name, const void*, CFDictionaryRef) {
  static_cast<Pane*>(observer)->updatePaperSize(name);
}

}  // namespace

// Must run before the nib is loaded, since the loader finds the field classes by these names.
// LoadNib calls it on each load, so it can run more than once.
void QVRegisterAccessPaneClasses() {
  QVRegisterClass("QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A",
                  [] { return static_cast<NSObject*>(new QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A); });
  QVRegisterClass("QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A",
                  [] { return static_cast<NSObject*>(new QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A); });
}

// ---- construction and release ----

std::unique_ptr<Pane> Pane::initWithCallback(std::shared_ptr<PDEPluginCallback> callback, NSBundle* bundle) {
  std::unique_ptr<Pane> pane(new Pane);
  pane->pdePluginCallbackObject = callback;
  pane->ppd = callback ? callback->ppdFile() : nullptr;
  pane->pluginBundle = bundle;
  pane->flagAdmin = QVPropertyIsWritable() ? 1 : 0;
  if (pane->ppd) {
    pane->LoadNib();
    pane->ControlTable();
  }
  pane->mSession.object = callback.get();
  pane->mSession.Context = &pane->mCoreContext;
  pane->mSession.Bundle = pane->pluginBundle;
  pane->mQVSession = &pane->mSession;
  PDECoreOnInitialize(pane->mQVSession);
  UIConstraintsPPDInitializeArgument(pane->ppd, &pane->mCoreContext.CstList);
  pane->mPPDCstTable = CreateUIConstrainstPPDListForEveryUserPaneArgument(
      SetupPPDKeyTableSecurity, &pane->mPPDCstTableCount, &pane->mCoreContext.CstList);
  if (!pane->SecurityTable) return nullptr;
  setDefaults(pane->ppd, pane->SecurityTable.get());
  CFNotificationCenterAddObserver(CFNotificationCenterGetLocalCenter(), pane.get(), PaperChanged,
                                  kPMPrintDestinationPaperDidChangeNotification, nullptr,
                                  CFNotificationSuspensionBehaviorDeliverImmediately);
  pane->observing_ = true;
  pane->getPPDSettingsFromPrintSettings();
  pane->updateUI();
  return pane;
}

Pane::~AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A() {
  ReleaseUIConstrainstPPDListForEveryUserPaneArgument(&mCoreContext.CstList);
  UIConstraintsPPDFinalize(&mCoreContext.CstList);
  mPPDCstTable = nullptr;
  PDECoreContextRelease(&mCoreContext);
  CTblRelease(&mCTLtableRef);
  SecurityTable.reset();
  if (observing_)
    CFNotificationCenterRemoveObserver(CFNotificationCenterGetLocalCenter(), this,
                                       kPMPrintDestinationPaperDidChangeNotification, nullptr);
}

bool Pane::LoadNib() {
  QVRegisterAccessPaneClasses();
  std::string why;
  // The pane is handed over as the nib's owner, and nibObjects_ keeps what the nib made. A failure
  // is logged and returned as false, with the reason in why.
  if (QVBundleLoadNibNamed(pluginBundle, kNibName, this, &nibObjects_, &why)) return true;
  QVSysLog(LOG_ERR, "[Security]nib %s: %s", kNibName, why.c_str());
  return false;
}

SecurityOutlets Pane::Outlets() const {
  // The values fill SecurityOutlets by position, so this order has to follow the order of its
  // fields.
  return {waitModePopUp,           userAuthenticationCheckBox, sectionManagementCheckBox, userRadioButton,
          securePasswordEditText,  userNameEditText,           userPasswordEditText,      sectionNameEditText,
          sectionPasswordEditText, waitModeStaticText,         secureTitleStaticText,     securePasswordStaticText,
          userNameStaticText,      userPasswordStaticText,     sectionNameStaticText,     sectionPasswordStaticText};
}

void Pane::ControlTable() {
  unprotected_.clear();
  SecurityTable.reset(SecurityTableCreate(Outlets()));
  if (!SecurityTable) return;
  CFRef<CFStringRef> bundleId = Ascii(kQVSecurityBundleIdentifier);
  initializeUI(ppd, SecurityTable.get(), bundleId.get());
  QVTextFieldSetup(SecurityTable.get());
  QVTextFieldClassCheck(SecurityTable.get());
  CTblRelease(&mCTLtableRef);
  const PDEControlDef defs[] = {
      {400, waitModePopUp, kPDEControlKindPopup, CFSTR("PrintModeZPX540")},
      {401, userAuthenticationCheckBox, kPDEControlKindCheckBox, CFSTR("QVAuthenticationZPX540")},
      {402, sectionManagementCheckBox, kPDEControlKindCheckBox, CFSTR("QVSectionManagementZPX540")},
      {450, waitModeStaticText, kPDEControlKindStaticText, CFSTR("PrintModeZPX540")},
      {0, nullptr, 0, nullptr},
  };
  CTblCreate(&mCTLtableRef, defs, 4, ppd);
}

// ---- the refresh ----

void Pane::updateUI() {
  writePPDSettingsToPrintSettings();
  UpdateCST();
  getPPDSettingsFromPrintSettings();
  if (!SecurityTable) {
    QVSysLog(LOG_ERR, "[Security]updateUI");
    return;
  }
  for (SecurityControlRow* row = SecurityTable.get(); row->kind != kSecurityKindEnd; ++row) {
    if (!row->value) continue;
    setPPDValueToControl(row, row->value);
    if (row->kind != kSecurityKindEditText) continue;
    CFRef<CFStringRef> shown(getPPDValueFromControl(row));
    SecurityRowSetValue(row, shown.get());
    QVTextFieldSetOldValue(row->control, shown.get());
  }
  SecurityEnableControls();
}

void Pane::updatePaperSize(CFStringRef) { updateUI(); }

void Pane::UpdateCST() {
  if (!mPPDCstTable) return;
  mEnableALL(mCTLtableRef);
  UpdateUIConstraintsPPDArgument(mPPDCstTable, mPPDCstTableCount, SetupPPDKeyTableSecurity,
                                 kSetupPPDKeyTableSecurityRows, mCTLtableRef, mQVSession);
}

// ---- the model dictionary ----

void Pane::getPPDSettingsFromPrintSettings() {
  if (!pdePluginCallbackObject || !SecurityTable) return;
  CFMutableDictionaryRef model =
      ticketGetModelDictionary(pdePluginCallbackObject->printSettings(), pdePluginCallbackObject->printSession());
  if (!model) return;
  for (SecurityControlRow* row = SecurityTable.get(); row->kind != kSecurityKindEnd; ++row) {
    if (!StoredRow(row)) continue;
    CFRef<CFStringRef> key = Ascii(row->key);
    CFTypeRef stored = key ? CFDictionaryGetValue(model, key.get()) : nullptr;
    // A row's value is a text; anything else stored under its key is left alone.
    if (!IsString(stored)) continue;
    CFRef<CFStringRef> value = CFRef<CFStringRef>::Retain(static_cast<CFStringRef>(stored));
    if (row->kind == kSecurityKindEditText && CFStringGetLength(value.get()) > 0) {
      CFStringRef decoded = nullptr;
      if (qvaccess::GetEditTextType(row->key) == qvaccess::kEditTypeNumeric) {
        LoadEditTextNumber(model, key.get(), &decoded);
      } else if (QVIsSecureTextField(row->control)) {
        UInt32 id = 0, sub = 0;
        const bool keys = QVAccessGetPaneKeyRecord(&id, &sub) == 0;
        LoadEditTextPassword(model, key.get(), id, sub, &decoded);
        if (!decoded && !keys) {
          // Ciphertext that cannot be read without the keys: shown, it would be taken for
          // the password and stored again as one.
          value = CFRef<CFStringRef>::Retain(CFSTR(""));
          unprotected_.insert(RowIndex(row));
        }
      } else {
        LoadEditText(model, key.get(), &decoded);
      }
      if (decoded) value = CFRef<CFStringRef>(decoded);
    }
    SecurityRowSetValue(row, value.get());
  }
}

void Pane::writePPDSettingsToPrintSettings() {
  if (!pdePluginCallbackObject) return;
  CFMutableDictionaryRef model =
      ticketGetModelDictionary(pdePluginCallbackObject->printSettings(), pdePluginCallbackObject->printSession());
  if (!model) return;
  for (SecurityControlRow* row = SecurityTable.get(); row && row->kind != kSecurityKindEnd; ++row) {
    if (!StoredRow(row) || !row->value) continue;
    CFRef<CFStringRef> key = Ascii(row->key);
    if (!key) continue;
    if (row->kind == kSecurityKindEditText && CFStringGetLength(row->value) > 0) {
      if (qvaccess::GetEditTextType(row->key) == qvaccess::kEditTypeNumeric) {
        SaveEditTextNumber(model, key.get(), row->value);
      } else if (QVIsSecureTextField(row->control)) {
        StorePassword(model, key.get(), row);
      } else {
        SaveEditText(model, key.get(), row->value);
      }
      continue;
    }
    CFDictionarySetValue(model, key.get(), row->value);
  }
  CFRef<CFStringRef> login(CFStringCreateWithCString(kCFAllocatorDefault, QVFullUserName().c_str(), kCFStringEncodingUTF8));
  if (login) CFDictionarySetValue(model, CFSTR(kQVSecurityLoginNameKey), login.get());
}

void Pane::StorePassword(CFMutableDictionaryRef model, CFStringRef key, SecurityControlRow* row) {
  UInt32 id = 0, sub = 0;
  QVAccessGetPaneKeyRecord(&id, &sub);
  // A store that fails keeps what the key held: an earlier password, or "", would then
  // go to the printer in place of the one the user typed.
  CFDictionaryRemoveValue(model, key);
  SaveEditTextPassword(model, key, id, sub, row->value);
  if (CFDictionaryContainsKey(model, key)) {
    unprotected_.erase(RowIndex(row));
    return;
  }
  unprotected_.insert(RowIndex(row));
  // Nor may an earlier print's copy at the top level stand in for it.
  PMPrintSettingsSetValue(pdePluginCallbackObject->printSettings(), key, nullptr, false);
}

// ---- the dialog's operations ----

NSView* Pane::panelView() {
  // The view is loaded only while there is none, so later calls return the same one. The pane
  // keeps it; the caller does not get ownership.
  if (!pdeView) {
    LoadNib();
    if (!SecurityTable) ControlTable();
  }
  return pdeView;
}

CFRef<CFStringRef> Pane::panelName() {
  if (!thePDEName && pluginBundle) thePDEName = pluginBundle->localizedStringForKey(CFSTR("PDETitle"), nullptr, nullptr);
  return thePDEName;
}

CFRef<CFStringRef> Pane::panelKind() { return Ascii(kQVSecurityBundleIdentifier); }

CFRef<CFArrayRef> Pane::supportedPPDOptionKeys() {
  return CFRef<CFArrayRef>(CustomSupportedPPDOptionKeys(SecurityTable.get()));
}

void Pane::willShow() { updateUI(); }

bool Pane::shouldHide() {
  for (SecurityControlRow* row = SecurityTable.get(); row && row->kind != kSecurityKindEnd; ++row)
    if (row->kind == kSecurityKindEditText && row->control && row->control->isEnabled())
      if (auto* field = dynamic_cast<NSTextField*>(row->control)) field->abortEditing();
  return true;
}

bool Pane::shouldPrint() {
  updateUI();
  bool ok = SecurityErrorCheck(true) && SecurityProtectionCheck();
  if (ok && pdePluginCallbackObject)
    ticketCopyToRoot(pdePluginCallbackObject->printSettings(), pdePluginCallbackObject->printSession());
  return ok;
}

void Pane::PPDOptionKeyValueDidChange(CFStringRef option, CFStringRef choice) {
  for (SecurityControlRow* row = SecurityTable.get(); row && option && row->kind != kSecurityKindEnd; ++row) {
    if (row->kind == kSecurityKindStaticText || !row->titleKey) continue;
    if (CFStringCompare(row->titleKey, option, 0) == kCFCompareEqualTo) {
      SecurityRowSetValue(row, choice);
      break;
    }
  }
  updateUI();
}

bool Pane::restoreValuesAndReturnError(CFTypeRef*) {
  // What could not be protected stays marked: the construction's refresh has already
  // replaced an unreadable stored password with "", so reading again would not see it.
  setDefaults(ppd, SecurityTable.get());
  if (SecurityTable) getPPDSettingsFromPrintSettings();
  updateUI();
  return true;
}

bool Pane::saveValuesAndReturnError(CFTypeRef*) {
  updateUI();
  // The result is left unused: on saving, the check shows its alert and resets the feature
  // concerned itself, and the save still reports success.
  SecurityErrorCheck(false);
  return true;
}

void Pane::SecurityAction(NSObject* sender) {
  if (PDEControlData* entry = PDEControlDataGetByID(mCTLtableRef, static_cast<UInt32>(CTblGetID(mCTLtableRef, dynamic_cast<NSView*>(sender)))))
    UpdateTicketWithPDEControl(entry, mQVSession);
  if (!SecurityTable) {
    QVSysLog(LOG_ERR, "[Security]Action");
    return;
  }
  for (SecurityControlRow* row = SecurityTable.get(); row->kind != kSecurityKindEnd; ++row) {
    if (row->kind == kSecurityKindStaticText || static_cast<NSObject*>(row->control) != sender) continue;
    // The user's own text replaces the password that could not be read; the next store
    // tells whether this one can be protected.
    unprotected_.erase(RowIndex(row));
    CFRef<CFStringRef> value(getPPDValueFromControl(row));
    SecurityRowSetValue(row, value.get());
    break;
  }
  updateUI();
}

// ---- the nib's connections ----

const QVConnections<Pane>& Pane::Connections() {
  // Built on first use and kept for the life of the process. The strings must match the outlet and
  // action names in the nib.
  static const auto* t = &(new QVConnections<Pane>)
                              ->outlet("pdeView", &Pane::pdeView)
                              .outlet("waitModePopUp", &Pane::waitModePopUp)
                              .outlet("userAuthenticationCheckBox", &Pane::userAuthenticationCheckBox)
                              .outlet("sectionManagementCheckBox", &Pane::sectionManagementCheckBox)
                              .outlet("userRadioButton", &Pane::userRadioButton)
                              .outlet("securePasswordEditText", &Pane::securePasswordEditText)
                              .outlet("userNameEditText", &Pane::userNameEditText)
                              .outlet("userPasswordEditText", &Pane::userPasswordEditText)
                              .outlet("sectionNameEditText", &Pane::sectionNameEditText)
                              .outlet("sectionPasswordEditText", &Pane::sectionPasswordEditText)
                              .outlet("waitModeStaticText", &Pane::waitModeStaticText)
                              .outlet("secureTitleStaticText", &Pane::secureTitleStaticText)
                              .outlet("securePasswordStaticText", &Pane::securePasswordStaticText)
                              .outlet("userNameStaticText", &Pane::userNameStaticText)
                              .outlet("userPasswordStaticText", &Pane::userPasswordStaticText)
                              .outlet("sectionNameStaticText", &Pane::sectionNameStaticText)
                              .outlet("sectionPasswordStaticText", &Pane::sectionPasswordStaticText)
                              .action("SecurityAction:", &Pane::SecurityAction);
  return *t;
}

bool Pane::setValueForKey(std::string_view key, NSObject* value) { return Connections().setOutlet(*this, key, value); }
bool Pane::respondsToSelector(std::string_view s) const { return Connections().hasAction(s); }
bool Pane::performSelector(std::string_view s, NSObject* sender) { return Connections().perform(*this, s, sender); }

// ---- the principal class ----

bool PlugIn::initWithBundle(NSBundle* bundle) {
  // The first bundle given stays; later calls do not replace it.
  if (!Bundle) Bundle = bundle;
  return true;
}

std::optional<PDEPanelList> PlugIn::PDEPanelsForType(CFStringRef type, std::shared_ptr<PDEPluginCallback> hostInfo) {
  // Another panel type gives an empty list, while a pane that could not be made gives no list at
  // all, so the caller can tell the two apart.
  PDEPanelList panels;
  if (type && CFStringCompare(type, kPDEPrintDialogPanelTypeID, 0) == kCFCompareEqualTo) {
    std::unique_ptr<Pane> pane = Pane::initWithCallback(std::move(hostInfo), Bundle);
    if (!pane) return std::nullopt;
    panels.push_back(std::move(pane));
  }
  return panels;
}
