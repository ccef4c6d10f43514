// What the window system asks of the objects it works with beyond their class: whether
// an object answers a message (respondsToSelector:), sending it an action message
// (performSelector:withObject:), setting an outlet by name (setValue:forKey:) and the
// settings it takes from a nib.  Nibs connect outlets and actions and apply settings
// through it; the window system's own classes answer the messages they implement, and a
// bundle's class lists its outlets and actions with QVConnections and its settings with
// QVNibSettings (NSNibSettings.h).  Selectors are written as the platform writes them
// ("constraints:").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NSObject.h"

class QVNibSettingList;

class NSObjectProtocol {
 public:
  virtual ~NSObjectProtocol();
  virtual bool respondsToSelector(std::string_view selector) const;
  // Sends the action message with its sender; false when the object does not answer it.
  virtual bool performSelector(std::string_view selector, NSObject* sender);
  // Sets the outlet; null clears it.  false when the object has no outlet of that name
  // or the value is not of the outlet's class (the outlet is then left as it was).
  virtual bool setValueForKey(std::string_view key, NSObject* value);
  // Adds the settings of every class the object is to the list, the base classes' first
  // (`Base::nibSettings(list); Settings().addTo(*this, list);`).  None here.
  virtual void nibSettings(QVNibSettingList& list);
};

// Asks any object: false for objects that do not take part in the protocol.
bool QVRespondsToSelector(const NSObject* object, std::string_view selector);

// The outlets and actions of one class C, e.g.
//
//   static const QVConnections<Panel>& Table() {
//     static const auto* t = &(new QVConnections<Panel>)->outlet("mainView", &Panel::mainView)
//                                 .action("constraints:", &Panel::constraints);
//     return *t;
//   }
//
// and in C's overrides: `return Table().setOutlet(*this, key, value) || Base::setValueForKey(key, value);`.
template <class C>
class QVConnections {
 public:
  template <class T>
  QVConnections& outlet(const char* name, T* C::*member) {
    outlets_.push_back({name, [member](C& object, NSObject* value) {
                          if (!value) {
                            object.*member = nullptr;
                            return true;
                          }
                          T* typed = dynamic_cast<T*>(value);
                          if (!typed) return false;
                          object.*member = typed;
                          return true;
                        }});
    return *this;
  }
  QVConnections& action(const char* selector, void (C::*method)(NSObject* sender)) {
    actions_.push_back({selector, method});
    return *this;
  }

  // true when C has the outlet (and the value fits it); false when C has no such outlet.
  bool hasOutlet(std::string_view name) const {
    for (const auto& o : outlets_)
      if (name == o.name) return true;
    return false;
  }
  bool setOutlet(C& object, std::string_view name, NSObject* value) const {
    for (const auto& o : outlets_)
      if (name == o.name) return o.set(object, value);
    return false;
  }
  bool hasAction(std::string_view selector) const {
    for (const auto& a : actions_)
      if (selector == a.selector) return true;
    return false;
  }
  bool perform(C& object, std::string_view selector, NSObject* sender) const {
    for (const auto& a : actions_)
      if (selector == a.selector) {
        (object.*(a.method))(sender);
        return true;
      }
    return false;
  }

 private:
  struct Outlet {
    const char* name;
    std::function<bool(C&, NSObject*)> set;
  };
  struct Action {
    const char* selector;
    void (C::*method)(NSObject*);
  };
  std::vector<Outlet> outlets_;
  std::vector<Action> actions_;
};
