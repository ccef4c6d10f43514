// Listeners: the socket of a service, taken over from the service manager or bound
// here, and the loop that accepts peers and asks the delegate about each.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "QVFileDescriptor.h"
#include "XPCInternal.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace {

// Creates the missing folders above a socket path, for this user alone.
bool MakeParents(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string dir = path.substr(0, pos);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool SocketAddress(const std::string& path, struct sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a process is serving on the socket file.
bool SomeoneListens(const struct sockaddr_un& addr) {
  QVFileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return fd && connect(fd.get(), reinterpret_cast<const struct sockaddr*>(&addr), sizeof addr) == 0;
}

// A listening socket at the path; -1 (reason in *why) when it cannot be had.  A
// socket file that nobody serves any more is left over from an earlier run and is
// replaced; a live one, or a file of another kind, is left alone.
int BindAt(const std::string& path, std::string* why, dev_t* dev, ino_t* ino) {
  struct sockaddr_un addr;
  if (!SocketAddress(path, &addr)) {
    *why = "socket path too long";
    return -1;
  }
  if (!MakeParents(path)) {
    *why = std::string("cannot create its folder: ") + std::strerror(errno);
    return -1;
  }
  QVFileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    *why = std::strerror(errno);
    return -1;
  }
  for (int attempt = 0;; ++attempt) {
    if (bind(fd.get(), reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0) break;
    int e = errno;
    struct stat st;
    if (e == EADDRINUSE && attempt == 0 && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        !SomeoneListens(addr) && unlink(path.c_str()) == 0)
      continue;
    *why = e == EADDRINUSE ? "another process serves it" : std::strerror(e);
    return -1;
  }
  struct stat st;
  if (chmod(path.c_str(), 0600) != 0 || listen(fd.get(), SOMAXCONN) != 0 || stat(path.c_str(), &st) != 0) {
    *why = std::strerror(errno);
    unlink(path.c_str());
    return -1;
  }
  *dev = st.st_dev;
  *ino = st.st_ino;
  return fd.Release();
}

// The socket file this process bound for its own service, for the handler below; the
// socket that a service manager hands over is the manager's and stays.
char gBoundSocket[sizeof(sockaddr_un::sun_path)];
dev_t gBoundDev;
ino_t gBoundIno;

// A stopped service leaves no socket file behind: nothing at the path suggests a service
// that has gone.  Only the file it bound goes: one that another instance has put at the
// path since is that instance's.  Then the signal ends the process as it would have, so
// whoever waits on it sees the signal.
void RemoveBoundSocketAndEnd(int sig) {
  struct stat st;
  if (lstat(gBoundSocket, &st) == 0 && st.st_dev == gBoundDev && st.st_ino == gBoundIno) unlink(gBoundSocket);
  raise(sig);
}

void RemoveSocketOnStop(const std::string& path, dev_t dev, ino_t ino) {
  std::memcpy(gBoundSocket, path.c_str(), path.size() + 1);
  gBoundDev = dev;
  gBoundIno = ino;
  struct sigaction sa = {};
  sa.sa_handler = RemoveBoundSocketAndEnd;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGINT);
  // Reset to the default on entry: the raise above is delivered when the handler returns.
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

std::string ProgramName() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "service";
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Takes the accepted socket over; nullptr (socket closed) when the peer cannot be told.
std::unique_ptr<NSXPCConnection> NSXPCListener::connectionForPeer(int fd) {
  std::unique_ptr<NSXPCConnection> c(new NSXPCConnection());
  auto s = std::make_shared<XPCConnectionState>();
  s->fd.Reset(fd);
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0) return nullptr;
  s->pid = cred.pid;
  s->uid = cred.uid;
  s->gid = cred.gid;
  int pidfd = -1;
  len = sizeof pidfd;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &len) == 0 && pidfd >= 0) {
    s->pidfd.Reset(pidfd);
  } else {
    // Older kernels: a handle taken now still tells later whether the peer lived on;
    // a peer that has already gone cannot be vouched for.
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, cred.pid, 0));
    if (pidfd >= 0) {
      s->pidfd.Reset(pidfd);
    } else if (errno == ESRCH) {
      s->pidfdUsable = false;
    }
  }
  if (s->pidfd) fcntl(s->pidfd.get(), F_SETFD, FD_CLOEXEC);
  c->state_ = std::move(s);
  return c;
}

void NSXPCListener::acceptLoop() {
  XPCListenerState* s = state_.get();
  // The connections that count against kXPCMaxServedConnections; finished ones are
  // moved into ended on the way, to be let go of outside the locks (that joins their
  // threads, which tell the slots when they end).
  auto counted = [s](std::vector<std::unique_ptr<NSXPCConnection>>* ended) {
    std::lock_guard<std::mutex> lock(s->mu);
    auto& list = s->connections;
    size_t n = 0;
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->state_->finished) {
        ended->push_back(std::move(*it));
        it = list.erase(it);
      } else {
        if ((*it)->state_->waiting == 0) ++n;
        ++it;
      }
    }
    return n;
  };
  for (;;) {
    // Every served connection costs a thread and its frame: past the bound, peers wait in
    // the socket's backlog until a served one ends.
    {
      std::vector<std::unique_ptr<NSXPCConnection>> ended;
      {
        std::unique_lock<std::mutex> lock(s->slots->mu);
        s->slots->changed.wait(lock, [&] { return s->stopping || counted(&ended) < kXPCMaxServedConnections; });
      }
    }
    int fd = accept4(s->fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (s->stopping) {
      QVFileDescriptor late(fd);
      return;
    }
    if (fd < 0) {
      int e = errno;
      if (e == EINTR || e == ECONNABORTED || e == EPROTO) continue;
      if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
        // Out of descriptors or memory for now: peers wait in the backlog meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (s->isServiceListener) {
        fprintf(stderr, "xpc: the service socket failed: %s\n", std::strerror(e));
        _exit(EXIT_FAILURE);
      }
      return;
    }
    std::unique_ptr<NSXPCConnection> c = connectionForPeer(fd);
    if (!c) continue;
    c->state_->slots = s->slots;
    bool accepted = s->delegate && s->delegate->listener_shouldAcceptNewConnection(this, c.get());
    if (!accepted || !c->state_->resumed || c->state_->finished) {
      c->invalidate();
      continue;
    }
    std::lock_guard<std::mutex> lock(s->mu);
    s->connections.push_back(std::move(c));
  }
}

NSXPCListener::NSXPCListener(int fd, bool serviceListener) : state_(std::make_shared<XPCListenerState>()) {
  state_->fd.Reset(fd);
  state_->isServiceListener = serviceListener;
}

NSXPCListener::NSXPCListener(const std::string& serviceName) : state_(std::make_shared<XPCListenerState>()) {
  std::string why;
  std::string path = XPCServiceSocketPath(serviceName);
  state_->fd.Reset(BindAt(path, &why, &state_->boundDev, &state_->boundIno));
  if (state_->fd) state_->boundPath = path;
}

NSXPCListener::~NSXPCListener() { invalidate(); }

bool NSXPCListener::isValid() const { return static_cast<bool>(state_->fd); }

void NSXPCListener::setDelegate(NSXPCListenerDelegate* delegate) { state_->delegate = delegate; }

NSXPCListener* NSXPCListener::serviceListener() {
  static NSXPCListener* listener = [] () -> NSXPCListener* {
    int fd = -1;
    // Started by the service manager for a first client: the socket is descriptor 3.
    int n = sd_listen_fds(1);
    if (n > 0) {
      if (sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) <= 0) {
        fprintf(stderr, "xpc: the socket handed over is no listening Unix stream socket\n");
        return nullptr;
      }
      fd = SD_LISTEN_FDS_START;
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    } else {
      std::string why;
      std::string path = XPCServiceSocketPath(ProgramName());
      dev_t dev;
      ino_t ino;
      fd = BindAt(path, &why, &dev, &ino);
      if (fd < 0) {
        fprintf(stderr, "xpc: cannot listen on %s: %s\n", path.c_str(), why.c_str());
        return nullptr;
      }
      RemoveSocketOnStop(path, dev, ino);
    }
    return new NSXPCListener(fd, true);
  }();
  return listener;
}

void NSXPCListener::resume() {
  XPCListenerState* s = state_.get();
  if (!s->fd) return;
  if (s->isServiceListener) {
    acceptLoop();
    _exit(EXIT_FAILURE);
  }
  if (!s->acceptThread.joinable()) s->acceptThread = std::thread([this] { acceptLoop(); });
}

void NSXPCListener::invalidate() {
  XPCListenerState* s = state_.get();
  if (!s->fd) return;
  s->stopping = true;
  s->slots->Notify();
  // Wakes a blocked accept.
  shutdown(s->fd.get(), SHUT_RDWR);
  if (s->acceptThread.joinable()) s->acceptThread.join();
  s->fd.Reset();
  std::vector<std::unique_ptr<NSXPCConnection>> connections;
  {
    std::lock_guard<std::mutex> lock(s->mu);
    connections.swap(s->connections);
  }
  connections.clear();
  struct stat st;
  if (!s->boundPath.empty() && lstat(s->boundPath.c_str(), &st) == 0 && st.st_dev == s->boundDev &&
      st.st_ino == s->boundIno)
    unlink(s->boundPath.c_str());
}
