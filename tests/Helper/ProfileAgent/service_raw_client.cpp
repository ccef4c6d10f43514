// A client of ProfileAgent that misbehaves on purpose; installed at the helper's
// path by the tests so that the service accepts it and reads what it sends.
//   service_raw_client close | half | garbage | oversized | unknown
//       prints every byte the service sent back; exit 0 when the service closed the
//       connection, 4 when it kept it open for 5 s, 5 when there was no service.
//   service_raw_client hold MILLISECONDS
//       sends half a message, prints "held" and keeps the connection for that long.
//   service_raw_client announce COUNT MILLISECONDS
//       opens COUNT connections, on each announces a frame of the largest size and sends
//       4 KiB of its body; prints "sent" once the service has read all of it on as many
//       connections as it serves at once ("unread" when it has not within the time),
//       and keeps them all for that long.
//   service_raw_client silent COUNT MILLISECONDS
//       opens COUNT connections, sends nothing on any, prints "connected" and keeps them
//       all for that long.
//   service_raw_client valid SELECTOR TEXT
//       sends one well-formed message and prints the reply text; exit 1 when none
//       comes within 10 s.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include "QVXPCProtocol.h"
#include "XPC.h"

namespace {

std::string Frame(uint32_t body, const std::string& rest) {
  std::string f;
  for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<char>(body >> shift));
  return f + rest;
}

std::string Message(const std::string& selector, const std::string& text) {
  std::string body;
  body.push_back(static_cast<char>(selector.size() >> 8));
  body.push_back(static_cast<char>(selector.size()));
  body += selector + text;
  return Frame(static_cast<uint32_t>(body.size()), body);
}

void Send(int fd, const std::string& bytes) {
  if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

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

// Everything until the service closes; false when it has not within 5 s.
bool Drain(int fd, std::string* got) {
  struct timeval tv = {5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[256];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      got->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A reset counts as closed: the service closed with unread bytes in its buffer.
    return n == 0 || errno == ECONNRESET;
  }
}

// Whether the service has read everything sent on the first `count` connections within
// the time: bytes a peer has not read yet still count against the sender's socket.
bool ReadByService(const std::vector<int>& fds, size_t count, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    size_t drained = 0;
    for (size_t i = 0; i < fds.size() && i < count; ++i) {
      int unread = -1;
      if (ioctl(fds[i], SIOCOUTQ, &unread) == 0 && unread == 0) ++drained;
    }
    if (drained == std::min(count, fds.size())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  std::string path = XPCServiceSocketPath(kQVProfileAgentServiceName);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return 5;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) return 5;
  // Every wait for the service is bounded.
  struct timeval tv = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  const std::string probe = Message("qvPListIsAdminProfile_XPC:reply:", "/tmp");
  bool closeWriting = true;
  if (mode == "close") {
  } else if (mode == "half") {
    Send(fd, probe.substr(0, probe.size() / 2));
  } else if (mode == "garbage") {
    Send(fd, "GET / HTTP/1.0\r\nHost: x\r\n\r\n");
  } else if (mode == "oversized") {
    // The header of a frame of 4 GiB, and only a little of its body; the writing
    // side stays open, so only a service that judges the header alone closes.
    Send(fd, Frame(0xFFFFFFF0u, std::string(100, 'x')));
    closeWriting = false;
  } else if (mode == "unknown") {
    Send(fd, Message("qvPListIsAdminProfile_XPC:", "/tmp"));
  } else if (mode == "hold" && argc == 3) {
    if (send(fd, probe.data(), 7, MSG_NOSIGNAL) != 7) return 6;
    printf("held\n");
    fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    close(fd);
    return 0;
  } else if (mode == "announce" && argc == 4) {
    const std::string selector = "qvPListIsAdminProfile_XPC:reply:";
    std::string start;
    start.push_back(static_cast<char>(selector.size() >> 8));
    start.push_back(static_cast<char>(selector.size()));
    start += selector + std::string(4096, 'x');
    std::vector<int> fds = {fd};
    for (int i = 1; i < std::atoi(argv[2]); ++i) {
      int more = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(more, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) return 5;
      fds.push_back(more);
    }
    for (int f : fds) Send(f, Frame(kXPCMaxMessageBytes, start));
    const std::chrono::milliseconds hold(std::atoi(argv[3]));
    auto since = std::chrono::steady_clock::now();
    printf(ReadByService(fds, kXPCMaxServedConnections, hold) ? "sent\n" : "unread\n");
    fflush(stdout);
    std::this_thread::sleep_until(since + hold);
    for (int f : fds) close(f);
    return 0;
  } else if (mode == "silent" && argc == 4) {
    std::vector<int> fds = {fd};
    for (int i = 1; i < std::atoi(argv[2]); ++i) {
      int more = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(more, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) return 5;
      fds.push_back(more);
    }
    printf("connected\n");
    fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    for (int f : fds) close(f);
    return 0;
  } else if (mode == "valid" && argc == 4) {
    Send(fd, Message(argv[2], argv[3]));
    // One reply frame; the service keeps the connection open for further messages.
    unsigned char head[4];
    if (!ReadFull(fd, head, 4)) return 1;
    std::string reply((size_t{head[0]} << 24) | (size_t{head[1]} << 16) | (size_t{head[2]} << 8) | head[3], '\0');
    if (reply.size() > 4096 || !ReadFull(fd, reply.data(), reply.size())) return 1;
    fwrite(reply.data(), 1, reply.size(), stdout);
    return 0;
  } else {
    return 2;
  }
  if (closeWriting) shutdown(fd, SHUT_WR);
  std::string got;
  bool closed = Drain(fd, &got);
  fwrite(got.data(), 1, got.size(), stdout);
  return closed ? 0 : 4;
}
