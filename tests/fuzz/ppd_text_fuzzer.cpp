// PPD texts decoded through every encoding that either pane's table gives for a
// PPD's language encoding (and the fall-back of an unknown one).  A text that
// decodes must encode back: to the very bytes for the single-byte encodings and
// UTF-8, to bytes that decode to the same text for the Japanese ones.
#include <cups/ppd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "PDECommon.h"
#include "PPDUIOption.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

[[noreturn]] void Fault(const char* what, CFStringEncoding encoding) {
  std::fprintf(stderr, "%s (encoding 0x%x)\n", what, static_cast<unsigned>(encoding));
  std::abort();
}

const char* const kNames[] = {"ISOLatin1", "WindowsANSI", "JIS83-RKSJ", "UTF-8", "UTF8", "utf8", "Unknown"};

bool SingleByte(CFStringEncoding e) {
  return e == kCFStringEncodingISOLatin1 || e == kCFStringEncodingWindowsLatin1 || e == kCFStringEncodingMacRoman;
}

std::string Encoded(CFStringRef s, CFStringEncoding e) {
  CFRef<CFDataRef> d(CFStringCreateExternalRepresentation(nullptr, s, e, 0));
  if (!d) Fault("a decoded text does not encode back", e);
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), static_cast<size_t>(CFDataGetLength(d)));
}

void Check(const std::string& bytes, CFStringEncoding e) {
  CFRef<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                               static_cast<CFIndex>(bytes.size()), e, false));
  // The security pane reads its texts as C strings: up to the first NUL.
  CFRef<CFStringRef> c(CFStringCreateWithCString(nullptr, bytes.c_str(), e));
  if (e == kCFStringEncodingISOLatin1 && (!s || CFStringGetLength(s) != static_cast<CFIndex>(bytes.size())))
    Fault("a Latin-1 text does not decode byte for byte", e);
  if (!s) return;
  if (CFStringGetLength(s) > static_cast<CFIndex>(bytes.size())) Fault("more characters than bytes", e);
  (void)Encoded(s, kCFStringEncodingUTF8);
  std::string back = Encoded(s, e);
  if (SingleByte(e) || e == kCFStringEncodingUTF8) {
    if (back != bytes) Fault("a text encodes back to other bytes", e);
  } else {
    CFRef<CFStringRef> again(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(back.data()),
                                                     static_cast<CFIndex>(back.size()), e, false));
    if (!again || !CFEqual(again.get(), s.get())) Fault("a text encoded back decodes otherwise", e);
  }
  if (!c && std::strlen(bytes.c_str()) == bytes.size()) Fault("the C string of a decodable text does not decode", e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : kNames) {
    ppd_file_t ppd{};
    std::vector<char> owned(name, name + std::strlen(name) + 1);
    ppd.lang_encoding = owned.data();
    std::vector<CFStringEncoding> encodings;
    encodings.push_back(Common::commonGetCFStringEncodingFromPPD(&ppd));
    encodings.push_back(CFStringConvertNSStringEncodingToEncoding(Common::commonGetEncodingFromPPD(&ppd)));
    CFStringEncoding access = kCFStringEncodingASCII;
    GetCFStringEncodingFromPPD(&ppd, &access);
    encodings.push_back(access);
    for (CFStringEncoding e : encodings) {
      if (e == kCFStringEncodingInvalidId) Fault("a table gives no encoding", e);
      Check(bytes, e);
    }
  }
  return 0;
}
