// Loading the profile file, shared by both deliverables' file-access layers: each
// forms its own path, then reads the file itself through these.
#pragma once

#include "QVProfileStore.h"

// The parsed root of the property list at the path (at most 254 bytes); none when
// the file is missing, unreadable or not a property list.
CFRef<CFPropertyListRef> QVPListLoadRoot(const char* path);

int QVPListReadProfileAllAt(const char* path, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                            ProfileRecordTable* dst);
int QVPListReadProfileDictAt(const char* path, ProfileRecordTable* table, int tableNumber, bool forEditing);
// Copies, owned by the caller, of the three class dictionaries: 0, or -1 at the first
// missing one, those before it handed out all the same.
int QVPListMainDictsAt(const char* path, CFDictionaryRef* rgb, CFDictionaryRef* sim, CFDictionaryRef* dst);
// Reads the current tables of the file at the path (a failed read gives empty tables)
// and merges each edited list with the printer's entries of its table; 0.
int QVPListMappingAllAt(const char* path, const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                        const ProfileRecordTable* editedDST, ProfileRecordTable* outRGB, ProfileRecordTable* outSIM,
                        ProfileRecordTable* outDST, const ProfileRecordTable* deletedRGB,
                        const ProfileRecordTable* deletedSIM, const ProfileRecordTable* deletedDST);
// The text of the profile file holding three tables (the writer's XML); none when it
// cannot be made.
CFRef<CFDataRef> QVPListCreateFileData(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                                       const ProfileRecordTable* dst);
