// Shared inside the XPC stand-in: the wire frames and the state behind the classes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "QVFileDescriptor.h"
#include "XPC.h"

namespace xpcwire {

bool IsUTF8(std::string_view text);
// Whole reads and writes; false at end of stream or on an error.
bool ReadFull(int fd, void* buffer, size_t length);
bool WriteFull(int fd, const void* bytes, size_t length);

enum class ReadResult { kOk, kClosed, kMalformed, kOversized };

// The frame of one message; empty when it would pass the limit.
std::string EncodeRequest(std::string_view selector, std::string_view request);
ReadResult ReadRequest(int fd, std::string* selector, std::string* request);
// The frame of one reply; empty when it would pass the limit.
std::string EncodeReply(std::string_view reply);
ReadResult ReadReply(int fd, std::string* reply);

}  // namespace xpcwire

// What a listener waits on when it serves all it may: told whenever one of its
// connections ends or stops counting against the bound.
struct XPCServedSlots {
  std::mutex mu;
  std::condition_variable changed;
  void Notify() {
    { std::lock_guard<std::mutex> lock(mu); }
    changed.notify_all();
  }
};

struct XPCConnectionState {
  std::mutex mu;  // guards fd against being closed while another thread shuts it down
  QVFileDescriptor fd;
  pid_t pid = -1;
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  // A handle on the peer process that a reused process id cannot stand for; -1 when
  // the kernel gives none.  pidfdUsable is false when the peer had already gone.
  QVFileDescriptor pidfd;
  bool pidfdUsable = true;
  std::shared_ptr<NSXPCInterface> interface;
  std::shared_ptr<XPCObject> object;
  std::thread thread;
  std::atomic<bool> finished{false};
  bool resumed = false;
  // Waits of the message being answered on something other than the peer (beginWaiting).
  std::atomic<int> waiting{0};
  std::shared_ptr<XPCServedSlots> slots;  // the listener's, when a listener made it

  void Finish() {
    finished = true;
    if (slots) slots->Notify();
  }

  void CloseFd();
};

struct XPCListenerState {
  QVFileDescriptor fd;
  bool isServiceListener = false;
  std::string boundPath;  // the socket file this listener bound, removed when an inner listener ends
  dev_t boundDev = 0;
  ino_t boundIno = 0;
  NSXPCListenerDelegate* delegate = nullptr;
  std::atomic<bool> stopping{false};
  std::thread acceptThread;
  std::mutex mu;
  std::vector<std::unique_ptr<NSXPCConnection>> connections;
  std::shared_ptr<XPCServedSlots> slots = std::make_shared<XPCServedSlots>();
};
