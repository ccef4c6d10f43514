// A print-dialog plug-in of the tests' own whose panel comes from its nib: the nib names
// the window system's controls and a view and a field class of this bundle (the field with
// a setting of its own), sets the panel's outlets and sends the controls' actions to it.  Each action writes the control's value into
// the print settings, so that the host's output shows what the scripted user did.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "AppKit.h"
#include "NSBundle.h"
#include "NSNibSettings.h"
#include "PDEPlugIn.h"

namespace {

// Supplies the print dialog with one panel whose controls come from a nib. The plug-in stores its
// bundle here in initWithBundle, which must run before a panel is asked for its view, because
// panelView loads the nib from it. While loading, the nib sets outlets by key and finds actions by
// selector, both looked up in the panel's connection table. A control's action then arrives in
// changed, which writes to the host's print settings.
NSBundle* gBundle = nullptr;

class TestPaneView : public NSView {
 public:
  NSTextField* caption = nullptr;
  bool setValueForKey(std::string_view key, NSObject* value) override {
    // The table is built on the first call, shared by all views of this class and never freed.
    // Keys it does not know go on to NSView.
    static const auto* t = &(new QVConnections<TestPaneView>)->outlet("caption", &TestPaneView::caption);
    return t->setOutlet(*this, key, value) || NSView::setValueForKey(key, value);
  }
};

// A name field whose longest text the nib sets.
class TestPaneField : public NSTextField {
 public:
  NSInteger maximumLength() const { return maximumLength_; }
  void setMaximumLength(NSInteger length) { maximumLength_ = length; }
  void nibSettings(QVNibSettingList& list) override {
    static const auto* s = &(new QVNibSettings<TestPaneField>)
                                ->setting("maximumLength", &TestPaneField::setMaximumLength);
    // The base class adds its settings first, then this class adds maximumLength to the same list.
    NSTextField::nibSettings(list);
    s->addTo(*this, list);
  }

 private:
  // Holds unless the nib sets another limit. The field only stores the number; the panel applies
  // it when the name is written.
  NSInteger maximumLength_ = 255;
};

class TestPanel : public PDEPanel, public NSObjectProtocol {
 public:
  explicit TestPanel(std::shared_ptr<PDEPluginCallback> host) : host_(std::move(host)) {}

  // Loads the nib with this panel as owner, which sets view through its outlet. Later calls return
  // the same view. If loading leaves view null, the reason for a failure goes to stderr, null is
  // returned and the next call tries again.
  NSView* panelView() override {
    if (!view) {
      std::string why;
      if (!QVBundleLoadNibNamed(gBundle, "TestMain", this, &objects_, &why)) std::fprintf(stderr, "%s\n", why.c_str());
    }
    return view;
  }
  CFRef<CFStringRef> panelName() override { return CFRef<CFStringRef>::Retain(CFSTR("Nib Pane")); }
  CFRef<CFStringRef> panelKind() override { return CFRef<CFStringRef>::Retain(CFSTR("com.quarvel.test.pde.NibPane")); }
  CFRef<CFArrayRef> supportedPPDOptionKeys() override {
    return CFRef<CFArrayRef>(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
  }
  void willShow() override {}
  bool shouldHide() override { return true; }
  bool shouldPrint() override { return true; }
  void PPDOptionKeyValueDidChange(CFStringRef, CFStringRef) override {}
  bool restoreValuesAndReturnError(CFTypeRef*) override { return true; }
  bool saveValuesAndReturnError(CFTypeRef*) override { return true; }
  // There is nothing to summarise, so the dictionary holds only the display order key with an
  // empty array.
  CFRef<CFDictionaryRef> summaryInfo() override {
    CFRef<CFMutableDictionaryRef> d(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFRef<CFArrayRef> order(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
    CFDictionarySetValue(d.get(), kPDESummaryDisplayOrderKey, order.get());
    // release hands the reference over to the returned CFRef, so the dictionary is neither leaked
    // nor released twice.
    return CFRef<CFDictionaryRef>(d.release());
  }

  // Only the table's own outlets are accepted; unlike the view class, there is no base class to
  // pass other keys to.
  bool setValueForKey(std::string_view key, NSObject* value) override { return Table().setOutlet(*this, key, value); }
  bool respondsToSelector(std::string_view s) const override { return Table().hasAction(s); }
  bool performSelector(std::string_view s, NSObject* sender) override { return Table().perform(*this, s, sender); }

  // All three controls share this action, so the sender is compared with the outlets to tell which
  // setting to write. A sender that matches none writes nothing.
  void changed(NSObject* sender) {
    PMPrintSettings settings = host_->printSettings();
    if (sender == mode)
      PMPrintSettingsSetValue(settings, CFSTR("com.quarvel.test.pane.Mode"), mode->titleOfSelectedItem().get(), false);
    else if (sender == econo)
      PMPrintSettingsSetValue(settings, CFSTR("com.quarvel.test.pane.Econo"),
                              econo->state() == NSControlStateValueOn ? CFSTR("True") : CFSTR("False"), false);
    else if (sender == name) {
      CFRef<CFStringRef> text = name->stringValue();
      // The range passed to the substring call must lie within the text, hence the smaller of the
      // two lengths. With a limit of 6, the 11 characters of "Johanna Doe" are cut to "Johann",
      // while "Jo Doe" is exactly 6 and stays whole.
      CFIndex keep = std::min<CFIndex>(CFStringGetLength(text.get()), name->maximumLength());
      CFRef<CFStringRef> kept(CFStringCreateWithSubstring(nullptr, text.get(), CFRangeMake(0, keep)));
      PMPrintSettingsSetValue(settings, CFSTR("com.quarvel.test.pane.Name"), kept.get(), false);
    }
  }

  // These four pointers stay null until the nib's connections are made through setValueForKey.
  TestPaneView* view = nullptr;
  NSPopUpButton* mode = nullptr;
  NSButton* econo = nullptr;
  TestPaneField* name = nullptr;

 private:
  // The strings are the names the nib's connections use, so renaming a member is harmless but
  // changing a string breaks its connection. The selector includes its colon.
  static const QVConnections<TestPanel>& Table() {
    static const auto* t = &(new QVConnections<TestPanel>)
                                ->outlet("view", &TestPanel::view)
                                .outlet("mode", &TestPanel::mode)
                                .outlet("econo", &TestPanel::econo)
                                .outlet("name", &TestPanel::name)
                                .action("changed:", &TestPanel::changed);
    return *t;
  }
  std::shared_ptr<PDEPluginCallback> host_;
  // Filled by the nib loader and kept as a member, so it lasts as long as the panel that uses the
  // controls.
  NSNibObjects objects_;
};

class TestPanePlugIn : public PDEPlugIn {
 public:
  bool initWithBundle(NSBundle* bundle) override {
    // The first bundle is kept; later calls leave it in place and still succeed.
    if (!gBundle) gBundle = bundle;
    return true;
  }
  std::optional<PDEPanelList> PDEPanelsForType(CFStringRef type, std::shared_ptr<PDEPluginCallback> host) override {
    // Null is tested first because CFStringCompare needs a real string. Any type other than the
    // print dialog's yields no list at all.
    if (!type || CFStringCompare(type, kPDEPrintDialogPanelTypeID, 0) != kCFCompareEqualTo) return std::nullopt;
    PDEPanelList panels;
    panels.push_back(std::make_unique<TestPanel>(std::move(host)));
    return panels;
  }
};

}  // namespace

// Classes are looked up by these strings, which differ from the C++ names by their suffix.
QV_BUNDLE_EXPORT_CLASSES({"TestPanePlugIn_TEST", QVBundleMake<TestPanePlugIn>},
                         {"TestPaneView_TEST", QVBundleMake<TestPaneView>},
                         {"TestPaneField_TEST", QVBundleMake<TestPaneField>})
