// A print-dialog plug-in of the tests' own.  It records every call it receives, one line
// each, in the file named by QV_RECORDER_LOG; keeps a few values (a note, a flag, a print
// mode from the PPD) that the scripted user changes through the action seam; reads and
// writes them in the print settings; runs an alert from a button of its own; and takes
// its texts from its own strings tables.
// With QV_RECORDER_TWO_PANELS set it hands out a second panel, to switch between.
#include <cups/ppd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NSBundle.h"
#include "NSWindow.h"
#include "PDEPlugIn.h"
#include "PDEUserActions.h"
#include "QVNotificationCenter.h"
#include "QVPrinting.h"

// The plug-in turns the host's calls into log lines and a small state that the tests can predict.
// The plug-in object makes one or two panels, and a panel reads its values from the print settings
// on restore, changes them when a scripted action arrives through perform, and writes them back on
// save. It registers for actions in panelView, so the panel whose view was fetched last receives
// them. The tests compare the log lines literally, so their wording and order are part of the
// contract with host_test.cpp.
#define kNoteKey CFSTR("com.quarvel.test.Note")
#define kFlagKey CFSTR("com.quarvel.test.Flag")
#define kModeKey CFSTR("com.quarvel.test.Mode")
#define kPrinterKey CFSTR("com.quarvel.test.PrinterID")
#define kURIKey CFSTR("com.quarvel.test.DeviceURI")
#define kPanelClass "QVRecorderPanel_TEST"

namespace {

// The buffer is sized for the longest possible UTF-8 form plus the ending zero, then cut to the
// length really used. Null and non-string values give marker texts, so a log line can be written
// for them too.
std::string Text(CFTypeRef v) {
  if (!v || CFGetTypeID(v) != CFStringGetTypeID()) return v ? "(not a string)" : "(none)";
  auto s = static_cast<CFStringRef>(v);
  CFIndex n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
  std::string buf(static_cast<size_t>(n), '\0');
  if (!CFStringGetCString(s, buf.data(), n, kCFStringEncodingUTF8)) return "(unreadable)";
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

CFRef<CFStringRef> Make(const std::string& s) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, s.c_str(), kCFStringEncodingUTF8));
}

// The file is opened and closed for each line, so what was logged survives a host that dies later.
// Without a usable path the line goes to the error stream.
void Record(const std::string& line) {
  const char* path = std::getenv("QV_RECORDER_LOG");
  FILE* f = path && *path ? std::fopen(path, "a") : nullptr;
  std::fprintf(f ? f : stderr, "%s\n", line.c_str());
  if (f) std::fclose(f);
}

NSBundle* gPluginBundle = nullptr;

NSBundle* OwnBundle() { return NSBundle::bundleForClass(kPanelClass); }

// A bundle that is not found gives a conspicuous text and no crash, so it shows up in the panel
// name or summary that a test compares.
std::string Localized(const char* key) {
  NSBundle* b = OwnBundle();
  if (!b) return std::string("NO BUNDLE FOR ") + key;
  return Text(b->localizedStringForKey(QVCFConstantString(key), nullptr, nullptr).get());
}

class RecorderPanel : public PDEPanel, public PDEUserActionPerformer {
 public:
  RecorderPanel(std::shared_ptr<PDEPluginCallback> host, int number) : host_(std::move(host)), number_(number) {
    // The center gets a bare pointer to this panel, so the destructor must remove it or a later
    // paper change would call into freed memory.
    CFNotificationCenterAddObserver(CFNotificationCenterGetLocalCenter(), this, &RecorderPanel::PaperChanged,
                                    kPMPrintDestinationPaperDidChangeNotification, nullptr,
                                    CFNotificationSuspensionBehaviorDeliverImmediately);
    Record(Tag() + "created");
  }

  ~RecorderPanel() override {
    CFNotificationCenterRemoveObserver(CFNotificationCenterGetLocalCenter(), this,
                                       kPMPrintDestinationPaperDidChangeNotification, nullptr);
    // The other panel may have registered since; clearing without this check would cut it off from
    // its actions.
    if (PDEGetUserActionPerformer() == this) PDESetUserActionPerformer(nullptr);
    Record(Tag() + "released");
  }

  NSView* panelView() override {
    ppd_file_t* lent = host_->ppdFile();
    CFTypeRef data = nullptr;
    ppd_file_t* fromSession = nullptr;
    // The session lends the PPD as the bytes of a pointer wrapped in a data object. The length is
    // checked before the copy, and memcpy is used because those bytes need not be aligned for a
    // pointer. "same" means that both ways lead to one ppd_file_t.
    if (PMSessionGetDataFromSession(host_->printSession(), kPMPPDReferenceKey, &data) == kPMNoError && data &&
        CFGetTypeID(data) == CFDataGetTypeID() &&
        CFDataGetLength(static_cast<CFDataRef>(data)) >= static_cast<CFIndex>(sizeof fromSession))
      std::memcpy(&fromSession, CFDataGetBytePtr(static_cast<CFDataRef>(data)), sizeof fromSession);
    std::string ppd = !lent ? "none" : lent == fromSession ? "same" : "differs";
    if (ppd_option_t* quick = lent ? ppdFindOption(lent, "QVQuickColor") : nullptr) ppd += std::string(" QVQuickColor=") + quick->defchoice;
    Record(Tag() + "panelView ppd " + ppd);
    PDESetUserActionPerformer(this);
    // No real view exists: the address of a member serves as a unique handle, which perform
    // compares and does not dereference.
    return reinterpret_cast<NSView*>(&viewToken_);
  }

  CFRef<CFStringRef> panelName() override {
    // The number sets the second panel's name apart, as in "Call Recorder 2", which a script's
    // show step uses.
    std::string name = Localized("Recorder") + (number_ > 1 ? " " + std::to_string(number_) : "");
    Record(Tag() + "panelName " + name);
    return Make(name);
  }

  CFRef<CFStringRef> panelKind() override {
    Record(Tag() + "panelKind");
    return Make("com.quarvel.test.pde.Recorder" + std::to_string(number_));
  }

  CFRef<CFArrayRef> supportedPPDOptionKeys() override {
    Record(Tag() + "supportedPPDOptionKeys");
    const void* keys[] = {CFSTR("PrintModeZPX540")};
    return CFRef<CFArrayRef>(CFArrayCreate(kCFAllocatorDefault, keys, 1, &kCFTypeArrayCallBacks));
  }

  void willShow() override { Record(Tag() + "willShow"); }

  bool shouldHide() override {
    Record(Tag() + "shouldHide " + (hold_ ? "NO" : "YES"));
    return !hold_;
  }

  bool shouldPrint() override {
    Record(Tag() + "shouldPrint " + (refusePrint_ ? "NO" : "YES"));
    return !refusePrint_;
  }

  void PPDOptionKeyValueDidChange(CFStringRef option, CFStringRef choice) override {
    Record(Tag() + "PPDOptionKeyValueDidChange " + Text(option) + " " + Text(choice));
    if (Text(option) == "PrintModeZPX540") mode_ = Text(choice);
  }

  // A saved mode wins over the PPD's marked choice, and with neither the mode stays as it was. For
  // the flag, a stored text other than "True" reads as false, while a missing key leaves it alone.
  bool restoreValuesAndReturnError(CFTypeRef*) override {
    PMPrintSettings s = host_->printSettings();
    CFTypeRef v = nullptr;
    if (PMPrintSettingsGetValue(s, kNoteKey, &v) == kPMNoError && v && CFGetTypeID(v) == CFStringGetTypeID())
      note_ = Text(v);
    if (PMPrintSettingsGetValue(s, kFlagKey, &v) == kPMNoError) flag_ = Text(v) == "True";
    if (PMPrintSettingsGetValue(s, kModeKey, &v) == kPMNoError && v && CFGetTypeID(v) == CFStringGetTypeID())
      mode_ = Text(v);
    else if (ppd_file_t* ppd = host_->ppdFile())
      if (ppd_choice_t* marked = ppdFindMarkedChoice(ppd, "PrintModeZPX540")) mode_ = marked->choice;
    Record(Tag() + "restoreValuesAndReturnError note=" + note_ + " flag=" + (flag_ ? "True" : "False") +
           " mode=" + mode_);
    return true;
  }

  bool saveValuesAndReturnError(CFTypeRef*) override {
    PMPrintSettings s = host_->printSettings();
    PMPrintSettingsSetValue(s, kNoteKey, Make(note_).get(), false);
    PMPrintSettingsSetValue(s, kFlagKey, flag_ ? CFSTR("True") : CFSTR("False"), false);
    // A mode that was never set is left out, so no empty value lands in the settings.
    if (!mode_.empty()) PMPrintSettingsSetValue(s, kModeKey, Make(mode_).get(), false);
    PMPrinter printer = nullptr;
    std::string id = "none", uri = "none";
    if (PMSessionGetCurrentPrinter(host_->printSession(), &printer) == kPMNoError) {
      id = Text(PMPrinterGetID(printer));
      PMPrintSettingsSetValue(s, kPrinterKey, PMPrinterGetID(printer), false);
      CFURLRef url = nullptr;
      if (PMPrinterCopyDeviceURI(printer, &url) == kPMNoError) {
        // The URI comes from a Copy function and so belongs to this code; the holder releases it
        // at the end of the block, after its text has been used.
        CFRef<CFURLRef> held(url);
        uri = Text(CFURLGetString(url));
        PMPrintSettingsSetValue(s, kURIKey, CFURLGetString(url), false);
      }
    }
    Record(Tag() + "saveValuesAndReturnError printer=" + id + " uri=" + uri);
    return true;
  }

  CFRef<CFDictionaryRef> summaryInfo() override {
    Record(Tag() + "summaryInfo");
    CFRef<CFMutableDictionaryRef> d(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks));
    CFRef<CFMutableArrayRef> order(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    std::string modeText = mode_;
    if (ppd_file_t* ppd = host_->ppdFile())
      if (ppd_choice_t* c = ppdFindChoice(ppdFindOption(ppd, "PrintModeZPX540"), mode_.c_str())) modeText = c->text;
    const std::pair<const char*, std::string> items[] = {
        {"Note", note_}, {"Flag", Localized(flag_ ? "On" : "Off")}, {"Mode", modeText}, {"Untranslated Key", "-"}};
    for (const auto& [key, value] : items) {
      // The same translated name is both the dictionary key and the entry in the order array. The
      // array is needed because a dictionary keeps no order of its own.
      CFRef<CFStringRef> name = Make(Localized(key));
      CFDictionarySetValue(d.get(), name.get(), Make(value).get());
      CFArrayAppendValue(order.get(), name.get());
    }
    CFDictionarySetValue(d.get(), kPDESummaryDisplayOrderKey, order.get());
    return CFRef<CFDictionaryRef>(d.release());
  }

  int perform(PDEPanel& panel, NSView* view, const PDEUserAction& act, std::string* reason) override {
    // The table is indexed by the number of the action's kind, so its order has to follow that of
    // PDEUserActionKind.
    static const char* const kKinds[] = {"choose", "toggle", "type", "press", "select-row", "toggle-cell"};
    Record(Tag() + "act " + kKinds[static_cast<int>(act.kind)] + " " + act.control +
           (act.value.empty() ? "" : " " + act.value));
    if (&panel != this || view != reinterpret_cast<NSView*>(&viewToken_)) {
      *reason = "the act came for another panel or view";
      return -1;
    }
    using K = PDEUserActionKind;
    if (act.kind == K::kType && act.control == "NoteField") {
      note_ = act.value;
    } else if (act.kind == K::kToggle && act.control == "FlagBox") {
      flag_ = !flag_;
    } else if (act.kind == K::kChoose && act.control == "ModePopup") {
      ppd_file_t* ppd = host_->ppdFile();
      ppd_option_t* o = ppd ? ppdFindOption(ppd, "PrintModeZPX540") : nullptr;
      // The script names an item by its visible text, and the matching keyword is stored. Without
      // a PPD or the option, o is null, the loop does not start and the step fails.
      for (int i = 0; o && i < o->num_choices; ++i)
        if (act.value == o->choices[i].text) {
          mode_ = o->choices[i].choice;
          return 0;
        }
      *reason = "ModePopup has no item " + act.value;
      return -1;
    } else if (act.kind == K::kPress && (act.control == "AlertButton" || act.control == "AlertThenFailButton")) {
      // As a pane warns: the window system's alert, which takes the queued answer.
      NSAlert alert;
      alert.setMessageText(CFSTR("The mode changed."));
      alert.setInformativeText(CFSTR("The job prints as\nNormal Print."));
      // OK is added first, which makes it the first button; any other result is logged as Cancel.
      alert.addButtonWithTitle(CFSTR("OK"));
      alert.addButtonWithTitle(CFSTR("Cancel"));
      NSModalResponse pressed = alert.runModal();
      Record(Tag() + "alert answered " + (pressed == NSAlertFirstButtonReturn ? "OK" : "Cancel"));
      if (act.control == "AlertThenFailButton") {
        *reason = "the act failed after its alert";
        return -1;
      }
    } else if (act.kind == K::kPress && act.control == "BrowseButton") {
      PDEModalAnswer a;
      // Takes the answer that an earlier open step queued; the log tells a missing answer from a
      // cancelled one.
      bool answered = PDETakeModalAnswer(PDEModalKind::kOpenPanel, &a);
      Record(Tag() + (!answered ? "open unanswered" : a.cancel ? "open cancelled" : "open chose " + a.value));
    } else if (act.kind == K::kPress && act.control == "RefusePrintButton") {
      refusePrint_ = !refusePrint_;
    } else if (act.kind == K::kPress && act.control == "HoldButton") {
      hold_ = !hold_;
    } else {
      *reason = "no control " + act.control + " takes that act";
      return -1;
    }
    return 0;
  }

 private:
  std::string Tag() const { return number_ > 1 ? "[" + std::to_string(number_) + "] " : ""; }

  // A static function, since the center calls through a plain function pointer and passes the
  // panel back as the observer.
  static void PaperChanged(CFNotificationCenterRef, void* observer, CFStringRef name, const void*, CFDictionaryRef) {
    auto* self = static_cast<RecorderPanel*>(observer);
    std::string line = self->Tag() + Text(name) + " document ";
    PMPageFormat format = self->host_->pageFormat();
    PMPaper paper = nullptr;
    CFStringRef paperName = nullptr;
    PMRect rect{};
    PMOrientation orientation = 0;
    if (PMGetPageFormatPaper(format, &paper) == kPMNoError && PMPaperGetName(paper, &paperName) == kPMNoError &&
        PMGetUnadjustedPaperRect(format, &rect) == kPMNoError && PMGetOrientation(format, &orientation) == kPMNoError) {
      char size[64];
      std::snprintf(size, sizeof size, " %gx%g orientation %d", rect.right - rect.left, rect.bottom - rect.top,
                    orientation);
      line += Text(paperName) + size;
    } else {
      line += "unknown";
    }
    // The destination paper, as the panes read it: through the data form of the settings.
    line += " destination ";
    CFDataRef data = nullptr;
    PMPageFormat destination = nullptr;
    // The destination is read by turning the settings into data and making a page format from it;
    // if a step fails, as when no destination paper was set, "none" is logged. The name is copied
    // into the line before the page format that lends it is released.
    if (PMPrintSettingsCreateDataRepresentation(self->host_->printSettings(), &data, kPMDataFormatXMLDefault) ==
            kPMNoError &&
        PMPageFormatCreateWithDataRepresentation(data, &destination) == kPMNoError &&
        PMGetPageFormatPaper(destination, &paper) == kPMNoError && PMPaperGetName(paper, &paperName) == kPMNoError)
      line += Text(paperName);
    else
      line += "none";
    if (destination) PMRelease(destination);
    if (data) CFRelease(data);
    Record(line);
  }

  std::shared_ptr<PDEPluginCallback> host_;
  int number_;
  char viewToken_ = 0;
  std::string note_;
  bool flag_ = false;
  std::string mode_;
  bool refusePrint_ = false;
  bool hold_ = false;
};

class RecorderPlugIn : public PDEPlugIn {
 public:
  ~RecorderPlugIn() override { Record("plug-in released"); }

  bool initWithBundle(NSBundle* bundle) override {
    // A second call with another bundle does not replace the first, and its log line says so.
    if (!gPluginBundle) gPluginBundle = bundle;
    Record("initWithBundle " + Text(bundle ? bundle->bundleIdentifier() : nullptr) +
           (gPluginBundle == bundle ? "" : " (keeps the first)"));
    return true;
  }

  std::optional<PDEPanelList> PDEPanelsForType(CFStringRef type, std::shared_ptr<PDEPluginCallback> host) override {
    Record("PDEPanelsForType " + Text(type));
    // A type other than the print dialog's gets no list at all, which differs from an empty one.
    if (!type || !CFEqual(type, kPDEPrintDialogPanelTypeID)) return std::nullopt;
    PDEPanelList panels;
    panels.push_back(std::make_unique<RecorderPanel>(host, 1));
    // Being set is enough, whatever the value; both panels share the one host callback.
    if (std::getenv("QV_RECORDER_TWO_PANELS")) panels.push_back(std::make_unique<RecorderPanel>(host, 2));
    return panels;
  }
};

// Made by name only to show the loader refusing a principal class of the wrong kind.
class NotAPlugIn : public NSObject {};

}  // namespace

// The names listed here are the ones a bundle's Info.plist can give as principal class. The panel
// class has no maker, so the host finds it but cannot make it by name, which a test relies on.
QV_BUNDLE_EXPORT_CLASSES({"QVRecorderPlugIn_TEST", QVBundleMake<RecorderPlugIn>}, {kPanelClass, nullptr},
                         {"QVRecorderNotAPlugIn_TEST", QVBundleMake<NotAPlugIn>})
