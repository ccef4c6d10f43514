// The profile file's operations on paths they are given, shared by ProfileAgent's file
// layer, its file requests and the colour pane's file layer: each of those forms or takes
// its paths and calls these, so that every operation has one body.
#pragma once

#include <string>

#include "QVProfileStore.h"

enum { kQVMaxProfilePathBytes = 254 };

// The profile file's and the prev file's paths of a user and a model in the installed
// profile folder (with QUARVEL_ROOT in front); false (outputs untouched) when either
// would pass 254 bytes or a text is missing.
bool QVPListProfilePaths(const char* user, const char* model, std::string* profile, std::string* prev);

// The store's write probe: no for a path the store does not use (none, or over 254 bytes).
int QVPListProbeAt(const char* path);

// Writes the file text of three tables over the file at the path, never leaving half a
// file: 0, or -1 when the text cannot be made or the file not replaced.
int QVPListStoreTablesAt(const char* path, const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                         const ProfileRecordTable* dst);

// Backup (2), drop the backup (1) or restore (0) between the profile file and the prev
// file; a null path stands for none.  0, or -1 when a backup's open, the removal or the
// rename failed; any other code does nothing and gives 0.  The files lie in a folder
// every user may write, so each name is used only when it is the user's own
// (QVOpenOwnFile): the backup is a new file renamed over the prev name.
int QVPListSwapAt(int code, const char* profile, const char* prev);
// Whether the bytes are one property list of the profile file's shape, as the readers
// take it: a root dictionary whose three classes each hold their six columns.
bool QVPListIsProfileFileText(const std::string& bytes);

// 1 when the path holds the user's own file (QVOpenOwnFile) or own folder, else 0.
int QVPListExistAt(const char* path);
// 1 when the user's own file (or empty folder) at the path was removed, else 0; another
// user's entry is logged and left.
int QVPListRemoveAt(const char* path);
