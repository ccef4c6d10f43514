// The seam between a scripted user and the panels' controls.  The print-dialog host turns
// a script's steps into acts on named controls of the shown panel's view and hands them
// to the installed performer (the window system's, which finds the control by name and
// makes it act as a click or typing would).  Answers to modal alerts and open panels are
// queued before the act that brings them up; the window system takes them when it runs
// the alert or the panel.
#pragma once

#include <functional>
#include <string>

class NSView;
class PDEPanel;

enum class PDEUserActionKind {
  kChoose,  // select the item with the value as title (pop-up, tab view, radio group)
  kToggle,  // click a check box
  kType,    // replace a text field's text with the value and end editing
  kPress,   // click a push button
};

struct PDEUserAction {
  PDEUserActionKind kind;
  std::string control;  // the control's name (identifier) in the view
  std::string value;    // item title or text; empty for kToggle and kPress
};

class PDEUserActionPerformer {
 public:
  virtual ~PDEUserActionPerformer();
  // 0 when the act was done; -1, with the reason, when the view has no such control or
  // the control does not take the act.
  virtual int perform(PDEPanel& panel, NSView* view, const PDEUserAction& act, std::string* reason) = 0;
};

// The performer is not owned; null removes it.
void PDESetUserActionPerformer(PDEUserActionPerformer* performer);
PDEUserActionPerformer* PDEGetUserActionPerformer();

enum class PDEModalKind { kAlert, kOpenPanel };

struct PDEModalAnswer {
  PDEModalKind kind;
  bool cancel;        // open panel: the user cancelled
  std::string value;  // alert: the title of the button pressed; open panel: the path chosen
};

// Answers wait in the order queued; taking gives the earliest one of that kind.
void PDEQueueModalAnswer(const PDEModalAnswer& answer);
bool PDETakeModalAnswer(PDEModalKind kind, PDEModalAnswer* answer);
// The number of answers still waiting, and dropping them.
size_t PDEPendingModalAnswers();
void PDEClearModalAnswers();

// While a panel runs a modal window, the user's further acts come from the host: the
// source performs the script's next step and answers false when there is none (or it
// failed).  The source is not owned; none removes it.
using PDEModalStepSource = std::function<bool()>;
void PDESetModalStepSource(PDEModalStepSource source);
// One act of the host's source; false without a source.
bool PDERunNextModalStep();
