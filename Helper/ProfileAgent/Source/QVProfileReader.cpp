#include "QVProfileReader.h"

#include <cstring>

CFRef<CFPropertyListRef> QVPListLoadRoot(const char* path) {
  if (!path) return CFRef<CFPropertyListRef>();
  size_t n = strnlen(path, 256);
  if (n == 0 || n > 254) return CFRef<CFPropertyListRef>();
  CFRef<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                              static_cast<CFIndex>(n), false));
  CFDataRef data = nullptr;
  SInt32 err = 0;
  if (!url || !CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &err))
    return CFRef<CFPropertyListRef>();
  CFRef<CFDataRef> owned(data);
  return CFRef<CFPropertyListRef>(CFPropertyListCreateFromXMLData(nullptr, owned, kCFPropertyListImmutable, nullptr));
}

int QVPListReadProfileAllAt(const char* path, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                            ProfileRecordTable* dst) {
  CFRef<CFPropertyListRef> root = QVPListLoadRoot(path);
  return root ? QVPListTablesFromRoot(root, rgb, sim, dst) : -1;
}

int QVPListReadProfileDictAt(const char* path, ProfileRecordTable* table, int tableNumber, bool forEditing) {
  if (!QVTableName(tableNumber)) return -1;
  CFRef<CFPropertyListRef> root = QVPListLoadRoot(path);
  return root ? QVPListTableFromRoot(root, tableNumber, table, forEditing) : -1;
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
