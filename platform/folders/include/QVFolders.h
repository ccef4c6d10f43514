// Stands in for the platform's folder lookup: where a domain keeps a kind of folder.
// Only the user's preferences folder is known here: $HOME/Library/Preferences, with the
// root of QUARVEL_ROOT in front (HOME unset or empty: the password database's home).
#pragma once

#include <string>

#include "CoreFoundation.h"

typedef UInt32 OSType;
enum : SInt16 { kUserDomain = -32763 };
enum : OSType { kPreferencesFolderType = 0x70726566 /* 'pref' */ };

struct FSRef {
  std::string path;  // absolute, without a trailing "/"
};

// fnfErr for a domain or folder type that is not known, a home that cannot be had, or
// (without createFolder) a folder that does not exist; the folder is made, with its
// parents, when createFolder is set.  paramErr without a place.
OSErr FSFindFolder(SInt16 domain, OSType folderType, Boolean createFolder, FSRef* foundRef);
// The folder's file URL; none for none.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* ref);
