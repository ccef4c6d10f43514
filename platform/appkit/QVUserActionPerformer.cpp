// The window system's side of the print-dialog host's script (PDEUserActions.h).
#include "AppKitInternal.h"
#include "PDEUserActions.h"
#include "QVUserEvents.h"

using qvappkit::MakeString;

namespace {

// Carries out one script step: the control is looked up by name, its dynamic type decides which
// QVUser call fits, and that call's result and reason go back unchanged.
class WindowSystemPerformer : public PDEUserActionPerformer {
 public:
  int perform(PDEPanel&, NSView* view, const PDEUserAction& act, std::string* reason) override {
    auto fail = [&](const std::string& why) {
      if (reason) *reason = why;
      return -1;
    };
    NSWindow* modal = NSApplication::sharedApplication()->modalWindow();
    // During a modal run the view passed in is ignored, so a name is searched for only in the
    // modal window.
    NSView* root = modal ? modal->contentView() : view;
    if (!root) return fail("no view is shown");
    NSView* v = QVFindViewWithIdentifier(root, act.control);
    if (!v) return fail("no control is named " + act.control + (modal ? " in the modal window" : ""));
    CFRef<CFStringRef> value = MakeString(act.value);
    // Converted before the kind is looked at, so a malformed value fails even a toggle or a press,
    // which do not use it.
    if (!value) return fail("the value is not UTF-8");
    switch (act.kind) {
      case PDEUserActionKind::kChoose:
        if (auto* p = dynamic_cast<NSPopUpButton*>(v)) return QVUserChooseItemTitled(p, value.get(), reason);
        if (auto* t = dynamic_cast<NSTabView*>(v)) return QVUserSelectTabLabeled(t, value.get(), reason);
        if (auto* m = dynamic_cast<NSMatrix*>(v)) return QVUserSelectCellTitled(m, value.get(), reason);
        return fail(act.control + " has nothing to choose from");
      case PDEUserActionKind::kToggle: {
        auto* b = dynamic_cast<NSButton*>(v);
        // Only switch buttons can be toggled, while kPress below takes any NSButton, check boxes
        // included.
        if (!b || b->buttonType() != NSButtonTypeSwitch) return fail(act.control + " is no check box");
        return QVUserClick(b, reason);
      }
      case PDEUserActionKind::kType:
        if (auto* f = dynamic_cast<NSTextField*>(v)) return QVUserReplaceText(f, value.get(), reason);
        return fail(act.control + " is no text field");
      case PDEUserActionKind::kPress:
        if (auto* b = dynamic_cast<NSButton*>(v)) return QVUserClick(b, reason);
        return fail(act.control + " is no button");
    }
    return fail("unknown act");
  }
};

WindowSystemPerformer& ThePerformer() {
  // Never deleted, so the pointer registered below stays valid until the program ends, and
  // installing twice registers the same object.
  static auto* p = new WindowSystemPerformer;
  return *p;
}

// In a program that links the whole window system the performer is there from the start.
[[maybe_unused]] const bool kInstalled = (QVInstallUserActionPerformer(), true);

}  // namespace

void QVInstallUserActionPerformer() { PDESetUserActionPerformer(&ThePerformer()); }
