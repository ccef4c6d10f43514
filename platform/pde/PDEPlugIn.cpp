#include "PDEPlugIn.h"

#include <mutex>

#include "PDEUserActions.h"

PDEPluginCallback::~PDEPluginCallback() = default;
PDEPanel::~PDEPanel() = default;
PDEPlugIn::~PDEPlugIn() = default;
PDEUserActionPerformer::~PDEUserActionPerformer() = default;

namespace {

class WindowSystemPerformer : public PDEUserActionPerformer {
 public:
  int perform(PDEPanel&, NSView* view, const PDEUserAction& act, std::string* reason) override {
    return QVPerformUserAction(view, act.kind, act.control, act.value, reason, act.column);
  }
};

struct Seam {
  std::mutex lock;
  WindowSystemPerformer windowSystem;
  PDEUserActionPerformer* performer = &windowSystem;
};

Seam& TheSeam() {
  // Never destroyed, so the built-in performer's address stays good until the process ends.
  static Seam* seam = new Seam;
  return *seam;
}

}  // namespace

void PDESetUserActionPerformer(PDEUserActionPerformer* performer) {
  std::lock_guard<std::mutex> g(TheSeam().lock);
  TheSeam().performer = performer;
}

PDEUserActionPerformer* PDEGetUserActionPerformer() {
  // The lock covers reading the pointer, not using it afterwards.
  std::lock_guard<std::mutex> g(TheSeam().lock);
  return TheSeam().performer;
}

PDEUserActionPerformer* PDEWindowSystemUserActionPerformer() { return &TheSeam().windowSystem; }
