// The required-field check with its alert, the enabling of the feature groups and the
// pane's summary.
#include <syslog.h>

#include <string>
#include <vector>

#include "AccessPane.h"
#include "NSButton.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "NSUserDefaults.h"
#include "NSWindow.h"
#include "QVSecurityKeyFilter.h"
#include "QVSecurityTextField.h"
#include "QVSys.h"

using Pane = AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A;
using Util = SecurityUtil_A6C13B9D_815F_4830_91F3_60096E9CC20A;

namespace {

// Shortest secure-print password the printer takes.
constexpr CFIndex kSecurePasswordMinLength = 4;

bool KeyIs(const SecurityControlRow* row, const char* key) { return row->key && std::string(row->key) == key; }

CFRef<CFStringRef> Localized(NSBundle* bundle, CFStringRef key) {
  if (!bundle || !key) return CFRef<CFStringRef>();
  return bundle->localizedStringForKey(key, nullptr, nullptr);
}

// Compares the state of the control, not the row's stored value. A control that gives no value
// matches nothing.
bool ValueIs(const SecurityControlRow* row, CFStringRef expected) {
  CFRef<CFStringRef> value(getPPDValueFromControl(row));
  return value && CFStringCompare(value.get(), expected, 0) == kCFCompareEqualTo;
}

}  // namespace

// ---- alert texts ----

CFStringRef QVSecurityCreateAlertText(CFStringRef format, const CFStringRef* arguments, CFIndex count) {
  if (!format) return nullptr;
  CFIndex n = CFStringGetLength(format);
  std::vector<UniChar> f(static_cast<size_t>(n));
  if (n) CFStringGetCharacters(format, CFRangeMake(0, n), f.data());
  CFRef<CFMutableStringRef> out(CFStringCreateMutable(kCFAllocatorDefault, 0));
  CFIndex next = 0;  // the argument that a plain "%@" takes
  CFIndex literal = 0;
  auto flush = [&](CFIndex upTo) {
    if (upTo > literal) CFStringAppendCharacters(out, f.data() + literal, upTo - literal);
  };
  for (CFIndex i = 0; i < n; ++i) {
    if (f[i] != '%') continue;
    flush(i);
    CFIndex j = i + 1;
    CFIndex index = -1;
    if (j < n && f[j] == '%') {
      CFStringAppend(out, CFSTR("%"));
    } else {
      CFIndex position = 0;
      CFIndex digits = j;
      while (digits < n && f[digits] >= '0' && f[digits] <= '9' && position <= count) position = position * 10 + (f[digits++] - '0');
      if (digits > j && digits < n && f[digits] == '$' && position >= 1) {
        index = position - 1;
        j = digits + 1;
      } else {
        index = next++;
      }
      if (j >= n || f[j] != '@' || index < 0 || index >= count || !arguments[index]) {
        // Not a text conversion of a given argument: the format is shown as written.
        return CFStringCreateCopy(kCFAllocatorDefault, format);
      }
      CFStringAppend(out, arguments[index]);
    }
    i = j;
    literal = j + 1;
  }
  flush(n);
  return out.release();
}

void Util::showAlert(CFStringRef message) {
  NSAlert alert;
  alert.setMessageText(message ? message : CFSTR(""));
  alert.setInformativeText(CFSTR(""));
  alert.runModal();
}

CFStringRef Util::SecurityEmptyAlert(CFStringRef bundleIdentifier, CFStringRef actionKey, CFStringRef itemKey,
                                     bool loadTiming) {
  // The caller owns the text returned. A null from here only means that the caller has no line to
  // add.
  NSBundle* bundle = bundleIdentifier ? NSBundle::bundleWithIdentifier(bundleIdentifier) : nullptr;
  if (!bundle) return nullptr;
  CFRef<CFStringRef> item = Localized(bundle, itemKey);
  CFRef<CFStringRef> action = Localized(bundle, actionKey);
  if (loadTiming) {
    CFRef<CFStringRef> format = Localized(bundle, CFSTR("EmptyStringAlert"));
    const CFStringRef args[] = {item.get(), action.get(), item.get()};
    return QVSecurityCreateAlertText(format.get(), args, 3);
  }
  CFRef<CFStringRef> format = Localized(bundle, CFSTR("EmptyStringAlertOnChange"));
  const CFStringRef args[] = {action.get(), item.get()};
  return QVSecurityCreateAlertText(format.get(), args, 2);
}

CFTypeRef Util::BoxNumberZeroValueAlert(CFTypeRef) { return nullptr; }

// ---- the pane's checks ----

bool Pane::SecurityErrorCheck(bool loadTiming) {
  SInt32 modeRow = searchTableIndex(SecurityTable.get(), waitModePopUp);
  SInt32 authRow = searchTableIndex(SecurityTable.get(), userAuthenticationCheckBox);
  CFRef<CFMutableStringRef> message(CFStringCreateMutable(kCFAllocatorDefault, 0));
  CFRef<CFStringRef> bundleId(CFStringCreateWithCString(nullptr, kQVSecurityBundleIdentifier, kCFStringEncodingASCII));
  for (SecurityControlRow* row = SecurityTable.get(); row && row->kind != kSecurityKindEnd; ++row) {
    if (!qvaccess::IsEditTextRequired(row->key) || !row->control || !row->control->isEnabled()) continue;
    // Not missing but unprotected: its feature stays on, and printing holds the job.
    if (Unprotected(row)) continue;
    bool secure = KeyIs(row, kQVSecuritySecureKey);
    bool failed = IsEmptyEditText(row->control) || (secure && GetLengthEditText(row->control) < kSecurePasswordMinLength);
    if (!failed) continue;
    CFRef<CFStringRef> line;
    if (secure) {
      // Its feature is switched off on saving, and printing reports it the same way.
      line = CFRef<CFStringRef>(Util::SecurityEmptyAlert(bundleId.get(), CFSTR("SecurePrint"), CFSTR("SecurePass"), false));
      if (!loadTiming && modeRow >= 0) {
        CFRef<CFStringRef> defaultMode(getDefaultValueFromPPD(ppd, "PrintModeZPX540"));
        if (defaultMode) SecurityRowSetValue(&SecurityTable[modeRow], defaultMode.get());
      }
    } else if (KeyIs(row, kQVSecurityUserNameKey)) {
      line = CFRef<CFStringRef>(
          Util::SecurityEmptyAlert(bundleId.get(), CFSTR("QVAuthenticationZPX540"), CFSTR("UserName"), loadTiming));
      if (!loadTiming && authRow >= 0) SecurityRowSetValue(&SecurityTable[authRow], CFSTR("False"));
    }
    if (line) {
      CFStringAppend(message.get(), line.get());
      CFStringAppend(message.get(), CFSTR("\n"));
    }
  }
  if (CFStringGetLength(message.get()) == 0) return true;
  Util::showAlert(message.get());
  if (!loadTiming) updateUI();
  return false;
}

bool Pane::SecurityProtectionCheck() {
  CFRef<CFMutableStringRef> message(CFStringCreateMutable(kCFAllocatorDefault, 0));
  CFRef<CFStringRef> format = Localized(pluginBundle, CFSTR("PasswordNotProtectedAlert"));
  bool held = false;
  for (SecurityControlRow* row = SecurityTable.get(); row && row->kind != kSecurityKindEnd; ++row) {
    // A disabled field's feature is off: its password is not needed for this job.
    if (!Unprotected(row) || !row->control || !row->control->isEnabled()) continue;
    held = true;
    CFRef<CFStringRef> item = Localized(pluginBundle, row->titleKey);
    const CFStringRef args[] = {item ? item.get() : row->titleKey};
    CFRef<CFStringRef> line(QVSecurityCreateAlertText(format.get(), args, 1));
    if (line) {
      CFStringAppend(message.get(), line.get());
      CFStringAppend(message.get(), CFSTR("\n"));
    }
  }
  // The job asked to be kept confidential; without its password it would come out unheld.
  if (held) Util::showAlert(message.get());
  return !held;
}

void Pane::SecurityEnableControls() {
  // Each group follows the present state of its controls, not the rows, so the controls must have
  // been set before. Labels are not disabled but coloured, white or black according to the
  // interface style, and grey when off.
  CFStringRef style = NSUserDefaults::standardUserDefaults()->stringForKey(kQVAppleInterfaceStyleKey);
  const NSColor* on = style && CFStringCompare(style, CFSTR("Dark"), 0) == kCFCompareEqualTo ? NSColor::whiteColor()
                                                                                            : NSColor::blackColor();
  const NSColor* off = NSColor::grayColor();
  auto field = [](NSTextField* f, bool enabled) {
    if (f) f->setEnabled(enabled);
  };
  auto label = [&](NSTextField* l, bool enabled) {
    if (l) l->setTextColor(enabled ? on : off);
  };

  // Index 1, the second item of the pop-up, is the mode that takes a password.
  bool secure = waitModePopUp && waitModePopUp->indexOfSelectedItem() == 1;
  field(securePasswordEditText, secure);
  label(secureTitleStaticText, secure);
  label(securePasswordStaticText, secure);

  bool authentication = userAuthenticationCheckBox && userAuthenticationCheckBox->state() == NSControlStateValueOn;
  if (userRadioButton) userRadioButton->setEnabled(authentication);
  // The name and password fields need both the check box on and the second radio row selected.
  // With the box off they are disabled whatever the radio buttons show.
  bool privateUser = authentication && userRadioButton && userRadioButton->selectedRow() == 1;
  field(userNameEditText, privateUser);
  field(userPasswordEditText, privateUser);
  label(userNameStaticText, privateUser);
  label(userPasswordStaticText, privateUser);

  bool section = sectionManagementCheckBox && sectionManagementCheckBox->state() == NSControlStateValueOn;
  field(sectionNameEditText, section);
  field(sectionPasswordEditText, section);
  label(sectionNameStaticText, section);
  label(sectionPasswordStaticText, section);
}

// ---- summary ----

void Pane::summarySupport(SInt32 index, CFMutableDictionaryRef summary, CFMutableArrayRef order) {
  // The last of the kSecurityTableRows rows is the end mark, hence the minus one. A negative
  // index, from a control that has no row, adds nothing.
  if (!SecurityTable || index < 0 || index >= kSecurityTableRows - 1 || !summary || !order) return;
  const SecurityControlRow* row = &SecurityTable[index];
  CFRef<CFStringRef> title = Localized(pluginBundle, row->titleKey);
  CFRef<CFStringRef> value(getLocalizeValueFromControl(row, ppd));
  // Title and value are added together or not at all, so the order list never names an entry that
  // the summary lacks.
  if (!title || !value) return;
  CFArrayAppendValue(order, title.get());
  CFDictionarySetValue(summary, title.get(), value.get());
}

CFRef<CFDictionaryRef> Pane::summaryInfo() {
  CFRef<CFMutableDictionaryRef> summary(
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFRef<CFMutableArrayRef> order(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
  if (!SecurityTable) {
    QVSysLog(LOG_ERR, "[Security]summaryInfo");
    return CFRef<CFDictionaryRef>(summary.release());
  }
  SInt32 userNameRow = searchTableIndex(SecurityTable.get(), userNameEditText);
  SInt32 sectionNameRow = searchTableIndex(SecurityTable.get(), sectionNameEditText);
  SInt32 radioRow = searchTableIndex(SecurityTable.get(), userRadioButton);
  for (SInt32 i = 0; SecurityTable[i].kind != kSecurityKindEnd; ++i) {
    const SecurityControlRow* row = &SecurityTable[i];
    if (KeyIs(row, "PrintModeZPX540")) {
      summarySupport(i, summary.get(), order.get());
    } else if (KeyIs(row, "QVAuthenticationZPX540")) {
      CFRef<CFStringRef> title = Localized(pluginBundle, row->titleKey);
      bool privateUser = ValueIs(row, CFSTR("True")) && radioRow >= 0 && ValueIs(&SecurityTable[radioRow], CFSTR("private"));
      CFRef<CFStringRef> user = Localized(pluginBundle, privateUser ? CFSTR("UserTypePrivate") : CFSTR("UserTypePublic"));
      if (title && user) {
        CFArrayAppendValue(order.get(), title.get());
        CFDictionarySetValue(summary.get(), title.get(), user.get());
      }
      if (privateUser) summarySupport(userNameRow, summary.get(), order.get());
    } else if (KeyIs(row, "QVSectionManagementZPX540")) {
      summarySupport(i, summary.get(), order.get());
      if (ValueIs(row, CFSTR("True"))) summarySupport(sectionNameRow, summary.get(), order.get());
    }
  }
  CFDictionarySetValue(summary.get(), kPDESummaryDisplayOrderKey, order.get());
  return CFRef<CFDictionaryRef>(summary.release());
}
