// Both installed plug-ins loaded into one process the way the print dialog loads them,
// sharing one print settings object: what either pane's synchronisation puts at the top
// level of the print settings, where the printer's driver reads it.  Run under
// LeakSanitizer, the test's end also shows that releasing both panes frees them.
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "NSBundle.h"
#include "PDEPlugIn.h"
#include "QVTestFolder.h"
#include "QVTestText.h"

namespace {

using qvtest::Text;

CFRef<CFStringRef> Str(const std::string& s) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8));
}

// The print dialog's side: the PPD, print settings holding the model dictionary of the
// current printer, and the session.
class Dialog : public PDEPluginCallback {
 public:
  explicit Dialog(ppd_file_s* ppd) : ppd_(ppd) {
    PMCreatePrintSettings(&settings_);
    PMCreateSession(&session_);
    PMPrinter p = nullptr;
    QVPMPrinterCreate(CFSTR("Queue_1"), nullptr, &p);
    PMSessionSetCurrentPMPrinter(session_, p);
    PMRelease(p);
    CFRef<CFMutableDictionaryRef> product(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    model_ = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(product.get(), CFSTR("Queue_1"), model_);
    PMPrintSettingsSetValue(settings_, CFSTR("ZPX540-1"), product.get(), false);
  }
  ~Dialog() override {
    CFRelease(model_);
    PMRelease(settings_);
    PMRelease(session_);
  }
  ppd_file_s* ppdFile() override { return ppd_; }
  PMPrintSettings printSettings() override { return settings_; }
  PMPrintSession printSession() override { return session_; }
  PMPageFormat pageFormat() override { return nullptr; }

  void SetModel(const std::string& key, const std::string& value) {
    CFDictionarySetValue(model_, Str(key).get(), Str(value).get());
  }
  std::string Model(const std::string& key) { return Text(CFDictionaryGetValue(model_, Str(key).get())); }
  std::string Top(const std::string& key) {
    CFTypeRef v = nullptr;
    PMPrintSettingsGetValue(settings_, Str(key).get(), &v);
    return Text(v);
  }
  void SetTop(const std::string& key, const std::string& value) {
    PMPrintSettingsSetValue(settings_, Str(key).get(), Str(value).get(), false);
  }

 private:
  ppd_file_s* ppd_;
  PMPrintSettings settings_ = nullptr;
  PMPrintSession session_ = nullptr;
  CFMutableDictionaryRef model_ = nullptr;
};

class BothPanes : public ::testing::Test {
 protected:
  void SetUp() override {
    root = folder.Sub("root");
    ASSERT_EQ(0, std::system(("cp -a '" QV_DIALOG_ROOT "' '" + root + "'").c_str()));
    setenv("QUARVEL_ROOT", root.c_str(), 1);
    ppd = ppdOpenFile(QV_TEST_PPD);
    ASSERT_NE(nullptr, ppd);
    ppdMarkDefaults(ppd);
    dialog = std::make_shared<Dialog>(ppd);
    const std::string pdes = root + "/Library/Printers/QUARVEL/ZPX540-1/PDEs/";
    for (const char* name : {"ChromaPane.plugin", "AccessPane.plugin"}) {
      std::string why;
      NSBundle* bundle = NSBundle::bundleWithPath(pdes + name, &why);
      ASSERT_NE(nullptr, bundle) << why;
      const QVBundleClass* principal = bundle->principalClass();
      ASSERT_NE(nullptr, principal) << name;
      plugIns.emplace_back(dynamic_cast<PDEPlugIn*>(principal->create()));
      ASSERT_NE(nullptr, plugIns.back()) << name;
      ASSERT_TRUE(plugIns.back()->initWithBundle(bundle));
      std::optional<PDEPanelList> panels = plugIns.back()->PDEPanelsForType(kPDEPrintDialogPanelTypeID, dialog);
      ASSERT_TRUE(panels && panels->size() == 1) << name;
      (std::string(name) == "ChromaPane.plugin" ? colour : security) = std::move(panels->front());
    }
  }
  void TearDown() override {
    colour.reset();
    security.reset();
    plugIns.clear();
    dialog.reset();
    if (ppd) ppdClose(ppd);
    unsetenv("QUARVEL_ROOT");
  }

  qvtest::TempFolder folder{"qv-dialog"};
  std::string root;
  ppd_file_s* ppd = nullptr;
  std::shared_ptr<Dialog> dialog;
  std::vector<std::unique_ptr<PDEPlugIn>> plugIns;
  std::unique_ptr<PDEPanel> colour, security;
};

// Before each synchronisation the other pane's entry gets a new value in the model
// dictionary and a stale one at the top level: after it, the top level holds the new one.
TEST_F(BothPanes, EverySynchronisationCopiesTheOtherPanesEntriesToTheTopLevel) {
  struct Case {
    const char* what;
    bool colourPane;  // whose synchronisation runs
    const char* key;  // an entry only the other pane writes
    const char* value;
    bool (*sync)(PDEPanel&);
  } cases[] = {
      {"colour restore", true, "PrintModeZPX540", "HoldPrint",
       [](PDEPanel& p) { return p.restoreValuesAndReturnError(nullptr); }},
      {"colour save", true, "com.quarvel.printers.ZPX540-1.userName", "5461726F",
       [](PDEPanel& p) { return p.saveValuesAndReturnError(nullptr); }},
      {"colour print", true, "QVSectionManagementZPX540", "True", [](PDEPanel& p) { return p.shouldPrint(); }},
      {"security print", false, "QVImageHalftone", "Fine", [](PDEPanel& p) { return p.shouldPrint(); }},
      {"security print again", false, "QVQuickColor", "Photo", [](PDEPanel& p) { return p.shouldPrint(); }},
  };
  ASSERT_TRUE(security->restoreValuesAndReturnError(nullptr));
  for (const Case& c : cases) {
    dialog->SetModel(c.key, c.value);
    dialog->SetTop(c.key, "stale");
    EXPECT_TRUE(c.sync(c.colourPane ? *colour : *security)) << c.what;
    EXPECT_EQ(c.value, dialog->Top(c.key)) << c.what;
  }
}

}  // namespace
