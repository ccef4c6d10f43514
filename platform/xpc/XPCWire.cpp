// Frames of messages and replies on a stream socket.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "QVUTF8.h"
#include "XPCInternal.h"

namespace xpcwire {

bool IsUTF8(std::string_view text) { return QVIsUTF8(text.data(), text.size()); }

// True only once the whole length has arrived, and at once for a length of 0. A receive timeout
// set on the socket ends it like a close, but with errno at EAGAIN. End of stream leaves errno as
// it was, so sendMessage zeroes errno first to tell the two apart.
bool ReadFull(int fd, void* buffer, size_t length) {
  char* p = static_cast<char*>(buffer);
  while (length) {
    ssize_t n = read(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteFull(int fd, const void* bytes, size_t length) {
  const char* p = static_cast<const char*>(bytes);
  while (length) {
    // MSG_NOSIGNAL: a peer that has gone must not end this process with SIGPIPE.
    ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send timeout lands here too, perhaps with part of the frame already out; the stream is
    // then out of step, and both callers give the connection up.
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The body as it arrives: what a header announces is only a bound, so memory grows
// with the bytes the peer has really sent, never ahead of them.
static bool ReadBody(int fd, size_t length, std::string* out) {
  constexpr size_t kChunk = 64 * 1024;
  out->clear();
  while (out->size() < length) {
    // A body of 150000 bytes is read as 65536, 65536 and 18928.
    size_t want = std::min(kChunk, length - out->size());
    size_t have = out->size();
    out->resize(have + want);
    if (!ReadFull(fd, out->data() + have, want)) return false;
  }
  return true;
}

static void PutU32(std::string* out, uint32_t v) {
  char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
               static_cast<char>(v)};
  out->append(b, 4);
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would shift
// into the sign bit.
static uint32_t GetU32(const unsigned char* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

// Selector "ping" with request "hi" has a body of 2 + 4 + 2 = 8, so the frame is 00 00 00 08, 00
// 04, then "pinghi": 12 bytes.
std::string EncodeRequest(std::string_view selector, std::string_view request) {
  // The name's length has to fit its two bytes, and ReadRequest refuses a length of 0.
  if (selector.empty() || selector.size() > 0xFFFF) return std::string();
  size_t body = 2 + selector.size() + request.size();
  if (body > kXPCMaxMessageBytes) return std::string();
  std::string out;
  out.reserve(4 + body);
  PutU32(&out, static_cast<uint32_t>(body));
  out.push_back(static_cast<char>(selector.size() >> 8));
  out.push_back(static_cast<char>(selector.size()));
  out.append(selector);
  out.append(request);
  return out;
}

ReadResult ReadRequest(int fd, std::string* selector, std::string* request) {
  unsigned char head[4];
  if (!ReadFull(fd, head, sizeof head)) return ReadResult::kClosed;
  uint32_t body = GetU32(head);
  // Judged from the header alone: the body of an oversized frame is never read.
  if (body > kXPCMaxMessageBytes) return ReadResult::kOversized;
  // Also keeps the unsigned body - 2 below from wrapping round.
  if (body < 2) return ReadResult::kMalformed;
  std::string bytes;
  if (!ReadBody(fd, body, &bytes)) return ReadResult::kClosed;
  size_t nameLength = (static_cast<size_t>(static_cast<unsigned char>(bytes[0])) << 8) |
                      static_cast<unsigned char>(bytes[1]);
  // A name that fills the body exactly is allowed and leaves an empty request.
  if (nameLength == 0 || nameLength > body - 2) return ReadResult::kMalformed;
  std::string_view name(bytes.data() + 2, nameLength);
  std::string_view text(bytes.data() + 2 + nameLength, body - 2 - nameLength);
  // Checked apart, so a character split across the boundary between name and text is refused.
  if (!IsUTF8(name) || !IsUTF8(text)) return ReadResult::kMalformed;
  selector->assign(name);
  request->assign(text);
  return ReadResult::kOk;
}

// An empty reply still gives a frame, four zero bytes, so Serve can take an empty result as a
// failure.
std::string EncodeReply(std::string_view reply) {
  if (reply.size() > kXPCMaxMessageBytes) return std::string();
  std::string out;
  out.reserve(4 + reply.size());
  PutU32(&out, static_cast<uint32_t>(reply.size()));
  out.append(reply);
  return out;
}

ReadResult ReadReply(int fd, std::string* reply) {
  unsigned char head[4];
  if (!ReadFull(fd, head, sizeof head)) return ReadResult::kClosed;
  uint32_t length = GetU32(head);
  if (length > kXPCMaxMessageBytes) return ReadResult::kOversized;
  std::string bytes(length, '\0');
  if (!ReadFull(fd, bytes.data(), length)) return ReadResult::kClosed;
  if (!IsUTF8(bytes)) return ReadResult::kMalformed;
  *reply = std::move(bytes);
  return ReadResult::kOk;
}

}  // namespace xpcwire
