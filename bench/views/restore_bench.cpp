// Restoring the colour pane's values as the print dialog asks for it: every control to
// its PPD default, then every control from the model dictionary, with all seven profile
// pop-ups holding a registered profile (the last one of its menu, so each lookup walks
// its whole table) against a full profile file of 1,500 records.  Python's plistlib
// loads the same file in the same run for comparison.
#include <cups/ppd.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AppKit.h"
#include "ColorOptionsViews.h"
#include "NSClassRegistry.h"
#include "PDECommon.h"
#include "PDEProfileWindow.h"
#include "PainChangeController.h"
#include "QVNibblePath.h"
#include "QVPListClient.h"
#include "QVProfileStore.h"
#include "QVSys.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Controller = PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65;

// Stands in for the nib's file owner: while the nib is instantiated, its connections come in by
// name through setValueForKey and performSelector, and Table maps each name to a member. main then
// reads the controller and the advanced view from the filled outlets. A new connection in the nib
// needs its entry in Table.
class Owner : public NSObject, public NSObjectProtocol {
 public:
  bool setValueForKey(std::string_view key, NSObject* value) override { return Table().setOutlet(*this, key, value); }
  bool respondsToSelector(std::string_view s) const override { return Table().hasAction(s); }
  bool performSelector(std::string_view s, NSObject* sender) override { return Table().perform(*this, s, sender); }
  // Gives the two registered selectors a target that does nothing, so hasAction and perform find
  // them without any work being added to the timing.
  void ignore(NSObject*) {}
  NSView* onColorView = nullptr;
  NSView* onAdvancedView = nullptr;
  NSView* pdeMainView = nullptr;
  Controller* painChange = nullptr;
  NSObject* profileControl = nullptr;

 private:
  static const QVConnections<Owner>& Table() {
    // Built on the first call and never freed, so the table outlives every Owner and takes no part
    // in static destruction.
    static const auto* t = &(new QVConnections<Owner>)
                                ->outlet("onColorView", &Owner::onColorView)
                                .outlet("onAdvancedView", &Owner::onAdvancedView)
                                .outlet("pdeMainView", &Owner::pdeMainView)
                                .outlet("painChange", &Owner::painChange)
                                .outlet("profileControl", &Owner::profileControl)
                                .action("constraints:", &Owner::ignore)
                                .action("selectItem:", &Owner::ignore);
    return *t;
  }
};

// One instantiation per class gives QVRegisterClass a plain function that returns the new object
// as an NSObject.
template <class T>
NSObject* Make() {
  return new T();
}

// The folder follows the location number: 4 gives the /ata1a folder, any other value the /ataCf1a
// one. Slot 497 has location 4 + 497 % 2 = 5, so its path is
// /ataCf1a/data/USfiles/Profiles/profile497.icc.
std::string Path(const ProfileRecord& r) {
  return (r.iLocation == 4 ? "/ata1a/data/USfiles/Profiles/" : "/ataCf1a/data/USfiles/Profiles/") +
         std::string(r.FileName);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/qvrestorebenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string root = tmpl;
  setenv("QUARVEL_ROOT", root.c_str(), 1);
  std::system(("mkdir -p '" + QVRootPath("/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1") + "'")
                  .c_str());
  std::string profile, prev;
  if (!QVPListClientPaths(&profile, &prev)) return 1;

  // A full file: every slot occupied, the menu states cycling through all six.
  auto t = std::make_unique<ProfileRecordTable[]>(3);
  std::memset(t.get(), 0, 3 * sizeof(ProfileRecordTable));
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < kQVTableSlots; ++i) {
      ProfileRecord& r = t[k].litem[i];
      r.iIndexOnDevice = i + 1;
      r.iInMenu = 1 + i % 6;
      r.iProfileClass = k == 0 ? 1 : 3;
      std::snprintf(r.FileName, sizeof r.FileName, "profile%03d.icc", i);
      std::snprintf(r.ProfileName, sizeof r.ProfileName, "Profile number %d", i);
      r.iLocation = 4 + i % 2;
    }
    t[k].iNum = kQVTableSlots;
  }
  CFRef<CFMutableDictionaryRef> plist(QVPListCreateRootDictionary(&t[0], &t[1], &t[2]));
  CFRef<CFDataRef> xml(CFPropertyListCreateXMLData(nullptr, plist.get()));
  if (!xml) return 1;
  FILE* f = std::fopen(profile.c_str(), "wb");
  if (!f) return 1;
  std::fwrite(CFDataGetBytePtr(xml.get()), 1, static_cast<size_t>(CFDataGetLength(xml.get())), f);
  std::fclose(f);

  QVRegisterClass("ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65",
                  Make<ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  QVRegisterClass("AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65",
                  Make<AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  QVRegisterClass("MainView_C664A094_ADF3_4D48_AA37_9BD953470D65", Make<MainView_C664A094_ADF3_4D48_AA37_9BD953470D65>);
  QVRegisterClass("PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65", Make<Controller>);
  QVRegisterProfileWindowClasses();
  Owner owner;
  NSNibObjects objects;
  std::string why;
  std::unique_ptr<NSNib> nib = NSNib::nibWithContentsOfFile(QV_BENCH_NIB, &why);
  if (!nib || !nib->instantiateWithOwner_topLevelObjects(&owner, &objects, &why)) {
    std::fprintf(stderr, "nib: %s\n", why.c_str());
    return 1;
  }
  ppd_file_t* ppd = ppdOpenFile(QV_BENCH_PPD);
  if (!ppd) return 1;
  ppdMarkDefaults(ppd);
  PMPrintSettings settings = nullptr;
  PMPrintSession session = nullptr;
  PMCreatePrintSettings(&settings);
  PMCreateSession(&session);
  PMPrinter printer = nullptr;
  QVPMPrinterCreate(CFSTR("Queue_1"), nullptr, &printer);
  PMSessionSetCurrentPMPrinter(session, printer);
  PMRelease(printer);

  Controller* c = owner.painChange;
  c->setPMPrintEachView_session(settings, session);
  c->setPPDFileEachView(ppd);
  c->creatPDEControlTableEachView();
  c->createPDEItemForPPDKeyEachView();

  // The stored values: the PPD defaults of every option, and in each profile row the
  // last profile of its menu.
  c->defaultFromPPDInfoEachView();
  c->setControlValueToTicketEachView();
  CFMutableDictionaryRef model = Common::commonGetModelDictionary_session(settings, session);
  const char* profileRows[] = {"QVImageRGBSource", "QVTextRGBSource", "QVGraphicsRGBSource", "QVImageDestinationProfile",
                               "QVTextDestinationProfile", "QVGraphicsDestinationProfile", "QVSimSource"};
  const int tableOf[] = {kQVTableRGB, kQVTableRGB, kQVTableRGB, kQVTableDST, kQVTableDST, kQVTableDST, kQVTableSIM};
  for (int i = 0; i < 7; ++i) {
    const ProfileRecordTable& table = t[tableOf[i]];
    int last = kQVTableSlots - 1;
    while (last > 0 && table.litem[last].iInMenu != 3 && table.litem[last].iInMenu != 4 &&
           table.litem[last].iInMenu != 6)
      --last;
    std::string key = profileRows[i];
    CFRef<CFStringRef> flag(CFStringCreateWithCString(nullptr, (key + "Custom").c_str(), kCFStringEncodingASCII));
    CFRef<CFStringRef> name(CFStringCreateWithCString(nullptr, (key + "CustomFilename").c_str(), kCFStringEncodingASCII));
    CFRef<CFStringRef> path(
        CFStringCreateWithCString(nullptr, QVNibbleEncode(Path(table.litem[last])).c_str(), kCFStringEncodingASCII));
    CFDictionarySetValue(model, flag.get(), CFSTR("True"));
    CFDictionarySetValue(model, name.get(), path.get());
  }

  auto* advanced = dynamic_cast<AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65*>(owner.onAdvancedView);
  std::vector<double> times;
  for (int round = 0; round < 40; ++round) {
    for (NSPopUpButton* p : advanced->menus) p->selectItemAtIndex(0);
    auto t0 = std::chrono::steady_clock::now();
    c->defaultFromPPDInfoEachView();
    c->getControlValueFromTickettEachView();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // Once more after the agent's way of changing the file (a new file renamed over it):
  // the first read of each restore then parses the file again.
  std::vector<double> cold;
  for (int round = 0; round < 5; ++round) {
    std::string fresh = profile + ".new";
    FILE* w = std::fopen(fresh.c_str(), "wb");
    if (!w) return 1;
    std::fwrite(CFDataGetBytePtr(xml.get()), 1, static_cast<size_t>(CFDataGetLength(xml.get())), w);
    std::fclose(w);
    std::rename(fresh.c_str(), profile.c_str());
    auto t0 = std::chrono::steady_clock::now();
    c->defaultFromPPDInfoEachView();
    c->getControlValueFromTickettEachView();
    cold.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(cold.begin(), cold.end());
  // Every profile pop-up must show its stored profile, or the figure measures nothing.
  int restored = 0;
  for (int row : {0, 6, 12, 3, 9, 15, 18})
    restored += advanced->menus[row]->indexOfSelectedItem() >= advanced->menus[row]->numberOfItems() - 1;
  std::sort(times.begin(), times.end());

  std::string py = "/usr/bin/python3 -c \"import plistlib,timeit,sys\n"
                   "b=open(sys.argv[1],'rb').read()\n"
                   "print(min(timeit.repeat(lambda: plistlib.loads(b),number=1,repeat=15))*1000)\" '" +
                   profile + "'";
  FILE* p = popen(py.c_str(), "r");
  double pyLoad = 0;
  if (!p || std::fscanf(p, "%lf", &pyLoad) != 1) {
    std::fprintf(stderr, "plistlib run failed\n");
    return 1;
  }
  pclose(p);
  struct stat st;
  stat(profile.c_str(), &st);
  std::printf("profile file: %lld bytes, 1500 records; %d of 7 profile pop-ups restored to their profile\n",
              static_cast<long long>(st.st_size), restored);
  std::printf("restore (defaults, then stored values): best %7.3f ms, median %7.3f ms (goal <= 10 ms) %s\n", times[0],
              times[times.size() / 2], times[times.size() / 2] <= 10 ? "met" : "NOT met");
  std::printf("restore right after the file was replaced:  median %7.3f ms\n", cold[cold.size() / 2]);
  std::printf("plistlib load of the same file once:    %7.3f ms; restore / plistlib load: %.2f\n", pyLoad,
              times[times.size() / 2] / pyLoad);

  c->deallocPDEControlTableEachView();
  objects.clear();
  ppdClose(ppd);
  PMRelease(settings);
  PMRelease(session);
  std::system(("rm -rf '" + root + "'").c_str());
  return restored == 7 ? 0 : 1;
}
