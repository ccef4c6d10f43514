#include "QVXPCRequests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#if __has_include("QVDeviceWalk.h")
#include "QVDeviceWalk.h"
#else
int mib_walk(int argc, char* argv[]);
#endif
#include "QVFileDescriptor.h"
#include "QVProfileFile.h"
#include "QVProfilePaths.h"
#include "QVSys.h"
#include "QVXPCProtocol.h"

namespace {

const char kTrue[] = "TRUE";
const char kFalse[] = "FALSE";

const char* Answer(bool yes) { return yes ? kTrue : kFalse; }

// A request text as a path of the file system: no text, or one with a NUL that the
// system's calls would cut short, names no path.
bool AsPath(const std::string& text, std::string* path) {
  if (text.empty() || text.find('\0') != std::string::npos) return false;
  *path = text;
  return true;
}

// A path field of the swap: "NULL" stands for no path.
bool SwapPath(const std::string& field, std::string* path) { return field != "NULL" && AsPath(field, path); }

// The decimal integer at the front of a text, as the platform's strings read one:
// leading white space, a sign, digits; no digits read as 0; out of range clamps.
int IntValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

CFRef<CFStringRef> Utf8(const std::string& s) {
  return CFRef<CFStringRef>(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()),
                                                    static_cast<CFIndex>(s.size()), kCFStringEncodingUTF8, false));
}

std::string Utf8Of(CFStringRef s) { return QVCFStringToUTF8(s); }

CFRef<CFURLRef> ParseURL(const std::string& text) {
  CFRef<CFStringRef> s = Utf8(text);
  if (!s || text.empty()) return CFRef<CFURLRef>();
  return CFRef<CFURLRef>(CFURLCreateWithString(nullptr, s, nullptr));
}

// The absolute path of the file that a file: URL text names.
bool FilePathOfURL(const std::string& text, std::string* path) {
  CFRef<CFURLRef> url = ParseURL(text);
  if (!url) return false;
  CFRef<CFStringRef> scheme(CFURLCopyScheme(url));
  if (!scheme || CFStringCompare(scheme, CFSTR("file"), kCFCompareCaseInsensitive) != kCFCompareEqualTo) return false;
  CFRef<CFStringRef> host(CFURLCopyNetLocation(url));
  if (host && CFStringGetLength(host) != 0 &&
      CFStringCompare(host, CFSTR("localhost"), kCFCompareCaseInsensitive) != kCFCompareEqualTo)
    return false;
  CFRef<CFStringRef> p(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  std::string s = Utf8Of(p);
  if (s.empty() || s[0] != '/' || s.find('\0') != std::string::npos) return false;
  *path = s;
  return true;
}

// The file of an upload's URL and its side file.  The side file's URL is the URL
// text followed by ".dummy"; a URL for which that is not the file's path followed by
// ".dummy" (one with a query or a fragment, or a folder's) has no side file, so that
// a piece can never land anywhere but beside the file that the install replaces.
bool UploadPaths(const std::string& urlText, std::string* file, std::string* side) {
  std::string sideFromURL;
  if (!FilePathOfURL(urlText, file) || !FilePathOfURL(urlText + ".dummy", &sideFromURL)) return false;
  *side = *file + ".dummy";
  return sideFromURL == *side;
}

// Only the user's own side file is read, and at most the bound of such a file.
bool ReadAll(const std::string& path, std::string* out) {
  QVFileDescriptor fd(QVOpenOwnFile(path, nullptr));
  return fd && QVReadOwnFile(fd.get(), out);
}

// Whether the entry at the path is the user's own regular file (a leftover of theirs
// may go; nothing another user put there is touched).
bool OwnRegular(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid(); }

// The side file is replaced whole or not at all, so that a piece is never half appended.
bool WriteAtomically(const std::string& path, const std::string& bytes) {
  return QVWriteFileAtomically(path, bytes.data(), bytes.size()) == 0;
}

}  // namespace

int writeDictionaryToPlistFile_XPC(CFURLRef url, CFDataRef data) {
  if (!url || !data) return 0;
  SInt32 error = 0;
  return CFURLWriteDataAndPropertiesToResource(url, data, nullptr, &error) ? 1 : 0;
}

std::string QVXPCIsAdminProfile(const std::string& request) {
  std::string path;
  return Answer(AsPath(request, &path) && QVPListProbeAt(path.c_str()) == 1);
}

std::string QVXPCSwapProfile(const std::string& request) {
  const size_t typeLen = std::strlen(kQVMarkSwapType), curLen = std::strlen(kQVMarkSwapCurrent);
  size_t type = request.find(kQVMarkSwapType);
  size_t cur = request.find(kQVMarkSwapCurrent);
  size_t prev = request.find(kQVMarkSwapPrev);
  if (type == std::string::npos || cur == std::string::npos || prev == std::string::npos ||
      cur < type + typeLen || prev < cur + curLen)
    return kTrue;
  int code = IntValue(request.substr(0, type));
  std::string profilePath, prevPath;
  bool haveProfile = SwapPath(request.substr(type + typeLen, cur - type - typeLen), &profilePath);
  bool havePrev = SwapPath(request.substr(cur + curLen, prev - cur - curLen), &prevPath);
  // The swap reports no failure.
  QVPListSwapAt(code, haveProfile ? profilePath.c_str() : nullptr, havePrev ? prevPath.c_str() : nullptr);
  return kTrue;
}

std::string QVXPCExistProfile(const std::string& request) {
  std::string path;
  return Answer(AsPath(request, &path) && QVPListExistAt(path.c_str()) == 1);
}

std::string QVXPCRemove(const std::string& request) {
  std::string path;
  return Answer(AsPath(request, &path) && QVPListRemoveAt(path.c_str()) == 1);
}

std::string QVXPCWriteDictionaryToPlistFile(const std::string& request) {
  size_t mark = request.find(kQVMarkAddURL);
  if (mark == std::string::npos) return kFalse;
  std::string path;
  if (!FilePathOfURL(request.substr(0, mark), &path)) return kFalse;
  // What lies at the name may be another user's link or FIFO in a folder every user
  // writes: a new file renamed over the name never writes through it, nor blocks.
  return Answer(WriteAtomically(path, request.substr(mark + std::strlen(kQVMarkAddURL))));
}

bool QVXPCUploadSideFile(const std::string& request, bool piece, std::string* side) {
  std::string file;
  if (!piece) return UploadPaths(request, &file, side);
  size_t mark = request.find(kQVMarkAddURL);
  return mark != std::string::npos && UploadPaths(request.substr(0, mark), &file, side);
}

// The file text that the colour pane and the writer make opens with the XML
// declaration, and nowhere else does that text stand: a later piece never begins so.
bool QVXPCPieceStartsFileText(const std::string& request) {
  size_t mark = request.find(kQVMarkAddURL);
  return mark != std::string::npos && request.compare(mark + std::strlen(kQVMarkAddURL), 5, "<?xml") == 0;
}

void QVXPCDropSideFile(const std::string& side) {
  struct stat st;
  if (lstat(side.c_str(), &st) == 0 && OwnRegular(st)) unlink(side.c_str());
}

std::string QVXPCWriteDataToPlistFile(const std::string& request) {
  size_t mark = request.find(kQVMarkAddURL);
  if (mark == std::string::npos) return kFalse;
  std::string file, side;
  if (!UploadPaths(request.substr(0, mark), &file, &side)) return kFalse;
  std::string piece = request.substr(mark + std::strlen(kQVMarkAddURL));
  std::string content;
  if (ReadAll(side, &content) && Utf8(content)) {
    content += piece;
  } else {
    content = piece;
  }
  return Answer(WriteAtomically(side, content));
}

std::string QVXPCWriteDataToPlistFileRename(const std::string& request) {
  std::string file, side;
  if (!UploadPaths(request, &file, &side)) return kFalse;
  struct stat st;
  if (lstat(side.c_str(), &st) != 0) return kFalse;
  // Both names lie in the one folder; only the user's own side file is installed, and
  // only over the user's own file or none.
  std::string sideName, fileName;
  QVFileDescriptor folder(QVOpenFolderOf(side, &sideName));
  QVFileDescriptor fileFolder(QVOpenFolderOf(file, &fileName));
  if (!folder || !fileFolder) return kFalse;
  QVFileDescriptor in(QVOpenOwnFileAt(folder.get(), sideName, side, &st));
  if (!in) return kFalse;
  // A cut-off upload's pieces with a later upload's appended, or any other text, must
  // never replace the profile file: only a whole file of its shape is put in place.
  std::string content;
  if (!QVReadOwnFile(in.get(), &content) || !QVPListIsProfileFileText(content)) {
    unlinkat(folder.get(), sideName.c_str(), 0);
    return kFalse;
  }
  bool missing = false;
  if (QVCheckOwnEntryAt(folder.get(), fileName, file, nullptr, &missing) != 0) return kFalse;
  if (renameat(folder.get(), sideName.c_str(), folder.get(), fileName.c_str()) != 0) return kFalse;
  fsync(folder.get());
  return kTrue;
}

int QVXPCParseWalkRequest(const std::string& request, std::string* model, std::string* user,
                          std::vector<std::string>* words) {
  const size_t modelLen = std::strlen(kQVMarkModelName), userLen = std::strlen(kQVMarkUserName),
               argLen = std::strlen(kQVMarkArg);
  size_t m = request.find(kQVMarkModelName);
  size_t u = request.find(kQVMarkUserName);
  if (m == std::string::npos || u == std::string::npos || u < m + modelLen) return -1;
  if (request.find('\0') != std::string::npos) return -1;
  *model = request.substr(0, m);
  *user = request.substr(m + modelLen, u - m - modelLen);
  if (model->find('/') != std::string::npos || user->find('/') != std::string::npos) return -1;
  words->clear();
  // Every word ends with ":arg:"; what follows the last one is no word.
  size_t from = u + userLen;
  for (size_t at = request.find(kQVMarkArg, from); at != std::string::npos; at = request.find(kQVMarkArg, from)) {
    if (words->size() == 511) return -1;
    words->push_back(request.substr(from, at - from));
    from = at + argLen;
  }
  return 0;
}

int QVXPCRunWalkRequest(const std::string& request, const std::string* peerLogin) {
  std::string model, user;
  std::vector<std::string> words;
  if (QVXPCParseWalkRequest(request, &model, &user, &words) != 0) return -1;
  // The walk rewrites the named user's profile file: only that user may ask for it.
  if (!peerLogin || user != *peerLogin) return -1;
  if (QVPListSetProfilePaths(user.c_str(), model.c_str()) != 0) return -1;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return mib_walk(static_cast<int>(words.size()), argv.data());
}
