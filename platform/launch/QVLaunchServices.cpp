/*
 * Turns a path into a reference and starts the application bundle that a reference names.
 * FSPathMakeRef checks that the path exists and copies it. LSOpenFSRef takes the executable's name
 * from Info.plist or, failing that, from the bundle's own name, checks that the file can be run,
 * and spawns it through a short-lived child whose exit status says whether the start worked.
 */
#include "QVLaunchServices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

extern char** environ;

namespace {

// The executable's name that the bundle's Info.plist gives, or none.
std::string ExecutableName(const std::string& bundle) {
  std::ifstream in(bundle + "/Contents/Info.plist", std::ios::binary);
  if (!in) return std::string();
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Above 1 MiB (1,048,576 bytes) the list is not parsed, and the caller falls back to the
  // bundle's name.
  if (bytes.size() > (1u << 20)) return std::string();
  CFRef<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                                     static_cast<CFIndex>(bytes.size())));
  if (!data) return std::string();
  CFRef<CFPropertyListRef> plist(
      CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), kCFPropertyListImmutable, nullptr));
  if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID()) return std::string();
  // The dictionary still owns this value, so plist has to stay alive until the text is copied into
  // s.
  CFTypeRef name = CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist.get()), CFSTR("CFBundleExecutable"));
  char buf[256];
  // The conversion fails when the name and its terminator do not fit in buf, so names over 255
  // UTF-8 bytes count as none.
  if (!name || CFGetTypeID(name) != CFStringGetTypeID() ||
      !CFStringGetCString(static_cast<CFStringRef>(name), buf, sizeof buf, kCFStringEncodingUTF8))
    return std::string();
  std::string s(buf);
  // A name that leaves Contents/MacOS is no executable of the bundle.
  if (s.empty() || s.find('/') != std::string::npos || s == "." || s == "..") return std::string();
  return s;
}

std::string BundleBaseName(const std::string& bundle) {
  std::string name = bundle.substr(bundle.find_last_of('/') + 1);
  // "Foo.app" becomes "Foo", while a bundle called just ".app" keeps its name, since nothing would
  // be left.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
  return name;
}

}  // namespace

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (!path || !ref) return paramErr;
  const char* p = reinterpret_cast<const char*>(path);
  size_t n = strnlen(p, sizeof ref->path);
  struct stat st;
  // A length equal to the array's size means no terminator was found within it. That test comes
  // before stat, which needs a terminated string, and it leaves room for the n + 1 bytes copied
  // below.
  if (n == 0 || n >= sizeof ref->path || stat(p, &st) != 0) return fnfErr;
  std::memcpy(ref->path, p, n + 1);
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return noErr;
}

OSStatus LSOpenFSRef(const FSRef* ref, FSRef* launched) {
  if (!ref) return paramErr;
  std::string bundle(ref->path, strnlen(ref->path, sizeof ref->path));
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  struct stat st;
  if (stat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kLSApplicationNotFoundErr;
  std::string name = ExecutableName(bundle);
  if (name.empty()) name = BundleBaseName(bundle);
  std::string executable = bundle + "/Contents/MacOS/" + name;
  if (stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(executable.c_str(), X_OK) != 0)
    return kLSApplicationNotFoundErr;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return kLSLaunchFailedErr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return kLSLaunchFailedErr;
  }
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Its own session, so that the application outlives the caller's terminal and group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // argv points into executable's own buffer, so the string must stay unchanged until the spawn is
  // done.
  char* argv[] = {executable.data(), nullptr};

  // An intermediate child starts the application and exits at once, so the application
  // is handed to init and never lingers as the caller's unreaped child.
  OSStatus result = kLSLaunchFailedErr;
  pid_t middle = fork();
  if (middle == 0) {
    pid_t app = 0;
    int rc = posix_spawn(&app, executable.c_str(), &actions, &attr, argv, environ);
    // _exit skips the exit handlers and the flushing of stdio buffers that the child copied from
    // the caller, which would otherwise write the same output twice.
    _exit(rc == 0 ? 0 : 1);
  }
  if (middle > 0) {
    int status = 0;
    // A signal can interrupt the wait, which then starts again. This wait also reaps the
    // intermediate child.
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) result = noErr;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (result == noErr && launched) *launched = *ref;
  return result;
}
