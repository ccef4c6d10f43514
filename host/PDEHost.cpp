/*
 * Plays the print dialog for plug-in panels and drives them with scripted steps. Open builds the
 * session, settings, page format and optional PPD, LoadBundle adds the panels of a plug-in that
 * receives these objects through a shared callback, and Run restores the panels, carries out the
 * steps and closes the dialog. They are called in that order, since the callback is filled by Open
 * and Run ends by releasing the panels. State holds everything the three share. Results and alerts
 * go to out; errors, notes and the trace go to err.
 */
#include "PDEHost.h"

#include <dirent.h>

#include <algorithm>

#include "HostFiles.h"
#include "HostPPD.h"
#include "NSBundle.h"
#include "NSWindow.h"
#include "PDEPlugIn.h"
#include "PDEUserActions.h"
#include "QVNotificationCenter.h"
#include "QVPrinting.h"
#include "QVSys.h"

#ifndef QV_PLUGIN_DIR
#error "QV_PLUGIN_DIR must name the installed plug-in folder"
#endif

#define kQVPageToPaperMappingTypeKey CFSTR("com.apple.print.PageToPaperMappingType")

namespace {

// One reference to a printing object.
template <class T>
class PMHandle {
 public:
  PMHandle() = default;
  explicit PMHandle(T p) : p_(p) {}
  ~PMHandle() {
    if (p_) PMRelease(p_);
  }
  PMHandle(PMHandle&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  // Swapping leaves the old object with the source handle, which releases it when it is destroyed
  // or reused.
  PMHandle& operator=(PMHandle&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  PMHandle(const PMHandle&) = delete;
  PMHandle& operator=(const PMHandle&) = delete;
  T get() const { return p_; }
  // For create functions that return an object through a pointer. It drops the present reference
  // first, so a handle can be filled again without leaking.
  T* out() {
    if (p_) PMRelease(p_);
    p_ = nullptr;
    return &p_;
  }

 private:
  T p_ = nullptr;
};

// Gives an empty reference when the bytes are not valid UTF-8, which is why callers test the
// result before they use it as a name.
CFRef<CFStringRef> MakeString(const std::string& s) {
  return CFRef<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(s.data()),
                                                    static_cast<CFIndex>(s.size()), kCFStringEncodingUTF8, false));
}

// Makes any CF value printable for messages. A string is used as it is and only borrowed; other
// types go through CFCopyDescription, whose result description keeps alive until the text is
// copied out. Null becomes "(none)", so callers may pass a failed lookup straight in.
std::string Text(CFTypeRef v) {
  if (!v) return "(none)";
  CFRef<CFStringRef> description;
  CFStringRef s;
  if (CFGetTypeID(v) == CFStringGetTypeID()) {
    s = static_cast<CFStringRef>(v);
  } else {
    description = CFRef<CFStringRef>(CFCopyDescription(v));
    s = description.get();
  }
  if (!s) return "(none)";
  std::string text;
  if (!QVCFStringGetUTF8(s, &text)) return "(unreadable text)";
  return text;
}

// The dialog's side of the plug-ins: it lends the dialog's objects as they are now.
class HostCallback : public PDEPluginCallback {
 public:
  ppd_file_s* ppdFile() override { return ppd; }
  PMPrintSettings printSettings() override { return settings; }
  PMPrintSession printSession() override { return session; }
  PMPageFormat pageFormat() override { return pageFormatNow; }

  ppd_file_s* ppd = nullptr;
  PMPrintSettings settings = nullptr;
  PMPrintSession session = nullptr;
  PMPageFormat pageFormatNow = nullptr;
};

// The name and kind are read once, when the bundle loads. Show steps match on them, and messages
// use the name.
struct Panel {
  std::unique_ptr<PDEPanel> panel;
  std::string name;
  std::string kind;
};

const char* YesNo(bool b) { return b ? "YES" : "NO"; }

std::string Joined(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& i : items) list += (list.empty() ? "" : ", ") + i;
  return list;
}

// A secure text field shows one bullet for each character typed, and so does the host
// wherever it repeats the step: passwords stay off the terminal and out of logs.
bool IsSecureField(const std::string& control) {
  // Several views can carry one identifier; a single secure field among them is enough to hide the
  // text.
  for (NSView* v : QVViewsWithIdentifier(control))
    if (dynamic_cast<NSSecureTextField*>(v)) return true;
  return false;
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (binary 10xxxxxx). "né" is
// the three bytes 6E C3 A9; A9 is skipped, so two bullets come out.
std::string Bullets(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) out += "\u2022";
  return out;
}

// An alert's text for the output: without the line breaks at its end, and its further
// lines indented under the first.
std::string Indented(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\n  ") : std::string(1, c);
  return out;
}

// Steps that a modal window in front takes: acts on its controls, and the answers to the
// alerts and open panels it runs.
bool InsideWindow(HostStep::Kind kind) {
  switch (kind) {
    case HostStep::kChoose:
    case HostStep::kToggle:
    case HostStep::kType:
    case HostStep::kPress:
    case HostStep::kSelectRow:
    case HostStep::kToggleCell:
    case HostStep::kAlert:
    case HostStep::kOpen:
    case HostStep::kOpenCancel:
      return true;
    // Switching panels, changing the PPD or paper, printing and cancelling belong to the dialog
    // behind the window, so Act refuses them while one is open. A new kind of step is refused too
    // until it is listed above.
    default:
      return false;
  }
}

std::string StepsCount(size_t n) { return n == 1 ? "1 step was" : std::to_string(n) + " steps were"; }

// The step as the person at the keyboard may see it repeated.
std::string Shown(const HostStep& step) {
  if (step.kind == HostStep::kType && IsSecureField(step.args[0]))
    return "type " + step.args[0] + " " + Bullets(step.args[1]);
  return step.text;
}

}  // namespace

// The state of one dialog, shared by Open, LoadBundle and Run. Members are destroyed in reverse
// order of declaration, so ppd, declared ahead of the printing objects, outlives the session,
// whose data holds the record's address.
struct PDEHost::State {
  std::ostream& out;
  std::ostream& err;
  bool trace = false;

  std::unique_ptr<HostPPD> ppd;
  PMHandle<PMPrintSession> session;
  PMHandle<PMPrinter> printer;
  PMHandle<PMPrintSettings> settings;
  // Every page format the dialog had: a plug-in may still hold one it was lent.
  std::vector<PMHandle<PMPageFormat>> pageFormats;
  CFRef<CFDataRef> ppdReference;
  // Handed to every plug-in when its panels are made, so Open must fill it before LoadBundle runs.
  std::shared_ptr<HostCallback> callback = std::make_shared<HostCallback>();

  std::vector<std::unique_ptr<PDEPlugIn>> plugIns;
  std::vector<Panel> panels;
  // Index into panels of the one on screen; -1 until the first Show and again after Release.
  int shown = -1;
  // What panelView() of the shown panel returned, kept because user acts are performed on it. Not
  // owned here.
  NSView* view = nullptr;

  State(std::ostream& o, std::ostream& e) : out(o), err(e) {}

  void Error(const std::string& what) { err << "pdehost: error: " << what << "\n"; }
  void Note(const std::string& what) { err << "pdehost: " << what << "\n"; }
  void Trace(const Panel& p, const std::string& call, const std::string& result = std::string()) {
    if (trace) err << "pdehost: [" << p.name << "] " << call << (result.empty() ? "" : " -> " + result) << "\n";
  }

  bool SetPageFormat(const std::string& name, double width, double height, int orientation) {
    PMHandle<PMPaper> paper;
    PMHandle<PMPageFormat> format;
    CFRef<CFStringRef> paperName = MakeString(name);
    // Each call needs the result of the one before it, and || stops at the first failure, so no
    // call sees an unmade object.
    if (!paperName || QVPMPaperCreate(paperName.get(), width, height, paper.out()) != kPMNoError ||
        PMCreatePageFormatWithPMPaper(format.out(), paper.get()) != kPMNoError ||
        PMSetOrientation(format.get(), static_cast<PMOrientation>(orientation), false) != kPMNoError) {
      Error("cannot make a page format for the paper " + name);
      return false;
    }
    // Taken before the move below. The pointer stays good afterwards, because moving a handle,
    // also when the vector grows, passes on the object without releasing it.
    callback->pageFormatNow = format.get();
    pageFormats.push_back(std::move(format));
    return true;
  }

  // The new page format or settings must be in place before this call: delivery is immediate, so
  // observers run before it returns and read the values as they are then.
  void PostPaperChange() {
    if (trace) err << "pdehost: posts PMPrintDestinationPaperDidChangeNotification\n";
    CFNotificationCenterPostNotification(CFNotificationCenterGetLocalCenter(),
                                         kPMPrintDestinationPaperDidChangeNotification, settings.get(), nullptr, true);
  }

  // Switches to the panel at index. The current panel is asked first and may refuse; that is only
  // noted and still returns true, so later steps of the script act on the panel that stayed. When
  // it agrees, its values are saved before the next one gets its view and willShow.
  bool Show(size_t index) {
    if (shown == static_cast<int>(index)) return true;
    if (shown >= 0) {
      Panel& current = panels[static_cast<size_t>(shown)];
      bool hide = current.panel->shouldHide();
      Trace(current, "shouldHide", YesNo(hide));
      if (!hide) {
        Note(current.name + " keeps itself shown");
        return true;
      }
      // The next panel's refresh reads what this one's user chose.
      Save(current);
    }
    Panel& p = panels[index];
    view = p.panel->panelView();
    Trace(p, "panelView", view ? "a view" : "none");
    p.panel->willShow();
    Trace(p, "willShow");
    shown = static_cast<int>(index);
    return true;
  }

  void Summaries() {
    for (Panel& p : panels) {
      CFRef<CFDictionaryRef> summary = p.panel->summaryInfo();
      Trace(p, "summaryInfo", summary ? std::to_string(CFDictionaryGetCount(summary.get())) + " entries" : "none");
      out << "Summary of " << p.name << ":\n";
      // The array under this key lists the other keys in the order to print. For an array holding
      // "Copies", the loop prints the value stored under "Copies"; a listed key without a value
      // prints as "(none)".
      CFTypeRef order = summary ? CFDictionaryGetValue(summary.get(), kPDESummaryDisplayOrderKey) : nullptr;
      if (!order || CFGetTypeID(order) != CFArrayGetTypeID()) {
        Note(p.name + " gives a summary without \"Summary Display Order\"");
        continue;
      }
      auto names = static_cast<CFArrayRef>(order);
      for (CFIndex i = 0; i < CFArrayGetCount(names); ++i) {
        CFTypeRef name = CFArrayGetValueAtIndex(names, i);
        out << "  " << Text(name) << ": " << Text(CFDictionaryGetValue(summary.get(), name)) << "\n";
      }
    }
  }

  // Every alert run since the last call, as the dialog showed it:
  //   Alert: MESSAGE
  //     INFORMATIVE TEXT (when there is one)
  //     buttons: A, B
  //     pressed: A
  // false, with the reason, when a queued answer named none of an alert's buttons (the
  // alert then took its default button, which the script did not ask for).
  bool ShowAlerts(std::string* problem) {
    bool answeredAsAsked = true;
    for (const NSApplication::ShownAlert& a : NSApplication::sharedApplication()->takeShownAlerts()) {
      out << "Alert: " << Indented(a.message) << "\n";
      if (std::string informative = Indented(a.informative); !informative.empty()) out << "  " << informative << "\n";
      out << "  buttons: " << Joined(a.buttons) << "\n";
      // Button responses count up from NSAlertFirstButtonReturn, so the second button gives 1. A
      // response below the first wraps round to a huge size_t, and the one comparison with the
      // number of buttons covers both ends.
      size_t pressed = static_cast<size_t>(a.response - NSAlertFirstButtonReturn);
      out << "  pressed: " << (pressed < a.buttons.size() ? a.buttons[pressed] : std::string("(none)")) << "\n";
      // Only the first wrong answer is reported as the problem, but the loop goes on so that the
      // remaining alerts are still printed.
      if (a.answered && std::find(a.buttons.begin(), a.buttons.end(), a.answer) == a.buttons.end() &&
          answeredAsAsked) {
        answeredAsAsked = false;
        if (problem)
          *problem = "alert " + a.answer + ": the alert \"" + Indented(a.message) + "\" has no button " + a.answer +
                     "; its buttons: " + Joined(a.buttons);
      }
    }
    return answeredAsAsked;
  }

  // A failed save is noted and does not stop the caller, neither a change of panel nor printing.
  void Save(Panel& p) {
    CFTypeRef error = nullptr;
    bool saved = p.panel->saveValuesAndReturnError(&error);
    // The panel hands over a reference to its error, and the holder releases it on return.
    CFRef<CFTypeRef> errorHolder(error);
    Trace(p, "saveValuesAndReturnError:", YesNo(saved));
    if (!saved) Note(p.name + " could not save its values" + (error ? ": " + Text(error) : std::string()));
  }

  // The user clicks Print: *printed false when a panel stops the job (the dialog stays
  // open).  false, with the reason, when an alert was answered with a button it lacks or
  // the settings cannot be written.
  bool Print(bool* printed, std::string* problem) {
    *printed = false;
    // All panels save before any is asked, so each shouldPrint below sees the settings with the
    // choices of every panel in them.
    for (Panel& p : panels) Save(p);
    if (!ShowAlerts(problem)) return false;
    for (Panel& p : panels) {
      bool go = p.panel->shouldPrint();
      Trace(p, "shouldPrint", YesNo(go));
      // Checked before the panel's verdict: an alert answered with a missing button makes the
      // verdict meaningless, so it fails the step even if the panel agreed.
      if (!ShowAlerts(problem)) return false;
      if (!go) {
        Note(p.name + " stops the job; the dialog stays open");
        // True with *printed still false: a panel may rightly stop the job, and the script can go
        // on with the open dialog.
        return true;
      }
    }
    // Only now: a panel's last check may still change what the printer gets.
    Summaries();
    CFRef<CFDataRef> xml;
    OSStatus status = PMPrintSettingsCreateDataRepresentation(settings.get(), xml.out(), kPMDataFormatXMLDefault);
    if (status != kPMNoError) {
      *problem = "the print settings cannot be written as a property list (status " + std::to_string(status) + ")";
      return false;
    }
    out << "Print settings:\n";
    out.write(reinterpret_cast<const char*>(CFDataGetBytePtr(xml.get())), CFDataGetLength(xml.get()));
    out << "Job printed.\n";
    *printed = true;
    return true;
  }

  // One step of the user, and the alerts it brought up; false after writing the reason.
  bool Step(const HostStep& step, bool* closed) {
    std::string problem, unanswered;
    bool acted = Act(step, closed, &problem);
    // Also those of an act that failed: they were on the screen.
    bool answered = ShowAlerts(&unanswered);
    // A failed act keeps its own reason; the alert's reason is used only when the act itself
    // succeeded.
    if (acted && !answered) problem = unanswered;
    if (!acted || !answered) Error(step.origin + ": " + Shown(step) + ": " + problem);
    return acted && answered;
  }

  // Carries out one step without reporting alerts, which Step does afterwards. *closed becomes
  // true only for a print that went through or a cancel, and Run stops taking steps then.
  bool Act(const HostStep& step, bool* closed, std::string* problem) {
    auto fail = [&](const std::string& why) {
      *problem = why;
      return false;
    };
    // As a real dialog refuses clicks outside its modal window.
    if (std::string modal = QVModalWindowName(); !modal.empty() && !InsideWindow(step.kind))
      return fail(modal + " is open in front; the step lies outside it");
    switch (step.kind) {
      case HostStep::kShow: {
        // The first match in loading order wins, so when two panels share a kind, the later one
        // can be reached only by its name.
        for (size_t i = 0; i < panels.size(); ++i)
          if (panels[i].name == step.args[0] || panels[i].kind == step.args[0]) return Show(i);
        return fail("no panel has that name or kind");
      }
      case HostStep::kChoose:
      case HostStep::kToggle:
      case HostStep::kType:
      case HostStep::kPress:
      case HostStep::kSelectRow:
      case HostStep::kToggleCell: {
        if (shown < 0) return fail("no panel is shown");
        PDEUserAction act;
        // Press is what remains when no other kind matches, so a kind added to the cases above
        // needs its own branch here, or it would be performed as a click on a button.
        act.kind = step.kind == HostStep::kChoose      ? PDEUserActionKind::kChoose
                   : step.kind == HostStep::kToggle    ? PDEUserActionKind::kToggle
                   : step.kind == HostStep::kType      ? PDEUserActionKind::kType
                   : step.kind == HostStep::kSelectRow ? PDEUserActionKind::kSelectRow
                   : step.kind == HostStep::kToggleCell ? PDEUserActionKind::kToggleCell
                                                        : PDEUserActionKind::kPress;
        act.control = step.args[0];
        // The words map by position: toggle-cell TABLE ROW COLUMN gives control, value and column,
        // select-row TABLE ROW gives control and value, and press gives the control alone.
        if (step.args.size() > 1) act.value = step.args[1];
        if (step.args.size() > 2) act.column = step.args[2];
        PDEUserActionPerformer* performer = PDEGetUserActionPerformer();
        if (!performer) return fail("no window system is there to act on the control");
        std::string reason;
        Trace(panels[static_cast<size_t>(shown)], "user: " + Shown(step));
        // Zero means success. The call can run a modal window, which takes further steps of the
        // script through the event source in Run before perform returns.
        if (performer->perform(*panels[static_cast<size_t>(shown)].panel, view, act, &reason) != 0)
          return fail(reason.empty() ? "the control did not take the act" : reason);
        return true;
      }
      case HostStep::kAlert:
        // Nothing is shown yet: the answer waits in a queue until an alert asks for it. The alert
        // step must therefore be taken before the alert comes up, normally just ahead of the press
        // that raises it.
        PDEQueueModalAnswer({PDEModalKind::kAlert, false, step.args[0]});
        return true;
      case HostStep::kOpen:
        PDEQueueModalAnswer({PDEModalKind::kOpenPanel, false, step.args[0]});
        return true;
      case HostStep::kOpenCancel:
        PDEQueueModalAnswer({PDEModalKind::kOpenPanel, true, std::string()});
        return true;
      case HostStep::kPPD: {
        if (!ppd) return fail("the queue has no PPD");
        std::string why;
        if (!ppd->Mark(step.args[0], step.args[1], &why)) return fail(why);
        CFRef<CFStringRef> option = MakeString(step.args[0]), choice = MakeString(step.args[1]);
        // Panels that are not shown are told as well, since each may depend on the option.
        for (Panel& p : panels) {
          p.panel->PPDOptionKeyValueDidChange(option.get(), choice.get());
          Trace(p, "PPDOptionKeyValueDidChange:" + step.args[0] + " ppdChoice:" + step.args[1]);
        }
        return true;
      }
      case HostStep::kPaper:
        // The callback already lends the new page format when the notification goes out, so a
        // panel that asks for it on hearing the news gets the new paper.
        if (!SetPageFormat(step.args[0], step.width, step.height, step.orientation)) return false;
        PostPaperChange();
        return true;
      case HostStep::kScaleToPaper: {
        SInt32 scaleToPaper = 2;
        CFRef<CFNumberRef> mapping(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &scaleToPaper));
        CFRef<CFNumberRef> width(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &step.width));
        CFRef<CFNumberRef> height(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &step.height));
        CFRef<CFStringRef> name = MakeString(step.args[0]);
        // These go into the print settings and leave the document's page format alone, unlike the
        // paper step. The last argument, false, leaves each entry unlocked.
        PMPrintSettingsSetValue(settings.get(), kQVPageToPaperMappingTypeKey, mapping.get(), false);
        PMPrintSettingsSetValue(settings.get(), kQVPMPaperNameKey, name.get(), false);
        PMPrintSettingsSetValue(settings.get(), kQVPMPaperWidthKey, width.get(), false);
        PMPrintSettingsSetValue(settings.get(), kQVPMPaperHeightKey, height.get(), false);
        PostPaperChange();
        return true;
      }
      case HostStep::kPrint:
        // Print's "printed" flag is the dialog's closed flag, so a job stopped by a panel leaves
        // the dialog open.
        return Print(closed, problem);
      case HostStep::kCancel:
        *closed = true;
        out << "Job cancelled.\n";
        return true;
    }
    return fail("unknown step");
  }

  // May run twice, at the end of Run and again from the destructor; the second time the lists are
  // empty and nothing is left to release.
  void Release() {
    // Panels go before the plug-ins that made them, the newest first.
    while (!panels.empty()) {
      Trace(panels.back(), "release");
      panels.pop_back();
    }
    shown = -1;
    view = nullptr;
    while (!plugIns.empty()) plugIns.pop_back();
    // The queue lies outside this object, so answers left in it could reach the alerts of a later
    // dialog.
    PDEClearModalAnswers();
  }
};

PDEHost::PDEHost(std::ostream& out, std::ostream& err) : s_(new State(out, err)) {}

PDEHost::~PDEHost() { s_->Release(); }

size_t PDEHost::PanelCount() const { return s_->panels.size(); }

// Sets up everything the panels will ask for, and returns false after writing the error at the
// first thing that cannot be made. Without a PPD path the callback lends a null PPD, and without a
// printer identifier the session gets no printer from here.
bool PDEHost::Open(const PDEHostOptions& options) {
  State& s = *s_;
  s.trace = options.trace;
  if (!options.ppdPath.empty()) {
    std::string why;
    s.ppd = HostPPD::Open(options.ppdPath, &why);
    if (!s.ppd) {
      s.Error(why);
      return false;
    }
  }

  if (PMCreateSession(s.session.out()) != kPMNoError || PMCreatePrintSettings(s.settings.out()) != kPMNoError) {
    s.Error("cannot make the print session");
    return false;
  }
  if (s.ppd) {
    // The dialog lends the PPD record itself; the data holds its address.
    ppd_file_s* record = s.ppd->get();
    // Copies the bytes of the pointer variable, not of the record: eight bytes on a 64-bit system.
    // The record itself stays with s.ppd.
    s.ppdReference = CFRef<CFDataRef>(
        CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(&record), sizeof record));
    PMSessionSetDataInSession(s.session.get(), kPMPPDReferenceKey, s.ppdReference.get());
  }
  if (!options.printerID.empty()) {
    // Stays null when no device URI was given, and the printer is then created without one. A URI
    // that was given but cannot be parsed is an error.
    CFRef<CFURLRef> uri;
    if (!options.deviceURI.empty()) {
      CFRef<CFStringRef> text = MakeString(options.deviceURI);
      uri = CFRef<CFURLRef>(text ? CFURLCreateWithString(kCFAllocatorDefault, text.get(), nullptr) : nullptr);
      if (!uri) {
        s.Error("the device URI " + options.deviceURI + " is not a URI");
        return false;
      }
    }
    CFRef<CFStringRef> id = MakeString(options.printerID);
    if (!id || QVPMPrinterCreate(id.get(), uri.get(), s.printer.out()) != kPMNoError ||
        PMSessionSetCurrentPMPrinter(s.session.get(), s.printer.get()) != kPMNoError) {
      s.Error("cannot make the printer " + options.printerID);
      return false;
    }
  } else if (!options.deviceURI.empty()) {
    s.Note("the device URI is not used without a printer identifier");
  }

  if (!options.settingsPath.empty()) {
    std::string bytes, problem;
    if (!QVHostReadFile(options.settingsPath, "the print settings", &bytes, &problem)) {
      s.Error(problem);
      return false;
    }
    CFRef<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                                       static_cast<CFIndex>(bytes.size())));
    CFStringRef why = nullptr;
    // Containers stay mutable, as the dialog's own settings are: a plug-in adds to them.
    CFRef<CFPropertyListRef> plist(
        CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), kCFPropertyListMutableContainers, &why));
    // The parser's error string comes with a reference to release. The holder is set up before the
    // check, so the early return releases it too.
    CFRef<CFStringRef> whyHolder(why);
    if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID()) {
      s.Error("the print settings " + options.settingsPath + " are no property-list dictionary" +
              (why ? ": " + Text(why) : std::string()));
      return false;
    }
    // Lays the file's entries over the fresh settings, so those the file does not mention stay.
    // The lambda captures nothing, as it must to serve as a C callback; the settings come in
    // through the context argument.
    CFDictionaryApplyFunction(
        static_cast<CFDictionaryRef>(plist.get()),
        [](const void* key, const void* value, void* settings) {
          if (CFGetTypeID(key) == CFStringGetTypeID())
            PMPrintSettingsSetValue(static_cast<PMPrintSettings>(settings), static_cast<CFStringRef>(key), value, false);
        },
        s.settings.get());
  }

  // The fallback is A4 in points. DefaultPaper writes to the three variables only when it finds a
  // usable size, so its result needs no check: with no PPD, or one without a default size, these
  // values stand.
  std::string paper = "A4";
  double width = 595, height = 842;
  if (s.ppd) s.ppd->DefaultPaper(&paper, &width, &height);
  if (!s.SetPageFormat(paper, width, height, kPMPortrait)) return false;

  // The page format is already in the callback, put there by SetPageFormat.
  s.callback->ppd = s.ppd ? s.ppd->get() : nullptr;
  s.callback->session = s.session.get();
  s.callback->settings = s.settings.get();
  return true;
}

// Loads one plug-in and appends its panels to those already there. False means the bundle could
// not be used at all; a bundle that loads but offers no panel only earns a note, and its plug-in
// is kept.
bool PDEHost::LoadBundle(const std::string& path) {
  State& s = *s_;
  std::string why;
  NSBundle* bundle = NSBundle::bundleWithPath(path, &why);
  const QVBundleClass* principal = bundle ? bundle->principalClass(&why) : nullptr;
  if (!principal) {
    s.Error(why);
    return false;
  }
  std::unique_ptr<NSObject> object(principal->create());
  // The class is known only by what the bundle declares, so the cast checks it. On failure object
  // still owns the instance and deletes it on return.
  auto* plugIn = dynamic_cast<PDEPlugIn*>(object.get());
  if (!plugIn) {
    s.Error("the principal class " + std::string(principal->name) + " of the bundle " + bundle->bundlePath() +
            " is no print-dialog plug-in");
    return false;
  }
  // Ownership passes to owned as a PDEPlugIn; without the release the same instance would be
  // deleted twice.
  object.release();
  std::unique_ptr<PDEPlugIn> owned(plugIn);
  if (!owned->initWithBundle(bundle)) {
    s.Error("the plug-in " + std::string(principal->name) + " refuses its bundle " + bundle->bundlePath());
    return false;
  }
  std::optional<PDEPanelList> panels = owned->PDEPanelsForType(kPDEPrintDialogPanelTypeID, s.callback);
  if (!panels || panels->empty()) s.Note("the bundle " + bundle->bundlePath() + " offers no panel");
  // Remembers where this bundle's panels begin, so that the trace below leaves out those of
  // bundles loaded earlier.
  size_t first = s.panels.size();
  if (panels) {
    for (auto& panel : *panels) {
      if (!panel) continue;
      Panel p;
      p.panel = std::move(panel);
      p.name = Text(p.panel->panelName().get());
      p.kind = Text(p.panel->panelKind().get());
      s.panels.push_back(std::move(p));
    }
  }
  for (size_t i = first; i < s.panels.size(); ++i) {
    Panel& p = s.panels[i];
    s.Trace(p, "panelName", p.name);
    s.Trace(p, "panelKind", p.kind);
    CFRef<CFArrayRef> keys = p.panel->supportedPPDOptionKeys();
    std::string list;
    // A panel may return no array at all; testing keys in the condition skips the loop then, and
    // the trace says "none".
    for (CFIndex k = 0; keys && k < CFArrayGetCount(keys.get()); ++k)
      list += (k ? " " : "") + Text(CFArrayGetValueAtIndex(keys.get(), k));
    s.Trace(p, "supportedPPDOptionKeys", list.empty() ? "none" : list);
  }
  s.plugIns.push_back(std::move(owned));
  return true;
}

// Plays the whole session and returns 0, or 1 when a step, an alert's answer or the printing
// failed. Because it releases the panels at the end, another run needs the bundles loaded again.
int PDEHost::Run(const std::vector<HostStep>& steps) {
  State& s = *s_;
  bool failed = false;
  auto alertsOnOpening = [&]() {
    std::string problem;
    if (s.ShowAlerts(&problem)) return;
    s.Error(problem);
    failed = true;
  };
  // Every panel is restored, not just the first to be shown, because all of them save and are
  // asked when the job prints. A failed restore is noted and does not fail the run.
  for (Panel& p : s.panels) {
    CFTypeRef error = nullptr;
    bool restored = p.panel->restoreValuesAndReturnError(&error);
    CFRef<CFTypeRef> errorHolder(error);
    s.Trace(p, "restoreValuesAndReturnError:", YesNo(restored));
    if (!restored) s.Note(p.name + " could not restore its values" + (error ? ": " + Text(error) : std::string()));
  }
  if (!s.panels.empty()) s.Show(0);
  // Restoring and showing can already raise alerts. They are printed here so that they are not
  // taken for those of the first step.
  alertsOnOpening();

  bool closed = false, endsDialog = false;
  const HostStep* closing = nullptr;
  size_t next = 0;
  auto take = [&]() {
    // The index moves on before the step runs. If the step opens a modal window, the event source
    // below calls take again from inside, and that call must get the following step, not this one.
    const HostStep& step = steps[next++];
    // Set by the attempt, not by its success. If a panel stops an explicit print as the last step,
    // the job is not printed again below; the run ends with "Job cancelled." and returns 0.
    endsDialog = endsDialog || step.kind == HostStep::kPrint || step.kind == HostStep::kCancel;
    if (!s.Step(step, &closed)) failed = true;
    if (closed && !closing) closing = &step;
  };
  // A modal window that a panel runs takes the script's next steps as the user's acts,
  // until the window's own code ends the run (or the steps run out, which aborts it).
  QVSetUserEventSource([&]() -> bool {
    // The same limits as the loop below. Returning false tells the modal window that no more user
    // acts will come.
    if (failed || closed || next >= steps.size()) return false;
    take();
    return !failed;
  });
  while (next < steps.size() && !failed && !closed) take();
  // The source refers to local variables of this function, so it must be removed before they go
  // out of scope.
  QVSetUserEventSource(nullptr);
  if (!failed && closed && next < steps.size()) {
    // The script meant more than the dialog took: what it checks did not happen.
    const HostStep& left = steps[next];
    s.Error(left.origin + ": " + Shown(left) + ": the dialog closed at " + closing->origin + " (" + closing->text +
            "); " + StepsCount(steps.size() - next) + " not run");
    failed = true;
  }
  // A script that neither prints nor cancels ends as if the user had clicked Print.
  if (!failed && !closed && !endsDialog) {
    std::string problem;
    if (!s.Print(&closed, &problem)) {
      s.Error("print at the end of the steps: " + problem);
      failed = true;
    }
  }
  // Also covers a failed script and a job that a panel stopped: a dialog still open at this point
  // counts as cancelled.
  if (!closed) s.out << "Job cancelled.\n";
  // Must come before Release, which empties the queue.
  if (size_t left = PDEPendingModalAnswers()) s.Note(std::to_string(left) + " queued answers were never asked for");
  s.Release();
  s.ShowAlerts(nullptr);  // one that a panel ran as it went
  return failed ? 1 : 0;
}

// Lists the full paths of the installed plug-ins in sorted order. The folder is reported even when
// it cannot be opened, and the list is then empty.
std::vector<std::string> QVInstalledPlugIns(std::string* folder) {
  std::string dir = QVRootPath(QV_PLUGIN_DIR);
  if (folder) *folder = dir;
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // ".plugin" has seven characters, and the name must be longer, so an entry called just
      // ".plugin" is left out. For "a.plugin" the comparison starts at index 1.
      if (name.size() > 7 && name.compare(name.size() - 7, 7, ".plugin") == 0) found.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting gives the same list on each run for the same folder.
  std::sort(found.begin(), found.end());
  return found;
}
