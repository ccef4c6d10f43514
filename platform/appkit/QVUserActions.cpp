/*
 * Turns one scripted user act, a control's name plus a text value, into a call on the matching
 * control, and keeps a queue of prepared answers for modal panels. QVPerformUserAction finds the
 * view by identifier, inside the modal window if one is open, then picks the QVUser function by
 * act and by the view's dynamic type; those functions check that the control can be reached and
 * fill in the reason when they refuse. The answer functions share one mutex-guarded queue: answers
 * are put in ahead of time and taken out later by kind.
 */
#include "QVUserActions.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "AppKitInternal.h"
#include "QVUserEvents.h"

using qvappkit::MakeString;
using qvappkit::Utf8;

namespace {

// Nine digits at most, so the later std::stoi cannot overflow an int: 999999999 still fits. Empty
// text, a sign or a tenth digit makes the value a text to look for instead of a row number.
bool IsIndex(std::string_view s) {
  return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string WindowName(NSWindow* w) {
  std::string title = w ? Utf8(w->title().get()) : std::string();
  return title.empty() ? std::string("the modal window") : "the window \"" + title + "\"";
}

// Why the control is not there to act on: it lies outside the modal window, in a view or
// window that is not shown, or nowhere.
std::string Missing(const std::string& name, NSWindow* modal) {
  // Searches again without the limits of the first lookup, to tell a wrong name from a control
  // that exists but cannot be acted on now.
  std::vector<NSView*> elsewhere = QVViewsWithIdentifier(name);
  if (modal)
    return elsewhere.empty() ? "no control is named " + name + " in " + WindowName(modal)
                             : name + " lies outside " + WindowName(modal) + ", which is open in front";
  if (elsewhere.empty()) return "no control is named " + name;
  // With several views of that name, the message speaks of the first one only.
  NSWindow* w = elsewhere.front()->window();
  if (w && !w->isVisible()) return name + " is in " + WindowName(w) + ", which is not open";
  return name + " is in a view that is not shown";
}

}  // namespace

std::string QVModalWindowName() {
  NSWindow* modal = NSApplication::sharedApplication()->modalWindow();
  // Empty means that no modal window is open; WindowName itself never gives an empty text, even
  // for an untitled window.
  return modal ? WindowName(modal) : std::string();
}

int QVPerformUserAction(NSView* view, QVUserActionKind kind, std::string_view control, std::string_view value,
                        std::string* reason, std::string_view column) {
  // Each refusal made here goes through this: -1 for the caller, and the text only when a reason
  // was asked for.
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return -1;
  };
  const std::string name(control);
  NSWindow* modal = NSApplication::sharedApplication()->modalWindow();
  // While a modal window is open the search starts at its content view and the caller's view is
  // ignored, so a control behind it is reported by Missing as lying outside.
  NSView* root = modal ? modal->contentView() : view;
  if (!root) return fail("no view is shown");
  NSView* v = QVFindViewWithIdentifier(root, name);
  if (!v) return fail(Missing(name, modal));
  // Converted before the act is looked at, so a value that is not UTF-8 refuses even a press or a
  // toggle, which make no use of the text.
  CFRef<CFStringRef> text = MakeString(value);
  if (!text) return fail("the value is not UTF-8");
  if (kind == QVUserActionKind::kSelectRow || kind == QVUserActionKind::kToggleCell) {
    auto* table = dynamic_cast<NSTableView*>(v);
    if (!table) return fail(name + " is no table");
    NSInteger row = -1;
    // Digits are taken as a row counted from 0, never as a text to search for: "12" means the
    // thirteenth row even if some row shows 12. With 12 rows it is refused, the last being 11.
    if (IsIndex(value)) {
      row = std::stoi(std::string(value));
      if (row >= table->numberOfRows())
        return fail(name + " has no row " + std::string(value) + " (it has " + std::to_string(table->numberOfRows()) +
                    " rows, counted from 0)");
    }
    if (kind == QVUserActionKind::kSelectRow)
      return row >= 0 ? QVUserClickTableRow(table, row, reason) : QVUserClickTableRowShowing(table, text.get(), reason);
    // The search runs only when the value was no index; row is still -1 then, and an index in
    // range skips it.
    if (row < 0 && (row = QVTableRowShowing(table, text.get())) < 0)
      return fail("no row of " + name + " shows " + std::string(value) + " (it has " +
                  std::to_string(table->numberOfRows()) + " rows)");
    CFRef<CFStringRef> columnName = MakeString(column);
    if (!columnName) return fail("the column is not UTF-8");
    return QVUserClickTableCell(table, columnName.get(), row, reason);
  }
  switch (kind) {
    case QVUserActionKind::kChoose:
      if (auto* p = dynamic_cast<NSPopUpButton*>(v)) return QVUserChooseItemTitled(p, text.get(), reason);
      if (auto* t = dynamic_cast<NSTabView*>(v)) return QVUserSelectTabLabeled(t, text.get(), reason);
      if (auto* m = dynamic_cast<NSMatrix*>(v)) return QVUserSelectCellTitled(m, text.get(), reason);
      return fail(name + " has nothing to choose from");
    case QVUserActionKind::kToggle: {
      // Stricter than kPress, which takes any NSButton: here a push button or a radio button is
      // refused.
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
    case QVUserActionKind::kSelectRow:
    case QVUserActionKind::kToggleCell:
      break;
  }
  return fail("unknown act");
}

namespace {

struct Answers {
  std::mutex lock;
  std::deque<QVModalAnswer> queue;
};

Answers& TheAnswers() {
  // Made on first use and never deleted, so the mutex and queue stay usable while other static
  // objects are destroyed at exit.
  static auto* answers = new Answers;
  return *answers;
}

}  // namespace

void QVQueueModalAnswer(const QVModalAnswer& answer) {
  std::lock_guard<std::mutex> g(TheAnswers().lock);
  TheAnswers().queue.push_back(answer);
}

bool QVTakeModalAnswer(QVModalKind kind, QVModalAnswer* answer) {
  std::lock_guard<std::mutex> g(TheAnswers().lock);
  auto& q = TheAnswers().queue;
  // Takes the oldest answer of the kind and leaves the others in their order: from alert, panel,
  // alert, asking for a panel leaves both alerts. A null answer pointer still uses the entry up.
  for (auto it = q.begin(); it != q.end(); ++it) {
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
