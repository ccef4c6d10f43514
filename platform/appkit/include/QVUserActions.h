// The scripted user's side of the window system: acts on controls named by their
// identifier (what a click or typing does to them), and the answers that wait for the
// alerts and open panels still to come.  The print-dialog host turns its script's steps
// into these; answers are queued before the act that brings the alert or panel up, and
// an alert or open panel takes the earliest answer of its kind when it runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class NSView;

enum class QVUserActionKind {
  kChoose,  // select the item with the value as title (pop-up, tab view, radio group)
  kToggle,  // click a check box
  kType,    // replace a text field's text with the value and end editing
  kPress,   // click a push button
  kSelectRow,   // click a table's row: the value is its index from 0 (digits) or a text it shows
  kToggleCell,  // click the check-box cell of the column (identifier) in the row (as kSelectRow)
};

// Finds the control by its identifier, in the window of the running modal session when
// there is one, else below the view, and acts on it.  0 when the act was done; -1, with
// the reason, when there is no such control or it does not take the act.  A control that
// exists elsewhere (outside the modal window, in a view or window not shown) is named so.
int QVPerformUserAction(NSView* view, QVUserActionKind kind, std::string_view control, std::string_view value,
                        std::string* reason, std::string_view column = {});

// The title of the window of the running modal session in quotes ("the modal window"
// when it has none), for messages; empty when no modal session runs.
std::string QVModalWindowName();

enum class QVModalKind { kAlert, kOpenPanel };

struct QVModalAnswer {
  QVModalKind kind;
  bool cancel;        // open panel: the user cancelled
  std::string value;  // alert: the title of the button pressed; open panel: the path chosen
};

// Answers wait in the order queued; taking gives the earliest one of that kind.
void QVQueueModalAnswer(const QVModalAnswer& answer);
bool QVTakeModalAnswer(QVModalKind kind, QVModalAnswer* answer);
// The number of answers still waiting, and dropping them.
size_t QVPendingModalAnswers();
void QVClearModalAnswers();
