// Stands in for the platform's bundles: a folder laid out as
//
//   <Name>.plugin/Contents/Info.plist            identifier, executable, principal class
//   <Name>.plugin/Contents/MacOS/<executable>    the loadable library (an ELF shared object)
//   <Name>.plugin/Contents/Resources/            nibs, icons, <language>.lproj/<table>.strings
//
// A loaded bundle's library exports one entry point, QVBundleExportedClasses, that lists
// the classes it defines by name (QV_BUNDLE_EXPORT_CLASSES below); the principal class is
// the one that Info.plist names and the loader makes.  Bundles are opened once per folder
// and live for the rest of the process, like the platform's; the pointers handed out are
// never freed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "NSObject.h"

// One class of a bundle: its name and, for a class that the loader may make by name (the
// principal class), a function that makes a new instance owned by the caller.
struct QVBundleClass {
  const char* name;
  NSObject* (*create)();
};

struct QVBundleClassList {
  uint32_t version;  // kQVBundleClassListVersion
  uint32_t count;
  const QVBundleClass* classes;
};
enum : uint32_t { kQVBundleClassListVersion = 1 };

#define QV_BUNDLE_ENTRY_POINT "QVBundleExportedClasses"
typedef const QVBundleClassList* (*QVBundleExportedClassesFunction)();

template <class T>
NSObject* QVBundleMake() {
  return new T();
}

// Defines the entry point in a bundle's library, e.g.
//   QV_BUNDLE_EXPORT_CLASSES({"MyPlugIn", QVBundleMake<MyPlugIn>}, {"MyPanel", nullptr})
#define QV_BUNDLE_EXPORT_CLASSES(...)                                                       \
  extern "C" __attribute__((visibility("default"))) const QVBundleClassList*              \
  QVBundleExportedClasses() {                                                              \
    static const QVBundleClass classes[] = {__VA_ARGS__};                                  \
    static const QVBundleClassList list = {kQVBundleClassListVersion,                     \
                                           static_cast<uint32_t>(sizeof classes / sizeof classes[0]), \
                                           classes};                                       \
    return &list;                                                                          \
  }

class NSBundle {
 public:
  // Opens the bundle at the folder (the same object for the same folder).  nullptr, with
  // the reason when asked, when the folder is missing or its Info.plist is missing,
  // malformed or lacks CFBundleIdentifier.  Nothing is loaded yet.
  static NSBundle* bundleWithPath(const std::string& path, std::string* error = nullptr);
  // Among the bundles opened so far, the one whose identifier equals the text.
  static NSBundle* bundleWithIdentifier(CFStringRef identifier);
  // The loaded bundle whose library exports a class of that name.
  static NSBundle* bundleForClass(const char* className);

  // Lent, valid for the bundle's life.
  CFStringRef bundleIdentifier() const { return identifier_.get(); }
  CFDictionaryRef infoDictionary() const { return info_.get(); }
  CFTypeRef objectForInfoDictionaryKey(CFStringRef key) const;

  const std::string& bundlePath() const { return path_; }
  std::string resourcePath() const { return path_ + "/Contents/Resources"; }
  // Empty when Info.plist names no CFBundleExecutable.
  std::string executablePath() const;
  // The file Contents/Resources/<name>.<type> (type may be empty), looked for first in the
  // folders of the preferred localisations, then in Resources itself; empty when none.
  std::string pathForResource(const std::string& name, const std::string& type) const;

  // Loads the library (once) and reads its class list.  false, with the reason when
  // asked, when there is no executable, the library cannot be loaded, or it lacks the
  // entry point or gives a list of another version.  A failed load is not retried.
  bool loadAndReturnError(std::string* error = nullptr);
  bool isLoaded() const { return loaded_; }
  // Null until the bundle is loaded, and for names the bundle does not export.
  const QVBundleClass* classNamed(const char* name) const;
  // Loads the bundle and gives the class that Info.plist names under NSPrincipalClass;
  // nullptr, with the reason, when there is none, the bundle does not export it, or it
  // cannot be made by name.
  const QVBundleClass* principalClass(std::string* error = nullptr);

  // The localised text of the key from the table (null or empty: "Localizable") of the
  // first preferred localisation that has the table.  An untranslated key gives the value
  // when it is not empty, else the key itself.  A table that cannot be read or is
  // malformed is logged once to the system log and then counts as missing.
  CFRef<CFStringRef> localizedStringForKey(CFStringRef key, CFStringRef value, CFStringRef table) const;
  // The localisations to look in, best first: the user's languages (LANGUAGE, then
  // LC_ALL, LC_MESSAGES or LANG; "ja_JP.UTF-8" gives "ja_JP", "ja-JP" and "ja"), then the
  // bundle's CFBundleDevelopmentRegion, then "en" and "Base"; only those the bundle has.
  std::vector<std::string> preferredLocalizations() const;

 private:
  NSBundle() = default;
  NSBundle(const NSBundle&) = delete;
  NSBundle& operator=(const NSBundle&) = delete;
  CFDictionaryRef TableNamed(const std::string& table) const;

  std::string path_;
  CFRef<CFDictionaryRef> info_;
  CFRef<CFStringRef> identifier_;
  bool loaded_ = false;
  bool loadFailed_ = false;
  std::string loadError_;
  void* handle_ = nullptr;
  const QVBundleClassList* classes_ = nullptr;
  struct Tables;
  Tables* tables_ = nullptr;  // the strings tables read so far, by localisation and name
};
