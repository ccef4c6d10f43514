// The root class of the objects that a loadable bundle makes by class name (its
// principal class and the objects those hand out).  Objects are owned by whoever made
// or was handed them; deleting one through this class runs the bundle's own destructor.
#pragma once

class NSObject {
 public:
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject();
};
