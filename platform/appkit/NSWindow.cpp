#include "NSWindow.h"

#include <algorithm>

#include "AppKitInternal.h"
#include "NSNibSettings.h"
#include "QVUserActions.h"

using qvappkit::MakeString;
using qvappkit::Utf8;

// ---- windows ----

NSWindow::NSWindow(NSRect contentRect) : frame_(contentRect), ownContent_(new NSView(contentRect)) {
  ownContent_->setFrameOrigin(NSMakePoint(0, 0));
  setContentView(ownContent_.get());
}

NSWindow::~NSWindow() {
  // Editing is aborted while the editor still exists; the members are destroyed only after this
  // body.
  if (editor_.delegate()) editor_.delegate()->abortEditing();
  // A content view set from outside is not owned and may outlive the window, so its back pointer
  // is cleared.
  if (content_) content_->contentOf_ = nullptr;
  content_ = nullptr;
}

void NSWindow::center() {
  // The default 480 by 360 window lands at x = (1440 - 480) / 2 = 480 and y = (900 - 360) * 2 / 3
  // = 360, which leaves 180 above it.
  frame_.origin.x = kQVScreenFrame.origin.x + (kQVScreenFrame.size.width - frame_.size.width) / 2;
  // A third of the free height above the window, two thirds below: a little above the middle.
  frame_.origin.y = kQVScreenFrame.origin.y + (kQVScreenFrame.size.height - frame_.size.height) * 2 / 3;
}

void NSWindow::setContentView(NSView* view) {
  if (!view || view == content_) return;
  // Both ends of the link change together, so a view is the content of one window at a time. A
  // replaced default view stays owned by ownContent_ until the window goes.
  if (content_) content_->contentOf_ = nullptr;
  view->removeFromSuperview();
  if (view->contentOf_) view->contentOf_->content_ = nullptr;
  view->contentOf_ = this;
  content_ = view;
}

void NSWindow::makeKeyAndOrderFront(NSObject*) { visible_ = true; }

void NSWindow::orderOut(NSObject*) { visible_ = false; }

void NSWindow::close() {
  // The modal sessions are left alone: closing a window does not by itself end its run.
  if (editor_.delegate()) editor_.delegate()->abortEditing();
  visible_ = false;
}

bool NSWindow::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"title", "setTitle:", "frame", "setFrame:display:", "center", "contentView",
                          "setContentView:", "isVisible", "makeKeyAndOrderFront:", "orderOut:", "close",
                          "fieldEditor:forObject:"});
}

// title, frame (the content rectangle); subviews go into the content view.
void NSWindow::nibSettings(QVNibSettingList& list) {
  // Built on the first call and shared by all windows, so the lambdas take the window as an
  // argument.
  static const auto* s = &(new QVNibSettings<NSWindow>)
                              ->setting("title", &NSWindow::setTitle)
                              .custom("frame",
                                      [](NSWindow& w, QVNibReader& r) {
                                        NSRect frame;
                                        bool found = false;
                                        if (!r.Rect("frame", &frame, &found)) return false;
                                        if (found) {
                                          w.setFrame(frame);
                                          w.contentView()->setFrame(
                                              NSMakeRect(0, 0, frame.size.width, frame.size.height));
                                        }
                                        return true;
                                      })
                              .contents("subviews", [](NSWindow& w, QVNibReader& r) {
                                return qvappkit::AddNibSubviews(r, w.contentView());
                              });
  NSResponder::nibSettings(list);
  s->addTo(*this, list);
}

// ---- the application ----

namespace {

QVUserEventSource& EventSource() {
  static auto* source = new QVUserEventSource;
  return *source;
}

}  // namespace

void QVSetUserEventSource(QVUserEventSource source) { EventSource() = std::move(source); }

NSApplication* NSApplication::sharedApplication() {
  static NSApplication* app = new NSApplication;
  return app;
}

NSModalResponse NSApplication::runModalForWindow(NSWindow* window) {
  if (!window) return NSModalResponseAbort;
  window->makeKeyAndOrderFront(nullptr);
  // Pushed before the first act, so that modalWindow() and the stop calls find this run.
  sessions_.push_back(Session{window, false, NSModalResponseContinue});
  // The slot is reached by index because an act may start a nested run, whose push_back can move
  // the sessions.
  size_t depth = sessions_.size();
  while (!sessions_[depth - 1].stopped) {
    // A copy: the act may replace the source.
    QVUserEventSource source = EventSource();
    if (!source || !source()) {
      // Nobody is left to end the run; it ends as the platform's does when aborted.
      if (!sessions_[depth - 1].stopped) {
        // Reached only if the last act did not stop the run itself; a code given by such a stop is
        // kept.
        sessions_[depth - 1].stopped = true;
        sessions_[depth - 1].code = NSModalResponseAbort;
      }
    }
  }
  NSModalResponse code = sessions_[depth - 1].code;
  sessions_.resize(depth - 1);
  return code;
}

void NSApplication::stopModalWithCode(NSModalResponse code) {
  if (sessions_.empty()) return;
  Session& s = sessions_.back();
  // The first stop decides the code. A second one in the same act neither changes it nor reaches
  // the outer run.
  if (s.stopped) return;
  s.stopped = true;
  s.code = code;
}

bool NSApplication::sendAction_to_from(std::string_view action, NSObject* target, NSObject* sender) {
  if (action.empty() || !target) return false;
  auto* p = dynamic_cast<NSObjectProtocol*>(target);
  if (!p || !p->respondsToSelector(action)) return false;
  return p->performSelector(action, sender);
}

// ---- alerts ----

void NSAlert::addButtonWithTitle(CFStringRef title) {
  // A null title still adds a button, so later buttons keep their response codes.
  buttons_.push_back(CFRef<CFStringRef>::Retain(title ? title : CFSTR("")));
}

NSModalResponse NSAlert::runModal() {
  if (buttons_.empty()) addButtonWithTitle(CFSTR("OK"));
  NSApplication::ShownAlert shown;
  shown.message = Utf8(message_.get());
  shown.informative = Utf8(informative_.get());
  for (auto& b : buttons_) shown.buttons.push_back(Utf8(b.get()));
  size_t pressed = 0;
  QVModalAnswer answer;
  if (QVTakeModalAnswer(QVModalKind::kAlert, &answer)) {
    shown.answered = true;
    shown.answer = answer.value;
    auto it = std::find(shown.buttons.begin(), shown.buttons.end(), answer.value);
    if (it != shown.buttons.end()) pressed = static_cast<size_t>(it - shown.buttons.begin());
  }
  shown.response = NSAlertFirstButtonReturn + static_cast<NSModalResponse>(pressed);
  NSApplication::sharedApplication()->alerts_.push_back(shown);
  return shown.response;
}

// ---- open panels ----

NSModalResponse NSOpenPanel::runModalForDirectory_file_types(const std::string& directory, const std::string&,
                                                             const std::vector<std::string>* types) {
  directory_ = directory;
  types_ = types ? *types : std::vector<std::string>();
  return runModal();
}

NSModalResponse NSOpenPanel::runModal() {
  // Cleared first, so a cancelled run does not leave the former choice in URLs().
  chosen_.clear();
  QVModalAnswer answer;
  if (!QVTakeModalAnswer(QVModalKind::kOpenPanel, &answer) || answer.cancel || answer.value.empty())
    return NSModalResponseCancel;
  std::string path = answer.value;
  if (path[0] != '/') path = (directory_.empty() ? std::string() : directory_ + "/") + path;
  if (!types_.empty()) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash: /a.d/file has no extension, /a/b.tar.gz has gz. The
    // comparison is exact, so PDF does not match pdf.
    std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot + 1) : "";
    if (std::find(types_.begin(), types_.end(), ext) == types_.end()) return NSModalResponseCancel;
  }
  chosen_.push_back(path);
  return NSModalResponseOK;
}

std::vector<CFRef<CFURLRef>> NSOpenPanel::URLs() const {
  std::vector<CFRef<CFURLRef>> urls;
  for (const std::string& p : chosen_) {
    CFRef<CFStringRef> s = MakeString(p);
    // A path that cannot be converted is left out, so the list may be shorter than filenames().
    if (!s) continue;
    CFRef<CFURLRef> u(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, s.get(), kCFURLPOSIXPathStyle, false));
    if (u) urls.push_back(std::move(u));
  }
  return urls;
}
