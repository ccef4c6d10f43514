// The XPC stand-in: a listener inside the test process, clients in the same process,
// raw sockets that misbehave, and peers in child processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XPC.h"

namespace {

// The methods share one signature and answer through the reply block instead of a return value, so
// a method may reply once, late, twice or not at all. The tests use one method for each of these
// habits.
class TestProtocol : public virtual XPCObject {
 public:
  virtual void echo(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void silent(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void twice(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void whoami(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void park(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void unpark(const std::string& request, const XPCReplyBlock& reply) = 0;

  static const char* XPCProtocolName() { return "TestProtocol"; }
  static std::span<const XPCMethod<TestProtocol>> XPCProtocolMethods() {
    // Static because the returned span only points at the table, which must outlive the call. The
    // text in each row is the method name that travels in a frame, and the member pointer is what
    // it leads to.
    static const XPCMethod<TestProtocol> methods[] = {
        {"echo:reply:", &TestProtocol::echo},
        {"silent:reply:", &TestProtocol::silent},
        {"twice:reply:", &TestProtocol::twice},
        {"whoami:reply:", &TestProtocol::whoami},
        {"park:reply:", &TestProtocol::park},
        {"unpark:reply:", &TestProtocol::unpark},
    };
    return methods;
  }
};

class TestService : public TestProtocol {
 public:
  void echo(const std::string& request, const XPCReplyBlock& reply) override { reply("echo:" + request); }
  // Returns without using the block, so the closing of the connection is all the client can
  // notice.
  void silent(const std::string&, const XPCReplyBlock&) override {}
  void twice(const std::string& request, const XPCReplyBlock& reply) override {
    reply("first:" + request);
    // Must have no effect: if it were sent, the next message on the connection would read it as
    // its own reply.
    reply("second:" + request);
  }
  void whoami(const std::string&, const XPCReplyBlock& reply) override {
    // The connection being served is known only while a method runs; elsewhere the answer is null,
    // which is reported as "none".
    NSXPCConnection* c = NSXPCConnection::currentConnection();
    reply(c ? std::to_string(c->effectiveUserIdentifier()) + "/" + std::to_string(c->processIdentifier()) : "none");
  }
  void park(const std::string& request, const XPCReplyBlock& reply) override;
  void unpark(const std::string& request, const XPCReplyBlock& reply) override;
};

// Parked messages wait, outside the bound of served connections when the request
// says "outside", until a message unparks them or 10 s have passed.
struct Parking {
  // Guards open and parked. The condition variable serves two kinds of waiter: parked methods wait
  // for open, and a test waits for parked to reach a number. Hence notify_all throughout.
  std::mutex mu;
  std::condition_variable changed;
  bool open = false;
  int parked = 0;
};
// Global because every connection gets a TestService of its own. It keeps its state from one test
// to the next, so a test must reset the fields it relies on before it parks anything.
Parking gParking;

void TestService::park(const std::string& request, const XPCReplyBlock& reply) {
  NSXPCConnection* c = NSXPCConnection::currentConnection();
  bool outside = request == "outside";
  // Must come before the wait: from here on this connection no longer counts among the served
  // ones, so a blocked method does not keep others out. endWaiting below is its counterpart.
  if (outside) c->beginWaiting();
  std::unique_lock<std::mutex> lock(gParking.mu);
  ++gParking.parked;
  gParking.changed.notify_all();
  // Gives up the mutex while it sleeps, and returns the value of open at the end: false means that
  // the 10 s ran out.
  bool opened = gParking.changed.wait_for(lock, std::chrono::seconds(10), [] { return gParking.open; });
  // Released before the reply, so that the other parked methods can wake and check open without
  // waiting for this one to send.
  lock.unlock();
  if (outside) c->endWaiting();
  reply(opened ? "unparked" : "still parked");
}

void TestService::unpark(const std::string&, const XPCReplyBlock& reply) {
  {
    // Set under the mutex, because a parked method that had just found open false but was not yet
    // asleep would otherwise miss the notification and sleep out its 10 s.
    std::lock_guard<std::mutex> lock(gParking.mu);
    gParking.open = true;
  }
  gParking.changed.notify_all();
  reply("open");
}

// An object that exports nothing of the protocol.
class Unrelated : public virtual XPCObject {};

class TestDelegate : public NSXPCListenerDelegate {
 public:
  bool listener_shouldAcceptNewConnection(NSXPCListener*, NSXPCConnection* c) override {
    // Held for the whole decision, so connections are judged one at a time and the counts and
    // lists stay consistent when many arrive together.
    std::lock_guard<std::mutex> lock(mu);
    ++asked;
    pids.push_back(c->processIdentifier());
    uids.push_back(c->effectiveUserIdentifier());
    // Runs before the verdict and with mu held: it also sees connections that are then refused,
    // and while it blocks no other connection can be judged.
    if (inspect) inspect(c);
    if (!accept) return false;
    // Interface and object are both set before resume, since messages may be handled as soon as
    // the connection runs.
    c->setExportedInterface(NSXPCInterface::interfaceWithProtocol<TestProtocol>());
    if (exportUnrelated) {
      c->setExportedObject(std::make_shared<Unrelated>());
    } else {
      c->setExportedObject(std::make_shared<TestService>());
    }
    c->resume();
    return true;
  }
  std::mutex mu;
  int asked = 0;
  // This flag and the next are atomic because tests switch them while the listener is already
  // running.
  std::atomic<bool> accept{true};
  std::atomic<bool> exportUnrelated{false};
  std::vector<pid_t> pids;
  std::vector<uid_t> uids;
  // Not atomic, so tests assign it before Start, when no connection can be reading it.
  std::function<void(NSXPCConnection*)> inspect;
};

const char kService[] = "xpctest";

class XPCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X letters in place. Every test gets a folder
    // of its own, so sockets of different tests or runs cannot meet.
    char tmpl[] = "/tmp/qvxpcXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    setenv("QUARVEL_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    // The listener ends first, while its folder still exists and the root variable still has the
    // value it was created under.
    listener_.reset();
    std::system(("rm -rf '" + root_ + "'").c_str());
    unsetenv("QUARVEL_ROOT");
  }
  void Start() {
    listener_ = std::make_unique<NSXPCListener>(kService);
    ASSERT_TRUE(listener_->isValid());
    // The delegate has to be in place before resume, since a client may connect at once.
    listener_->setDelegate(&delegate_);
    listener_->resume();
  }
  // One message on a new connection: the reply, or "error: ..." when none came.
  static std::string Send(const std::string& selector, const std::string& text) {
    NSXPCConnection c(kService);
    c.setRemoteObjectInterface(NSXPCInterface::interfaceWithProtocol<TestProtocol>());
    // Stays as it is if sendMessage returns without calling either block, which makes that case
    // differ from a reply and from an error. Both blocks write to this local, so one must have run
    // by the time sendMessage returns.
    std::string out = "no callback";
    c.sendMessage(selector, text, [&](const std::string& r) { out = r; },
                  [&](const std::string& e) { out = "error: " + e; });
    return out;
  }
  static std::string SocketPath() { return XPCServiceSocketPath(kService); }

  // Connects, writes the bytes, then waits up to 5 s for the service to answer or
  // close.  Whatever the service sent back.
  static std::string Raw(const std::string& bytes, bool closeWriting = true, bool* closedInTime = nullptr) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string path = SocketPath();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    // Bounds each read, so that a service which neither answers nor closes fails the test instead
    // of hanging it.
    struct timeval tv = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (!bytes.empty()) {
      EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Ends only the sending direction: the service sees the end of the stream, while its answer
    // could still be read here.
    if (closeWriting) shutdown(fd, SHUT_WR);
    std::string got;
    char buf[256];
    bool closed = false;
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      // Closing with unread bytes in its buffer resets the stream.
      if (n == 0 || (n < 0 && errno == ECONNRESET)) closed = true;
      // A time-out also arrives here, with n below 0 and another errno. closed then stays false,
      // and so the caller can tell silence from a closed connection.
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    if (closedInTime) *closedInTime = closed;
    close(fd);
    return got;
  }
  // Builds a frame from a 4-byte body length and a 2-byte name length, both most significant byte
  // first, followed by rest. The lengths are not checked against rest, which is what lets tests
  // send frames that lie.
  static std::string Frame(uint32_t bodyLength, uint16_t nameLength, const std::string& rest) {
    std::string f;
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<char>(bodyLength >> shift));
    f.push_back(static_cast<char>(nameLength >> 8));
    f.push_back(static_cast<char>(nameLength));
    return f + rest;
  }
  static std::string Message(const std::string& selector, const std::string& text) {
    // The body length counts the two bytes of the name length as well. For "echo:reply:" and "ok"
    // it is 2 + 11 + 2 = 15, so the header is 00 00 00 0F 00 0B.
    return Frame(static_cast<uint32_t>(2 + selector.size() + text.size()), static_cast<uint16_t>(selector.size()),
                 selector + text);
  }

  std::string root_;
  // Declared before listener_, which holds a pointer to it: members are destroyed in reverse
  // order, so the listener goes first.
  TestDelegate delegate_;
  std::unique_ptr<NSXPCListener> listener_;
};

TEST_F(XPCTest, TextsCrossUnchanged) {
  Start();
  // What a message leaves for its text: the limit less the 2 bytes of the name length and the 11
  // of the method name.
  const size_t room = kXPCMaxMessageBytes - 2 - std::strlen("echo:reply:");
  const std::string cases[] = {
      "",
      "plain",
      std::string("with\0nul", 8),
      "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x96\xA8",
      std::string(100000, 'x'),
      // The largest request text that fits; its reply is five bytes longer still.
      std::string(room - 5, 'y'),
  };
  for (const std::string& text : cases) EXPECT_EQ(Send("echo:reply:", text), "echo:" + text) << text.size();
}

TEST_F(XPCTest, OneConnectionCarriesMessagesInTurn) {
  Start();
  NSXPCConnection c(kService);
  std::vector<std::string> replies;
  // Replies and errors go into one list, so an error would show up in its place among the replies.
  auto keep = [&](const std::string& r) { replies.push_back(r); };
  auto fail = [&](const std::string& e) { replies.push_back("error: " + e); };
  c.sendMessage("echo:reply:", "a", keep, fail);
  // The second reply of a method is dropped, so the next message still gets its own.
  c.sendMessage("twice:reply:", "b", keep, fail);
  c.sendMessage("echo:reply:", "c", keep, fail);
  EXPECT_EQ(replies, (std::vector<std::string>{"echo:a", "first:b", "echo:c"}));
  // Three messages, but the delegate was asked once: the connection was made once and used again.
  EXPECT_EQ(delegate_.asked, 1);
}

TEST_F(XPCTest, MethodWithoutReplyClosesItsConnectionOnly) {
  Start();
  // rfind with position 0 finds only a match at the very start, so 0 means "begins with".
  EXPECT_EQ(Send("silent:reply:", "x").rfind("error: ", 0), 0u);
  EXPECT_EQ(Send("echo:reply:", "after"), "echo:after");
}

TEST_F(XPCTest, ClientRefusesWhatItCannotSend) {
  Start();
  const size_t room = kXPCMaxMessageBytes - 2 - std::strlen("echo:reply:");
  // One byte over: the body would be kXPCMaxMessageBytes + 1 long.
  EXPECT_EQ(Send("echo:reply:", std::string(room + 1, 'z')), "error: the message is too large");
  EXPECT_EQ(Send("nosuch:reply:", "x").rfind("error: the service has no method", 0), 0u);
  // C3 opens a two-byte UTF-8 sequence, and "(" cannot continue one.
  EXPECT_EQ(Send("echo:reply:", "\xC3(").rfind("error: ", 0), 0u);
  // None of them reached the service.
  EXPECT_EQ(delegate_.asked, 0);
}

TEST_F(XPCTest, ClientWithoutServiceGetsAnError) {
  // Start is not called, so there is no listener for the client to reach.
  EXPECT_EQ(Send("echo:reply:", "x"), "error: the service xpctest is not running");
}

struct BadClient {
  const char* what;
  std::string bytes;
  bool keepOpen;  // hold the connection open instead of ending the stream
};

TEST_F(XPCTest, MisbehavingClientsGetNoReplyAndOthersAreServed) {
  Start();
  const std::string valid = Message("echo:reply:", "ok");
  // The bytes are written by hand because the client refuses some of these itself. Frame(1, 0) has
  // no room for the 2-byte name length. Frame(4, 0, "ab") adds up, 2 + 0 + 2, but names no method.
  // Frame(5, 200, "abc") claims a 200-byte name where 3 bytes are left. In the garbage row "GET "
  // is read as the length 0x47455420, over a thousand million.
  const BadClient cases[] = {
      {"connects and closes", "", false},
      {"half a header", valid.substr(0, 2), false},
      {"half a body", valid.substr(0, valid.size() - 1), false},
      {"half a body, connection held", valid.substr(0, valid.size() - 1), true},
      {"garbage", "GET / HTTP/1.0\r\n\r\n", false},
      {"body too short for its length fields", Frame(1, 0, "x"), false},
      {"empty method name", Frame(4, 0, "ab"), false},
      {"method name longer than the body", Frame(5, 200, "abc"), false},
      {"unknown method", Message("nosuch:reply:", "x"), false},
      {"request not UTF-8", Message("echo:reply:", "\xFF\xFE"), false},
      {"method name not UTF-8", Message("echo\xC0:reply:", "x"), false},
  };
  for (const BadClient& c : cases) {
    if (c.keepOpen) {
      // A peer stuck in the middle of a frame holds only its own connection.  The other
      // client goes only once the stuck one's bytes are on their way, so that it cannot
      // be served merely because it came first.
      std::promise<bool> sent;
      // Two signals in opposite directions: sent reports that the bytes are out, and release tells
      // the thread that it may close its socket.
      std::promise<void> release;
      std::future<bool> isSent = sent.get_future();
      std::future<void> released = release.get_future();
      std::thread stuck([&] {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, SocketPath().c_str());
        bool ok = connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0 &&
                  send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(c.bytes.size());
        sent.set_value(ok);
        released.wait();
        close(fd);
      });
      // The short-circuit matters: get would block without limit if the thread had not reported,
      // so it is called only once the wait has succeeded.
      bool held = isSent.wait_for(std::chrono::seconds(10)) == std::future_status::ready && isSent.get();
      if (held) {
        EXPECT_EQ(Send("echo:reply:", "meanwhile"), "echo:meanwhile") << c.what;
      }
      // Release and join come before the ASSERT. A return with the thread unjoined would end the
      // whole program, and a join without the release would never return.
      release.set_value();
      stuck.join();
      ASSERT_TRUE(held) << c.what << ": the stuck peer did not connect and send";
    } else {
      bool closed = false;
      EXPECT_EQ(Raw(c.bytes, true, &closed), "") << c.what;
      EXPECT_TRUE(closed) << c.what;
    }
    // After every bad peer an ordinary client must still be served, so damage shows up at the case
    // that caused it.
    EXPECT_EQ(Send("echo:reply:", c.what), std::string("echo:") + c.what);
  }
}

TEST_F(XPCTest, OversizedFrameIsRefusedFromItsHeader) {
  Start();
  // Only the header is sent and the connection is held open: a service that waited
  // for the body would never close it.
  for (uint32_t length : {static_cast<uint32_t>(kXPCMaxMessageBytes) + 1, 0xFFFFFFFFu}) {
    bool closed = false;
    // 11 is the true length of the name, so only the body length is wrong. The limit + 1 is the
    // smallest refused value, and 0xFFFFFFFF is one that would wrap round if anything were added
    // to it in 32 bits.
    EXPECT_EQ(Raw(Frame(length, 11, "echo:reply:"), false, &closed), "");
    EXPECT_TRUE(closed) << length;
  }
  EXPECT_EQ(Send("echo:reply:", "after"), "echo:after");
}

TEST_F(XPCTest, RefusedOrNonConformingConnectionsAreClosed) {
  delegate_.accept = false;
  Start();
  // The client cannot tell a refusal by the delegate from an exported object that lacks the
  // protocol: both give this same error.
  EXPECT_EQ(Send("echo:reply:", "x"), "error: the service closed the connection without a reply");
  delegate_.accept = true;
  delegate_.exportUnrelated = true;
  EXPECT_EQ(Send("echo:reply:", "x"), "error: the service closed the connection without a reply");
  delegate_.exportUnrelated = false;
  EXPECT_EQ(Send("echo:reply:", "x"), "echo:x");
}

TEST_F(XPCTest, PeerIdentityIsTheConnectingProcess) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink adds no terminating null, which is why one byte of the buffer was held back above.
  self[n] = 0;
  std::string copy = root_ + "/copy-of-test";
  // The same bytes under another inode: a check that compared contents would wrongly accept it.
  ASSERT_EQ(std::system(("cp '" + std::string(self) + "' '" + copy + "'").c_str()), 0);
  std::string link = root_ + "/link-to-test";
  ASSERT_EQ(symlink(self, link.c_str()), 0);
  std::vector<std::pair<std::string, bool>> verdicts;
  delegate_.inspect = [&](NSXPCConnection* c) {
    // All five paths are judged for the one connection made below, so verdicts ends up with
    // exactly five entries, in this order.
    for (const std::string& p : {std::string(self), link, copy, root_ + "/missing", root_})
      verdicts.emplace_back(p, c->peerIsExecutable(p));
  };
  Start();
  // The client runs in this very process, so the peer's user and process numbers are the test's
  // own.
  EXPECT_EQ(Send("whoami:reply:", ""), std::to_string(geteuid()) + "/" + std::to_string(getpid()));
  // The same file, also through a link; never a copy of it, nor anything else.
  std::vector<std::pair<std::string, bool>> want = {
      {self, true}, {link, true}, {copy, false}, {root_ + "/missing", false}, {root_, false}};
  EXPECT_EQ(verdicts, want);
  // The test's own thread is not serving a message, so it has no current connection.
  EXPECT_EQ(NSXPCConnection::currentConnection(), nullptr);
}

TEST_F(XPCTest, PeerThatHasGoneIsNotVouchedFor) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::atomic<bool> reaped{false};
  // -1 means not yet asked, 0 refused, 1 accepted, so the wait below can tell a refusal from an
  // answer that has not come.
  std::atomic<int> verdict{-1};
  delegate_.inspect = [&](NSXPCConnection* c) {
    while (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Reached only after the child has been waited for, when its process number no longer stands
    // for it.
    verdict = c->peerIsExecutable(self) ? 1 : 0;
  };
  Start();
  // Worked out before the fork: the listener's threads may hold the allocator's lock at that
  // moment, and the child would then wait for it for ever.
  std::string path = SocketPath();
  pid_t child = fork();
  if (child == 0) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // The connect succeeds once the listener's queue takes it, so the child can end before anyone
    // judges it. _exit skips the exit handlers and destructors, which belong to the parent.
    _exit(connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Only now may inspect go on; set any earlier, it might find the child still alive or not yet
  // reaped.
  reaped = true;
  // Polls for up to 500 * 10 ms = 5 s, since the verdict is given on the listener's side.
  for (int i = 0; i < 500 && verdict < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(verdict, 0);
}

TEST_F(XPCTest, ListenerTakesOverOnlyADeadSocket) {
  std::string path = SocketPath();
  ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
  {
    // A socket file left by a process that ended without removing it.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    // Closing a bound socket leaves its file in place, and a connect to it is then refused, which
    // marks it as dead.
    close(fd);
  }
  Start();
  EXPECT_EQ(Send("echo:reply:", "x"), "echo:x");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the owner may read or write the socket file, and on Linux connecting needs write
  // permission.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second listener of a live service fails and leaves the first one serving.
  NSXPCListener second(kService);
  EXPECT_FALSE(second.isValid());
  EXPECT_EQ(Send("echo:reply:", "y"), "echo:y");
  listener_.reset();
  // Ending the listener removes its socket file, which leaves the path free for the ordinary file
  // below.
  EXPECT_NE(stat(path.c_str(), &st), 0);
  // A file of another kind at the path is not replaced.
  ASSERT_EQ(std::system(("echo keep > '" + path + "'").c_str()), 0);
  NSXPCListener third(kService);
  EXPECT_FALSE(third.isValid());
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(XPCTest, ListenerEndsWithAPeerStuckInAFrame) {
  Start();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, SocketPath().c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
  // Six bytes are the whole header, 4 + 2, without any of the name it announces, so the service is
  // left waiting for the rest.
  std::string half = Message("echo:reply:", "x").substr(0, 6);
  send(fd, half.data(), half.size(), MSG_NOSIGNAL);
  // Shows that the listener is at work with the stuck peer in place, before it is told to stop.
  EXPECT_EQ(Send("echo:reply:", "x"), "echo:x");
  listener_->invalidate();
  char c;
  // 0 is the end of the stream: invalidate closed the connection instead of waiting for the rest
  // of the frame.
  EXPECT_EQ(read(fd, &c, 1), 0);
  close(fd);
}

TEST_F(XPCTest, ManyClientsAtOnce) {
  Start();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([t, &wrong] {
      NSXPCConnection c(kService);
      for (int i = 0; i < 20; ++i) {
        // Every text is unique, such as "3.17", so a reply that reached the wrong client or came
        // out of turn would not match.
        std::string text = std::to_string(t) + "." + std::to_string(i), got;
        // There is no error block: after an error got stays empty and is counted as wrong.
        c.sendMessage("echo:reply:", text, [&](const std::string& r) { got = r; }, nullptr);
        if (got != "echo:" + text) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // 320 messages, but one connection per thread.
  EXPECT_EQ(delegate_.asked, 16);
}

// Peers that send nothing, or stop inside a frame, hold their served connection only
// for the read time-out; the listener then serves the next.
TEST_F(XPCTest, SilentPeersGiveTheirConnectionsBack) {
  Start();
  std::vector<int> silent;
  // Takes up every served connection, so the ordinary client below has to wait until one is given
  // back.
  for (size_t i = 0; i < kXPCMaxServedConnections; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, SocketPath().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    // Half of them stop in the middle of a frame.
    if (i % 2) send(fd, Message("echo:reply:", "x").data(), 5, MSG_NOSIGNAL);
    silent.push_back(fd);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Send("echo:reply:", "served"), "echo:served");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lower bound shows that the client really had to wait for a time-out. The second of slack
  // is there because the silent peers connected before the clock was started.
  EXPECT_GT(seconds, static_cast<double>(kXPCReadTimeoutSeconds) - 1.0);
  EXPECT_LT(seconds, static_cast<double>(kXPCReadTimeoutSeconds) + 2.0);
  for (int fd : silent) {
    char c;
    // If a connection were still open, the read would end with -1 after a second instead of
    // hanging.
    struct timeval tv = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_EQ(read(fd, &c, 1), 0) << "a silent peer's connection is still open";
    close(fd);
  }
}

TEST_F(XPCTest, MessagesWaitingOutsideTheBoundLetOthersBeServed) {
  Start();
  {
    std::lock_guard<std::mutex> lock(gParking.mu);
    // An earlier test may have left open true, and then nothing would park.
    gParking.open = false;
    gParking.parked = 0;
  }
  std::vector<std::future<std::string>> parked;
  // Four more than can be served at once, so the count below is reached only if parked messages
  // give up their places. launch::async gives each its own thread; a deferred call would not start
  // until get.
  for (size_t i = 0; i < kXPCMaxServedConnections + 4; ++i)
    parked.push_back(std::async(std::launch::async, [] { return Send("park:reply:", "outside"); }));
  {
    std::unique_lock<std::mutex> lock(gParking.mu);
    // The 5 s are shorter than the 10 s a message stays parked, so the first ones are still
    // waiting when the last arrives.
    ASSERT_TRUE(gParking.changed.wait_for(lock, std::chrono::seconds(5), [&] {
      return gParking.parked == static_cast<int>(kXPCMaxServedConnections) + 4;
    })) << "parked messages held the served connections: " << gParking.parked;
  }
  // This message needs a served connection itself, and gets one because the parked ones hold none.
  EXPECT_EQ(Send("unpark:reply:", ""), "open");
  for (auto& f : parked) EXPECT_EQ(f.get(), "unparked");
}

TEST_F(XPCTest, ClientGivesUpAtItsReplyTimeOut) {
  Start();
  {
    std::lock_guard<std::mutex> lock(gParking.mu);
    gParking.open = false;
  }
  NSXPCConnection c(kService);
  // In milliseconds: 300 is the "0.3 s" of the error text below.
  c.setReplyTimeout(300);
  std::string error;
  auto start = std::chrono::steady_clock::now();
  // The request is not "outside", so the method blocks within its served connection. A reply would
  // also be written to error, where the comparison below would show it.
  c.sendMessage("park:reply:", "", [&](const std::string& r) { error = "replied " + r; },
                [&](const std::string& e) { error = e; });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(error, "the service xpctest did not answer within 0.3 s");
  EXPECT_LT(seconds, 1.0);
  // Wakes the method that is still parked, which would otherwise sleep out its 10 s while the
  // fixture is being taken down.
  EXPECT_EQ(Send("unpark:reply:", ""), "open");
}

}  // namespace
