// Stands in for the platform's local notification centre: observers register for a
// notification name and a sender, posts reach every matching observer on the posting
// thread, and observers remove themselves again before they go away.
#pragma once

#include "CoreFoundation.h"

typedef struct QVCFNotificationCenter* CFNotificationCenterRef;

// observer and object are compared by identity; name by content.
typedef void (*CFNotificationCallback)(CFNotificationCenterRef center, void* observer, CFStringRef name,
                                       const void* object, CFDictionaryRef userInfo);

typedef CFIndex CFNotificationSuspensionBehavior;
enum {
  CFNotificationSuspensionBehaviorDrop = 1,
  CFNotificationSuspensionBehaviorCoalesce = 2,
  CFNotificationSuspensionBehaviorHold = 3,
  CFNotificationSuspensionBehaviorDeliverImmediately = 4,
};

// The process's one centre.
CFNotificationCenterRef CFNotificationCenterGetLocalCenter();

// A null name observes every notification, a null object every sender.  The name is
// copied by the registration.  Suspension behaviour has no effect: the centre is
// never suspended.
void CFNotificationCenterAddObserver(CFNotificationCenterRef center, const void* observer,
                                     CFNotificationCallback callBack, CFStringRef name, const void* object,
                                     CFNotificationSuspensionBehavior suspensionBehavior);
// Removes the observer's registrations that match: a null name or object matches any.
void CFNotificationCenterRemoveObserver(CFNotificationCenterRef center, const void* observer, CFStringRef name,
                                        const void* object);
void CFNotificationCenterRemoveEveryObserver(CFNotificationCenterRef center, const void* observer);

// Calls every matching observer in the order they registered, before it returns.  An
// observer removed by an earlier callback of the same post is not called; one added
// during the post first hears the next post.
void CFNotificationCenterPostNotification(CFNotificationCenterRef center, CFStringRef name, const void* object,
                                          CFDictionaryRef userInfo, Boolean deliverImmediately);
