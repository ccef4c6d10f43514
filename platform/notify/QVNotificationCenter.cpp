/*
 * Keeps a list of registrations and calls the matching ones when a notification is posted. Adding
 * and removing change the list under the centre's lock; a post copies the list under that lock,
 * then checks and calls one registration at a time. The list and the snapshots share the
 * registrations, so a removal shows in a post that is already running.
 */
#include "QVNotificationCenter.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Registration {
  const void* observer;
  CFNotificationCallback callBack;
  CFRef<CFStringRef> name;
  const void* object;
  // Read and written under the centre's lock, unlike the other fields, which stay as they were set
  // before the registration joined the list.
  bool removed = false;
};

// The caller holds the centre's lock. A post with a null object reaches only registrations that
// named no sender.
bool Matches(const Registration& r, CFStringRef name, const void* object) {
  if (r.removed) return false;
  if (r.name && !CFEqual(r.name.get(), name)) return false;
  if (r.object && r.object != object) return false;
  return true;
}

}  // namespace

struct QVCFNotificationCenter {
  std::mutex lock;
  // Shared so that a post can walk a snapshot while callbacks change the list.
  std::vector<std::shared_ptr<Registration>> registrations;
};

CFNotificationCenterRef CFNotificationCenterGetLocalCenter() {
  // Never destroyed: observers may still remove themselves while the process exits.
  static QVCFNotificationCenter* center = new QVCFNotificationCenter;
  return center;
}

void CFNotificationCenterAddObserver(CFNotificationCenterRef center, const void* observer,
                                     CFNotificationCallback callBack, CFStringRef name, const void* object,
                                     CFNotificationSuspensionBehavior) {
  if (!center || !callBack) return;
  auto r = std::make_shared<Registration>();
  r->observer = observer;
  r->callBack = callBack;
  if (name) r->name = CFRef<CFStringRef>(CFStringCreateCopy(kCFAllocatorDefault, name));
  r->object = object;
  std::lock_guard<std::mutex> g(center->lock);
  // Duplicates are not looked for: an observer added twice is called twice per post.
  center->registrations.push_back(std::move(r));
}

void CFNotificationCenterRemoveObserver(CFNotificationCenterRef center, const void* observer, CFStringRef name,
                                        const void* object) {
  if (!center) return;
  std::vector<std::shared_ptr<Registration>> gone;  // released outside the lock
  {
    std::lock_guard<std::mutex> g(center->lock);
    auto& regs = center->registrations;
    for (auto it = regs.begin(); it != regs.end();) {
      Registration& r = **it;
      // A name given here does not hit a registration made for every name; that one goes only when
      // the name is null.
      bool hit = r.observer == observer && (!name || (r.name && CFEqual(r.name.get(), name))) &&
                 (!object || r.object == object);
      if (hit) {
        // Erasing from the list does not touch the snapshots of running posts, so this flag is
        // what stops them from calling the observer.
        r.removed = true;
        gone.push_back(std::move(*it));
        it = regs.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void CFNotificationCenterRemoveEveryObserver(CFNotificationCenterRef center, const void* observer) {
  CFNotificationCenterRemoveObserver(center, observer, nullptr, nullptr);
}

void CFNotificationCenterPostNotification(CFNotificationCenterRef center, CFStringRef name, const void* object,
                                          CFDictionaryRef userInfo, Boolean) {
  if (!center || !name) return;
  std::vector<std::shared_ptr<Registration>> snapshot;
  {
    std::lock_guard<std::mutex> g(center->lock);
    snapshot = center->registrations;
  }
  for (const auto& r : snapshot) {
    bool call;
    {
      std::lock_guard<std::mutex> g(center->lock);
      call = Matches(*r, name, object);
    }
    // Called with the lock released, because std::mutex is not recursive and a callback may add,
    // remove or post itself.
    if (call) r->callBack(center, const_cast<void*>(r->observer), name, object, userInfo);
  }
}
