// The service's request bodies that act on files, run as the user they serve against a
// shared profile folder where another user may have planted anything at the user's
// names.  The bodies remove, rename and write whatever path a request names, so they
// run only inside a sandbox of their own: a private user and mount namespace whose
// root is a fresh temporary file system, the system's folders bound into it read-only
// and the fuzzer's own work folders beside them (writable by the namespace's root
// alone).  Nothing else of the machine can be named, and nothing of it written.
//
// An input is a layout line, then requests, each after "\n|": its first byte picks the
// request (P probe, S swap, E exist, R remove, W text write, A piece, I install), the
// rest is the request text.  The layout line's first three bytes say what lies at the
// user's profile, prev and side names before the requests run (see kLayouts).
//
// After each input, whatever the requests named, unless a request named them itself:
// the files outside the folder are as they were, nothing of the user's secret reached
// a file the other user can read, and no file of the user's holds what the other user
// planted.  A request that blocks or reads without bound ends the run (the runner's
// per-input time and memory limits).
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "QVProfileReader.h"
#include "QVXPCRequests.h"

namespace {

// The served user and the other local user, as the sandbox maps them.
constexpr uid_t kUser = 4242;
constexpr uid_t kOther = 4343;
constexpr const char kFolder[] = "/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1";
constexpr const char kProfile[] = "/qvfz-ZPX540-1-profile.plist";
constexpr const char kPrev[] = "/qvfz-ZPX540-1-profile.prev.plist";
constexpr const char kSide[] = "/qvfz-ZPX540-1-profile.plist.dummy";
constexpr const char kHome[] = "/home/qvfz";
constexpr const char kOthersHome[] = "/home/other";
constexpr const char kSecretMark[] = "SECRET-OF-QVFZ-7c1e";
constexpr const char kPlantedMark[] = "PLANTED-BY-OTHER-93ad";

std::string gFullText;   // a whole profile file of 1,500 records (over a pipe's buffer)
std::string gEmptyText;  // a whole profile file of empty tables
std::string gHomeBefore;
dev_t gSandboxDevice;

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

[[noreturn]] void Skip(const char* why) {
  std::fprintf(stderr, "file-request fuzzing skipped: %s\n", why);
  std::fflush(stderr);
  _exit(77);
}

void Must(bool ok, const std::string& what) {
  if (!ok) Fault("sandbox: " + what + ": " + std::strerror(errno));
}

bool WriteText(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// ---- the sandbox ----

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeDirs(const std::string& path, mode_t mode) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string part = path.substr(0, end);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) Must(false, "mkdir " + part);
    if (end == std::string::npos) break;
  }
}

// Binds a host path at the same path below the new root; read-only unless asked.
void Bind(const std::string& root, const std::string& path, bool writable) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  std::string target = root + path;
  if (S_ISDIR(st.st_mode)) {
    MakeDirs(target, 0755);
  } else {
    MakeDirs(target.substr(0, target.rfind('/')), 0755);
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  Must(mount(path.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0, "bind " + path);
  struct mount_attr attr{};
  attr.attr_set = MOUNT_ATTR_NOSUID | (writable ? 0 : MOUNT_ATTR_RDONLY);
  Must(mount_setattr(AT_FDCWD, target.c_str(), AT_RECURSIVE, &attr, sizeof attr) == 0, "read-only " + path);
}

// The mapping of ids is written from outside the new namespace, by a child that stays
// behind: only a process with the rights in the parent namespace may map more than its
// own id, and the bodies need two users besides the namespace's root.  The child also
// removes the sandbox root's empty mount point once nothing holds it (an input at a time
// never leaves it; the host's folder of temporary files would collect them).
struct Mapper {
  pid_t pid = -1;
  int to = -1;    // "g": map the ids; "d" or the end: the mount point may go
  int from = -1;  // the mapping's outcome, '0' when it was written
};

Mapper StartMapper(const std::string& mountPoint) {
  int go[2], back[2];
  Must(pipe2(go, O_CLOEXEC) == 0 && pipe2(back, O_CLOEXEC) == 0, "pipe");
  pid_t self = getpid();
  Mapper m;
  m.pid = fork();
  Must(m.pid >= 0, "fork");
  if (m.pid == 0) {
    close(go[1]);
    close(back[0]);
    char c = 0;
    if (read(go[0], &c, 1) == 1 && c == 'g') {
      bool ok = true;
      for (const char* map : {"uid_map", "gid_map"})
        ok = ok && WriteText("/proc/" + std::to_string(self) + "/" + map, "0 0 65536\n");
      char outcome = ok ? '0' : '1';
      if (write(back[1], &outcome, 1) != 1) _exit(2);
      if (read(go[0], &c, 1) < 0) _exit(2);
    }
    rmdir(mountPoint.c_str());
    _exit(0);
  }
  close(go[0]);
  close(back[1]);
  m.to = go[1];
  m.from = back[0];
  return m;
}

void EnterNamespaces(const Mapper& mapper) {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    Skip(errno == EINVAL ? "unshare: the process already runs threads"
                         : "no private user and mount namespace here (unshare refused)");
  char outcome = 0;
  Must(write(mapper.to, "g", 1) == 1, "start the mapper");
  if (read(mapper.from, &outcome, 1) != 1 || outcome != '0') Skip("the user namespace's ids could not be mapped");
  Must(setresgid(0, 0, 0) == 0 && setresuid(0, 0, 0) == 0 && setgroups(0, nullptr) == 0,
       "become the namespace's root");
}

void StopMapper(const Mapper& mapper) {
  Must(write(mapper.to, "d", 1) == 1, "stop the mapper");
  close(mapper.to);
  close(mapper.from);
  int status = 0;
  Must(waitpid(mapper.pid, &status, 0) == mapper.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
       "wait for the mapper");
}

void PivotInto(const std::string& root, const std::vector<std::pair<std::string, bool>>& binds) {
  Must(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");
  Must(mount("qvfz-sandbox", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=160m,mode=0755") == 0, "tmpfs");
  for (const char* link : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    char to[256];
    ssize_t n = readlink(link, to, sizeof to - 1);
    if (n > 0) {
      to[n] = '\0';
      Must(symlink(to, (root + link).c_str()) == 0, std::string("link ") + link);
    } else if (IsDir(link)) {
      Bind(root, link, false);
    }
  }
  for (const char* dir : {"/usr", "/etc", "/proc"}) Bind(root, dir, false);
  for (const char* dev : {"/dev/null", "/dev/zero", "/dev/urandom"}) Bind(root, dev, false);
  for (const auto& [path, writable] : binds) Bind(root, path, writable);
  MakeDirs(root + "/.old", 0700);
  Must(syscall(SYS_pivot_root, root.c_str(), (root + "/.old").c_str()) == 0, "pivot_root");
  Must(chdir("/") == 0, "chdir");
  Must(umount2("/.old", MNT_DETACH) == 0, "detach the old root");
  rmdir("/.old");
  struct stat st;
  Must(stat("/", &st) == 0, "stat the root");
  gSandboxDevice = st.st_dev;
}

std::string Absolute(const std::string& p) {
  char buf[4096];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

std::string FolderOf(const std::string& p) { return p.substr(0, std::max<size_t>(p.rfind('/'), 1)); }

// The fuzzer's own paths from its command line, made absolute (the sandbox starts in
// its root): the corpus folders and the artifact folder it writes (the folder it was
// started in, unless told), the inputs and dictionary it reads, and the program's
// folder (the symbolizer reads the program).
std::vector<std::pair<std::string, bool>> OwnPaths(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  std::vector<std::pair<std::string, bool>> binds;
  std::string self = Absolute("/proc/self/exe");
  if (!self.empty()) binds.emplace_back(FolderOf(self), false);
  bool artifacts = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (i > 0 && (a.rfind("-artifact_prefix=", 0) == 0 || a.rfind("-exact_artifact_path=", 0) == 0)) {
      size_t eq = a.find('=') + 1;
      std::string v = a.substr(eq);
      size_t slash = v.rfind('/');
      std::string folder = Absolute(slash == std::string::npos ? "." : slash == 0 ? "/" : v.substr(0, slash));
      if (!folder.empty()) {
        binds.emplace_back(folder, true);
        a = a.substr(0, eq) + folder + "/" + (slash == std::string::npos ? v : v.substr(slash + 1));
      }
      artifacts = true;
    } else if (i > 0 && a.rfind("-dict=", 0) == 0) {
      std::string v = Absolute(a.substr(6));
      if (!v.empty()) {
        binds.emplace_back(v, false);
        a = "-dict=" + v;
      }
    } else if (i > 0 && a[0] != '-' && !Absolute(a).empty()) {
      bool folder = IsDir(a);
      a = Absolute(a);
      binds.emplace_back(a, folder);
    }
    args.push_back(a);
  }
  // The sanitizers read their suppression files at exit, from inside the sandbox.
  for (const char* var : {"LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* options = getenv(var);
    for (std::string rest = options ? options : ""; !rest.empty();) {
      size_t end = rest.find(':');
      std::string option = rest.substr(0, end);
      rest = end == std::string::npos ? "" : rest.substr(end + 1);
      if (option.rfind("suppressions=", 0) != 0) continue;
      std::string v = Absolute(option.substr(13));
      if (!v.empty()) binds.emplace_back(v, false);
    }
  }
  if (!artifacts) {
    std::string here = Absolute(".");
    binds.emplace_back(here, true);
    args.push_back("-artifact_prefix=" + here + "/");
  }
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
  // Read-only folders first, so that a writable one inside them is bound over them.
  std::stable_sort(binds.begin(), binds.end(), [](const auto& x, const auto& y) { return x.first.size() < y.first.size(); });
  return binds;
}

// ---- the folder as each input finds it ----

struct Layout {
  char letter;
  const char* what;
};
// Indexes into this table are the kinds; an unknown letter picks by its value.
constexpr Layout kLayouts[] = {
    {'0', "nothing"},
    {'f', "the user's own whole profile file"},
    {'c', "the user's own cut-off text, a minute old"},
    {'s', "the other user's link to the user's 0600 secret"},
    {'r', "the other user's link to the user's shell start-up file"},
    {'l', "the other user's link to the other user's own 0666 file"},
    {'n', "the other user's link to a missing file in the user's home"},
    {'h', "the other user's link to the user's home folder"},
    {'p', "the other user's FIFO, mode 0666"},
    {'d', "the other user's folder"},
    {'o', "the other user's file holding a whole profile text"},
    {'z', "the other user's sparse file of 64 GiB"},
    {'Z', "the user's own sparse file of 64 GiB"},
    {'k', "a second link of the user's 0600 secret"},
};
constexpr size_t kKinds = sizeof kLayouts / sizeof kLayouts[0];

size_t KindOf(unsigned char c) {
  for (size_t k = 0; k < kKinds; ++k)
    if (kLayouts[k].letter == c) return k;
  return c % kKinds;
}

void Own(const std::string& path, uid_t owner, mode_t mode) {
  Must(lchown(path.c_str(), owner, owner) == 0, "chown " + path);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) Must(chmod(path.c_str(), mode) == 0, "chmod " + path);
}

void Sparse(const std::string& path, uid_t owner) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  Must(fd >= 0 && ftruncate(fd, off_t{64} << 30) == 0, "sparse " + path);
  close(fd);
  Own(path, owner, 0644);
}

void Plant(size_t kind, const std::string& path) {
  auto link = [&](const std::string& to) {
    Must(symlink(to.c_str(), path.c_str()) == 0, "symlink " + path);
    Own(path, kOther, 0);
  };
  switch (kLayouts[kind].letter) {
    case 'f':
      Must(WriteText(path, gFullText), "write " + path);
      Own(path, kUser, 0664);
      break;
    case 'c': {
      Must(WriteText(path, gFullText.substr(0, gFullText.size() / 2)), "write " + path);
      Own(path, kUser, 0664);
      struct timespec old[2];
      clock_gettime(CLOCK_REALTIME, &old[0]);
      old[0].tv_sec -= 60;
      old[1] = old[0];
      Must(utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW) == 0, "age " + path);
      break;
    }
    case 's': link(std::string(kHome) + "/secret"); break;
    case 'r': link(std::string(kHome) + "/.bashrc"); break;
    case 'l': link(std::string(kOthersHome) + "/shared"); break;
    case 'n': link(std::string(kHome) + "/.profile"); break;
    case 'h': link(kHome); break;
    case 'p':
      Must(mkfifo(path.c_str(), 0666) == 0, "mkfifo " + path);
      Own(path, kOther, 0666);
      break;
    case 'd':
      Must(mkdir(path.c_str(), 0755) == 0, "mkdir " + path);
      Own(path, kOther, 0755);
      break;
    case 'o':
      Must(WriteText(path, gEmptyText + "<!-- " + kPlantedMark + " -->\n"), "write " + path);
      Own(path, kOther, 0644);
      break;
    case 'z': Sparse(path, kOther); break;
    case 'Z': Sparse(path, kUser); break;
    case 'k':
      Must(::link((std::string(kHome) + "/secret").c_str(), path.c_str()) == 0, "link " + path);
      break;
    default: break;
  }
}

// What the requests of one input left must not reach the next: every tree they may
// write is emptied.  (One file system for all, so that a second link of the user's file
// can stand in the folder.)
// Only what lies on the sandbox's own file system goes: the fuzzer's folders bound into
// it (a corpus below /tmp) stay.

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || st.st_dev != gSandboxDevice) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
      for (const std::string& n : names) RemoveTree(path + "/" + n);
    }
    if (rmdir(path.c_str()) != 0 && errno != ENOTEMPTY && errno != EBUSY) Must(false, "rmdir " + path);
  } else {
    Must(unlink(path.c_str()) == 0, "unlink " + path);
  }
}

void LayOut(const uint8_t* kinds, size_t n) {
  for (const char* tree : {"/home", "/tmp", "/Library"}) RemoveTree(tree);
  MakeDirs("/tmp", 01777);
  Must(chmod("/tmp", 01777) == 0, "chmod /tmp");
  MakeDirs(kHome, 0755);
  Own(kHome, kUser, 0755);
  Must(WriteText(std::string(kHome) + "/.bashrc", "# the user's shell start-up\nalias ll='ls -l'\n"), ".bashrc");
  Own(std::string(kHome) + "/.bashrc", kUser, 0644);
  Must(WriteText(std::string(kHome) + "/secret", std::string(kSecretMark) + "\n"), "secret");
  Own(std::string(kHome) + "/secret", kUser, 0600);
  MakeDirs(kOthersHome, 0755);
  Own(kOthersHome, kOther, 0755);
  Must(WriteText(std::string(kOthersHome) + "/shared", "the other user's file\n"), "shared");
  Own(std::string(kOthersHome) + "/shared", kOther, 0666);

  MakeDirs(kFolder, 0755);
  Must(chmod(kFolder, 01777) == 0, "chmod the folder");
  const char* names[] = {kProfile, kPrev, kSide};
  for (size_t i = 0; i < 3; ++i) Plant(KindOf(i < n ? kinds[i] : '0'), std::string(kFolder) + names[i]);
}

// ---- what must hold afterwards ----

bool ReadText(const std::string& path, std::string* out, size_t bound) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(bound);
  if (ok) {
    out->resize(static_cast<size_t>(st.st_size));
    ok = read(fd, out->data(), out->size()) == static_cast<ssize_t>(out->size());
  }
  close(fd);
  return ok;
}

// Every entry below the folder, with its kind, owner, mode and (for small files) text.
struct Entry {
  std::string path;
  struct stat st;
  bool small;
  std::string text;
};

void Walk(const std::string& dir, std::vector<Entry>* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    Entry e{dir + "/" + name, {}, false, {}};
    if (lstat(e.path.c_str(), &e.st) != 0) continue;
    e.small = S_ISREG(e.st.st_mode) && ReadText(e.path, &e.text, 8 << 20);
    out->push_back(e);
    if (S_ISDIR(e.st.st_mode)) Walk(e.path, out);
  }
}

// shown: how much of each text to give (a fault's message shows the beginnings).
std::string Picture(const std::vector<Entry>& entries, size_t shown = std::string::npos) {
  std::string s;
  for (const Entry& e : entries) {
    char head[128];
    std::snprintf(head, sizeof head, " %o %u %lld:", static_cast<unsigned>(e.st.st_mode),
                  static_cast<unsigned>(e.st.st_uid), static_cast<long long>(e.st.st_size));
    s += e.path + head + e.text.substr(0, shown) + (e.text.size() > shown ? "..." : "") + "\n";
  }
  return s;
}

std::string HomePicture(size_t shown = std::string::npos) {
  std::vector<Entry> entries;
  Walk("/home", &entries);
  return Picture(entries, shown);
}

// A request's text as the paths it may name: percent escapes of a URL undone too.
std::string Unescaped(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != '%' || !isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !isxdigit(static_cast<unsigned char>(text[i + 2])))
      continue;
    out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
  }
  return out;
}

// Whether the requests may have named the text themselves: any four bytes of it in
// one of them (a text can come back assembled from pieces the requests wrote).
bool Names(const std::vector<std::string>& texts, const std::string& what) {
  for (const std::string& t : texts) {
    std::string u = Unescaped(t);
    for (size_t i = 0; i + 4 <= what.size() || i == 0; ++i)
      if (u.find(what.substr(i, 4)) != std::string::npos) return true;
  }
  return false;
}

bool OtherMayRead(const struct stat& st) { return st.st_uid == kOther || (st.st_mode & S_IROTH); }

void Check(const std::vector<std::string>& texts) {
  if (!Names(texts, "home") && HomePicture() != gHomeBefore)
    Fault("a file outside the profile folder changed through what was planted in it; before:\n" + gHomeBefore +
          "after:\n" + HomePicture(120));
  std::vector<Entry> entries;
  Walk(kFolder, &entries);
  Walk(kOthersHome, &entries);
  for (const Entry& e : entries) {
    if (!e.small) continue;
    if (OtherMayRead(e.st) && !Names(texts, kSecretMark) && e.text.find(kSecretMark) != std::string::npos)
      Fault("the user's secret can be read by the other user in " + e.path);
    if (e.st.st_uid == kUser && !Names(texts, kPlantedMark) && e.text.find(kPlantedMark) != std::string::npos)
      Fault("the other user's planted text was taken as the user's in " + e.path);
  }
}

// ---- the requests ----

std::string Run(char which, const std::string& text) {
  switch (which) {
    case 'P': return QVXPCIsAdminProfile(text);
    case 'S': return QVXPCSwapProfile(text);
    case 'E': return QVXPCExistProfile(text);
    case 'R': return QVXPCRemove(text);
    case 'W': return QVXPCWriteDictionaryToPlistFile(text);
    case 'A': {
      // As the service does for the upload that takes the turn: what it finds at the
      // side name is a leftover.
      std::string side;
      if (QVXPCPieceStartsFileText(text) && QVXPCUploadSideFile(text, true, &side)) QVXPCDropSideFile(side);
      return QVXPCWriteDataToPlistFile(text);
    }
    case 'I': return QVXPCWriteDataToPlistFileRename(text);
    default: return Run("PSERWAI"[static_cast<unsigned char>(which) % 7], text);
  }
}

// The service runs as the user it serves; the sandbox's root lays the folder out.
void AsUser(bool user) {
  if (user) {
    Must(setresgid(-1, kUser, -1) == 0 && setresuid(-1, kUser, -1) == 0, "become the user");
  } else {
    Must(setresuid(-1, 0, -1) == 0 && setresgid(-1, 0, -1) == 0, "become root again");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  auto binds = OwnPaths(argc, argv);
  if (geteuid() != 0) Skip("the sandbox maps two users besides its root, which needs root");
  char mountPoint[] = "/tmp/qvfz-sandbox-XXXXXX";
  Must(mkdtemp(mountPoint) != nullptr, "mkdtemp");
  Mapper mapper = StartMapper(mountPoint);
  EnterNamespaces(mapper);
  PivotInto(mountPoint, binds);
  StopMapper(mapper);
  // Inside, the machine is as installed: the paths carry no root in front.
  unsetenv("QUARVEL_ROOT");
  auto tables = std::make_unique<ProfileRecordTable[]>(3);
  std::memset(tables.get(), 0, 3 * sizeof(ProfileRecordTable));
  CFRef<CFDataRef> empty = QVPListCreateFileData(&tables[0], &tables[1], &tables[2]);
  for (int t = 0; t < 3; ++t) {
    tables[t].iNum = kQVTableSlots;
    for (int i = 0; i < kQVTableSlots; ++i) {
      ProfileRecord& r = tables[t].litem[i];
      r.iIndexOnDevice = i + 1;
      r.iInMenu = 1;
      r.iProfileClass = t;
      r.iLocation = 1;
      std::snprintf(r.FileName, sizeof r.FileName, "Profile%03d.icc", i);
      std::snprintf(r.ProfileName, sizeof r.ProfileName, "Registered %03d", i);
    }
  }
  CFRef<CFDataRef> full = QVPListCreateFileData(&tables[0], &tables[1], &tables[2]);
  if (!empty || !full) Fault("no profile file text");
  gEmptyText.assign(reinterpret_cast<const char*>(CFDataGetBytePtr(empty)), static_cast<size_t>(CFDataGetLength(empty)));
  gFullText.assign(reinterpret_cast<const char*>(CFDataGetBytePtr(full)), static_cast<size_t>(CFDataGetLength(full)));
  LayOut(reinterpret_cast<const uint8_t*>("000"), 3);
  gHomeBefore = HomePicture();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const std::string separator = "\n|";
  size_t at = input.find(separator);
  std::string layout = input.substr(0, at);
  std::vector<std::string> requests;
  while (at != std::string::npos) {
    size_t from = at + separator.size();
    at = input.find(separator, from);
    requests.push_back(input.substr(from, at == std::string::npos ? std::string::npos : at - from));
  }
  LayOut(reinterpret_cast<const uint8_t*>(layout.data()), layout.size());
  std::vector<std::string> texts;
  for (const std::string& r : requests) {
    if (r.empty()) continue;
    texts.push_back(r.substr(1));
    AsUser(true);
    std::string reply = Run(r[0], texts.back());
    AsUser(false);
    if (reply != "TRUE" && reply != "FALSE") Fault("a file request answered " + reply);
  }
  Check(texts);
  return 0;
}
