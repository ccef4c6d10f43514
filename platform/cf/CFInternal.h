// Object layouts of the value layer, shared by its own sources only.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "CoreFoundation.h"

enum QVCFTypeCode : CFTypeID {
  kQVTypeString = 1,
  kQVTypeNumber,
  kQVTypeBoolean,
  kQVTypeData,
  kQVTypeDate,
  kQVTypeArray,
  kQVTypeDictionary,
  kQVTypeURL,
};

struct QVCFObject {
  explicit QVCFObject(CFTypeID t, bool isMutable = false) : type(t), mutable_(isMutable) {}
  virtual ~QVCFObject() = default;
  QVCFObject(const QVCFObject&) = delete;
  QVCFObject& operator=(const QVCFObject&) = delete;
  // A count below zero marks an object that lives for the whole process.
  mutable std::atomic<long> rc{1};
  const CFTypeID type;
  bool mutable_;
};

struct QVCFString : QVCFObject {
  QVCFString() : QVCFObject(kQVTypeString) {}
  explicit QVCFString(std::u16string s, bool m = false) : QVCFObject(kQVTypeString, m), text(std::move(s)) {}
  std::u16string text;
  // Cached for immutable strings only (0: not yet): dictionary keys are hashed on
  // every lookup, and constant strings are shared between threads.
  mutable std::atomic<size_t> hash{0};
};

struct QVCFNumber : QVCFObject {
  QVCFNumber() : QVCFObject(kQVTypeNumber) {}
  bool isFloat = false;
  int64_t i = 0;
  double d = 0;
  CFNumberType declared = kCFNumberSInt64Type;
};

struct QVCFBoolean : QVCFObject {
  explicit QVCFBoolean(bool v) : QVCFObject(kQVTypeBoolean), value(v) { rc = -1; }
  const bool value;
};

struct QVCFData : QVCFObject {
  explicit QVCFData(bool m = false) : QVCFObject(kQVTypeData, m) {}
  std::vector<UInt8> bytes;
};

struct QVCFDate : QVCFObject {
  QVCFDate() : QVCFObject(kQVTypeDate) {}
  CFAbsoluteTime at = 0;
};

struct QVCFArray : QVCFObject {
  explicit QVCFArray(bool retains, bool m) : QVCFObject(kQVTypeArray, m), retainsValues(retains) {}
  ~QVCFArray() override;
  bool retainsValues;
  std::vector<const void*> values;
};

struct QVCFDictionary : QVCFObject {
  QVCFDictionary(bool keysByValue, bool retainsValues, bool m)
      : QVCFObject(kQVTypeDictionary, m), keysByValue(keysByValue), retainsValues(retainsValues) {}
  ~QVCFDictionary() override;
  struct Entry {
    const void* key;
    const void* value;
    size_t hash;
  };
  bool keysByValue;
  bool retainsValues;
  // Entries in insertion order, found through an open-addressing table of their
  // positions (-1 for an empty slot; its size a power of two).
  std::vector<Entry> entries;
  std::vector<int32_t> slots;

  size_t HashOf(const void* k) const { return keysByValue ? CFHash(k) : std::hash<const void*>()(k); }
  bool Same(const void* a, const void* b) const { return a == b || (keysByValue && CFEqual(a, b)); }
  long Find(const void* key, size_t h) const {
    if (slots.empty()) return -1;
    size_t mask = slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      int32_t e = slots[i];
      if (e < 0) return -1;
      if (entries[static_cast<size_t>(e)].hash == h && Same(entries[static_cast<size_t>(e)].key, key)) return e;
    }
  }
  void Reserve(size_t n) {
    size_t want = 16;
    while (want < n * 2) want <<= 1;
    if (want <= slots.size()) return;
    slots.assign(want, -1);
    for (size_t e = 0; e < entries.size(); ++e) Place(e);
  }
  void Place(size_t e) {
    size_t mask = slots.size() - 1;
    size_t i = entries[e].hash & mask;
    while (slots[i] >= 0) i = (i + 1) & mask;
    slots[i] = static_cast<int32_t>(e);
  }
  void Rebuild() {
    std::fill(slots.begin(), slots.end(), -1);
    for (size_t e = 0; e < entries.size(); ++e) Place(e);
  }
};

struct QVCFURL : QVCFObject {
  QVCFURL() : QVCFObject(kQVTypeURL) {}
  ~QVCFURL() override;
  CFStringRef string = nullptr;  // owned
  std::string scheme, authority, path, query, fragment;  // path still escaped
  bool hasAuthority = false;
};

// A number's value as a 64-bit integer, as CFNumberGetValue gives it: reals
// truncated toward zero, saturated at the ends, NaN as 0.
int64_t QVNumberToInt64(bool isFloat, int64_t i, double d);

inline const QVCFObject* QVObj(CFTypeRef cf) { return static_cast<const QVCFObject*>(cf); }

template <class T>
const T* QVAs(CFTypeRef cf, CFTypeID type) {
  if (!cf || QVObj(cf)->type != type) return nullptr;
  return static_cast<const T*>(QVObj(cf));
}
template <class T>
T* QVAsMutable(CFTypeRef cf, CFTypeID type) {
  if (!cf || QVObj(cf)->type != type || !QVObj(cf)->mutable_) return nullptr;
  return const_cast<T*>(static_cast<const T*>(QVObj(cf)));
}

inline const QVCFString* QVStr(CFStringRef s) { return QVAs<QVCFString>(s, kQVTypeString); }

// UTF-8 <-> UTF-16 without loss; false for invalid input (lone surrogates, bad bytes).
bool QVUTF8ToUTF16(const char* s, size_t n, std::u16string* out);
bool QVUTF8Valid(const char* s, size_t n);  // exactly when QVUTF8ToUTF16 would succeed
bool QVUTF16ToUTF8(const std::u16string& s, std::string* out);
std::string QVStringToUTF8Lossy(CFStringRef s);
CFStringRef QVCreateStringFromUTF16(std::u16string s);

// The bytes of the regular file a file: URL names, into `bytes` (its storage reused);
// `status`, when given, receives the open file's status. False with the URL error
// code otherwise. The one reading of a file resource.
bool QVReadFileResource(CFURLRef url, std::vector<UInt8>* bytes, struct stat* status, SInt32* errorCode);

// Conversions through the named encoding; false when the bytes or characters have
// no form in it.
bool QVDecodeBytes(const UInt8* bytes, size_t n, CFStringEncoding enc, std::u16string* out);
bool QVEncodeChars(const std::u16string& s, CFStringEncoding enc, std::string* out, UInt8 lossByte);
bool QVEncodingSupported(CFStringEncoding enc);
