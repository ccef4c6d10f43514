// ProfileAgent's file-access layer of the profile store: the process-wide profile
// paths and the operations that reach the file itself.
#pragma once

#include "QVProfileStore.h"

enum { kQVMaxPathBytes = 254 };

// Process-wide paths, set by the walk request; empty until then.
extern char QV_PLIST_PROFILE_PATH[kQVMaxPathBytes + 2];
extern char QV_PLIST_PROFILE_PREV_PATH[kQVMaxPathBytes + 2];

// ProfileAgent and the colour pane give the store's operations the same names with
// bodies of their own; each layer keeps them in a namespace of its own so that both can
// be linked into one program, and the names are brought out for the callers.
namespace qv_agent_file {

// Sets both paths from user and model ("%s-%s-profile.plist" in the profile folder);
// 0, or -1 (paths unchanged) when either path would pass 254 bytes.
int QVPListSetProfilePaths(const char* user, const char* model);

int QVPListReadProfile_All(ProfileRecordTable* rgb, ProfileRecordTable* sim, ProfileRecordTable* dst);
int QVPListReadProfile_Dict(ProfileRecordTable* table, int tableNumber);
int QVPListWriteProfile_All(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                            const ProfileRecordTable* dst);
int QVPListWriteProfile_Dict(const ProfileRecordTable* table, int tableNumber,
                             ProfileRecordTable* rgbOut = nullptr, ProfileRecordTable* simOut = nullptr,
                             ProfileRecordTable* dstOut = nullptr);
int QVPListIsAdminProfile();
// Hands out copies, owned by the caller, of the file's three class dictionaries, also
// when the result is -1 (those made before the first missing one): release each given.
int QVPListMappingGetMainDict_FromPlist(CFDictionaryRef* rgb, CFDictionaryRef* sim, CFDictionaryRef* dst);

int QVPListReadProfile_Dict_Pap(ProfileRecordTable* table, int tableNumber);
int QVPListMappingProfile_All_Pap(const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                                  const ProfileRecordTable* editedDST, ProfileRecordTable* outRGB,
                                  ProfileRecordTable* outSIM, ProfileRecordTable* outDST,
                                  const ProfileRecordTable* deletedRGB, const ProfileRecordTable* deletedSIM,
                                  const ProfileRecordTable* deletedDST);
int QVPListWriteProfile_All_Pap(const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                                const ProfileRecordTable* editedDST, const ProfileRecordTable* deletedRGB,
                                const ProfileRecordTable* deletedSIM, const ProfileRecordTable* deletedDST);
// Backup (2), drop the backup (1), restore (0): 0, or -1 when that failed; 0 and nothing
// done when the probe says no.
int QVPListSwapProfile(int code);
int QVPListExistProfile();
int QVPListRemove(int which);

}  // namespace qv_agent_file

using qv_agent_file::QVPListExistProfile;
using qv_agent_file::QVPListIsAdminProfile;
using qv_agent_file::QVPListMappingGetMainDict_FromPlist;
using qv_agent_file::QVPListMappingProfile_All_Pap;
using qv_agent_file::QVPListReadProfile_All;
using qv_agent_file::QVPListReadProfile_Dict;
using qv_agent_file::QVPListReadProfile_Dict_Pap;
using qv_agent_file::QVPListRemove;
using qv_agent_file::QVPListSetProfilePaths;
using qv_agent_file::QVPListSwapProfile;
using qv_agent_file::QVPListWriteProfile_All;
using qv_agent_file::QVPListWriteProfile_All_Pap;
using qv_agent_file::QVPListWriteProfile_Dict;
