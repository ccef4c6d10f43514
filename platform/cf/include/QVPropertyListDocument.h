// An XML property list read in place: checked once by exactly the rules of
// CFPropertyListCreateFromXMLData, then looked up without building a value for
// every element. For readers that want a few typed values out of a large file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "CoreFoundation.h"

struct stat;
class QVPListDocument;

// One value of a loaded document; a null value stands for "absent". Valid while its
// document lives and is not loaded again. A document and its values are used from
// one thread at a time (lookups keep state).
class QVPListValue {
 public:
  QVPListValue() = default;
  explicit operator bool() const { return value_ != nullptr; }
  bool IsDictionary() const;
  // The value under key, as a dictionary of the parsed tree would give it (the last
  // of repeated keys); null when absent or when this is no dictionary.
  QVPListValue Get(std::string_view utf8Key) const;
  // An <integer> or <real> read as CFNumberGetValue reads it into a signed 32-bit
  // integer (the low 32 bits; reals truncated first); false for any other value.
  bool GetSInt32(int32_t* out) const;
  // A <string>'s UTF-8 text; false for any other value.
  bool GetString(std::string_view* out) const;

 private:
  friend class QVPListDocument;
  QVPListValue(const void* record, const void* value) : record_(record), value_(value) {}
  const void* record_ = nullptr;  // the document's record of what its check passed
  const void* value_ = nullptr;   // what the check kept of the value
};

class QVPListDocument {
 public:
  QVPListDocument();
  ~QVPListDocument();
  QVPListDocument(const QVPListDocument&) = delete;
  QVPListDocument& operator=(const QVPListDocument&) = delete;

  // Parses and checks the bytes; false exactly when CFPropertyListCreateFromXMLData
  // would give no value for them (why, when given, then says what is wrong).
  bool Load(const UInt8* bytes, size_t n, std::string* why = nullptr);
  // The same for the bytes of the file a file: URL names, read as
  // CFURLCreateDataAndPropertiesFromResource reads them; status, when given,
  // receives the status of the file that was read (fstat of the open file). A
  // document keeps its storage from load to load, so that loading another file of
  // about the same size allocates nothing.
  bool LoadResource(CFURLRef url, struct stat* status = nullptr, std::string* why = nullptr);
  QVPListValue Root() const;

  struct Impl;

 private:
  friend class QVPListValue;
  std::unique_ptr<Impl> impl_;
};
