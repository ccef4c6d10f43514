/*
 * Reads the installed key file into a QVAccessKeySettings and finds key material in the resulting
 * table. Load drives the work: it empties the settings, has the file checked and read, parses the
 * property list and lets ParseSettings validate and copy each part. A failing step leaves a short
 * reason, which QVAccessKeySettingsLoad logs and QVAccessGetPaneKeyRecord drops. Nothing is
 * cached, so each call reads the file again. QVAesKeyLookup depends on the order checked during
 * parsing and on the end record that is added last.
 */
#include "QVAccessKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>

#include "QVFileDescriptor.h"
#include "QVSys.h"

#ifndef QV_ACCESS_KEY_FILE
#error "QV_ACCESS_KEY_FILE must name the installed key file"
#endif

namespace {

constexpr off_t kMaxFileBytes = 256 * 1024;

// Wipes a buffer that held the file's bytes before it is freed.
struct WipedBytes {
  std::vector<UInt8> bytes;
  // OPENSSL_cleanse is used because a plain memset just before the memory is freed may be
  // optimised away.
  ~WipedBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

bool ReadKeyFile(const std::string& path, WipedBytes* out, const char** why) {
  // O_NONBLOCK keeps the open from waiting if the path names a FIFO; the regular-file test below
  // then rejects it.
  QVFileDescriptor f(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!f) {
    *why = "cannot be opened";
    return false;
  }
  struct stat st;
  // The checks use the open descriptor, not the path, so they apply to the very file that is read
  // even if the path is replaced meanwhile.
  if (fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "is not a regular file";
    return false;
  }
  // Whoever may change the keys may choose the key that other users' passwords are
  // encrypted with.
  if ((st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    *why = "may be changed by another user";
    return false;
  }
  // 262144 bytes are accepted and 262145 are not. Refusing an empty file also means the buffer has
  // at least one byte.
  if (st.st_size <= 0 || st.st_size > kMaxFileBytes) {
    *why = "has a wrong size";
    return false;
  }
  out->bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // A read may return less than asked, so it goes on until the buffer is full. An interrupted read
  // is repeated, while an early end of file counts as a failure because the size no longer agrees.
  while (got < out->bytes.size()) {
    ssize_t n = read(f.get(), out->bytes.data() + got, out->bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = "cannot be read";
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

// Writes *out only on success. The number is fetched as 64 bits so that 4294967295 fits and both
// -1 and 4294967296 can be recognised and refused.
bool GetUInt32(CFDictionaryRef dict, const char* key, UInt32* out) {
  CFTypeRef v = CFDictionaryGetValue(dict, QVCFConstantString(key));
  if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  CFNumberRef num = static_cast<CFNumberRef>(v);
  // A real number is refused even when its value is whole, such as 1.0.
  if (CFNumberIsFloatType(num)) return false;
  SInt64 value = -1;
  if (!CFNumberGetValue(num, kCFNumberSInt64Type, &value) || value < 0 || value > 0xFFFFFFFFLL) return false;
  *out = static_cast<UInt32>(value);
  return true;
}

bool GetMaterial(CFTypeRef v, UInt8 out[kQVAesMaterialBytes]) {
  if (!v || CFGetTypeID(v) != CFDataGetTypeID()) return false;
  CFDataRef data = static_cast<CFDataRef>(v);
  if (CFDataGetLength(data) != kQVAesMaterialBytes) return false;
  std::memcpy(out, CFDataGetBytePtr(data), kQVAesMaterialBytes);
  return true;
}

// A property list may hold any type under a key, so the type is tested before the cast. The result
// is borrowed from the dictionary.
template <class T>
T GetTyped(CFDictionaryRef dict, const char* key, CFTypeID type) {
  CFTypeRef v = CFDictionaryGetValue(dict, QVCFConstantString(key));
  return v && CFGetTypeID(v) == type ? static_cast<T>(v) : nullptr;
}

// Fills the settings as it goes, so a failure leaves them half filled and the caller must clear
// them. The table must be empty on entry, because records are appended to it.
bool ParseSettings(CFDictionaryRef root, QVAccessKeySettings* s, const char** why) {
  UInt32 version = 0;
  if (!GetUInt32(root, "FormatVersion", &version) || version != 1) {
    *why = "has no FormatVersion 1";
    return false;
  }
  CFDictionaryRef record = GetTyped<CFDictionaryRef>(root, "KeyRecord", CFDictionaryGetTypeID());
  if (!record || !GetUInt32(record, "Identifier", &s->paneIdentifier) ||
      !GetUInt32(record, "SubIdentifier", &s->paneSubIdentifier)) {
    *why = "has no valid KeyRecord";
    return false;
  }

  CFStringRef tmpl = GetTyped<CFStringRef>(root, "KeyTemplate", CFStringGetTypeID());
  // Holds 20 digits, the terminator that CFStringGetCString writes and one spare byte. The stored
  // template has no terminator, so it must not be used as a C string.
  char digits[kQVKeyTemplateDigits + 2] = {};
  if (!tmpl || CFStringGetLength(tmpl) != kQVKeyTemplateDigits ||
      !CFStringGetCString(tmpl, digits, sizeof digits, kCFStringEncodingASCII)) {
    *why = "has no valid KeyTemplate";
    return false;
  }
  for (int i = 0; i < kQVKeyTemplateDigits; ++i) {
    if (digits[i] < '0' || digits[i] > '9') {
      *why = "has no valid KeyTemplate";
      return false;
    }
    s->keyTemplate[i] = digits[i];
  }
  OPENSSL_cleanse(digits, sizeof digits);

  CFArrayRef placement = GetTyped<CFArrayRef>(root, "Placement", CFArrayGetTypeID());
  if (!placement || CFArrayGetCount(placement) != kQVAesMaterialBytes) {
    *why = "has no valid Placement";
    return false;
  }
  // Twenty entries, each from 0 to 19 and none repeated, can only be a permutation. A second 7 is
  // refused; the range is tested first, so seen is not indexed outside its bounds.
  bool seen[kQVAesMaterialBytes] = {};
  for (CFIndex i = 0; i < kQVAesMaterialBytes; ++i) {
    CFTypeRef v = CFArrayGetValueAtIndex(placement, i);
    SInt64 pos = -1;
    if (!v || CFGetTypeID(v) != CFNumberGetTypeID() || CFNumberIsFloatType(static_cast<CFNumberRef>(v)) ||
        !CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &pos) || pos < 0 ||
        pos >= kQVAesMaterialBytes || seen[pos]) {
      *why = "has no valid Placement";
      return false;
    }
    seen[pos] = true;
    s->placement[i] = static_cast<UInt8>(pos);
  }

  CFArrayRef keys = GetTyped<CFArrayRef>(root, "Keys", CFArrayGetTypeID());
  const CFIndex count = keys ? CFArrayGetCount(keys) : 0;
  if (count < 1 || count > kQVAesMaxKeyRecords) {
    *why = "has no valid Keys";
    return false;
  }
  // Reserved up front so that no reallocation leaves key material behind in freed memory.
  s->table.reserve(static_cast<size_t>(count) + 1);
  for (CFIndex i = 0; i < count; ++i) {
    CFTypeRef v = CFArrayGetValueAtIndex(keys, i);
    AesKeyRecord r{};
    if (!v || CFGetTypeID(v) != CFDictionaryGetTypeID() ||
        !GetUInt32(static_cast<CFDictionaryRef>(v), "Identifier", &r.identifier) ||
        !GetUInt32(static_cast<CFDictionaryRef>(v), "SubIdentifier", &r.subIdentifier) ||
        !GetMaterial(CFDictionaryGetValue(static_cast<CFDictionaryRef>(v), CFSTR("Material")), r.material) ||
        r.identifier == 0 || r.identifier == kQVAesNoKeyRecord) {
      OPENSSL_cleanse(&r, sizeof r);
      *why = "has an invalid record in Keys";
      return false;
    }
    // Strictly ascending pairs are required: (5,0), (5,2), (6,0) pass, but a second (5,2) fails.
    // This rules out duplicates and keeps the records of one identifier together, which the lookup
    // needs.
    if (!s->table.empty()) {
      const AesKeyRecord& prev = s->table.back();
      if (r.identifier < prev.identifier ||
          (r.identifier == prev.identifier && r.subIdentifier <= prev.subIdentifier)) {
        OPENSSL_cleanse(&r, sizeof r);
        *why = "has Keys out of order";
        return false;
      }
    }
    s->table.push_back(r);
    OPENSSL_cleanse(&r, sizeof r);
  }

  // Records in Keys may not use this identifier, so a scan of the table stops exactly here.
  AesKeyRecord end{};
  end.identifier = kQVAesNoKeyRecord;
  end.subIdentifier = kQVAesNoKeyRecord;
  if (!GetMaterial(CFDictionaryGetValue(root, CFSTR("EndMaterial")), end.material)) {
    *why = "has no valid EndMaterial";
    return false;
  }
  s->table.push_back(end);
  OPENSSL_cleanse(&end, sizeof end);
  return true;
}

void ClearSettings(QVAccessKeySettings* s) {
  // Wiped before clear(), which drops the records but leaves their bytes in the vector's memory.
  if (!s->table.empty()) OPENSSL_cleanse(s->table.data(), s->table.size() * sizeof(AesKeyRecord));
  s->table.clear();
  OPENSSL_cleanse(s->placement, sizeof s->placement);
  OPENSSL_cleanse(s->keyTemplate, sizeof s->keyTemplate);
  s->paneIdentifier = 0;
  s->paneSubIdentifier = 0;
}

int Load(QVAccessKeySettings* settings, const char** why) {
  // Allows settings to be loaded again: old records would otherwise stay in front of the new ones
  // and upset the order check.
  ClearSettings(settings);
  WipedBytes file;
  if (!ReadKeyFile(QVAccessKeyFilePath(), &file, why)) return -1;
  CFRef<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, file.bytes.data(), static_cast<CFIndex>(file.bytes.size())));
  if (!data) {
    *why = "cannot be read";
    return -1;
  }
  CFRef<CFPropertyListRef> plist(
      CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable, nullptr));
  if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
    *why = "is not a property list of a dictionary";
    return -1;
  }
  if (!ParseSettings(static_cast<CFDictionaryRef>(plist.get()), settings, why)) {
    // Removes whatever was copied before the failure, so the caller gets empty settings.
    ClearSettings(settings);
    return -1;
  }
  return 0;
}

}  // namespace

QVAccessKeySettings::~QVAccessKeySettings() { ClearSettings(this); }

std::string QVAccessKeyFilePath() { return QVRootPath(QV_ACCESS_KEY_FILE); }

int QVAccessKeySettingsLoad(QVAccessKeySettings* settings) {
  if (!settings) return -1;
  const char* why = "";
  if (Load(settings, &why) == 0) return 0;
  QVSysLog(LOG_ERR, "[Security]password cipher unavailable: key file %s %s", QVAccessKeyFilePath().c_str(), why);
  return -1;
}

// Loads and checks the whole file for two numbers; the local settings are wiped on return. Either
// pointer may be null.
int QVAccessGetPaneKeyRecord(UInt32* identifier, UInt32* subIdentifier) {
  QVAccessKeySettings settings;
  const char* why = "";
  const int rc = Load(&settings, &why);
  if (identifier) *identifier = rc == 0 ? settings.paneIdentifier : 0;
  if (subIdentifier) *subIdentifier = rc == 0 ? settings.paneSubIdentifier : 0;
  return rc;
}

// The result points into the table and is valid only as long as the table is. Null is returned
// only for a null table, so finding no record cannot be told from the pointer being null.
const UInt8* QVAesKeyLookup(const AesKeyRecord* table, UInt32 identifier, UInt32 subIdentifier) {
  if (!table) return nullptr;
  size_t count = 0;
  while (table[count].identifier != kQVAesNoKeyRecord) ++count;
  const AesKeyRecord& end = table[count];
  size_t i = 0;
  while (i < count && table[i].identifier != identifier) ++i;
  if (i == count) return end.material;
  // With the records (5,1), (5,2), (7,0), asking for (5,0) gives the material of (5,1) and (5,2)
  // gives its own, while (5,3) and (6,0) give the end record's.
  if (subIdentifier == 0) return table[i].material;
  // Stops at the next identifier, which is enough because equal identifiers are neighbours.
  for (; i < count && table[i].identifier == identifier; ++i)
    if (table[i].subIdentifier == subIdentifier) return table[i].material;
  return end.material;
}
