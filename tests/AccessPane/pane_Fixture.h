// The security pane made in-process as the print dialog makes it: the fixture PPD opened
// with libcups, print settings and a session with a current printer, the pane's own
// bundle folder from the build, a key file under a temporary installation root, and the
// pane's controls found by their names as the host's script finds them.
#pragma once

#include <cups/ppd.h>

#include <memory>
#include <string>
#include <vector>

#include "AccessPane.h"
#include "NSButton.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "NSTextField.h"
#include "NSWindow.h"
#include "QVUserEvents.h"
#include "PDETicket.h"
#include "QVTestFolder.h"
#include "crypto_TestKeys.h"

class TestCallback : public PDEPluginCallback {
 public:
  explicit TestCallback(ppd_file_t* ppd);
  ~TestCallback() override;
  ppd_file_s* ppdFile() override { return ppd_; }
  PMPrintSettings printSettings() override { return settings_; }
  PMPrintSession printSession() override { return session_; }
  PMPageFormat pageFormat() override { return nullptr; }
  // The model dictionary and the top level of the print settings.
  CFMutableDictionaryRef Model();
  CFTypeRef Top(const char* key);

 private:
  ppd_file_t* ppd_;
  PMPrintSettings settings_ = nullptr;
  PMPrintSession session_ = nullptr;
};

class PaneTest {
 public:
  // bundlePath: the pane's bundle folder (the build's when empty).
  explicit PaneTest(const std::string& bundlePath = "");
  ~PaneTest();

  AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A* pane() { return pane_.get(); }
  TestCallback& host() { return *host_; }
  ppd_file_t* ppd() { return ppd_; }
  template <class T>
  T* Control(const char* name) {
    return dynamic_cast<T*>(QVFindViewWithIdentifier(pane_->panelView(), name));
  }
  // The user's acts on the named control; each checks that the act was done.
  void Choose(const char* popUp, const char* title);
  void Toggle(const char* box);
  void Select(const char* radio, const char* title);
  void Type(const char* field, const char* text);
  // The alerts shown since the last call.
  std::vector<std::string> Alerts();
  std::string RowValue(int row);

  static std::string BuiltBundle();

 private:
  TempRoot root_;
  TestKeys keys_ = TestKeys::Generate(7);
  ppd_file_t* ppd_ = nullptr;
  std::shared_ptr<TestCallback> host_;
  std::unique_ptr<AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A> pane_;
};

std::string U8(CFTypeRef s);
