// What the service reads from another process: the frames on its socket and the
// request texts inside them.  The first byte picks the frame kind; the rest is the
// stream.  Every frame read whole must be the frame its fields encode to; every
// request text goes through the walk request's parser and the URL reading of the
// upload requests.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "QVXPCProtocol.h"
#include "QVXPCRequests.h"
#include "XPCInternal.h"

namespace {

int gStream = -1;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void ParseWalk(const std::string& request) {
  std::string model, user;
  std::vector<std::string> words;
  if (QVXPCParseWalkRequest(request, &model, &user, &words) != 0) return;
  if (model.find('/') != std::string::npos || user.find('/') != std::string::npos) Fault("a '/' passed in a name");
  if (words.size() > 511) Fault("more than 511 words passed");
  std::string again = model + kQVMarkModelName + user + kQVMarkUserName;
  for (const std::string& w : words) again += w + kQVMarkArg;
  if (request.compare(0, again.size(), again) != 0) Fault("the walk request's fields do not make up its text");
  if (request.substr(again.size()).find(kQVMarkArg) != std::string::npos) Fault("a word was left unread");
}

// The URL reading of the upload requests, as far as it reads: scheme, location, path.
void ReadURL(const std::string& text) {
  CFRef<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                               static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
  if (!s) return;
  CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, s, nullptr));
  if (!url) return;
  CFRef<CFStringRef> scheme(CFURLCopyScheme(url));
  CFRef<CFStringRef> location(CFURLCopyNetLocation(url));
  CFRef<CFStringRef> host(CFURLCopyHostName(url));
  CFRef<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  CFRef<CFURLRef> side(CFURLCreateWithString(nullptr, CFRef<CFStringRef>(CFStringCreateWithFormat(
                                                          nullptr, nullptr, CFSTR("%@.dummy"), s.get())),
                                             nullptr));
}

void Request(const std::string& request) {
  ParseWalk(request);
  size_t mark = request.find(kQVMarkAddURL);
  ReadURL(mark == std::string::npos ? request : request.substr(0, mark));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gStream = memfd_create("frames", MFD_CLOEXEC);
  if (gStream < 0) Fault("no memory file for the frames");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool replies = data[0] & 1;
  std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  if (ftruncate(gStream, 0) != 0 || lseek(gStream, 0, SEEK_SET) != 0 ||
      write(gStream, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size()) ||
      lseek(gStream, 0, SEEK_SET) != 0)
    Fault("the memory file cannot be written");
  size_t at = 0;
  for (;;) {
    std::string selector, request;
    xpcwire::ReadResult r = replies ? xpcwire::ReadReply(gStream, &request)
                                    : xpcwire::ReadRequest(gStream, &selector, &request);
    if (r != xpcwire::ReadResult::kOk) break;
    std::string frame = replies ? xpcwire::EncodeReply(request) : xpcwire::EncodeRequest(selector, request);
    if (frame.empty() || stream.compare(at, frame.size(), frame) != 0) Fault("a frame read is not the frame encoded");
    at += frame.size();
    if (lseek(gStream, 0, SEEK_CUR) != static_cast<off_t>(at)) Fault("the reader read past its frame");
    if (!xpcwire::IsUTF8(request) || !xpcwire::IsUTF8(selector)) Fault("a frame passed with a text not UTF-8");
    Request(request);
  }
  return 0;
}
