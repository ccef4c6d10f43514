// Connections: serving one peer's messages, the peer's identity, and the client side.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "QVSys.h"
#include "XPCInternal.h"

int NSXPCInterface::indexOfSelector(std::string_view selector) const {
  for (size_t i = 0; i < selectors_.size(); ++i)
    if (selectors_[i] == selector) return static_cast<int>(i);
  return -1;
}

void XPCConnectionState::CloseFd() {
  std::lock_guard<std::mutex> lock(mu);
  fd.Reset();
}

static thread_local NSXPCConnection* tCurrentConnection = nullptr;

NSXPCConnection* NSXPCConnection::currentConnection() { return tCurrentConnection; }

NSXPCConnection::NSXPCConnection(const std::string& serviceName) : serviceName_(serviceName) {}

NSXPCConnection::~NSXPCConnection() {
  if (state_) invalidate();
}

void NSXPCConnection::setExportedInterface(std::shared_ptr<NSXPCInterface> interface) {
  if (state_) state_->interface = std::move(interface);
}

void NSXPCConnection::setExportedObject(std::shared_ptr<XPCObject> object) {
  if (state_) state_->object = std::move(object);
}

namespace {

// The state of one reply block: it may answer once, and only while its method runs.
struct ReplySlot {
  std::mutex mu;
  bool open = true;
  bool replied = false;
  bool sent = false;
};

void Serve(NSXPCConnection* connection, XPCConnectionState* s) {
  std::string selector, request;
  for (;;) {
    if (xpcwire::ReadRequest(s->fd.get(), &selector, &request) != xpcwire::ReadResult::kOk) break;
    // A method the interface does not name ends the connection unanswered: the
    // stream cannot be trusted to be in step any more.
    int index = s->interface->indexOfSelector(selector);
    if (index < 0) break;
    auto slot = std::make_shared<ReplySlot>();
    int fd = s->fd.get();
    XPCReplyBlock reply = [slot, fd](const std::string& text) {
      std::lock_guard<std::mutex> lock(slot->mu);
      if (!slot->open || slot->replied) return;
      slot->replied = true;
      std::string frame = xpcwire::EncodeReply(text);
      slot->sent = !frame.empty() && xpcwire::WriteFull(fd, frame.data(), frame.size());
    };
    tCurrentConnection = connection;
    s->interface->invoke(s->object.get(), index, request, reply);
    tCurrentConnection = nullptr;
    bool good;
    {
      std::lock_guard<std::mutex> lock(slot->mu);
      slot->open = false;
      good = slot->replied && slot->sent;
    }
    // A method that gave no reply leaves its peer waiting; closing tells it.
    if (!good) break;
  }
  s->CloseFd();
  s->Finish();
}

}  // namespace

void NSXPCConnection::resume() {
  XPCConnectionState* s = state_.get();
  if (!s || s->resumed) return;
  s->resumed = true;
  if (!s->interface || !s->object || !s->interface->isImplementedBy(s->object.get())) {
    s->CloseFd();
    s->finished = true;
    return;
  }
  // The reply goes out while a process-wide request may hold the service; a peer
  // that stops reading must not hold it for ever.
  struct timeval tv = {10, 0};
  setsockopt(s->fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Each read waits this long at most, so a silent peer gives its slot back.
  struct timeval rtv = {kXPCReadTimeoutSeconds, 0};
  setsockopt(s->fd.get(), SOL_SOCKET, SO_RCVTIMEO, &rtv, sizeof rtv);
  s->thread = std::thread(Serve, this, s);
}

void NSXPCConnection::invalidate() {
  XPCConnectionState* s = state_.get();
  if (!s) return;
  {
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->fd) shutdown(s->fd.get(), SHUT_RDWR);
  }
  if (s->thread.joinable() && s->thread.get_id() != std::this_thread::get_id()) s->thread.join();
  s->CloseFd();
  s->Finish();
}

void NSXPCConnection::beginWaiting() {
  if (!state_) return;
  ++state_->waiting;
  if (state_->slots) state_->slots->Notify();
}

void NSXPCConnection::endWaiting() {
  if (state_ && state_->waiting > 0) --state_->waiting;
}

pid_t NSXPCConnection::processIdentifier() const { return state_ ? state_->pid : -1; }
uid_t NSXPCConnection::effectiveUserIdentifier() const { return state_ ? state_->uid : static_cast<uid_t>(-1); }
gid_t NSXPCConnection::effectiveGroupIdentifier() const { return state_ ? state_->gid : static_cast<gid_t>(-1); }

bool NSXPCConnection::peerIsExecutable(const std::string& path) const {
  const XPCConnectionState* s = state_.get();
  if (!s || s->pid <= 0 || !s->pidfdUsable) return false;
  struct stat want, have;
  if (stat(path.c_str(), &want) != 0 || !S_ISREG(want.st_mode)) return false;
  char exe[64];
  snprintf(exe, sizeof exe, "/proc/%d/exe", static_cast<int>(s->pid));
  if (stat(exe, &have) != 0) return false;
  // The process id was looked up after the peer connected.  If the peer is still
  // alive now, the id cannot have passed to another process in between, so the file
  // seen above is the peer's.
  if (s->pidfd && syscall(SYS_pidfd_send_signal, s->pidfd.get(), 0, nullptr, 0) != 0 && errno != EPERM)
    return false;
  return have.st_dev == want.st_dev && have.st_ino == want.st_ino;
}

void NSXPCConnection::setRemoteObjectInterface(std::shared_ptr<NSXPCInterface> interface) {
  remoteInterface_ = std::move(interface);
}

void NSXPCConnection::sendMessage(std::string_view selector, const std::string& request, const XPCReplyBlock& reply,
                                  const std::function<void(const std::string& error)>& errorHandler) {
  auto NoAnswer = [this] {
    char ms[32];
    snprintf(ms, sizeof ms, "%.3g", replyTimeoutMs_ / 1000.0);
    return "the service " + serviceName_ + " did not answer within " + ms + " s";
  };
  auto fail = [&](const std::string& why) {
    clientFd_.Reset();
    if (errorHandler) errorHandler(why);
  };
  if (remoteInterface_ && remoteInterface_->indexOfSelector(selector) < 0)
    return fail("the service has no method " + std::string(selector));
  if (!xpcwire::IsUTF8(selector) || !xpcwire::IsUTF8(request)) return fail("the message is not UTF-8 text");
  std::string frame = xpcwire::EncodeRequest(selector, request);
  if (frame.empty()) return fail("the message is too large");
  if (!clientFd_) {
    std::string path = XPCServiceSocketPath(serviceName_);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return fail("the service's socket path is too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    clientFd_.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!clientFd_) return fail(std::string("no socket: ") + std::strerror(errno));
    // Bounds the connect too: a service whose queue of new peers is full makes it wait.
    struct timeval tv = {replyTimeoutMs_ / 1000, (replyTimeoutMs_ % 1000) * 1000};
    setsockopt(clientFd_.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(clientFd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int rc;
    do {
      rc = connect(clientFd_.get(), reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      int e = errno;
      if (e == ENOENT || e == ECONNREFUSED) return fail("the service " + serviceName_ + " is not running");
      if (e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS) return fail(NoAnswer());
      return fail("cannot reach the service " + serviceName_ + ": " + std::strerror(e));
    }
  }
  // A service that refuses the connection may close it before the message is out.
  errno = 0;
  if (!xpcwire::WriteFull(clientFd_.get(), frame.data(), frame.size()))
    return fail(errno == EAGAIN || errno == EWOULDBLOCK ? NoAnswer()
                                                        : "the service closed the connection without a reply");
  std::string text;
  errno = 0;
  switch (xpcwire::ReadReply(clientFd_.get(), &text)) {
    case xpcwire::ReadResult::kOk:
      break;
    case xpcwire::ReadResult::kClosed:
      if (errno == EAGAIN || errno == EWOULDBLOCK) return fail(NoAnswer());
      return fail("the service closed the connection without a reply");
    default:
      return fail("the service sent a malformed reply");
  }
  if (reply) reply(text);
}

std::string XPCServiceSocketPath(const std::string& serviceName) {
  return QVRootPath("/run/user/" + std::to_string(getuid()) + "/xpc/" + serviceName + ".sock");
}
