/*
 * Serves the pane's profile operations by two routes: reads open the user's profile file directly,
 * while probes and changes go out as helper commands. Every operation starts from paths worked out
 * again from the login name, and the table readers share one cached reader. A write first asks the
 * helper whether it may proceed, then builds the new file text, sends it piece by piece and
 * finally asks for the rename. The table operations and writes return 0 or -1, whereas the
 * yes-or-no questions and the removal return 1 or 0.
 */
#include "QVPListClient.h"

#include <cstring>
#include <vector>

#include "NSStringSplit.h"
#include "QVHelperCommand.h"
#include "QVProfilePaths.h"
#include "QVProfileReader.h"
#include "QVSys.h"

#ifndef QV_MODEL
#error "QV_MODEL must name the printer model"
#endif

namespace {

std::string Utf8(CFStringRef s) { return QVCFStringToUTF8(s); }

// Uploads a new file text: the pieces into the side file, then the rename over the
// profile file.  The caller has made the write probe.
int Upload(const ProfileRecordTable* rgb, const ProfileRecordTable* sim, const ProfileRecordTable* dst) {
  // Everything that can fail locally is settled before the first piece is sent.
  std::string url;
  if (!QVPListClientFileURL(&url)) return -1;
  CFRef<CFDataRef> xml = QVPListCreateFileData(rgb, sim, dst);
  if (!QVHelperExists()) return -1;
  if (!xml) return -1;
  CFRef<CFStringRef> text(CFStringCreateWithBytes(nullptr, CFDataGetBytePtr(xml), CFDataGetLength(xml),
                                                  kCFStringEncodingUTF8, false));
  if (!text) return -1;
  CFRef<CFArrayRef> pieces(splitCharEvery(text, kQVUploadPieceUnits));
  if (!pieces || CFArrayGetCount(pieces) == 0) return -1;
  // Each piece is a helper run of its own, so the order of the runs is the order of the text. The
  // first failure stops the upload before the rename is requested, and the profile file is then
  // not replaced. The split counts string units, so a piece with non-ASCII characters has more
  // bytes than units.
  for (CFIndex i = 0, n = CFArrayGetCount(pieces); i < n; ++i) {
    std::string piece = Utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(pieces, i)));
    if (!QVHelperCommandSucceeds({"writeDataToPlistFile_XPC", url, piece})) return -1;
  }
  return QVHelperCommandSucceeds({"writeDataToPlistFileRename_XPC", url}) ? 0 : -1;
}

}  // namespace

namespace qv_chroma_client {

// Both outputs are cleared first, and an empty login name never reaches the path former.
bool QVPListClientPaths(std::string* profile, std::string* prev) {
  profile->clear();
  prev->clear();
  std::string login = QVLoginName();
  return !login.empty() && QVPListProfilePaths(login.c_str(), QV_MODEL, profile, prev);
}

bool QVPListClientFileURL(std::string* url) {
  std::string profile, prev;
  url->clear();
  if (!QVPListClientPaths(&profile, &prev)) return false;
  // The path's bytes are taken as Mac Roman here, as the platform's file URL of a path
  // text does; for an ASCII login name that is the same as UTF-8.
  CFRef<CFStringRef> path(CFStringCreateWithCString(nullptr, profile.c_str(), kCFStringEncodingMacRoman));
  // The false marks the path as a file, not a directory, so the URL gets no trailing slash.
  CFRef<CFURLRef> u(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false));
  if (!u) return false;
  *url = Utf8(CFURLGetString(u));
  return !url->empty();
}

// An empty result is the sign of failure; the read functions below turn it into -1 without
// touching the reader.
static std::string ProfilePath() {
  std::string p, q;
  QVPListClientPaths(&p, &q);
  return p;
}

// Built at first use and kept for the life of the process. All the table readers must go through
// this one object, or each would parse the file for itself and the parse count would miss some of
// the work.
static QVPListCachedReader& Reader() {
  static QVPListCachedReader reader;
  return reader;
}

int QVPListReadProfile_All(ProfileRecordTable* rgb, ProfileRecordTable* sim, ProfileRecordTable* dst) {
  std::string p = ProfilePath();
  return p.empty() ? -1 : Reader().ReadAll(p.c_str(), rgb, sim, dst);
}

int QVPListReadProfile_Dict(ProfileRecordTable* table, int tableNumber) {
  std::string p = ProfilePath();
  return p.empty() ? -1 : Reader().ReadDict(p.c_str(), table, tableNumber, false);
}

// Differs from QVPListReadProfile_Dict only in the last flag handed to the reader.
int QVPListReadProfile_Dict_Pap(ProfileRecordTable* table, int tableNumber) {
  std::string p = ProfilePath();
  return p.empty() ? -1 : Reader().ReadDict(p.c_str(), table, tableNumber, true);
}

unsigned long QVPListClientParseCount() { return Reader().Parses(); }

// Without a path the three outputs are not written, so a caller that releases whatever it was
// given must set them to null beforehand.
int QVPListMappingGetMainDict_FromPlist(CFDictionaryRef* rgb, CFDictionaryRef* sim, CFDictionaryRef* dst) {
  std::string p = ProfilePath();
  return p.empty() ? -1 : QVPListMainDictsAt(p.c_str(), rgb, sim, dst);
}

// The answer 0 covers more than a refusal: no path, a missing helper and a run past its time limit
// give it as well.
int QVPListIsAdminProfile() {
  std::string p = ProfilePath();
  if (p.empty()) return 0;
  return QVHelperCommandSucceeds({"qvPListIsAdminProfile_XPC", p}) ? 1 : 0;
}

int QVPListWriteProfile_All(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                            const ProfileRecordTable* dst) {
  if (!QVPListIsAdminProfile()) return -1;
  return Upload(rgb, sim, dst);
}

int QVPListMappingProfile_All_Pap(const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                                  const ProfileRecordTable* editedDST, ProfileRecordTable* outRGB,
                                  ProfileRecordTable* outSIM, ProfileRecordTable* outDST,
                                  const ProfileRecordTable* deletedRGB, const ProfileRecordTable* deletedSIM,
                                  const ProfileRecordTable* deletedDST) {
  return QVPListMappingAllAt(ProfilePath().c_str(), editedRGB, editedSIM, editedDST, outRGB, outSIM, outDST, deletedRGB, deletedSIM,
                             deletedDST);
}

int QVPListWriteProfile_All_Pap(const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                                const ProfileRecordTable* editedDST, const ProfileRecordTable* deletedRGB,
                                const ProfileRecordTable* deletedSIM, const ProfileRecordTable* deletedDST) {
  // The tables are static and so outlive the call; they are zeroed each time so that no record of
  // an earlier write carries over. Because they are shared, two calls must not overlap.
  static ProfileRecordTable out[3];
  std::memset(out, 0, sizeof out);
  if (!QVPListIsAdminProfile()) return -1;
  QVPListMappingProfile_All_Pap(editedRGB, editedSIM, editedDST, &out[0], &out[1], &out[2], deletedRGB, deletedSIM,
                                deletedDST);
  return Upload(&out[0], &out[1], &out[2]);
}

void QVPListSwapProfile(int code) {
  if (!QVPListIsAdminProfile()) return;
  std::string p, q;
  if (!QVPListClientPaths(&p, &q)) return;
  std::string out;
  // The code comes first, then the profile path, then the other path; the helper command depends
  // on this order of operands.
  QVRunHelperCommand({"qvPListSwapProfile_XPC", std::to_string(code), p, q}, &out);
}

int QVPListExistProfile() {
  if (!QVPListIsAdminProfile()) return 0;
  std::string p = ProfilePath();
  return QVHelperCommandSucceeds({"qvPListExistProfile_XPC", p}) ? 1 : 0;
}

int QVPListRemove(int which) {
  if (!QVPListIsAdminProfile()) return 0;
  std::string p, q;
  if (!QVPListClientPaths(&p, &q)) return 0;
  // Only 3 (the profile file) and 2 (the second path) are accepted. QVPListRemove(2) sends q, and
  // QVPListRemove(1) returns 0 with no removal command sent, though the probe has already run.
  if (which != 3 && which != 2) return 0;
  return QVHelperCommandSucceeds({"qvPListRemove_XPC", which == 3 ? p : q}) ? 1 : 0;
}

}  // namespace qv_chroma_client
