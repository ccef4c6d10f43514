// Stands in for Launch Services' opening of an application: a file-system reference
// made from a path, and opening the application bundle it refers to.  Opening starts
// the bundle's executable (Contents/MacOS/<CFBundleExecutable of Contents/Info.plist,
// else the bundle's name without ".app">) as a process of its own session, detached
// from the caller: no shell, no arguments, standard input and output on /dev/null.
#pragma once

#include <climits>

#include "CoreFoundation.h"

enum : OSStatus { kLSApplicationNotFoundErr = -10814, kLSLaunchFailedErr = -10810 };

// A reference to an existing file or folder.
struct FSRef {
  char path[PATH_MAX];
};

// FSPathMakeRef: fnfErr when nothing is at the path (or it is too long), paramErr for
// no path or reference.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// LSOpenFSRef: the application is started and not waited for; kLSApplicationNotFoundErr
// when the reference is no application bundle with an executable, kLSLaunchFailedErr
// when it cannot be started.  The started application's reference in *launched.
OSStatus LSOpenFSRef(const FSRef* ref, FSRef* launched);
