/*
 * Converts object values to text and integers, and keeps a cell's state within off, on and mixed.
 * A plain cell stores its value and state separately, while a button cell ties them: a value set
 * on it becomes a state, and the resulting state is written back as the value. The text and
 * integer setters go through the virtual setObjectValue, so they follow the same path.
 */
#include "NSCell.h"

#include "AppKitInternal.h"
#include "NSNibSettings.h"
#include "NSView.h"

// Takes over the caller's reference without another retain. Passing a newly created object to the
// public constructor instead would retain it a second time and leak it.
NSObjectValue NSObjectValue::Adopt(CFTypeRef created) {
  NSObjectValue v;
  v.cf_ = CFRef<CFTypeRef>(created);
  return v;
}

NSObjectValue NSObjectValue::Integer(int value) {
  return Adopt(CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &value));
}

// An image, like any other property-list type, gives none rather than an empty text.
CFRef<CFStringRef> NSObjectValue::stringValue() const {
  CFTypeRef v = cf_.get();
  if (!v) return CFRef<CFStringRef>();
  CFTypeID t = CFGetTypeID(v);
  if (t == CFStringGetTypeID()) return CFRef<CFStringRef>::Retain(static_cast<CFStringRef>(v));
  if (t == CFBooleanGetTypeID())
    return CFRef<CFStringRef>::Retain(CFBooleanGetValue(static_cast<CFBooleanRef>(v)) ? CFSTR("1") : CFSTR("0"));
  if (t == CFNumberGetTypeID()) {
    auto n = static_cast<CFNumberRef>(v);
    if (CFNumberIsFloatType(n)) {
      double d = 0;
      CFNumberGetValue(n, kCFNumberDoubleType, &d);
      // %g keeps six significant digits: 0.5 gives "0.5", but 1234567.0 gives "1.23457e+06".
      return CFRef<CFStringRef>(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%g"), d));
    }
    long long i = 0;
    CFNumberGetValue(n, kCFNumberLongLongType, &i);
    return CFRef<CFStringRef>(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%lld"), i));
  }
  return CFRef<CFStringRef>();
}

// Texts are read up to the first character that is not part of an integer, so "12pt" gives 12.
int NSObjectValue::intValue() const {
  CFTypeRef v = cf_.get();
  if (!v) return 0;
  CFTypeID t = CFGetTypeID(v);
  if (t == CFStringGetTypeID()) return static_cast<int>(CFStringGetIntValue(static_cast<CFStringRef>(v)));
  if (t == CFBooleanGetTypeID()) return CFBooleanGetValue(static_cast<CFBooleanRef>(v)) ? 1 : 0;
  if (t == CFNumberGetTypeID()) {
    double d = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberDoubleType, &d);
    // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(d);
  }
  return 0;
}

// A text or number leaves an earlier image in place; only an image or none replaces it.
void NSCell::setObjectValue(const NSObjectValue& value) {
  value_ = value;
  // An image value, or none, is what an image-showing cell shows.
  if (value.image() || value.isNone()) image_ = value.image();
}

// Any number is accepted and reduced to a valid state: 5 becomes on, and so does -1 while mixed is
// not allowed.
void NSCell::setState(NSControlStateValue state) {
  if (state == NSControlStateValueOff)
    state_ = NSControlStateValueOff;
  else if (state == NSControlStateValueMixed && allowsMixed_)
    state_ = NSControlStateValueMixed;
  else
    state_ = NSControlStateValueOn;
}

NSControlStateValue NSCell::nextState() const {
  // Forbidding mixed does not change the current state, so a cell may still be mixed here; its
  // next state is then off.
  if (!allowsMixed_) return state_ == NSControlStateValueOff ? NSControlStateValueOn : NSControlStateValueOff;
  switch (state_) {
    case NSControlStateValueOn: return NSControlStateValueOff;
    case NSControlStateValueOff: return NSControlStateValueMixed;
    default: return NSControlStateValueOn;
  }
}

bool NSCell::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"objectValue", "setObjectValue:", "stringValue", "setStringValue:", "intValue",
                          "setIntValue:", "title", "setTitle:", "isEnabled", "setEnabled:", "state", "setState:",
                          "image", "setImage:", "font", "setFont:", "tag", "setTag:", "drawWithFrame:inView:",
                          "drawInteriorWithFrame:inView:"});
}

// None and images count as 0 and so switch the button off. The base method is not called, so the
// cell's image stays as it was.
void NSButtonCell::setObjectValue(const NSObjectValue& value) { setState(value.intValue()); }

void NSButtonCell::setState(NSControlStateValue state) {
  NSCell::setState(state);
  // Reads the state back after the base has reduced it, so setting 5 stores 1 and value and state
  // agree. It writes value_ directly because setObjectValue calls setState, and going through it
  // would recurse without end.
  value_ = NSObjectValue::Integer(static_cast<int>(this->state()));
}

bool NSButtonCell::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"buttonType", "setButtonType:", "allowsMixedState", "setAllowsMixedState:"}) ||
         NSCell::respondsToSelector(s);
}

// ---- nib settings ----

std::vector<std::pair<std::string, NSButtonType>> qvappkit::NibButtonTypes() {
  return {{"push", NSButtonTypeMomentaryPushIn}, {"switch", NSButtonTypeSwitch}, {"radio", NSButtonTypeRadio}};
}

void NSCell::nibSettings(QVNibSettingList& list) {
  // setState is virtual, so a call through this member pointer on a button cell reaches the
  // override and updates its value as well. As with the button's table, allowsMixedState precedes
  // state so that -1 can be kept.
  static const auto* s = &(new QVNibSettings<NSCell>)
                              ->setting("title", &NSCell::setTitle)
                              .setting("enabled", &NSCell::setEnabled)
                              .setting("allowsMixedState", &NSCell::setAllowsMixedState)
                              .setting("state", &NSCell::setState)
                              .setting("tag", &NSCell::setTag);
  NSObjectProtocol::nibSettings(list);
  s->addTo(*this, list);
}

void NSButtonCell::nibSettings(QVNibSettingList& list) {
  // Only the button type is added here; title, state and the others come from the base call below.
  static const auto* s = &(new QVNibSettings<NSButtonCell>)
                              ->choice("buttonType", &NSButtonCell::setButtonType, qvappkit::NibButtonTypes());
  NSCell::nibSettings(list);
  s->addTo(*this, list);
}
