// The seam between a scripted user and the panels' controls.  The print-dialog host turns
// a script's steps into acts on named controls of the shown panel's view and hands them
// to the installed performer: from the start the window system's, which finds the control
// by name and makes it act as a click or typing would (QVPerformUserAction); a plug-in
// whose panel is no view of the window system may install its own.  Answers to modal
// alerts and open panels are the window system's queue (QVUserActions.h), here under the
// plug-in layer's names.
#pragma once

#include <string>

#include "QVUserActions.h"

class NSView;
class PDEPanel;

using PDEUserActionKind = QVUserActionKind;

struct PDEUserAction {
  PDEUserActionKind kind;
  std::string control;  // the control's name (identifier) in the view
  std::string value;    // item title, text or table row; empty for kToggle and kPress
  std::string column = {};  // kToggleCell: the column's identifier
};

class PDEUserActionPerformer {
 public:
  virtual ~PDEUserActionPerformer();
  // 0 when the act was done; -1, with the reason, when the view has no such control or
  // the control does not take the act.
  virtual int perform(PDEPanel& panel, NSView* view, const PDEUserAction& act, std::string* reason) = 0;
};

// The performer is not owned; null removes it (the window system's is not put back).
void PDESetUserActionPerformer(PDEUserActionPerformer* performer);
PDEUserActionPerformer* PDEGetUserActionPerformer();
// The window system's performer, the one installed from the start.
PDEUserActionPerformer* PDEWindowSystemUserActionPerformer();

using PDEModalKind = QVModalKind;
using PDEModalAnswer = QVModalAnswer;

inline void PDEQueueModalAnswer(const PDEModalAnswer& answer) { QVQueueModalAnswer(answer); }
inline bool PDETakeModalAnswer(PDEModalKind kind, PDEModalAnswer* answer) { return QVTakeModalAnswer(kind, answer); }
inline size_t PDEPendingModalAnswers() { return QVPendingModalAnswers(); }
inline void PDEClearModalAnswers() { QVClearModalAnswers(); }
