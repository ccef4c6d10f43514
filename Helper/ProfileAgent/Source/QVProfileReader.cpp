#include "QVProfileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "QVFileDescriptor.h"
#include "QVPropertyListDocument.h"
#include "QVSys.h"

// The profile file lies in a folder that every user may write: it is read only when
// it is the user's own regular file of at most the bound (QVOpenOwnFile), so that a
// link, a FIFO, a huge file or another user's file at the name is never read.
static int OpenProfile(const char* path, struct stat* st) {
  if (!path) return -1;
  size_t n = strnlen(path, 256);
  if (n == 0 || n > 254) return -1;
  return QVOpenOwnFile(path, st);
}

// The file's bytes; none for a path the store does not use or a file it does not read.
static bool LoadBytes(const char* path, std::string* bytes) {
  QVFileDescriptor fd(OpenProfile(path, nullptr));
  return fd && QVReadOwnFile(fd.get(), bytes);
}

CFRef<CFPropertyListRef> QVPListLoadRoot(const char* path) {
  std::string bytes;
  if (!LoadBytes(path, &bytes)) return CFRef<CFPropertyListRef>();
  CFRef<CFDataRef> data(
      CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size())));
  if (!data) return CFRef<CFPropertyListRef>();
  return CFRef<CFPropertyListRef>(CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr));
}

namespace {

// One document is kept from read to read: its buffers then stay warm, and a read of
// the file costs no fresh memory. A read that finds it taken (another thread's)
// uses a document of its own.
std::mutex gKeptLock;
std::unique_ptr<QVPListDocument> gKept;

class DocumentLease {
 public:
  DocumentLease() {
    {
      std::lock_guard<std::mutex> hold(gKeptLock);
      doc_ = std::move(gKept);
    }
    if (!doc_) doc_ = std::make_unique<QVPListDocument>();
  }
  ~DocumentLease() {
    std::lock_guard<std::mutex> hold(gKeptLock);
    if (!gKept) gKept = std::move(doc_);
  }
  DocumentLease(const DocumentLease&) = delete;
  DocumentLease& operator=(const DocumentLease&) = delete;
  QVPListDocument* operator->() { return doc_.get(); }

 private:
  std::unique_ptr<QVPListDocument> doc_;
};

}  // namespace

// The tables need only a few values out of the file's 18,000, so they are read
// from the checked document in place rather than from a parsed tree; a file the
// tree parser refuses is refused here as well.
static bool LoadDocumentFrom(int fd, DocumentLease& doc) {
  // Kept from read to read, as the document is.
  thread_local std::string bytes;
  if (!QVReadOwnFile(fd, &bytes)) return false;
  return doc->Load(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

static bool LoadDocument(const char* path, DocumentLease& doc) {
  QVFileDescriptor fd(OpenProfile(path, nullptr));
  return fd && LoadDocumentFrom(fd.get(), doc);
}

int QVPListReadProfileAllAt(const char* path, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                            ProfileRecordTable* dst) {
  DocumentLease doc;
  return LoadDocument(path, doc) ? QVPListTablesFromDocument(doc->Root(), rgb, sim, dst) : -1;
}

int QVPListReadProfileDictAt(const char* path, ProfileRecordTable* table, int tableNumber, bool forEditing) {
  if (!QVTableName(tableNumber)) return -1;
  DocumentLease doc;
  return LoadDocument(path, doc) ? QVPListTableFromDocument(doc->Root(), tableNumber, table, forEditing) : -1;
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
  return CFRef<CFDataRef>(QVPListCreateFileText(rgb, sim, dst));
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

QVPListCachedReader::QVPListCachedReader() : cells_(std::make_unique<ProfileFileCells>()) {}
QVPListCachedReader::~QVPListCachedReader() = default;

bool QVPListCachedReader::Identity::operator==(const Identity& o) const {
  return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
         mtime.tv_nsec == o.mtime.tv_nsec;
}

static QVPListCachedReader::Identity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

const ProfileFileCells* QVPListCachedReader::Current(const char* path) {
  // Opened rather than only looked up, so that a file turned unreadable fails as a
  // read of it would; the parse reads the same descriptor, so that the identity kept
  // is that of the file parsed.
  struct stat st;
  QVFileDescriptor fd(OpenProfile(path, &st));
  if (fd && valid_ && path_ == path && IdentityOf(st) == identity_) return cells_.get();
  valid_ = false;
  if (!fd) return nullptr;
  DocumentLease doc;
  ++parses_;
  if (!LoadDocumentFrom(fd.get(), doc)) return nullptr;
  fstat(fd.get(), &st);
  QVPListCellsFromDocument(doc->Root(), cells_.get());
  identity_ = IdentityOf(st);
  path_ = path;
  valid_ = true;
  return cells_.get();
}

int QVPListCachedReader::ReadAll(const char* path, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                                 ProfileRecordTable* dst) {
  std::lock_guard<std::mutex> hold(lock_);
  const ProfileFileCells* cells = Current(path);
  return cells ? QVPListTablesFromCells(*cells, rgb, sim, dst) : -1;
}

int QVPListCachedReader::ReadDict(const char* path, ProfileRecordTable* table, int tableNumber, bool forEditing) {
  if (!QVTableName(tableNumber)) return -1;
  std::lock_guard<std::mutex> hold(lock_);
  const ProfileFileCells* cells = Current(path);
  return cells ? QVPListTableFromCells(*cells, tableNumber, table, forEditing) : -1;
}

unsigned long QVPListCachedReader::Parses() const {
  std::lock_guard<std::mutex> hold(lock_);
  return parses_;
}
