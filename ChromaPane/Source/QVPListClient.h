// The colour pane's file-access layer of the profile store: the same operations as
// ProfileAgent's, with the paths formed anew from the login name at every call.  The
// pane reads the file itself; the write probe and every change are helper commands
// that ProfileAgent carries out.
#pragma once

#include <string>

#include "QVProfileStore.h"

// ProfileAgent and the colour pane give the store's operations the same names with
// bodies of their own; each layer keeps them in a namespace of its own so that both can
// be linked into one program, and the names are brought out for the callers.
namespace qv_chroma_client {

// Paths of the current user's files; false (outputs empty) without an account entry
// or when a path would pass 254 bytes.
bool QVPListClientPaths(std::string* profile, std::string* prev);
// The text form of the profile file's file URL.
bool QVPListClientFileURL(std::string* url);

// The three table readers keep the last file's parsed cells and parse again only when
// the file at the path is another or has changed (QVPListCachedReader): one restore
// of the pane reads the file once per profile row.
int QVPListReadProfile_All(ProfileRecordTable* rgb, ProfileRecordTable* sim, ProfileRecordTable* dst);
int QVPListReadProfile_Dict(ProfileRecordTable* table, int tableNumber);
int QVPListReadProfile_Dict_Pap(ProfileRecordTable* table, int tableNumber);
// How many times the table readers have parsed the profile file (for tests).
unsigned long QVPListClientParseCount();
// Hands out copies, owned by the caller, of the file's three class dictionaries, also
// when the result is -1 (those made before the first missing one): release each given.
int QVPListMappingGetMainDict_FromPlist(CFDictionaryRef* rgb, CFDictionaryRef* sim, CFDictionaryRef* dst);
int QVPListIsAdminProfile();
int QVPListWriteProfile_All(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                            const ProfileRecordTable* dst);
int QVPListMappingProfile_All_Pap(const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                                  const ProfileRecordTable* editedDST, ProfileRecordTable* outRGB,
                                  ProfileRecordTable* outSIM, ProfileRecordTable* outDST,
                                  const ProfileRecordTable* deletedRGB, const ProfileRecordTable* deletedSIM,
                                  const ProfileRecordTable* deletedDST);
int QVPListWriteProfile_All_Pap(const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                                const ProfileRecordTable* editedDST, const ProfileRecordTable* deletedRGB,
                                const ProfileRecordTable* deletedSIM, const ProfileRecordTable* deletedDST);
// Asks for the backup (2), the drop of the backup (1) or the restore (0); the answer is
// not looked at, so nothing is returned.
void QVPListSwapProfile(int code);
int QVPListExistProfile();
int QVPListRemove(int which);

}  // namespace qv_chroma_client

using qv_chroma_client::QVPListClientFileURL;
using qv_chroma_client::QVPListClientParseCount;
using qv_chroma_client::QVPListClientPaths;
using qv_chroma_client::QVPListExistProfile;
using qv_chroma_client::QVPListIsAdminProfile;
using qv_chroma_client::QVPListMappingGetMainDict_FromPlist;
using qv_chroma_client::QVPListMappingProfile_All_Pap;
using qv_chroma_client::QVPListReadProfile_All;
using qv_chroma_client::QVPListReadProfile_Dict;
using qv_chroma_client::QVPListReadProfile_Dict_Pap;
using qv_chroma_client::QVPListRemove;
using qv_chroma_client::QVPListSwapProfile;
using qv_chroma_client::QVPListWriteProfile_All;
using qv_chroma_client::QVPListWriteProfile_All_Pap;

enum { kQVUploadPieceUnits = 90000 };
