// Stands in for the platform's XPC services: a service listener with its delegate,
// connections with an exported interface and object, and a client connection that
// sends a message and waits for its reply.  A service is reached over a Unix-domain
// stream socket; every message is one method of the exported protocol called with
// one text, and its reply is one text.  Texts cross as UTF-8.
//
// Wire form of one message: a 4-byte big-endian length of the rest, a 2-byte
// big-endian length of the method name, the method name ("name:reply:"), then the
// request text.  A reply is a 4-byte big-endian length and the reply text.  A frame
// whose length passes kXPCMaxMessageBytes is refused from its header alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QVFileDescriptor.h"

enum : uint32_t { kXPCMaxMessageBytes = 1u << 20 };
// Connections a listener serves at once; further peers wait to be accepted.
enum : size_t { kXPCMaxServedConnections = 16 };
// A served connection whose peer sends nothing for this long, inside a frame or before
// one, is closed: otherwise a handful of stopped or idle peers would hold every served
// slot for as long as they liked.
enum : int { kXPCReadTimeoutSeconds = 5 };
// How long a client waits for its connection and its reply unless told otherwise.
enum : int { kXPCReplyTimeoutSeconds = 30 };

// Receives the one reply text of a message.  Valid while the method that was handed
// it runs; a second call, or a call after the method returned, is dropped.
using XPCReplyBlock = std::function<void(const std::string& reply)>;

// Root of every object that a connection exports: protocols derive from it
// virtually, so that a connection can find the protocol in any exported object.
class XPCObject {
 public:
  virtual ~XPCObject() = default;
};

// One method of a protocol P: the selector as the wire names it and the member
// that answers it.  A protocol is an abstract class deriving virtually from
// XPCObject with two static members:
//   static const char* XPCProtocolName();
//   static std::span<const XPCMethod<P>> XPCProtocolMethods();
template <class P>
struct XPCMethod {
  const char* selector;
  void (P::*method)(const std::string& request, const XPCReplyBlock& reply);
};

class NSXPCInterface {
 public:
  template <class P>
  static std::shared_ptr<NSXPCInterface> interfaceWithProtocol();

  const std::string& protocolName() const { return name_; }
  const std::vector<std::string>& selectors() const { return selectors_; }
  // Index of the selector in the protocol's order, or -1.
  int indexOfSelector(std::string_view selector) const;
  // Whether the object implements the protocol.
  bool isImplementedBy(XPCObject* object) const { return conforms_(object); }
  // Calls the method at the index on the object, which must implement the protocol.
  void invoke(XPCObject* object, int index, const std::string& request, const XPCReplyBlock& reply) const {
    invoke_(object, index, request, reply);
  }

 private:
  NSXPCInterface() = default;
  std::string name_;
  std::vector<std::string> selectors_;
  std::function<bool(XPCObject*)> conforms_;
  std::function<void(XPCObject*, int, const std::string&, const XPCReplyBlock&)> invoke_;
};

template <class P>
std::shared_ptr<NSXPCInterface> NSXPCInterface::interfaceWithProtocol() {
  std::shared_ptr<NSXPCInterface> i(new NSXPCInterface());
  i->name_ = P::XPCProtocolName();
  std::span<const XPCMethod<P>> methods = P::XPCProtocolMethods();
  for (const XPCMethod<P>& m : methods) i->selectors_.emplace_back(m.selector);
  i->conforms_ = [](XPCObject* o) { return dynamic_cast<P*>(o) != nullptr; };
  i->invoke_ = [methods](XPCObject* o, int index, const std::string& request, const XPCReplyBlock& reply) {
    (dynamic_cast<P*>(o)->*methods[static_cast<size_t>(index)].method)(request, reply);
  };
  return i;
}

class NSXPCListener;
struct XPCConnectionState;

// A connection to a peer.  The listener makes one for every peer that connects and
// hands it to its delegate; a program that uses a service makes one with the
// service's name.
class NSXPCConnection {
 public:
  // Client side: the connection to the named service of this user.  Nothing is
  // opened before the first message.
  explicit NSXPCConnection(const std::string& serviceName);
  ~NSXPCConnection();
  NSXPCConnection(const NSXPCConnection&) = delete;
  NSXPCConnection& operator=(const NSXPCConnection&) = delete;

  // ---- service side ----
  void setExportedInterface(std::shared_ptr<NSXPCInterface> interface);
  void setExportedObject(std::shared_ptr<XPCObject> object);
  // Starts delivering the peer's messages, one after another on the connection's
  // own thread.  Without an interface and an object that implements it, the
  // connection is closed instead.
  void resume();
  // Closes the connection; a message being answered finishes first.
  void invalidate();
  // Between these, the message being answered waits for other peers' messages (one
  // upload waiting for another to finish): the listener does not count the connection
  // against kXPCMaxServedConnections meanwhile, so that those peers can be served.
  void beginWaiting();
  void endWaiting();

  // The peer as the kernel saw it when it connected.
  pid_t processIdentifier() const;
  uid_t effectiveUserIdentifier() const;
  gid_t effectiveGroupIdentifier() const;
  // Whether the peer process runs the very file at the path (same file, not only
  // the same name), checked so that a process id reused after the peer ended is
  // never taken for the peer.  No when the peer is gone or cannot be inspected.
  bool peerIsExecutable(const std::string& path) const;

  // The connection whose message this thread is answering, or nullptr.
  static NSXPCConnection* currentConnection();

  // ---- client side ----
  void setRemoteObjectInterface(std::shared_ptr<NSXPCInterface> interface);
  // The bound on each wait of sendMessage (connecting, sending, the reply); at least
  // one millisecond.
  void setReplyTimeout(int milliseconds) { replyTimeoutMs_ = milliseconds > 0 ? milliseconds : 1; }
  // Sends one message and waits for its reply, at most the reply time-out.  The reply
  // block gets the reply text; the error handler gets a reason instead when no
  // reply comes: the service is not running, it refused the connection or closed
  // it, it did not answer in time, the selector is not in the remote interface, or
  // the message is too large.
  void sendMessage(std::string_view selector, const std::string& request, const XPCReplyBlock& reply,
                   const std::function<void(const std::string& error)>& errorHandler);

 private:
  friend class NSXPCListener;
  NSXPCConnection() = default;
  std::shared_ptr<XPCConnectionState> state_;
  std::shared_ptr<NSXPCInterface> remoteInterface_;
  std::string serviceName_;
  QVFileDescriptor clientFd_;
  int replyTimeoutMs_ = kXPCReplyTimeoutSeconds * 1000;
};

class NSXPCListenerDelegate {
 public:
  virtual ~NSXPCListenerDelegate() = default;
  // Called for every peer that connects.  To accept, set the exported interface and
  // object, resume the connection and answer yes; no closes it.
  virtual bool listener_shouldAcceptNewConnection(NSXPCListener* listener, NSXPCConnection* newConnection) = 0;
};

struct XPCListenerState;

class NSXPCListener {
 public:
  // The listener of this process's own service: the socket that the service manager
  // handed over when it started the process for a first client (socket activation),
  // else the socket of the service named after the program's file name, bound here.
  // nullptr when neither can be had.  Resuming it serves for the rest of the
  // process's life and does not return.
  static NSXPCListener* serviceListener();

  // A listener of the named service inside a program; resume() serves on a thread
  // of its own and returns.  Check isValid() after making it.
  explicit NSXPCListener(const std::string& serviceName);
  ~NSXPCListener();
  NSXPCListener(const NSXPCListener&) = delete;
  NSXPCListener& operator=(const NSXPCListener&) = delete;

  bool isValid() const;
  // Not owned; must outlive the listener.
  void setDelegate(NSXPCListenerDelegate* delegate);
  void resume();
  // Stops accepting, closes every connection and waits for their threads.
  void invalidate();

 private:
  NSXPCListener(int fd, bool serviceListener);
  static std::unique_ptr<NSXPCConnection> connectionForPeer(int fd);
  void acceptLoop();
  std::shared_ptr<XPCListenerState> state_;
};

// The socket of the named service for the real user of this process:
// "/run/user/<uid>/xpc/<name>.sock" with QUARVEL_ROOT in front.
std::string XPCServiceSocketPath(const std::string& serviceName);
