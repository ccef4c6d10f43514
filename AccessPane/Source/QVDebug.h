// Trace points of the security pane's engines.  Tracing is off in this system: a scope
// opens no tracer and the log calls write nothing, wherever they are called.
#pragma once

#include "CoreFoundation.h"

class QVDebug_A6C13B9D_815F_4830_91F3_60096E9CC20A {
 public:
  // Opens a trace scope for the caller named by title; gives no tracer.
  static QVDebug_A6C13B9D_815F_4830_91F3_60096E9CC20A* Start(void* identifier, CFStringRef title);

  // Keeps a reference to title; getTitle lends it.
  void setTitle(void* identifier, CFStringRef title);
  CFStringRef getTitle() const { return title.get(); }
  void* getID() const { return mID; }

 private:
  CFRef<CFStringRef> title;
  void* mID = nullptr;
};

typedef QVDebug_A6C13B9D_815F_4830_91F3_60096E9CC20A QVDebug;

// Format texts as the platform's ("%@" takes an object); the arguments are not read.
void _DebugLog(QVDebug* tracer, CFStringRef format, ...);
void _ErrorLog(QVDebug* tracer, CFStringRef format, ...);
void _LogEnd(QVDebug* tracer);
