// The bodies of ProfileAgent's requests: each takes the request text and gives the
// reply text.  They touch only the paths and URLs their texts name (the walk sets
// the process-wide profile paths) and take no lock; the service runs them one at a
// time.
#pragma once

#include <time.h>

#include <string>
#include <vector>

#include "CoreFoundation.h"

// Writes the data over the resource at the URL; 1 when it succeeded, else 0.
int writeDictionaryToPlistFile_XPC(CFURLRef url, CFDataRef data);

std::string QVXPCIsAdminProfile(const std::string& request);
std::string QVXPCSwapProfile(const std::string& request);
std::string QVXPCExistProfile(const std::string& request);
std::string QVXPCRemove(const std::string& request);
std::string QVXPCWriteDictionaryToPlistFile(const std::string& request);
// Which upload a piece belongs to is the service's to know (QVUploadTurn.h): these
// append the piece to whatever side file is there, and install it.
std::string QVXPCWriteDataToPlistFile(const std::string& request);
std::string QVXPCWriteDataToPlistFileRename(const std::string& request);
// The side file that a piece (piece: yes) or an install request names; false when
// the request names none.
bool QVXPCUploadSideFile(const std::string& request, bool piece, std::string* side);
// Whether a piece request's piece opens a file text: the first piece of an upload.
bool QVXPCPieceStartsFileText(const std::string& request);
// Removes a side file left over from an upload that will never install it.
void QVXPCDropSideFile(const std::string& side);

// The fields of a walk request; 0, or -1 when it is to be refused (a marker
// missing or out of order, a "/" in the model or user, a NUL anywhere, more than
// 511 words).
int QVXPCParseWalkRequest(const std::string& request, std::string* model, std::string* user,
                          std::vector<std::string>* words);
// Runs a walk request sent by the user named peerLogin (nullptr: unknown) and gives
// the walk's result, or -1 for a refused request, which changes no path and no file.
int QVXPCRunWalkRequest(const std::string& request, const std::string* peerLogin);
