#include "crypto_TestKeys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <random>
#include <set>

#include "QVAccessKeys.h"
#include "QVSys.h"

namespace fs = std::filesystem;

// Builds 55 identifiers and 101 records, since 46 of them get two. The records follow the set's
// ascending order, and two records of one identifier are neighbours, which the two First functions
// rely on.
TestKeys TestKeys::Generate(uint32_t seed) {
  std::mt19937 rng(seed);
  TestKeys k;
  auto randomMaterial = [&rng]() {
    std::array<uint8_t, 20> m;
    for (auto& b : m) b = static_cast<uint8_t>(rng());
    return m;
  };
  std::set<uint32_t> ids;
  while (ids.size() < 55) {
    uint32_t id = static_cast<uint32_t>(rng());
    // The set drops repeated draws, so the loop may run more than 55 times. Neither 0 nor
    // 0xFFFFFFFF gets in, so HasIdentifier answers no for both.
    if (id != 0 && id != 0xFFFFFFFFu) ids.insert(id);
  }
  // 46 of the 55 identifiers get two records: the first 46 in a shuffled order.
  std::vector<uint32_t> order(ids.begin(), ids.end());
  std::shuffle(order.begin(), order.end(), rng);
  std::set<uint32_t> twoRecords(order.begin(), order.begin() + 46);
  for (uint32_t id : ids) {
    uint32_t sub = static_cast<uint32_t>(1 + rng() % 1000);
    k.records.push_back({id, sub, randomMaterial()});
    // The second sub-identifier is strictly greater than the first: after a 5 it lies between 6
    // and 1005.
    if (twoRecords.count(id)) k.records.push_back({id, static_cast<uint32_t>(sub + 1 + rng() % 1000), randomMaterial()});
  }
  k.endMaterial = randomMaterial();
  // A shuffled list of 0 to 19 holds each position exactly once, so ContextOf fills every byte of
  // the context.
  std::iota(k.placement.begin(), k.placement.end(), 0);
  std::shuffle(k.placement.begin(), k.placement.end(), rng);
  for (int i = 0; i < 20; ++i) k.keyTemplate.push_back(static_cast<char>('0' + rng() % 10));
  const TestKeyRecord* pane = k.FirstWithTwoRecords();
  // Takes the later of the two records, so a lookup by identifier alone that stops at the first
  // match would find the wrong one. The pointer can't be null here, as 46 identifiers have two
  // records.
  k.paneIdentifier = pane[1].identifier;
  k.paneSubIdentifier = pane[1].subIdentifier;
  return k;
}

std::array<uint8_t, 20> TestKeys::ContextOf(const std::array<uint8_t, 20>& material) const {
  std::array<uint8_t, 20> ctx{};
  // Placement gives the target position, not the source: if placement[0] is 7, material byte 0
  // lands in context byte 7.
  for (int i = 0; i < 20; ++i) ctx[placement[i]] = material[i];
  return ctx;
}

const TestKeyRecord* TestKeys::FirstWithTwoRecords() const {
  // Written as i + 1 < size because size - 1 would wrap around for an empty list.
  for (size_t i = 0; i + 1 < records.size(); ++i)
    if (records[i].identifier == records[i + 1].identifier) return &records[i];
  return nullptr;
}

// Compares with both neighbours, which is enough because equal identifiers stand side by side.
// Gives null when each identifier has a second record.
const TestKeyRecord* TestKeys::FirstWithOneRecord() const {
  for (size_t i = 0; i < records.size(); ++i) {
    bool prevSame = i > 0 && records[i - 1].identifier == records[i].identifier;
    bool nextSame = i + 1 < records.size() && records[i + 1].identifier == records[i].identifier;
    if (!prevSame && !nextSame) return &records[i];
  }
  return nullptr;
}

bool TestKeys::HasIdentifier(uint32_t identifier) const {
  return std::any_of(records.begin(), records.end(), [&](const TestKeyRecord& r) { return r.identifier == identifier; });
}

static std::string Base64(const uint8_t* p, size_t n) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes become four characters, and missing ones are marked with =. The 20 bytes of a key
  // material make six full groups and a rest of two, so 28 characters ending in a single =.
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (i + 1 < n) v |= uint32_t{p[i + 1]} << 8;
    if (i + 2 < n) v |= p[i + 2];
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += i + 1 < n ? t[(v >> 6) & 63] : '=';
    out += i + 2 < n ? t[v & 63] : '=';
  }
  return out;
}

// Nothing needs XML escaping, because the inserted values are decimal numbers, digits and Base64.
// Identifiers use the full unsigned 32-bit range, so a reader must accept integers above
// 2147483647.
std::string KeyFileXml(const TestKeys& k) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  x += "<key>FormatVersion</key><integer>1</integer>\n";
  x += "<key>KeyRecord</key><dict><key>Identifier</key><integer>" + std::to_string(k.paneIdentifier) +
       "</integer><key>SubIdentifier</key><integer>" + std::to_string(k.paneSubIdentifier) + "</integer></dict>\n";
  x += "<key>KeyTemplate</key><string>" + k.keyTemplate + "</string>\n";
  x += "<key>Placement</key><array>";
  for (uint8_t p : k.placement) x += "<integer>" + std::to_string(p) + "</integer>";
  x += "</array>\n<key>Keys</key><array>\n";
  for (const auto& r : k.records)
    x += "<dict><key>Identifier</key><integer>" + std::to_string(r.identifier) +
         "</integer><key>SubIdentifier</key><integer>" + std::to_string(r.subIdentifier) +
         "</integer><key>Material</key><data>" + Base64(r.material.data(), 20) + "</data></dict>\n";
  x += "</array>\n<key>EndMaterial</key><data>" + Base64(k.endMaterial.data(), 20) + "</data>\n";
  x += "</dict>\n</plist>\n";
  return x;
}

TempRoot::TempRoot() {
  char tmpl[] = "/tmp/qv-access-XXXXXX";
  const char* made = mkdtemp(tmpl);
  root_ = made ? made : "";
  if (const char* old = std::getenv("QUARVEL_ROOT")) {
    hadRoot_ = true;
    oldRoot_ = old;
  }
  setenv("QUARVEL_ROOT", root_.c_str(), 1);
}

// Puts the earlier value back, or removes the variable if there was none, so that roots can be
// nested. The deletion uses the variant with an error code, since an exception must not leave a
// destructor.
TempRoot::~TempRoot() {
  if (hadRoot_)
    setenv("QUARVEL_ROOT", oldRoot_.c_str(), 1);
  else
    unsetenv("QUARVEL_ROOT");
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

bool WriteFile(const std::string& path, const std::string& text, unsigned mode) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  {
    // The inner block closes the stream, so the text has been handed to the file before the mode
    // is changed. An error from creating the folders isn't checked by itself; it shows when the
    // file can't be opened.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out) return false;
  }
  // An explicit chmod gives exactly the requested mode, while the mode at creation depends on the
  // umask.
  return chmod(path.c_str(), mode) == 0;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(path, std::string(bytes.begin(), bytes.end()), 0600);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat doesn't follow links, so a dangling link counts as existing. Folders count too.
  return lstat(path.c_str(), &st) == 0;
}

bool InstallKeyFile(const TestKeys& keys) { return WriteFile(QVAccessKeyFilePath(), KeyFileXml(keys), 0644); }

const char* KeyFileFaultName(KeyFileFault fault) {
  switch (fault) {
    case KeyFileFault::kMissing: return "Missing";
    case KeyFileFault::kWritableByAll: return "WritableByAll";
    case KeyFileFault::kAnotherOwner: return "AnotherOwner";
    case KeyFileFault::kUnusableRecord: return "UnusableRecord";
  }
  return "?";
}

bool BreakKeyFile(KeyFileFault fault) {
  const std::string path = QVAccessKeyFilePath();
  switch (fault) {
    case KeyFileFault::kMissing:
      return std::remove(path.c_str()) == 0;
    case KeyFileFault::kWritableByAll:
      return chmod(path.c_str(), 0666) == 0;
    case KeyFileFault::kAnotherOwner:
      return geteuid() == 0 && chown(path.c_str(), 65534, 65534) == 0;
    case KeyFileFault::kUnusableRecord: {
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string material = "<key>Material</key><data>";
      size_t at = text.find(material);
      if (at == std::string::npos) return false;
      // Three bytes more than a record's 20.
      text.insert(at + material.size(), "AAAA");
      return WriteFile(path, text, 0644);
    }
  }
  return false;
}

static std::mutex gLogMutex;
static std::vector<std::string> gLog;

static void Hook(int, const char* line) {
  // The lock allows lines to arrive from several threads. The text is copied into the list, so the
  // caller's pointer isn't kept.
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLog.push_back(line);
}

// Starts with an empty list, so lines from an earlier capture don't show up. The list and the hook
// are shared, and the destructor removes the hook altogether, so only one capture should be alive
// at a time.
LogCapture::LogCapture() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLog.clear();
  QVSysLogSetHook(Hook);
}

LogCapture::~LogCapture() { QVSysLogSetHook(nullptr); }

// Returns a copy made under the lock, so the caller can go through it while further lines come in.
std::vector<std::string> LogCapture::Lines() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gLog;
}

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[bytes[i] >> 4];
    s += d[bytes[i] & 15];
  }
  return s;
}

std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

// A single digit left at the end is ignored. Text that isn't hex, such as the "openssl failed" of
// OpensslCbc, makes stoi throw, which ends the test with an error.
std::vector<uint8_t> Unhex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> Padded(const std::string& plain) {
  std::vector<uint8_t> v(plain.begin(), plain.end());
  // k runs from 1 to 16 and is never 0: a text of whole blocks gains another full block, so there
  // is a last byte to read the count from. Eight characters gain eight bytes of 0x07.
  const size_t k = 16 - v.size() % 16;
  v.insert(v.end(), k, static_cast<uint8_t>(k - 1));
  return v;
}

// Collects standard output only. The status is the raw value from pclose, not the exit code, so
// callers should compare it with 0; -1 means that the command couldn't be started.
std::string Run(const std::string& commandLine, int* status) {
  std::string out;
  FILE* p = popen(commandLine.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

namespace {
// A scratch folder for the tools' input and output files.
struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/qv-tool-XXXXXX";
    const char* made = mkdtemp(tmpl);
    dir = made ? made : "/tmp";
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
}  // namespace

std::string Sha256Sum(const std::vector<uint8_t>& bytes) {
  Scratch s;
  const std::string in = s.dir + "/in";
  if (!WriteBytes(in, bytes)) return "";
  std::string out = Run("sha256sum " + in);
  // sha256sum prints the digest first and then the file name, so the first 64 characters are the
  // digest. If the tool fails, the result is shorter, which callers can test for.
  return out.substr(0, std::min<size_t>(64, out.size()));
}

// With -nopad the input must be a multiple of 16 bytes, so callers pad it first. Decrypted bytes
// come back with any padding still in place, which lets tests look at it.
std::string OpensslCbc(bool encrypt, const std::string& keyHex, const std::string& ivHex,
                       const std::vector<uint8_t>& bytes) {
  Scratch s;
  const std::string in = s.dir + "/in", out = s.dir + "/out";
  if (!WriteBytes(in, bytes)) return "";
  int status = 0;
  Run(std::string("openssl enc -aes-256-cbc -nopad ") + (encrypt ? "-e" : "-d") + " -K " + keyHex + " -iv " + ivHex +
          " -in " + in + " -out " + out + " 2>/dev/null",
      &status);
  if (status != 0) return "openssl failed";
  std::ifstream f(out, std::ios::binary);
  std::vector<uint8_t> result((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return Hex(result);
}

// The key uses the full digest, 64 hex digits for 32 bytes; the vector takes the first 32 digits,
// which are 16 bytes.
void DeriveWithSha256Sum(const std::array<uint8_t, 20>& context, std::string* keyHex, std::string* ivHex) {
  *keyHex = Sha256Sum(std::vector<uint8_t>(context.begin(), context.begin() + 10));
  *ivHex = Sha256Sum(std::vector<uint8_t>(context.begin() + 10, context.end())).substr(0, 32);
}
