// URLs (RFC 3986 syntax) and reading and writing file: resources.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "QVFileDescriptor.h"
#include "CFInternal.h"

// The URL owns one reference to its text, set by the create functions after a successful parse and
// given back here.
QVCFURL::~QVCFURL() { CFRelease(string); }

namespace {

bool IsUnreserved(unsigned char c) { return isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// strchr also matches the terminating zero of its list, so the last test keeps a NUL byte from
// counting as a delimiter.
bool IsSubDelim(unsigned char c) { return std::strchr("!$&'()*+,;=", c) != nullptr && c; }

// Characters a path may carry unescaped.
bool PathChar(unsigned char c) { return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@' || c == '/'; }

// Works byte by byte, so a UTF-8 character of several bytes becomes several escapes. A space
// (0x20) gives "%20", and a literal '%' gives "%25", which lets Unescape restore the exact bytes.
std::string Escape(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte of 0x80 or more held in a signed char would make a negative
  // index into hex.
  for (unsigned char c : path) {
    if (PathChar(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Undoes Escape in a single pass, so "%2541" becomes "%41" and is not decoded again. On false,
// *out may hold the part decoded so far.
bool Unescape(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    // Both digits must lie inside the text: in "%41" the last index is 2 and passes, while "%4" is
    // refused.
    if (i + 2 >= in.size() || !isxdigit(static_cast<unsigned char>(in[i + 1])) ||
        !isxdigit(static_cast<unsigned char>(in[i + 2])))
      return false;
    char h[3] = {in[i + 1], in[i + 2], 0};
    out->push_back(static_cast<char>(strtol(h, nullptr, 16)));
    i += 2;
  }
  return true;
}

// Splits an absolute URL; false when it is not one.
bool Parse(const std::string& s, QVCFURL* u) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    // Only the characters a URL may hold: no space, no control, nothing past ASCII.
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}')
      return false;
  }
  size_t colon = s.find(':');
  // A scheme must start with a letter, which turns away a plain path such as "/tmp/a:b" even
  // though it holds a colon.
  if (colon == std::string::npos || colon == 0 || !isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = s[i];
    if (!isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  u->scheme = s.substr(0, colon);
  std::string rest = s.substr(colon + 1);
  // The fragment is cut off before the query is looked for, because a '?' after the '#' belongs to
  // the fragment: "p?a#b?c" has query "a" and fragment "b?c".
  size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    u->fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  size_t q = rest.find('?');
  if (q != std::string::npos) {
    u->query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (rest.compare(0, 2, "//") == 0) {
    u->hasAuthority = true;
    size_t slash = rest.find('/', 2);
    u->authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    u->path = slash == std::string::npos ? std::string() : rest.substr(slash);
  } else {
    u->path = rest;
  }
  // Every escape must be complete.
  std::string tmp;
  return Unescape(u->path, &tmp) && Unescape(u->authority, &tmp);
}

CFStringRef Utf8String(const std::string& s) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), static_cast<CFIndex>(s.size()),
                                 kCFStringEncodingUTF8, false);
}

const QVCFURL* Url(CFURLRef u) { return QVAs<QVCFURL>(u, kQVTypeURL); }

// The file path of a file: URL, or of any URL with a path; false when none.
bool FilePath(CFURLRef url, std::string* out) {
  const QVCFURL* u = Url(url);
  if (!u || u->path.empty()) return false;
  if (!Unescape(u->path, out)) return false;
  // A folder's URL ends in '/', but its file path is given without it; the root "/" stays whole.
  if (out->size() > 1 && out->back() == '/') out->pop_back();
  // A decoded "%00" would end the path early in C calls such as open, which would then act on a
  // different file.
  return out->find('\0') == std::string::npos;
}

}  // namespace

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef urlString, CFURLRef) {
  std::string s;
  const QVCFString* str = QVStr(urlString);
  if (!str || !QVUTF16ToUTF8(str->text, &s)) return nullptr;
  auto* u = new QVCFURL();
  if (!Parse(s, u)) {
    delete u;
    return nullptr;
  }
  // Taken only once parsing has succeeded; the destructor releases it.
  u->string = CFStringCreateCopy(nullptr, urlString);
  return u;
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
  if (path[0] != '/') return nullptr;
  // The slash is what marks a folder in the URL text, and it is not doubled when already there.
  if (isDirectory && path.back() != '/') path.push_back('/');
  std::string text = "file://" + Escape(path);
  auto* u = new QVCFURL();
  // Parsing the finished text fills the fields by the same rules as for a URL given as a string.
  if (!Parse(text, u)) {
    delete u;
    return nullptr;
  }
  u->string = Utf8String(text);
  return u;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle, Boolean isDirectory) {
  const QVCFString* s = QVStr(filePath);
  std::string path;
  if (!s || !QVUTF16ToUTF8(s->text, &path) || path.empty()) return nullptr;
  return CFURLCreateFromFileSystemRepresentation(alloc, reinterpret_cast<const UInt8*>(path.data()),
                                                 static_cast<CFIndex>(path.size()), isDirectory);
}

CFStringRef CFURLGetString(CFURLRef url) {
  const QVCFURL* u = Url(url);
  // Lent, not retained: it lasts as long as the URL unless the caller retains it.
  return u ? u->string : nullptr;
}

CFStringRef CFURLCopyScheme(CFURLRef url) {
  const QVCFURL* u = Url(url);
  return u ? Utf8String(u->scheme) : nullptr;
}

CFStringRef CFURLCopyNetLocation(CFURLRef url) {
  const QVCFURL* u = Url(url);
  if (!u || !u->hasAuthority) return nullptr;
  return Utf8String(u->authority);
}

// Splits the authority without decoding it. *port is left untouched when there is none, so callers
// pass an empty string.
static std::string HostPort(const QVCFURL* u, std::string* port) {
  std::string a = u->authority;
  size_t at = a.rfind('@');
  if (at != std::string::npos) a = a.substr(at + 1);
  // An IPv6 address has colons of its own, so its brackets mark where it ends. "[::1]:8080" has
  // its ']' at 4, giving host "::1" and port "8080".
  if (!a.empty() && a[0] == '[') {
    size_t close = a.find(']');
    std::string host = a.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < a.size() && a[close + 1] == ':') *port = a.substr(close + 2);
    return host;
  }
  size_t colon = a.rfind(':');
  if (colon != std::string::npos) {
    *port = a.substr(colon + 1);
    return a.substr(0, colon);
  }
  return a;
}

CFStringRef CFURLCopyHostName(CFURLRef url) {
  const QVCFURL* u = Url(url);
  if (!u || !u->hasAuthority) return nullptr;
  std::string port, raw = HostPort(u, &port), host;
  // Decoded only after the split, so an escaped ':' or '@' in the host is not taken for a
  // separator.
  if (!Unescape(raw, &host)) return nullptr;
  return Utf8String(host);
}

SInt32 CFURLGetPortNumber(CFURLRef url) {
  const QVCFURL* u = Url(url);
  if (!u || !u->hasAuthority) return -1;
  std::string port;
  HostPort(u, &port);
  // Digits only and at most five of them, so stol can neither throw nor overflow. "host:" has an
  // empty port and gives -1 as well.
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) return -1;
  return static_cast<SInt32>(std::stol(port));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle) {
  std::string path;
  if (!FilePath(url, &path)) return nullptr;
  return Utf8String(path);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  std::string path;
  // The terminating NUL needs room too: "/tmp/a" takes a buffer of 7. On false the buffer is not
  // written.
  if (!buffer || !FilePath(url, &path) || static_cast<CFIndex>(path.size()) + 1 > maxBufLen) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

// Accepts only URLs that name this machine, by no authority, an empty one or "localhost".
static bool IsFileURL(const QVCFURL* u) {
  return u && (u->scheme == "file" || u->scheme == "FILE") && (!u->hasAuthority || u->authority.empty() ||
                                                                u->authority == "localhost");
}

// On failure *bytes is empty and *status is not written; errorCode may be null.
bool QVReadFileResource(CFURLRef url, std::vector<UInt8>* bytes, struct stat* status, SInt32* errorCode) {
  bytes->clear();
  std::string path;
  if (!IsFileURL(Url(url)) || !FilePath(url, &path)) {
    if (errorCode) *errorCode = kCFURLUnknownError;
    return false;
  }
  // Without blocking: a FIFO or a device at the path must fail at once (the fstat below),
  // not hold the reader up until something writes to it.
  QVFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    if (errorCode) *errorCode = errno == ENOENT ? kCFURLResourceNotFoundError : kCFURLResourceAccessViolationError;
    return false;
  }
  struct stat st;
  // Checks the opened descriptor rather than the path, so the file tested is the one that is read.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (errorCode) *errorCode = kCFURLUnknownError;
    return false;
  }
  // Room for the size the file has now and one byte more, so that the usual read
  // ends at the first short read; a file that grew meanwhile is read to its end.
  size_t have = 0;
  bytes->resize(static_cast<size_t>(st.st_size) + 1);
  while (true) {
    // With a full buffer, read would be asked for 0 bytes and return 0, which would look like the
    // end of the file.
    if (have == bytes->size()) bytes->resize(have + 65536);
    ssize_t n = read(fd.get(), bytes->data() + have, bytes->size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes->clear();
      if (errorCode) *errorCode = kCFURLUnknownError;
      return false;
    }
    // Only a read of 0 ends the loop. A 10-byte file gets an 11-byte buffer: the first read
    // normally brings 10, the second finds the end without growing it.
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes->resize(have);
  if (status) *status = st;
  if (errorCode) *errorCode = 0;
  return true;
}

Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef url, CFDataRef* resourceData,
                                                 CFDictionaryRef* properties, CFArrayRef, SInt32* errorCode) {
  // Both results are cleared first, so a failed call leaves null in them; properties stay null on
  // success too.
  if (properties) *properties = nullptr;
  if (resourceData) *resourceData = nullptr;
  // The file is read straight into the new object's own bytes, which saves a copy.
  auto* d = new QVCFData(false);
  if (!QVReadFileResource(url, &d->bytes, nullptr, errorCode)) {
    delete d;
    return false;
  }
  // The caller takes over the object. Without a place to put it, the call still reports whether
  // the file could be read.
  if (resourceData) *resourceData = d;
  else delete d;
  return true;
}

Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef data, CFDictionaryRef, SInt32* errorCode) {
  std::string path;
  const QVCFData* d = QVAs<QVCFData>(data, kQVTypeData);
  // All arguments are checked before the open, because O_TRUNC empties an existing file at once.
  if (!IsFileURL(Url(url)) || !FilePath(url, &path) || !d) {
    if (errorCode) *errorCode = kCFURLUnknownError;
    return false;
  }
  QVFileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) {
    if (errorCode) *errorCode = kCFURLResourceAccessViolationError;
    return false;
  }
  size_t off = 0;
  bool ok = true;
  // write may take only part of the bytes, so each round goes on from off. Empty data skips the
  // loop and leaves an empty file.
  while (off < d->bytes.size()) {
    ssize_t n = write(fd.get(), d->bytes.data() + off, d->bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, since retrying without progress could loop forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    off += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts towards success.
  if (fd.Close() != 0) ok = false;
  if (errorCode) *errorCode = ok ? 0 : kCFURLUnknownError;
  return ok;
}
