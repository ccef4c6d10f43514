/*
 * Keeps string values in one property list file, whose place QVPropertyFilePath computes. A write
 * reads the whole file, changes one key and writes the whole dictionary back, so that its other
 * entries survive; a read loads the file and picks out one key. Nothing is cached between calls.
 */
#include "QVProperty.h"

#include "QVCFUtilities.h"
#include "QVWriteProbe.h"
#include "QVSys.h"

#ifndef QV_ACCESS_PREFERENCES_FILE
#error "QV_ACCESS_PREFERENCES_FILE must name the machine-wide preferences file"
#endif

namespace {

CFStringRef CreatePathText() {
  return CFStringCreateWithCString(kCFAllocatorDefault, QVPropertyFilePath().c_str(), kCFStringEncodingUTF8);
}

CFURLRef CreatePathURL() {
  CFRef<CFStringRef> path(CreatePathText());
  if (!path) return nullptr;
  return CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, false);
}

}  // namespace

std::string QVPropertyFilePath() { return QVRootPath(QV_ACCESS_PREFERENCES_FILE); }

// The file's own fixed path, whatever the root in front makes of its length: the bound of
// the profile store's paths is no rule of this file.
Boolean QVPropertyIsWritable() { return QVWriteProbePath(QVPropertyFilePath()) == 1; }

Boolean QVPropertySetString(CFStringRef key, CFStringRef value) {
  if (!key || !value) return false;
  if (!QVPropertyIsWritable()) return false;
  CFRef<CFURLRef> url(CreatePathURL());
  if (!url) return false;

  CFRef<CFMutableDictionaryRef> dict;
  CFRef<CFDataRef> data;
  SInt32 error = 0;
  if (CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, data.out(), nullptr, nullptr, &error) &&
      data) {
    CFRef<CFPropertyListRef> plist(
        CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListMutableContainers, nullptr));
    // Content that does not parse, or whose root is no dictionary, stops the write here, so it is
    // not replaced by a list with a single entry.
    if (!CFTypeIsValid(plist, CFDictionaryGetTypeID())) return false;
    // Takes a second reference, since plist gives up its own at the end of this block. The mutable
    // containers option above is what permits the const_cast.
    dict = CFRef<CFMutableDictionaryRef>::Retain(
        const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(plist.get())));
  } else {
    // Reached when no data could be read, as before the first write: the list starts empty.
    dict = CFRef<CFMutableDictionaryRef>(CFDictionaryCreateMutable(kCFAllocatorDefault, 0,
                                                                   &kCFTypeDictionaryKeyCallBacks,
                                                                   &kCFTypeDictionaryValueCallBacks));
  }
  if (!dict) return false;
  CFDictionarySetValue(dict, key, value);

  CFRef<CFDataRef> xml(CFPropertyListCreateXMLData(kCFAllocatorDefault, dict.get()));
  if (!xml) return false;
  return CFURLWriteDataAndPropertiesToResource(url, xml, nullptr, &error) ? true : false;
}

Boolean QVPropertyGetString(CFStringRef key, CFStringRef* value) {
  if (!key || !value) return false;
  CFRef<CFStringRef> path(CreatePathText());
  if (!path) return false;
  CFRef<CFPropertyListRef> plist(MyPListCreateFromPathString(path, kCFPropertyListImmutable));
  // The cast comes before any test because the getter itself gives nullptr for a missing list or
  // another root type.
  CFTypeRef found =
      CFDictionaryGetValueWithType(static_cast<CFDictionaryRef>(plist.get()), key, kQVTypeCodeString);
  // found is lent by plist, which is released on return, so the caller receives a reference of its
  // own to release. On failure *value stays as it was.
  if (!found) return false;
  *value = static_cast<CFStringRef>(CFRetain(found));
  return true;
}
