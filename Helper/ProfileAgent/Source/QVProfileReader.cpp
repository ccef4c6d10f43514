#include "QVProfileReader.h"

#include <cstring>

#include "QVPropertyListDocument.h"

// The file's bytes, loaded by the platform; none for a path the store does not use.
static CFRef<CFDataRef> LoadBytes(const char* path) {
  if (!path) return CFRef<CFDataRef>();
  size_t n = strnlen(path, 256);
  if (n == 0 || n > 254) return CFRef<CFDataRef>();
  CFRef<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                              static_cast<CFIndex>(n), false));
  CFDataRef data = nullptr;
  SInt32 err = 0;
  if (!url || !CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &err))
    return CFRef<CFDataRef>();
  return CFRef<CFDataRef>(data);
}

CFRef<CFPropertyListRef> QVPListLoadRoot(const char* path) {
  CFRef<CFDataRef> bytes = LoadBytes(path);
  if (!bytes) return CFRef<CFPropertyListRef>();
  return CFRef<CFPropertyListRef>(CFPropertyListCreateFromXMLData(nullptr, bytes, kCFPropertyListImmutable, nullptr));
}

// The tables need only a few values out of the file's 18,000, so they are read
// from the checked document in place rather than from a parsed tree; a file the
// tree parser refuses is refused here as well.
static bool LoadDocument(const char* path, QVPListDocument* doc) {
  CFRef<CFDataRef> bytes = LoadBytes(path);
  return bytes && doc->Load(CFDataGetBytePtr(bytes), static_cast<size_t>(CFDataGetLength(bytes)));
}

int QVPListReadProfileAllAt(const char* path, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                            ProfileRecordTable* dst) {
  QVPListDocument doc;
  return LoadDocument(path, &doc) ? QVPListTablesFromDocument(doc.Root(), rgb, sim, dst) : -1;
}

int QVPListReadProfileDictAt(const char* path, ProfileRecordTable* table, int tableNumber, bool forEditing) {
  if (!QVTableName(tableNumber)) return -1;
  QVPListDocument doc;
  return LoadDocument(path, &doc) ? QVPListTableFromDocument(doc.Root(), tableNumber, table, forEditing) : -1;
}

int QVPListMainDictsAt(const char* path, CFDictionaryRef* rgb, CFDictionaryRef* sim, CFDictionaryRef* dst) {
  CFRef<CFPropertyListRef> root = QVPListLoadRoot(path);
  if (!root || CFGetTypeID(root) != CFDictionaryGetTypeID()) return -1;
  CFDictionaryRef* outs[3] = {rgb, sim, dst};
  for (int t = 0; t < 3; ++t) {
    CFTypeRef v = CFDictionaryGetValue(static_cast<CFDictionaryRef>(root.get()), QVCFConstantString(QVTableName(t)));
    if (CFGetTypeID(v) != CFDictionaryGetTypeID()) return -1;
    CFDictionaryRef copy = CFDictionaryCreateCopy(nullptr, static_cast<CFDictionaryRef>(v));
    if (outs[t]) *outs[t] = copy;
    else CFRelease(copy);
  }
  return 0;
}

CFRef<CFDataRef> QVPListCreateFileData(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                                       const ProfileRecordTable* dst) {
  CFRef<CFMutableDictionaryRef> root(QVPListCreateRootDictionary(rgb, sim, dst));
  return CFRef<CFDataRef>(CFPropertyListCreateXMLData(nullptr, root));
}

int QVPListMappingAllAt(const char* path, const ProfileRecordTable* editedRGB, const ProfileRecordTable* editedSIM,
                        const ProfileRecordTable* editedDST, ProfileRecordTable* outRGB, ProfileRecordTable* outSIM,
                        ProfileRecordTable* outDST, const ProfileRecordTable* deletedRGB,
                        const ProfileRecordTable* deletedSIM, const ProfileRecordTable* deletedDST) {
  static ProfileRecordTable current[3];
  std::memset(current, 0, sizeof current);
  QVPListReadProfileAllAt(path, &current[0], &current[1], &current[2]);
  QVPListMapping_Pap(editedRGB, &current[0], outRGB, deletedRGB);
  QVPListMapping_Pap(editedSIM, &current[1], outSIM, deletedSIM);
  QVPListMapping_Pap(editedDST, &current[2], outDST, deletedDST);
  return 0;
}
