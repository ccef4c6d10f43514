// The plug-in bundle loaded into this process the way the print dialog loads it, its
// panel called in orders the print dialog may choose, with the fixture PPD and print
// settings of the printing stand-in.  The fake helper answers the write probe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "NSBundle.h"
#include "PDECommon.h"
#include "PDEPlugIn.h"
#include "QVHelperCommand.h"
#include "QVTestFolder.h"
#include "QVTestText.h"
#include "core_FixturePPD.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

class Host : public PDEPluginCallback {
 public:
  explicit Host(ppd_file_s* ppd) : ppd_(ppd) {
    PMCreatePrintSettings(&settings_);
    PMCreateSession(&session_);
    PMPrinter p = nullptr;
    QVPMPrinterCreate(CFSTR("Queue_1"), nullptr, &p);
    PMSessionSetCurrentPMPrinter(session_, p);
    PMRelease(p);
  }
  ~Host() override {
    PMRelease(settings_);
    PMRelease(session_);
  }
  ppd_file_s* ppdFile() override { return ppd_; }
  PMPrintSettings printSettings() override { return settings_; }
  PMPrintSession printSession() override { return session_; }
  PMPageFormat pageFormat() override { return nullptr; }
  std::string Model(const char* key) {
    CFRef<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    CFMutableDictionaryRef m = Common::commonGetModelDictionary_session(settings_, session_);
    CFTypeRef v = m ? CFDictionaryGetValue(m, k.get()) : nullptr;
    return qvtest::Text(v);
  }
  CFIndex ModelCount() {
    CFMutableDictionaryRef m = Common::commonGetModelDictionary_session(settings_, session_);
    return m ? CFDictionaryGetCount(m) : -1;
  }

 private:
  ppd_file_s* ppd_;
  PMPrintSettings settings_ = nullptr;
  PMPrintSession session_ = nullptr;
};

NSBundle* Bundle() {
  std::string why;
  NSBundle* b = NSBundle::bundleWithPath(QV_CHROMA_BUNDLE, &why);
  // EXPECT and not ASSERT, because ASSERT returns without a value and works only in void
  // functions. Callers can therefore get null.
  EXPECT_NE(b, nullptr) << why;
  return b;
}

class Panel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the helper's path is asked for, so that the fake helper is copied into this
    // test's own root.
    setenv("QUARVEL_ROOT", root.path().c_str(), 1);
    std::string helper = QVHelperPath();
    std::string dir = helper.substr(0, helper.rfind('/'));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "' && cp '" QV_FAKE_HELPER "' '" + helper + "'").c_str()), 0);
    // The log lies in a fresh folder, so each test starts with no calls recorded.
    setenv("QV_FAKE_HELPER_LOG", root.Sub("calls.log").c_str(), 1);
    // Keeps a configuration left in the environment from changing the fake helper's answers.
    unsetenv("QV_FAKE_HELPER_CONFIG");
    const QVBundleClass* principal = Bundle()->principalClass();
    ASSERT_NE(principal, nullptr);
    // create() hands over a new object, which plugIn owns from here on. A principal class of
    // another type makes the cast null, and the next check stops the test.
    plugIn.reset(dynamic_cast<PDEPlugIn*>(principal->create()));
    ASSERT_NE(plugIn, nullptr);
    ASSERT_TRUE(plugIn->initWithBundle(Bundle()));
  }
  void TearDown() override { unsetenv("QUARVEL_ROOT"); }
  // Expects exactly one panel and moves it out of the list, so the caller owns it. Returns null
  // when there is none, which a test can check before using it.
  std::unique_ptr<PDEPanel> MakePanel(const std::shared_ptr<Host>& host) {
    std::optional<PDEPanelList> panels = plugIn->PDEPanelsForType(kPDEPrintDialogPanelTypeID, host);
    EXPECT_TRUE(panels && panels->size() == 1);
    return panels && !panels->empty() ? std::move(panels->front()) : nullptr;
  }
  std::string Calls() { return qvtest::ReadTextFile(root.Sub("calls.log")); }

  qvtest::TempFolder root{"chroma-panel"};
  std::unique_ptr<PDEPlugIn> plugIn;
};

TEST_F(Panel, PanelsOnlyForThePrintDialogsTypeAndTheFirstBundleStays) {
  FixturePPD ppd;
  auto host = std::make_shared<Host>(ppd.get());
  // A type that is not the print dialog's, or null, gives no value at all rather than an empty
  // list.
  EXPECT_FALSE(plugIn->PDEPanelsForType(CFSTR("another-type"), host).has_value());
  EXPECT_FALSE(plugIn->PDEPanelsForType(nullptr, host).has_value());
  // A second bundle whose strings would show: the panel keeps looking in the first.
  qvtest::TempFolder other("chroma-other");
  ASSERT_FALSE(other.MakeFolder("Other.plugin/Contents/Resources/en.lproj").empty());
  ASSERT_TRUE(qvtest::WriteTextFile(other.Sub("Other.plugin/Contents/Info.plist"),
                                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                                    "<string>com.quarvel.test.other</string></dict></plist>"));
  ASSERT_TRUE(qvtest::WriteTextFile(other.Sub("Other.plugin/Contents/Resources/en.lproj/Localizable.strings"),
                                    "\"Color Options\" = \"Other Options\";\n"));
  NSBundle* second = NSBundle::bundleWithPath(other.Sub("Other.plugin"));
  ASSERT_NE(second, nullptr);
  // The call reports success even though the plug-in keeps its first bundle, so the return value
  // does not tell which bundle is in use.
  EXPECT_TRUE(plugIn->initWithBundle(second));
  auto panel = MakePanel(host);
  ASSERT_NE(panel, nullptr);
  char name[64] = "";
  ASSERT_TRUE(CFStringGetCString(panel->panelName().get(), name, sizeof name, kCFStringEncodingUTF8));
  // "Other Options" here would mean that the second bundle's strings had been used.
  EXPECT_STREQ(name, "Color Options");
  EXPECT_EQ(CFStringCompare(panel->panelKind().get(), CFSTR("com.quarvel.pde.ZPX540-1.qvco"), 0), kCFCompareEqualTo);
}

TEST_F(Panel, SummaryAsTheFirstCallLoadsThePane) {
  FixturePPD ppd;
  auto host = std::make_shared<Host>(ppd.get());
  auto panel = MakePanel(host);
  CFRef<CFDictionaryRef> summary = panel->summaryInfo();
  CFTypeRef order = CFDictionaryGetValue(summary.get(), kPDESummaryDisplayOrderKey);
  ASSERT_TRUE(order && CFGetTypeID(order) == CFArrayGetTypeID());
  // The views are there with their PPD items, though no values were restored yet.
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(order)), 26);
  // The 26 items and the display-order array, which sits in the same dictionary under its own key.
  EXPECT_EQ(CFDictionaryGetCount(summary.get()), 27);
  EXPECT_NE(panel->panelView(), nullptr);
}

TEST_F(Panel, PrintingStoresThePresetInTheAdvancedViewAndSavingTheBasicView) {
  FixturePPD ppd;
  // Changed before the panel loads, so that restoring from empty settings picks Presentation as
  // the PPD's default.
  ppd.SetDefaultChoice("QVQuickColor", "Presentation");
  auto host = std::make_shared<Host>(ppd.get());
  auto panel = MakePanel(host);
  EXPECT_TRUE(panel->restoreValuesAndReturnError(nullptr));
  EXPECT_EQ(host->ModelCount(), 0);  // restoring writes nothing of its own
  EXPECT_TRUE(panel->shouldPrint());
  EXPECT_EQ(host->Model("QVImageHalftone"), "Fine");
  EXPECT_EQ(host->Model("QVImageEdgeEnhance"), "On");
  // shouldPrint writes the preset's values under the advanced view's keys only; the basic view's
  // own keys stay absent until the save below.
  EXPECT_EQ(host->Model("QVQuickColor"), "(none)");
  EXPECT_EQ(host->Model("QVEconoMode"), "(none)");
  EXPECT_TRUE(panel->saveValuesAndReturnError(nullptr));
  EXPECT_EQ(host->Model("QVQuickColor"), "Presentation");
  EXPECT_EQ(host->Model("QVEconoMode"), "False");
}

TEST_F(Panel, SavingBeforeLoadingStoresNothingAndEveryViewOperationWalksThePanel) {
  FixturePPD ppd;
  auto host = std::make_shared<Host>(ppd.get());
  auto panel = MakePanel(host);
  // Succeeds although no view has been loaded: there is nothing to store, and that is not an
  // error.
  EXPECT_TRUE(panel->saveValuesAndReturnError(nullptr));
  EXPECT_EQ(host->ModelCount(), 0);
  EXPECT_EQ(Calls(), "");  // nothing loaded, no helper run
  CFRef<CFArrayRef> keys = panel->supportedPPDOptionKeys();
  EXPECT_EQ(CFArrayGetCount(keys.get()), 26);
  // Every panelView asks the probe again and, allowed, backs the file up for a walk
  // (none here: the session's printer has no device URI).
  panel->panelView();
  // The second call shows that the probe is repeated for each view request and its answer not
  // remembered.
  panel->panelView();
  std::string calls = Calls();
  // Counts how often a name occurs in the log, stepping one character past each match to find the
  // next.
  auto count = [&](const char* name) {
    size_t n = 0;
    for (size_t at = 0; (at = calls.find(name, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // One backup for each of the two panelView calls.
  EXPECT_EQ(count("qvPListSwapProfile_XPC"), 2u);
  EXPECT_EQ(count("mibwalk_XPC"), 0u);
}

TEST_F(Panel, NoPPDLeavesThePopUpsEmptyAndStoresNoOption) {
  auto host = std::make_shared<Host>(nullptr);
  auto panel = MakePanel(host);
  EXPECT_TRUE(panel->restoreValuesAndReturnError(nullptr));
  EXPECT_TRUE(panel->saveValuesAndReturnError(nullptr));
  EXPECT_TRUE(panel->shouldPrint());
  // With no PPD the pop-ups have no choices, so restoring, saving and printing all succeed and
  // leave the dictionary empty.
  EXPECT_EQ(host->ModelCount(), 0);
  CFRef<CFDictionaryRef> summary = panel->summaryInfo();
  // Only the display-order key is left, with no items beside it.
  EXPECT_EQ(CFDictionaryGetCount(summary.get()), 1);
}

}  // namespace

namespace {

// The nib does not load, either because it is missing or because it leaves the main
// view unconnected (the objects it made go again, so no outlet may still point at them).
// Each case loads its own copy of the bundle, its own library instance, so that its
// plug-in keeps that copy as its bundle.
std::string WithoutConnection(const std::string& nib, const char* outlet) {
  size_t at = nib.find(std::string("<string>") + outlet + "</string>");
  if (at == std::string::npos) return nib;
  size_t begin = nib.rfind("<dict>", at), end = nib.find("</dict>", at);
  return nib.substr(0, begin) + nib.substr(end + std::strlen("</dict>"));
}

struct BrokenNib {
  const char* name;
  bool missing;  // else present without the main view's connection
};

class PanelWithoutNib : public ::testing::TestWithParam<BrokenNib> {};

TEST_P(PanelWithoutNib, ANibThatFailsToLoadGivesNoViewAndIsTriedAgain) {
  qvtest::TempFolder root("chroma-nonib");
  setenv("QUARVEL_ROOT", root.path().c_str(), 1);  // no helper installed
  std::string copy = root.Sub("NoNib.plugin");
  ASSERT_EQ(std::system(("cp -r '" QV_CHROMA_BUNDLE "' '" + copy + "'").c_str()), 0);
  std::string nib = copy + "/Contents/Resources/PDEMain.nib";
  const std::string whole = qvtest::ReadTextFile(nib);
  if (GetParam().missing) {
    ASSERT_EQ(std::remove(nib.c_str()), 0);
  } else {
    std::string cut = WithoutConnection(whole, "pdeMainView");
    ASSERT_LT(cut.size(), whole.size());
    ASSERT_NE(cut.find("<string>painChange</string>"), std::string::npos);
    ASSERT_TRUE(qvtest::ReplaceTextFile(nib, cut));
  }
  NSBundle* bundle = NSBundle::bundleWithPath(copy);
  ASSERT_NE(bundle, nullptr);
  const QVBundleClass* principal = bundle->principalClass();
  ASSERT_NE(principal, nullptr);
  std::unique_ptr<PDEPlugIn> plugIn(dynamic_cast<PDEPlugIn*>(principal->create()));
  ASSERT_TRUE(plugIn && plugIn->initWithBundle(bundle));
  FixturePPD ppd;
  auto host = std::make_shared<Host>(ppd.get());
  std::optional<PDEPanelList> panels = plugIn->PDEPanelsForType(kPDEPrintDialogPanelTypeID, host);
  ASSERT_TRUE(panels && panels->size() == 1);
  PDEPanel& panel = *panels->front();

  // Every operation of the dialog, each of which loads or uses what loading set.
  EXPECT_EQ(panel.panelView(), nullptr);
  CFRef<CFArrayRef> keys = panel.supportedPPDOptionKeys();
  EXPECT_EQ(CFArrayGetCount(keys.get()), 0);
  panel.willShow();
  EXPECT_TRUE(panel.restoreValuesAndReturnError(nullptr));
  EXPECT_TRUE(panel.saveValuesAndReturnError(nullptr));
  EXPECT_TRUE(panel.shouldPrint());
  EXPECT_TRUE(panel.shouldHide());
  EXPECT_EQ(host->ModelCount(), 0);
  CFRef<CFDictionaryRef> summary = panel.summaryInfo();
  ASSERT_EQ(CFDictionaryGetCount(summary.get()), 1);
  CFTypeRef order = CFDictionaryGetValue(summary.get(), kPDESummaryDisplayOrderKey);
  ASSERT_TRUE(order && CFGetTypeID(order) == CFArrayGetTypeID());
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(order)), 0);

  // The nib is whole again: the next operation that loads finds it.
  ASSERT_TRUE(qvtest::ReplaceTextFile(nib, whole));
  summary = panel.summaryInfo();
  EXPECT_EQ(CFDictionaryGetCount(summary.get()), 27);
  EXPECT_NE(panel.panelView(), nullptr);
  keys = panel.supportedPPDOptionKeys();
  EXPECT_EQ(CFArrayGetCount(keys.get()), 26);
  panels.reset();
  unsetenv("QUARVEL_ROOT");
}

INSTANTIATE_TEST_SUITE_P(Nibs, PanelWithoutNib,
                         ::testing::Values(BrokenNib{"Missing", true}, BrokenNib{"MainViewUnconnected", false}),
                         [](const ::testing::TestParamInfo<BrokenNib>& info) { return std::string(info.param.name); });

}  // namespace
