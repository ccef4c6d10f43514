/*
 * Gives a button its value, click and nib behaviour on top of a single cell, which holds the
 * state. Values set as text or number and the user's clicks all end in setState, where the cell
 * decides which state results. A click changes the state before the action is sent, so the
 * action's receiver reads the new one.
 */
#include "NSButton.h"

#include "AppKitInternal.h"
#include "NSNibSettings.h"

CFRef<CFStringRef> NSButton::stringValue() const {
  // Formats the state itself, so a button never set yields "0" and a mixed one "-1".
  return CFRef<CFStringRef>(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%d"), intValue()));
}

// A null text or one with no leading number means off; "5" becomes on, because the cell reduces
// other numbers to on.
void NSButton::setStringValue(CFStringRef value) { setState(value ? CFStringGetIntValue(value) : 0); }

bool NSButton::performClick() {
  if (!isEnabled()) return false;
  NSButtonType t = buttonType();
  if (t == NSButtonTypeSwitch)
    setState(cell_.nextState());
  else if (t == NSButtonTypeRadio)
    setState(NSControlStateValueOn);
  // A push button arrives here with its state unchanged.
  sendAction();
  return true;
}

bool NSButton::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"title", "setTitle:", "state", "setState:", "buttonType", "setButtonType:", "image",
                          "setImage:", "allowsMixedState", "setAllowsMixedState:", "performClick:"}) ||
         NSControl::respondsToSelector(s);
}

// buttonType ("push", "switch", "radio"), title, allowsMixedState, state.
void NSButton::nibSettings(QVNibSettingList& list) {
  // Built on first use and kept for the life of the process, one table for all buttons. The cell
  // turns a mixed state into on unless mixed is already allowed, hence allowsMixedState ahead of
  // state.
  static const auto* s = &(new QVNibSettings<NSButton>)
                              ->choice("buttonType", &NSButton::setButtonType, qvappkit::NibButtonTypes())
                              .setting("title", &NSButton::setTitle)
                              .setting("allowsMixedState", &NSButton::setAllowsMixedState)
                              .setting("state", &NSButton::setState);
  NSControl::nibSettings(list);
  s->addTo(*this, list);
}
