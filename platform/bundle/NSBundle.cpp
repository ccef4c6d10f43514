/*
 * Opens bundle folders, loads their libraries on demand and finds resources and localised text in
 * them. bundleWithPath reads Info.plist and puts the object in a process-wide registry, which the
 * searches by identifier and by class walk in opening order. loadAndReturnError sets the class
 * list that classNamed reads, so a class can be found only after a load; principalClass does that
 * load itself. Text lookups go through preferredLocalizations to TableNamed, which keeps parsed
 * tables by file path. One lock guards the registry, loading and the table caches.
 */
#include "NSBundle.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <syslog.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "QVStringsTable.h"
#include "QVSys.h"

// Defined out of line so that the vtable and type information are emitted here, not in each file
// that includes the header.
NSObject::~NSObject() = default;

// Entries are added but never erased or replaced, so a dictionary lent by TableNamed stays valid
// after the lock is let go.
struct NSBundle::Tables {
  // By file path; a null entry is a table that could not be had.
  std::map<std::string, CFRef<CFDictionaryRef>> byPath;
};

namespace {

// Bundles and their tables are reached from the print dialog's main thread, but the
// registry is process-wide, so it is guarded all the same.
std::recursive_mutex& Lock() {
  // On the heap and never destroyed, so it can still be used while other static objects are
  // destroyed at exit. It is recursive because loading runs a library's own code with the lock
  // held, and that code may call back in on the same thread.
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

std::vector<NSBundle*>& Registry() {
  static auto* bundles = new std::vector<NSBundle*>;
  return *bundles;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadFile(const std::string& p, std::string* bytes) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string Utf8(CFStringRef s) { return QVCFStringToUTF8(s); }

// A value of another type counts as missing. The result is lent by the dictionary; retain it to
// keep it longer.
CFStringRef StringValue(CFDictionaryRef dict, CFStringRef key) {
  CFTypeRef v = dict ? CFDictionaryGetValue(dict, key) : nullptr;
  return v && CFGetTypeID(v) == CFStringGetTypeID() ? static_cast<CFStringRef>(v) : nullptr;
}

void Fail(std::string* error, std::string what) {
  if (error) *error = std::move(what);
}

// "ja_JP.UTF-8@mod" gives "ja_JP", "ja-JP" and "ja".
void AddLanguage(const std::string& locale, std::vector<std::string>* out) {
  // The cut comes before the test, so "C.UTF-8" is dropped just like "C".
  std::string l = locale.substr(0, locale.find_first_of(".@"));
  if (l.empty() || l == "C" || l == "POSIX") return;
  out->push_back(l);
  size_t sep = l.find_first_of("_-");
  if (sep != std::string::npos) {
    std::string dashed = l;
    // Works both ways: "pt_BR" adds "pt-BR", and "pt-BR" adds "pt_BR".
    dashed[sep] = l[sep] == '_' ? '-' : '_';
    out->push_back(dashed);
    out->push_back(l.substr(0, sep));
  }
}

}  // namespace

NSBundle* NSBundle::bundleWithPath(const std::string& path, std::string* error) {
  char resolved[PATH_MAX];
  // realpath removes links, "." and "..", so different spellings of one folder give the same text
  // and find the same registry entry.
  if (path.empty() || !realpath(path.c_str(), resolved) || !IsDirectory(resolved)) {
    Fail(error, "no bundle folder at " + path);
    return nullptr;
  }
  std::string folder(resolved);
  {
    // Held for this search only; the file is read and parsed without the lock, which is why the
    // registry is searched again before the new bundle goes in.
    std::lock_guard<std::recursive_mutex> g(Lock());
    for (NSBundle* b : Registry())
      if (b->path_ == folder) return b;
  }

  std::string plistPath = folder + "/Contents/Info.plist";
  std::string bytes;
  if (!IsFile(plistPath) || !ReadFile(plistPath, &bytes)) {
    Fail(error, "the bundle " + folder + " has no Contents/Info.plist");
    return nullptr;
  }
  CFRef<CFDataRef> data(
      CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size())));
  CFStringRef parseError = nullptr;
  CFRef<CFPropertyListRef> plist(
      data ? CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), kCFPropertyListImmutable, &parseError)
           : nullptr);
  // The parser hands over ownership of its error text; the holder releases it on each way out and
  // keeps parseError usable until then.
  CFRef<CFStringRef> parseErrorHolder(parseError);
  if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID()) {
    std::string why = parseError ? ": " + Utf8(parseError) : plist ? ": it is not a dictionary" : "";
    Fail(error, "the bundle " + folder + " has a malformed Contents/Info.plist" + why);
    return nullptr;
  }
  auto info = static_cast<CFDictionaryRef>(plist.get());
  CFStringRef identifier = StringValue(info, CFSTR("CFBundleIdentifier"));
  if (!identifier || CFStringGetLength(identifier) == 0) {
    Fail(error, "the Info.plist of the bundle " + folder + " names no CFBundleIdentifier");
    return nullptr;
  }

  auto* b = new NSBundle;
  b->path_ = folder;
  // info is only lent by plist, which lets go at the end of this function, so the bundle takes a
  // reference of its own.
  b->info_ = CFRef<CFDictionaryRef>(static_cast<CFDictionaryRef>(CFRetain(info)));
  b->identifier_ = CFRef<CFStringRef>::Retain(identifier);
  b->tables_ = new Tables;
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Another caller may have opened the same folder meanwhile; keep the first.
  for (NSBundle* other : Registry()) {
    if (other->path_ == folder) {
      // NSBundle declares no destructor, so the tables must be deleted separately. Nobody else has
      // seen this object yet.
      delete b->tables_;
      delete b;
      return other;
    }
  }
  Registry().push_back(b);
  return b;
}

// When two folders carry the same identifier, the one opened first is found.
NSBundle* NSBundle::bundleWithIdentifier(CFStringRef identifier) {
  if (!identifier) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  for (NSBundle* b : Registry())
    if (CFEqual(b->identifier_.get(), identifier)) return b;
  return nullptr;
}

// classNamed gives null for a bundle that is not loaded, so such bundles are passed over, not
// loaded. The first opened wins when several export the name.
NSBundle* NSBundle::bundleForClass(const char* className) {
  if (!className) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  for (NSBundle* b : Registry())
    if (b->classNamed(className)) return b;
  return nullptr;
}

CFTypeRef NSBundle::objectForInfoDictionaryKey(CFStringRef key) const {
  return key ? CFDictionaryGetValue(info_.get(), key) : nullptr;
}

std::string NSBundle::executablePath() const {
  std::string name = Utf8(StringValue(info_.get(), CFSTR("CFBundleExecutable")));
  // A slash would lead out of Contents/MacOS, so such a name is treated like a missing one.
  if (name.empty() || name.find('/') != std::string::npos) return std::string();
  return path_ + "/Contents/MacOS/" + name;
}

// For "Panel" and "nib" with "ja" preferred, this tries Resources/ja.lproj/Panel.nib and ends with
// Resources/Panel.nib. A folder counts as a resource too.
std::string NSBundle::pathForResource(const std::string& name, const std::string& type) const {
  if (name.empty() || name.find("..") != std::string::npos) return std::string();
  std::string file = type.empty() ? name : name + "." + type;
  for (const std::string& loc : preferredLocalizations()) {
    std::string p = resourcePath() + "/" + loc + ".lproj/" + file;
    if (IsFile(p) || IsDirectory(p)) return p;
  }
  std::string p = resourcePath() + "/" + file;
  return IsFile(p) || IsDirectory(p) ? p : std::string();
}

bool NSBundle::loadAndReturnError(std::string* error) {
  // Held through the whole load, so a second thread waits and then sees the finished result
  // instead of loading again.
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (loaded_) return true;
  if (loadFailed_) {
    Fail(error, loadError_);
    return false;
  }
  // Records the reason, which later calls repeat without touching the library again.
  auto failed = [&](std::string what) {
    loadFailed_ = true;
    loadError_ = std::move(what);
    Fail(error, loadError_);
    return false;
  };
  std::string exe = executablePath();
  if (exe.empty()) return failed("the Info.plist of the bundle " + path_ + " names no CFBundleExecutable");
  if (!IsFile(exe)) return failed("the executable of the bundle " + path_ + " is missing: " + exe);
  // Clears an older message, so that the text read after a failed dlopen belongs to that call.
  dlerror();
  // Local binding keeps each plug-in's own functions to itself when two plug-ins define
  // the same names; the platform's functions resolve to the host's, which exports them.
  void* handle = dlopen(exe.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return failed("the bundle " + path_ + " cannot be loaded: " + (why ? why : "unknown reason"));
  }
  auto entry = reinterpret_cast<QVBundleExportedClassesFunction>(dlsym(handle, QV_BUNDLE_ENTRY_POINT));
  const QVBundleClassList* list = entry ? entry() : nullptr;
  if (!entry) {
    dlclose(handle);
    return failed("the library of the bundle " + path_ + " does not export " QV_BUNDLE_ENTRY_POINT);
  }
  // The version is tested first, so count and classes are read only from a list of the expected
  // layout. An empty list may have null classes.
  if (!list || list->version != kQVBundleClassListVersion || (list->count && !list->classes)) {
    dlclose(handle);
    return failed("the library of the bundle " + path_ + " gives no class list of version " +
                  std::to_string(kQVBundleClassListVersion));
  }
  // The handle is kept open because classes_ points into the library's own memory.
  handle_ = handle;
  classes_ = list;
  loaded_ = true;
  return true;
}

const QVBundleClass* NSBundle::classNamed(const char* name) const {
  if (!classes_ || !name) return nullptr;
  for (uint32_t i = 0; i < classes_->count; ++i) {
    const QVBundleClass& c = classes_->classes[i];
    if (c.name && std::strcmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}

// A missing or unusable principal class does not undo the load: the other classes stay available
// through classNamed.
const QVBundleClass* NSBundle::principalClass(std::string* error) {
  if (!loadAndReturnError(error)) return nullptr;
  std::string name = Utf8(StringValue(info_.get(), CFSTR("NSPrincipalClass")));
  if (name.empty()) {
    Fail(error, "the Info.plist of the bundle " + path_ + " names no NSPrincipalClass");
    return nullptr;
  }
  const QVBundleClass* c = classNamed(name.c_str());
  if (!c) {
    Fail(error, "the bundle " + path_ + " names the principal class " + name + ", which its library does not export");
    return nullptr;
  }
  // A class may be listed with no create function; stopping here means a caller can use create on
  // the result without testing it.
  if (!c->create) {
    Fail(error, "the principal class " + name + " of the bundle " + path_ + " cannot be made by name");
    return nullptr;
  }
  return c;
}

// The environment and the folders are looked at anew on each call, so the answer can change while
// the process runs.
std::vector<std::string> NSBundle::preferredLocalizations() const {
  std::vector<std::string> wanted;
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string s(list);
    // "ja:en_GB" adds "ja", then "en_GB", "en-GB" and "en". An empty piece between colons adds
    // nothing.
    for (size_t start = 0; start <= s.size();) {
      size_t colon = s.find(':', start);
      if (colon == std::string::npos) colon = s.size();
      AddLanguage(s.substr(start, colon - start), &wanted);
      start = colon + 1;
    }
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(var); v && *v) {
      AddLanguage(v, &wanted);
      // Only the first of these variables that is set and not empty counts.
      break;
    }
  }
  if (std::string dev = Utf8(StringValue(info_.get(), CFSTR("CFBundleDevelopmentRegion"))); !dev.empty())
    wanted.push_back(dev);
  wanted.push_back("en");
  wanted.push_back("Base");

  std::vector<std::string> found;
  for (const std::string& w : wanted) {
    // These names come from the environment and Info.plist and become part of a path, so one that
    // could lead out of Resources is skipped.
    if (w.find('/') != std::string::npos || w.find("..") != std::string::npos) continue;
    bool seen = false;
    // A repeated name keeps its first, best place.
    for (const std::string& f : found) seen = seen || f == w;
    if (!seen && IsDirectory(resourcePath() + "/" + w + ".lproj")) found.push_back(w);
  }
  return found;
}

CFDictionaryRef NSBundle::TableNamed(const std::string& table) const {
  std::vector<std::string> paths;
  for (const std::string& loc : preferredLocalizations())
    paths.push_back(resourcePath() + "/" + loc + ".lproj/" + table + ".strings");
  paths.push_back(resourcePath() + "/" + table + ".strings");

  std::lock_guard<std::recursive_mutex> g(Lock());
  for (const std::string& p : paths) {
    auto it = tables_->byPath.find(p);
    if (it == tables_->byPath.end()) {
      if (!IsFile(p)) continue;  // not cached: the file may still appear
      std::string bytes, why;
      CFDictionaryRef parsed = nullptr;
      if (!ReadFile(p, &bytes)) {
        why = "cannot be read";
      } else {
        parsed = QVStringsTableCreateFromData(reinterpret_cast<const UInt8*>(bytes.data()),
                                              static_cast<CFIndex>(bytes.size()), &why);
      }
      if (!parsed) QVSysLog(LOG_ERR, "strings table %s refused: %s", p.c_str(), why.c_str());
      // A refused table is stored as null: it is logged once, and the search moves on to the next
      // path, such as the one in en.lproj.
      it = tables_->byPath.emplace(p, CFRef<CFDictionaryRef>(parsed)).first;
    }
    if (it->second) return it->second.get();
  }
  return nullptr;
}

// The search stops at the first usable table, so a key missing there is not looked up in other
// languages. With no value given, an untranslated "Print" comes back as "Print".
CFRef<CFStringRef> NSBundle::localizedStringForKey(CFStringRef key, CFStringRef value, CFStringRef table) const {
  bool hasValue = value && CFStringGetLength(value) > 0;
  if (!key) return hasValue ? CFRef<CFStringRef>::Retain(value) : CFRef<CFStringRef>::Retain(CFSTR(""));
  std::string name = table && CFStringGetLength(table) > 0 ? Utf8(table) : "Localizable";
  if (!name.empty() && name.find('/') == std::string::npos) {
    if (CFDictionaryRef strings = TableNamed(name)) {
      CFTypeRef found = CFDictionaryGetValue(strings, key);
      // The tables' parser stores only strings, so the cast needs no type check.
      if (found) return CFRef<CFStringRef>::Retain(static_cast<CFStringRef>(found));
    }
  }
  return CFRef<CFStringRef>::Retain(hasValue ? value : key);
}
