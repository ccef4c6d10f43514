// The security pane's machine-wide preferences file ("/Library/Preferences/" + vendor
// domain + ".printers.ZPX540-1.plist" under QVRootPath): an XML property list of string
// values under string keys.  Whether the user may write it tells whether the user may
// change machine-wide settings.
#pragma once

#include <string>

#include "CoreFoundation.h"

// The file's path under QVRootPath.
std::string QVPropertyFilePath();
// The write probe on the file: yes when the user may write it.  Leaves no file behind
// where there was none; sets the process's file-creation mask to 002.
Boolean QVPropertyIsWritable();
// Stores value under key, keeping the other entries; creates the file when missing.  No
// when the probe refuses, the file holds something other than a dictionary, or the
// write fails.
Boolean QVPropertySetString(CFStringRef key, CFStringRef value);
// Yes with *value a new reference to the string under key; no when the file cannot be
// read or parsed into a dictionary or holds no string there.
Boolean QVPropertyGetString(CFStringRef key, CFStringRef* value);
