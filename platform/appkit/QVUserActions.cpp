/*
 * Performs acts on controls found by name and keeps the answers for coming alerts and open panels.
 * An act is searched for its control below the modal window's content view, or below the given
 * view when no modal run is on, and goes to the QVUser call that fits the control's type. The
 * answers form one queue for the whole process, guarded by a mutex.
 */
#include "QVUserActions.h"

#include <deque>
#include <mutex>

#include "AppKitInternal.h"
#include "QVUserEvents.h"

using qvappkit::MakeString;

int QVPerformUserAction(NSView* view, QVUserActionKind kind, std::string_view control, std::string_view value,
                        std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return -1;
  };
  const std::string name(control);
  NSWindow* modal = NSApplication::sharedApplication()->modalWindow();
  NSView* root = modal ? modal->contentView() : view;
  if (!root) return fail("no view is shown");
  NSView* v = QVFindViewWithIdentifier(root, name);
  if (!v) return fail("no control is named " + name + (modal ? " in the modal window" : ""));
  CFRef<CFStringRef> text = MakeString(value);
  // Checked for every kind of act, even those that do not use the value.
  if (!text) return fail("the value is not UTF-8");
  switch (kind) {
    case QVUserActionKind::kChoose:
      if (auto* p = dynamic_cast<NSPopUpButton*>(v)) return QVUserChooseItemTitled(p, text.get(), reason);
      if (auto* t = dynamic_cast<NSTabView*>(v)) return QVUserSelectTabLabeled(t, text.get(), reason);
      if (auto* m = dynamic_cast<NSMatrix*>(v)) return QVUserSelectCellTitled(m, text.get(), reason);
      return fail(name + " has nothing to choose from");
    case QVUserActionKind::kToggle: {
      auto* b = dynamic_cast<NSButton*>(v);
      if (!b || b->buttonType() != NSButtonTypeSwitch) return fail(name + " is no check box");
      return QVUserClick(b, reason);
    }
    case QVUserActionKind::kType:
      if (auto* f = dynamic_cast<NSTextField*>(v)) return QVUserReplaceText(f, text.get(), reason);
      return fail(name + " is no text field");
    case QVUserActionKind::kPress:
      if (auto* b = dynamic_cast<NSButton*>(v)) return QVUserClick(b, reason);
      return fail(name + " is no button");
  }
  return fail("unknown act");
}

namespace {

struct Answers {
  std::mutex lock;
  std::deque<QVModalAnswer> queue;
};

Answers& TheAnswers() {
  // Never deleted, so the queue can still be used while other statics are destroyed at exit.
  static auto* answers = new Answers;
  return *answers;
}

}  // namespace

void QVQueueModalAnswer(const QVModalAnswer& answer) {
  std::lock_guard<std::mutex> g(TheAnswers().lock);
  TheAnswers().queue.push_back(answer);
}

bool QVTakeModalAnswer(QVModalKind kind, QVModalAnswer* answer) {
  // Search and removal share one lock, so two threads cannot take the same answer.
  std::lock_guard<std::mutex> g(TheAnswers().lock);
  auto& q = TheAnswers().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    // Answers of the other kind keep their place: from panel P, alert A, alert B, a request for an
    // alert takes A and leaves P and B.
    if (it->kind != kind) continue;
    if (answer) *answer = *it;
    q.erase(it);
    return true;
  }
  return false;
}

size_t QVPendingModalAnswers() {
  std::lock_guard<std::mutex> g(TheAnswers().lock);
  return TheAnswers().queue.size();
}

void QVClearModalAnswers() {
  std::lock_guard<std::mutex> g(TheAnswers().lock);
  TheAnswers().queue.clear();
}
