// Test support of the password cipher: generated key settings written as a key file,
// a temporary installation root, the system log captured, and the outside tools
// (openssl, sha256sum) that check the cipher independently.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct TestKeyRecord {
  uint32_t identifier;
  uint32_t subIdentifier;
  std::array<uint8_t, 20> material;
};

struct TestKeys {
  std::vector<TestKeyRecord> records;  // sorted, without the end record
  std::array<uint8_t, 20> endMaterial;
  std::array<uint8_t, 20> placement;
  std::string keyTemplate;  // 20 digits
  uint32_t paneIdentifier;
  uint32_t paneSubIdentifier;

  // The shape of the driver's table: 101 records, 55 identifiers of which 46 have two
  // records; every value drawn from the seed.
  static TestKeys Generate(uint32_t seed);
  // The 20-byte cipher context of a record, computed here from placement and material.
  std::array<uint8_t, 20> ContextOf(const std::array<uint8_t, 20>& material) const;
  const TestKeyRecord* FirstWithTwoRecords() const;
  const TestKeyRecord* FirstWithOneRecord() const;
  bool HasIdentifier(uint32_t identifier) const;
};

// The key file's text (tests that break a part of it edit this text).
std::string KeyFileXml(const TestKeys& keys);

// A temporary folder made QUARVEL_ROOT for the life of the object (removed after).
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return root_; }

 private:
  std::string root_;
  std::string oldRoot_;
  bool hadRoot_ = false;
};

// Writes text to path (making its folders) with the mode; true on success.
bool WriteFile(const std::string& path, const std::string& text, unsigned mode = 0644);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// Writes the key file at its installed place under the current QUARVEL_ROOT.
bool InstallKeyFile(const TestKeys& keys);
// The ways an installed key file becomes unusable: gone, writable by every user, owned by
// another user (nobody), or holding a record whose material is not 20 bytes.
enum class KeyFileFault { kMissing, kWritableByAll, kAnotherOwner, kUnusableRecord };
const char* KeyFileFaultName(KeyFileFault fault);
inline void PrintTo(KeyFileFault fault, std::ostream* os) { *os << KeyFileFaultName(fault); }
// Breaks the installed key file; false when it cannot be done here (another owner needs
// root).
bool BreakKeyFile(KeyFileFault fault);

// Lines written to the system log while the object lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  static std::vector<std::string> Lines();
};

std::string Hex(const uint8_t* bytes, size_t n);
std::string Hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Unhex(const std::string& hex);
// The pane's padding: k = 16 - (n mod 16) bytes of value k - 1.
std::vector<uint8_t> Padded(const std::string& plain);

// stdout of a shell command line made only of fixed words, hex digits and temp paths.
std::string Run(const std::string& commandLine, int* status = nullptr);
// sha256sum of the bytes, as 64 lower-case digits.
std::string Sha256Sum(const std::vector<uint8_t>& bytes);
// openssl enc -aes-256-cbc -nopad over the bytes; upper-case hex of the result.
std::string OpensslCbc(bool encrypt, const std::string& keyHex, const std::string& ivHex,
                       const std::vector<uint8_t>& bytes);
// Key and vector as the cipher derives them from a context, by sha256sum.
void DeriveWithSha256Sum(const std::array<uint8_t, 20>& context, std::string* keyHex, std::string* ivHex);
