/*
 * Sets up a security pane on a test PPD and drives its controls with simulated user events,
 * reading results back as UTF-8 text. The constructor goes from the key file to the marked PPD,
 * the host, the bundle and last the pane, since each later step uses an earlier one. Acts such as
 * Choose and Type find a control by name, and Alerts and RowValue then report what the pane did.
 */
#include "pane_Fixture.h"

#include <gtest/gtest.h>

TestCallback::TestCallback(ppd_file_t* ppd) : ppd_(ppd) {
  PMCreatePrintSettings(&settings_);
  PMCreateSession(&session_);
  PMPrinter printer = nullptr;
  QVPMPrinterCreate(CFSTR("Queue_1"), nullptr, &printer);
  PMSessionSetCurrentPMPrinter(session_, printer);
  PMRelease(printer);
}

TestCallback::~TestCallback() {
  PMRelease(settings_);
  PMRelease(session_);
}

CFMutableDictionaryRef TestCallback::Model() { return ticketGetModelDictionary(settings_, session_); }

CFTypeRef TestCallback::Top(const char* key) {
  CFRef<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
  CFTypeRef v = nullptr;
  // v stays null when the key has no value, so a test can tell an unset key from a stored one.
  PMPrintSettingsGetValue(settings_, k.get(), &v);
  return v;
}

std::string PaneTest::BuiltBundle() { return QV_ACCESS_PANE_BUNDLE; }

PaneTest::PaneTest(const std::string& bundlePath) {
  EXPECT_TRUE(InstallKeyFile(keys_));
  ppd_ = ppdOpenFile(QV_TEST_PPD);
  EXPECT_NE(nullptr, ppd_);
  ppdMarkDefaults(ppd_);
  host_ = std::make_shared<TestCallback>(ppd_);
  std::string why;
  NSBundle* bundle = NSBundle::bundleWithPath(bundlePath.empty() ? BuiltBundle() : bundlePath, &why);
  EXPECT_NE(nullptr, bundle) << why;
  pane_ = AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A::initWithCallback(host_, bundle);
  EXPECT_NE(nullptr, pane_);
  // The application object is shared by the whole process, so alerts left by an earlier test would
  // otherwise appear in the first Alerts() call.
  NSApplication::sharedApplication()->clearShownAlerts();
}

PaneTest::~PaneTest() {
  // The order matters: the host keeps a bare pointer to the PPD, so the PPD is closed last.
  pane_.reset();
  host_.reset();
  if (ppd_) ppdClose(ppd_);
}

void PaneTest::Choose(const char* popUp, const char* title) {
  std::string why;
  CFRef<CFStringRef> t(CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8));
  // A failed ASSERT returns from this method and not from the calling test, which goes on with the
  // control unchanged.
  ASSERT_EQ(0, QVUserChooseItemTitled(Control<NSPopUpButton>(popUp), t.get(), &why)) << why;
}

void PaneTest::Toggle(const char* box) {
  std::string why;
  ASSERT_EQ(0, QVUserClick(Control<NSButton>(box), &why)) << why;
}

void PaneTest::Select(const char* radio, const char* title) {
  std::string why;
  CFRef<CFStringRef> t(CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8));
  ASSERT_EQ(0, QVUserSelectCellTitled(Control<NSMatrix>(radio), t.get(), &why)) << why;
}

void PaneTest::Type(const char* field, const char* text) {
  std::string why;
  CFRef<CFStringRef> t(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
  ASSERT_EQ(0, QVUserReplaceText(Control<NSTextField>(field), t.get(), &why)) << why;
}

std::vector<std::string> PaneTest::Alerts() {
  std::vector<std::string> out;
  for (const auto& a : NSApplication::sharedApplication()->shownAlerts()) out.push_back(a.message);
  // Clearing after the copy makes each call report just the alerts shown since the previous one.
  NSApplication::sharedApplication()->clearShownAlerts();
  return out;
}

std::string PaneTest::RowValue(int row) { return U8(pane_->rows()[row].value); }

std::string U8(CFTypeRef s) {
  if (!s) return "<none>";
  if (CFGetTypeID(s) != CFStringGetTypeID()) return "<not a text>";
  auto str = static_cast<CFStringRef>(s);
  // Four bytes for each UTF-16 unit is more than UTF-8 can need, plus one for the terminator: two
  // Japanese characters get 9 bytes and use 6. The resize below cuts the unused rest.
  std::string out(static_cast<size_t>(CFStringGetLength(str)) * 4 + 1, '\0');
  if (!CFStringGetCString(str, out.data(), static_cast<CFIndex>(out.size()), kCFStringEncodingUTF8)) return "<bad>";
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}
