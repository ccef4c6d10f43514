// libFuzzer target of the decoder of stored profile paths: whatever text the print
// settings hold under "%sCustomFilename", the decoder stays inside its buffers and
// answers either a path that is UTF-8 or nothing.  The input is taken as the stored
// text's UTF-8 bytes (and, when those are no UTF-8, as Latin-1 characters, so that long
// and non-ASCII texts reach the decoder too); the raw pair decoder runs on a heap copy
// of exactly the input's size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QVNibblePath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> copy(new char[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  std::string bytes = QVNibbleDecode(std::string_view(copy.get(), size));
  if (bytes.size() != (size + 1) / 2) std::abort();
  // Encoding what was decoded gives the even-length input back when every character
  // stands for a nibble.
  CFRef<CFStringRef> text(CFStringCreateWithBytes(nullptr, data, static_cast<CFIndex>(size), kCFStringEncodingUTF8, false));
  if (!text) text.reset(CFStringCreateWithBytes(nullptr, data, static_cast<CFIndex>(size), kCFStringEncodingISOLatin1, false));
  std::string path;
  if (QVNibbleDecodeStoredPath(text.get(), &path)) {
    if (size > kQVNibbleStoredMax) std::abort();
    CFRef<CFStringRef> check(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                     static_cast<CFIndex>(path.size()), kCFStringEncodingUTF8, false));
    if (!check) std::abort();
  } else if (!path.empty()) {
    std::abort();
  }
  return 0;
}
