/*
 * Prepares everything the colour pane touches on disk and in the process, then loads its nib and
 * lets a test act as the user. SetUp points the environment and the global pluginBundle at a
 * temporary root, and TearDown puts the bundle back. Loading the nib fills the owner's outlets,
 * and the building, restoring and saving steps go through its painChange controller, so LoadNib
 * must come before Build, and Build before Restore or Save. Results are read back from the print
 * settings and the session, or from the fake helper's log. EditedPPD supplies shortened copies of
 * the fixture PPD.
 */
#include "views_fixture.h"

#include <cups/ppd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <fstream>

#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "PDECommon.h"
#include "PDEPluginBundle.h"
#include "PDEProfileWindow.h"
#include "QVHelperCommand.h"
#include "QVPListClient.h"
#include "QVSys.h"
#include "QVTestText.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

std::string QVTestText(CFTypeRef s) { return qvtest::Text(s); }

std::vector<std::string> QVTestTexts(CFArrayRef a) {
  std::vector<std::string> out;
  // A null array gives an empty list, because the test of a comes before the count is asked for.
  for (CFIndex i = 0; a && i < CFArrayGetCount(a); ++i) out.push_back(QVTestText(CFArrayGetValueAtIndex(a, i)));
  return out;
}

namespace {

// Built on the first call and kept for the life of the process. The three overrides of
// ViewsTestOwner share this one table, so the selectors it says it responds to are the ones it can
// perform. Action names keep their colon.
const QVConnections<ViewsTestOwner>& OwnerConnections() {
  static const auto* t = &(new QVConnections<ViewsTestOwner>)
                              ->outlet("onColorView", &ViewsTestOwner::onColorView)
                              .outlet("onAdvancedView", &ViewsTestOwner::onAdvancedView)
                              .outlet("pdeMainView", &ViewsTestOwner::pdeMainView)
                              .outlet("painChange", &ViewsTestOwner::painChange)
                              .outlet("profileControl", &ViewsTestOwner::profileControl)
                              .action("constraints:", &ViewsTestOwner::constraints)
                              .action("selectItem:", &ViewsTestOwner::selectItem);
  return *t;
}

template <class T>
NSObject* Make() {
  return new T();
}

}  // namespace

bool ViewsTestOwner::setValueForKey(std::string_view key, NSObject* value) {
  return OwnerConnections().setOutlet(*this, key, value);
}
bool ViewsTestOwner::respondsToSelector(std::string_view selector) const {
  return OwnerConnections().hasAction(selector);
}
bool ViewsTestOwner::performSelector(std::string_view selector, NSObject* sender) {
  return OwnerConnections().perform(*this, selector, sender);
}

void ColourViews::SetUp() {
  // Has to be set before QVHelperPath() is called: the code below cuts the root off the front of
  // that path and so relies on its lying under the root.
  setenv("QUARVEL_ROOT", root.path().c_str(), 1);
  ASSERT_FALSE(root.MakeFolder("Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1").empty());
  std::string helper = QVHelperPath();
  // Leaves the helper's folder relative to the root. With root "/tmp/r" and helper
  // "/tmp/r/a/b/tool", the last slash is at 10, so substr(7, 10 - 6 - 1) gives "a/b".
  ASSERT_FALSE(root.MakeFolder(helper.substr(root.path().size() + 1, helper.rfind('/') - root.path().size() - 1)).empty());
  // Copying with cp carries the mode bits over, so the copy can still be executed.
  ASSERT_EQ(std::system(("cp '" QV_FAKE_HELPER "' '" + helper + "'").c_str()), 0);
  setenv("QV_FAKE_HELPER_LOG", root.Sub("calls.log").c_str(), 1);
  setenv("QV_FAKE_HELPER_CONFIG", root.Sub("config.json").c_str(), 1);
  ProbeAnswers("qvPListIsAdminProfile_XPC=TRUE");

  std::string res = root.MakeFolder("ChromaPane.plugin/Contents/Resources/en.lproj");
  ASSERT_TRUE(qvtest::WriteTextFile(root.Sub("ChromaPane.plugin/Contents/Info.plist"),
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleIdentifier</key><string>com.quarvel.test.chroma.views</string>"
                                    "</dict></plist>\n"));
  // The translations differ from their keys, so a title that went through the table can be told
  // from one that did not.
  ASSERT_TRUE(qvtest::WriteTextFile(res + "/Localizable.strings",
                                    "\"Disk\" = \"Platte\";\n\"Card\" = \"Karte\";\n\"Quick Color\" = \"Schnellfarbe\";\n"));
  savedBundle = pluginBundle;
  pluginBundle = NSBundle::bundleWithPath(root.Sub("ChromaPane.plugin"));
  ASSERT_NE(pluginBundle, nullptr);

  QVRegisterClass("ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65",
                  Make<ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  QVRegisterClass("AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65",
                  Make<AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  QVRegisterClass("MainView_C664A094_ADF3_4D48_AA37_9BD953470D65", Make<MainView_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  QVRegisterClass("PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65",
                  Make<PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  // The profile-management window lives in the same nib.
  QVRegisterProfileWindowClasses();

  PMCreatePrintSettings(&settings);
  PMCreateSession(&session);
  PMPrinter printer = nullptr;
  QVPMPrinterCreate(CFSTR("Queue_1"), nullptr, &printer);
  PMSessionSetCurrentPMPrinter(session, printer);
  // Drops only the local reference, after the session has been given the printer. The settings and
  // the session are kept until TearDown.
  PMRelease(printer);
}

void ColourViews::TearDown() {
  // The outlet is null when a test never loaded the nib. The tables are released first, while the
  // nib's objects that they refer to still exist.
  if (owner.painChange) owner.painChange->deallocPDEControlTableEachView();
  objects.clear();
  PMRelease(settings);
  PMRelease(session);
  pluginBundle = savedBundle;
  unsetenv("QUARVEL_ROOT");
}

std::string ColourViews::ProfilePath() const {
  std::string p, q;
  QVPListClientPaths(&p, &q);
  return p;
}

void ColourViews::WriteProfiles(const std::vector<TestProfile>& rgb, const std::vector<TestProfile>& sim,
                                const std::vector<TestProfile>& dst) {
  auto tables = std::make_unique<ProfileRecordTable[]>(3);
  std::memset(tables.get(), 0, 3 * sizeof(ProfileRecordTable));
  // The order must match both the table numbers that t is compared with and the arguments of
  // QVPListCreateRootDictionary. Each list must be no longer than litem; the slots after iNum stay
  // zero.
  const std::vector<TestProfile>* lists[3] = {&rgb, &sim, &dst};
  for (int t = 0; t < 3; ++t) {
    for (size_t i = 0; i < lists[t]->size(); ++i) {
      const TestProfile& p = (*lists[t])[i];
      ProfileRecord& r = tables[t].litem[i];
      // Device indexes start at 1, so the first profile of each table gets 1, not 0.
      r.iIndexOnDevice = static_cast<int32_t>(i + 1);
      r.iInMenu = p.inMenu;
      r.iProfileClass = t == kQVTableRGB ? 1 : 3;
      std::snprintf(r.FileName, sizeof r.FileName, "%s", p.fileName);
      std::snprintf(r.ProfileName, sizeof r.ProfileName, "%s", p.profileName);
      r.iLocation = p.location;
    }
    tables[t].iNum = static_cast<int32_t>(lists[t]->size());
  }
  CFRef<CFMutableDictionaryRef> rootDict(QVPListCreateRootDictionary(&tables[0], &tables[1], &tables[2]));
  ASSERT_TRUE(rootDict);
  CFRef<CFDataRef> xml(CFPropertyListCreateXMLData(nullptr, rootDict.get()));
  ASSERT_TRUE(xml);
  // Replaces the contents of any earlier file. The temporary stream closes at the end of the
  // statement, so the file is complete when the function returns.
  std::ofstream(ProfilePath(), std::ios::binary)
      .write(reinterpret_cast<const char*>(CFDataGetBytePtr(xml.get())), CFDataGetLength(xml.get()));
}

// The reply goes into the JSON text as it is, so it must not contain bare quotes or backslashes. A
// later call replaces the earlier answer, which is how a test overrides the one from SetUp.
void ColourViews::ProbeAnswers(const std::string& reply) {
  ASSERT_TRUE(qvtest::WriteTextFile(root.Sub("config.json"), "{\"qvPListIsAdminProfile_XPC\": \"" + reply + "\"}"));
}

// Counts log lines that mention the probe, each line once. Before the helper has run there is no
// log, and the result is 0.
int ColourViews::ProbeCount() const {
  std::ifstream f(root.Sub("calls.log"));
  int n = 0;
  for (std::string line; std::getline(f, line);) n += line.find("qvPListIsAdminProfile_XPC") != std::string::npos;
  return n;
}

// An empty text selects the pane's real nib, so it cannot stand for an empty nib. If the nib
// cannot be read, nothing is instantiated and the outlets keep their values.
bool ColourViews::LoadNib(std::string* why, const std::string& nibText) {
  std::unique_ptr<NSNib> nib;
  if (nibText.empty()) {
    nib = NSNib::nibWithContentsOfFile(QV_CHROMA_NIB, why);
  } else {
    CFRef<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(nibText.data()),
                                       static_cast<CFIndex>(nibText.size())));
    nib = NSNib::nibWithData(data.get(), nullptr, why);
  }
  return nib && nib->instantiateWithOwner_topLevelObjects(&owner, &objects, why);
}

void ColourViews::Build(ppd_file_s* ppd) {
  ASSERT_NE(owner.painChange, nullptr);
  owner.painChange->setPMPrintEachView_session(settings, session);
  owner.painChange->setPPDFileEachView(ppd);
  owner.painChange->creatPDEControlTableEachView();
  owner.painChange->createPDEItemForPPDKeyEachView();
}

void ColourViews::Open(ppd_file_s* ppd) {
  std::string why;
  ASSERT_TRUE(LoadNib(&why)) << why;
  Build(ppd);
  Restore();
}

// The defaults go in first and the stored values over them; in the other order the defaults would
// wipe out what was stored.
void ColourViews::Restore() {
  owner.painChange->defaultFromPPDInfoEachView();
  owner.painChange->getControlValueFromTickettEachView();
}

void ColourViews::Save() { owner.painChange->setControlValueToTicketEachView(); }

void ColourViews::Choose(const char* popUp, int index) {
  std::string why;
  // A result of 0 means that the user could have done this; otherwise why holds the reason.
  ASSERT_EQ(QVUserChooseItem(Shown<NSPopUpButton>(popUp), index, &why), 0) << popUp << ": " << why;
}

void ColourViews::ChooseTitled(const char* popUp, const char* title) {
  std::string why;
  CFRef<CFStringRef> t(CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8));
  ASSERT_EQ(QVUserChooseItemTitled(Shown<NSPopUpButton>(popUp), t.get(), &why), 0) << popUp << ": " << why;
}

void ColourViews::Click(const char* button) {
  std::string why;
  ASSERT_EQ(QVUserClick(Shown<NSButton>(button), &why), 0) << button << ": " << why;
}

void ColourViews::Tab(const char* label) {
  std::string why;
  CFRef<CFStringRef> t(CFStringCreateWithCString(nullptr, label, kCFStringEncodingUTF8));
  ASSERT_EQ(QVUserSelectTabLabeled(Shown<NSTabView>("ColorTabs"), t.get(), &why), 0) << why;
}

CFMutableDictionaryRef ColourViews::Model() { return Common::commonGetModelDictionary_session(settings, session); }

std::string ColourViews::ModelText(const char* key) {
  CFRef<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
  return QVTestText(CFDictionaryGetValue(Model(), k.get()));
}

// Reads the key directly from the print settings, where ModelText looks inside the model's
// dictionary.
std::string ColourViews::TopText(const char* key) {
  CFRef<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
  CFTypeRef v = nullptr;
  PMPrintSettingsGetValue(settings, k.get(), &v);
  return QVTestText(v);
}

EditedPPD::EditedPPD(std::vector<Cut> cuts) {
  std::istringstream in(qvtest::ReadTextFile(QV_TEST_DATA_DIR "/ZPX540-1.ppd"));
  std::string out;
  const Cut* inside = nullptr;
  int choices = 0;
  for (std::string line; std::getline(in, line);) {
    if (!inside) {
      for (const Cut& c : cuts)
        if (line.rfind(std::string("*OpenUI *") + c.option + "/", 0) == 0) {
          // The slash in the pattern ends the option name, so a cut for "QVEdge" does not match
          // "*OpenUI *QVEdgeType/".
          inside = &c;
          choices = 0;
        }
    }
    if (inside) {
      std::string closing = std::string("*CloseUI: *") + inside->option;
      bool isChoice = line.rfind(std::string("*") + inside->option + " ", 0) == 0;
      // With keepChoices 2 the third choice raises the count to 3 and is dropped, while the other
      // lines of the block stay. With 0 every line of the block goes.
      bool drop = inside->keepChoices == 0 || (isChoice && ++choices > inside->keepChoices);
      // Cleared only after drop is known, so the closing line goes with an option left out and
      // stays with one that is merely shortened.
      if (line.rfind(closing, 0) == 0) inside = nullptr;
      if (drop) continue;
    }
    out += line + "\n";
  }
  std::string path = folder_.Sub("edited.ppd");
  // On a failed write or open, get() returns null, so a test should check it before use.
  if (!qvtest::WriteTextFile(path, out)) return;
  ppd_ = ppdOpenFile(path.c_str());
  if (ppd_) ppdMarkDefaults(ppd_);
}

EditedPPD::~EditedPPD() {
  // Runs before folder_ is destroyed, so the PPD is closed while its file still exists.
  if (ppd_) ppdClose(ppd_);
}
