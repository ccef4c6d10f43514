/*
 * Makes tracing inert: no scope yields a tracer, log calls return at once, and only setTitle
 * stores anything.
 */
#include "QVDebug.h"

QVDebug* QVDebug::Start(void*, CFStringRef) { return nullptr; }

void QVDebug::setTitle(void* identifier, CFStringRef newTitle) {
  mID = identifier;
  title = CFRef<CFStringRef>::Retain(newTitle);
}

void _DebugLog(QVDebug*, CFStringRef, ...) {}
void _ErrorLog(QVDebug*, CFStringRef, ...) {}
void _LogEnd(QVDebug*) {}
