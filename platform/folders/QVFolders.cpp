/*
 * Looks up the user's preferences folder in two steps. FSFindFolder builds the path from the home
 * folder, checks or makes the folder and stores the path in the reference, which
 * CFURLCreateFromFSRef then turns into a directory URL.
 */
#include "QVFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "QVSys.h"

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  struct passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Recurses to the nearest parent that exists, then makes the folders on the way back. With only /a
// there, /a/b/c first makes /a/b. EEXIST passes because another process may make the folder
// between the check and mkdir.
bool MakeFolders(const std::string& path) {
  if (IsFolder(path)) return true;
  std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

OSErr FSFindFolder(SInt16 domain, OSType folderType, Boolean createFolder, FSRef* foundRef) {
  if (!foundRef) return paramErr;
  if (domain != kUserDomain || folderType != kPreferencesFolderType) return fnfErr;
  std::string home = HomeFolder();
  if (home.empty() || home[0] != '/') return fnfErr;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // A home of "/" adds nothing, so the path does not start with two slashes.
  std::string folder = QVRootPath((home == "/" ? "" : home) + "/Library/Preferences");
  if (!IsFolder(folder) && !(createFolder && MakeFolders(folder))) return fnfErr;
  foundRef->path = folder;
  return noErr;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* ref) {
  if (!ref || ref->path.empty()) return nullptr;
  CFRef<CFStringRef> path(CFStringCreateWithCString(allocator, ref->path.c_str(), kCFStringEncodingUTF8));
  return path ? CFURLCreateWithFileSystemPath(allocator, path.get(), kCFURLPOSIXPathStyle, true) : nullptr;
}
