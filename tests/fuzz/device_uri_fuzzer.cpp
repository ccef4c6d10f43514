// The device-walk request's reading of a queue's device URI: the protocol code of
// any text, and the printer address formed from the URI, with a resolver of the
// fuzzer's own that answers with addresses from the input.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PDECommon.h"
#include "QVDeviceAddress.h"
#include "QVResolver.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

// The abort is what libFuzzer takes as a crash, so it keeps the input that led here; the message
// goes out first because nothing runs afterwards.
[[noreturn]] void Fault(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "%s %s\n", what, detail.c_str());
  std::abort();
}

// Stands in for the network: it records the last name, type and domain asked for and counts the
// calls, so that the checks can judge how the request was split after the address has been formed.
class InputResolver : public QVServiceResolver {
 public:
  bool answers = false;
  std::vector<sockaddr_storage> given;
  int calls = 0;
  std::string name, type, domain;

  bool Resolve(const std::string& n, const std::string& t, const std::string& d, double timeoutSeconds,
               std::vector<sockaddr_storage>* addresses) override {
    ++calls;
    name = n;
    type = t;
    domain = d;
    if (timeoutSeconds != 1.0) Fault("the resolution is not bounded by one second");
    *addresses = given;
    // The addresses are handed over even when the answer is false, so a caller that ignores the
    // result and uses the list is caught by the address comparison.
    return answers;
  }
};

// Registered by pointer once at start-up, so each input must reset this object in place.
InputResolver gResolver;
std::string gRoot;

void RemoveRoot() { rmdir(gRoot.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // An empty root: no helper application, so a request never starts a process.
  char folder[] = "/tmp/qv-uri-fuzz.XXXXXX";
  if (!mkdtemp(folder)) Fault("no temporary folder");
  gRoot = folder;
  // gRoot was constructed before this registration, so it is destroyed only after RemoveRoot has
  // used it.
  std::atexit(RemoveRoot);
  setenv("QUARVEL_ROOT", gRoot.c_str(), 1);
  QVSetServiceResolver(&gResolver);
  return 0;
}

// Flags, the resolver's addresses (a count, then five bytes each: family, address),
// then the URI text (UTF-8, or Latin-1 by a flag).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  // Zero to four addresses: a count byte of 7 gives 2. Input that runs out first gives fewer, and
  // what is left over becomes URI text.
  size_t count = data[1] % 5;
  data += 2;
  size -= 2;
  gResolver = InputResolver();
  gResolver.answers = flags & 1;
  std::string firstIPv4;
  for (; count > 0 && size >= 5; --count, data += 5, size -= 5) {
    sockaddr_storage a{};
    if (data[0] & 1) {
      auto* in = reinterpret_cast<sockaddr_in*>(&a);
      in->sin_family = AF_INET;
      memcpy(&in->sin_addr, data + 1, 4);
      // Later IPv4 entries leave this alone, and IPv6 ones never set it, so a list of IPv6
      // addresses only must give an empty result.
      if (firstIPv4.empty())
        firstIPv4 = std::to_string(data[1]) + "." + std::to_string(data[2]) + "." + std::to_string(data[3]) + "." +
                    std::to_string(data[4]);
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&a);
      in6->sin6_family = AF_INET6;
      memcpy(&in6->sin6_addr, data + 1, 4);
    }
    gResolver.given.push_back(a);
  }
  CFRef<CFStringRef> text(CFStringCreateWithBytes(nullptr, data, static_cast<CFIndex>(size),
                                                  (flags & 2) ? kCFStringEncodingISOLatin1 : kCFStringEncodingUTF8,
                                                  false));
  // Bytes that are not valid UTF-8 give no string, which leaves nothing to test.
  if (!text) return 0;

  const SInt16 code = Common::commoniGetProtocolByUrl(text);
  const std::string utf8 = QVCFStringToUTF8(text);
  SInt16 want = -1;
  const struct {
    const char* prefix;
    SInt16 code;
  } schemes[] = {{"mdns://", 1}, {"dnssd://", 1}, {"lpd://", 0}, {"pap://", 2}, {"usb://", 3}};
  for (const auto& s : schemes)
    if (want == -1 && utf8.rfind(s.prefix, 0) == 0) want = s.code;
  if (code != want) Fault("the protocol code is wrong for", utf8);

  CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, text, nullptr));
  // Text that is no valid URL ends here, after its protocol code has been checked.
  if (!url) return 0;
  std::string address;
  if (code == 1) {
    address = QVBonjourAddress(url);
    if (gResolver.calls > 1) Fault("a Bonjour name is resolved more than once");
    if (gResolver.calls) {
      if (gResolver.domain.find('.') != std::string::npos) Fault("a domain with a dot:", gResolver.domain);
      // One dot means two labels: "_ipp._tcp" passes, "_ipp._tcp." with its closing dot does not.
      if (std::count(gResolver.type.begin(), gResolver.type.end(), '.') != 1) Fault("a type of other than two parts:", gResolver.type);
    }
    // Without a call to the resolver, or with one that failed, the address must be empty whatever
    // the list holds.
    const std::string expected = gResolver.calls && gResolver.answers ? firstIPv4 : std::string();
    if (address != expected) Fault("the Bonjour address is not the first IPv4 one:", address);
  } else if (code == 0) {
    address = QVLpdAddress(url);
    if (address.size() > 254) Fault("an lpd address of more than 254 bytes");
  } else if (gResolver.calls) {
    Fault("a URI that is not Bonjour was resolved");
  }
  address = address.substr(0, address.find(':'));
  if (address.find(':') != std::string::npos) Fault("an address keeps a colon");
  return 0;
}
