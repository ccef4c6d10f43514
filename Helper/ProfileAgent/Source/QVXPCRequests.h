// The bodies of ProfileAgent's requests: each takes the request text and gives the
// reply text.  They touch only the paths and URLs their texts name (the walk sets
// the process-wide profile paths) and take no lock; the service runs them one at a
// time.
#pragma once

#include <time.h>

#include <string>
#include <vector>

#include "CoreFoundation.h"

// A side file whose last write is older than this when a piece or the install
// request arrives is left over from an upload that never reached its install: the
// pieces of one upload follow each other within one helper run each.
enum { kQVSideFileLeftoverSeconds = 10 };

// Writes the data over the resource at the URL; 1 when it succeeded, else 0.
int writeDictionaryToPlistFile_XPC(CFURLRef url, CFDataRef data);

std::string QVXPCIsAdminProfile(const std::string& request);
std::string QVXPCSwapProfile(const std::string& request);
std::string QVXPCExistProfile(const std::string& request);
std::string QVXPCRemove(const std::string& request);
std::string QVXPCWriteDictionaryToPlistFile(const std::string& request);
// arrival: when the request reached the service (CLOCK_REALTIME).
std::string QVXPCWriteDataToPlistFile(const std::string& request, const struct timespec& arrival);
std::string QVXPCWriteDataToPlistFileRename(const std::string& request, const struct timespec& arrival);

// The fields of a walk request; 0, or -1 when it is to be refused (a marker
// missing or out of order, a "/" in the model or user, a NUL anywhere, more than
// 511 words).
int QVXPCParseWalkRequest(const std::string& request, std::string* model, std::string* user,
                          std::vector<std::string>* words);
// Runs a walk request sent by the user named peerLogin (nullptr: unknown) and gives
// the walk's result, or -1 for a refused request, which changes no path and no file.
int QVXPCRunWalkRequest(const std::string& request, const std::string* peerLogin);
