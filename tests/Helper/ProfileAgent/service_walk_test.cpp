// The walk request and the service object behind a real listener: the walk's
// fields and refusals with a recording walk in place of the SNMP one, the helper-only
// delegate, and one request at a time across connections.
#include <gtest/gtest.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if __has_include("QVDeviceWalk.h")
#include "QVDeviceWalk.h"
#else
int mib_walk(int argc, char* argv[]);
#endif
#include "QVProfileFile.h"
#include "QVSys.h"
#include "QVXPCRequests.h"
#include "QVmacServiceXPC.h"
#include "service_fixture.h"

namespace {

// State shared between the test thread and the threads that serve requests. mu guards calls,
// vectorsEndInNull and logLines while requests may be running. result and sleepMs are plain ints
// that the walk reads without the lock, so a test sets them before it sends anything.
struct WalkLog {
  std::mutex mu;
  std::vector<std::vector<std::string>> calls;
  bool vectorsEndInNull = true;
  int result = 0;
  int sleepMs = 0;
  // active counts the walks inside mib_walk at this moment, and maxActive keeps the highest count
  // seen. They are atomic because they are updated outside mu.
  std::atomic<int> active{0};
  std::atomic<int> maxActive{0};
  std::vector<std::pair<int, std::string>> logLines;
};
WalkLog gWalk;

void KeepLogLine(int priority, const char* line) {
  std::lock_guard<std::mutex> lock(gWalk.mu);
  gWalk.logLines.emplace_back(priority, line);
}

}  // namespace

// Stands in for the SNMP walk: records its words.
int mib_walk(int argc, char* argv[]) {
  int now = ++gWalk.active;
  // Raises maxActive to now unless a higher value is already there. A failed exchange reloads
  // seen, so the loop ends when this thread has stored its value or another has stored one at
  // least as high. With two overlapping walks the second has now = 2, finds seen = 1 and stores 2.
  for (int seen = gWalk.maxActive; now > seen && !gWalk.maxActive.compare_exchange_weak(seen, now);) {
  }
  std::vector<std::string> words(argv, argv + argc);
  // The sleep comes while active is still raised, so a walk that overlapped this one would be
  // counted.
  if (gWalk.sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(gWalk.sleepMs));
  {
    std::lock_guard<std::mutex> lock(gWalk.mu);
    gWalk.calls.push_back(words);
    // Reads the element after the last word, which a main-style vector must hold as a null
    // pointer. The flag is only cleared here, so one bad vector among many calls stays visible.
    if (argv[argc] != nullptr) gWalk.vectorsEndInNull = false;
  }
  --gWalk.active;
  return gWalk.result;
}

namespace {

// Name of the effective user, or an empty string if the user database has no entry. The tests that
// go through the listener put it in the request, since the sender is this same process and the
// named user must match the sender.
std::string Login() {
  struct passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "";
}

const std::vector<std::string> kPaneWords = {"snmpwalk", "-Os", "-c", "public", "-v", "1",
                                             "192.0.2.7", "1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1"};

// Builds a request: model, marker, user, marker, then the words with :arg: after each. Model M,
// user u and words a, b give "M:ModelName:ENDu:USErName:ENDa:arg:b:arg:". With lastMarker false
// the text stops right after b.
std::string WalkText(const std::string& model, const std::string& user, const std::vector<std::string>& words,
                     bool lastMarker = true) {
  std::string text = model + ":ModelName:END" + user + ":USErName:END";
  for (size_t i = 0; i < words.size(); ++i) text += words[i] + (i + 1 < words.size() || lastMarker ? ":arg:" : "");
  return text;
}

// Gives a test its own root folder, an emptied log and known profile paths.
class Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    setenv("QUARVEL_ROOT", root_.path().c_str(), 1);
    std::lock_guard<std::mutex> lock(gWalk.mu);
    gWalk.calls.clear();
    gWalk.logLines.clear();
    gWalk.vectorsEndInNull = true;
    gWalk.result = 0;
    gWalk.sleepMs = 0;
    gWalk.maxActive = 0;
    // Puts known paths in the process-wide slots, so that a request which wrongly sets them shows
    // up as a change. QUARVEL_ROOT has to be set by now, because the paths lie under that root.
    ASSERT_EQ(QVPListSetProfilePaths("before", "MODEL"), 0);
    // Copied into strings, because the slots are overwritten in place by the next request that is
    // accepted.
    before_ = QV_PLIST_PROFILE_PATH;
    beforePrev_ = QV_PLIST_PROFILE_PREV_PATH;
  }
  void TearDown() override { unsetenv("QUARVEL_ROOT"); }
  void ExpectPathsUnchanged(const std::string& what) {
    EXPECT_EQ(QV_PLIST_PROFILE_PATH, before_) << what;
    EXPECT_EQ(QV_PLIST_PROFILE_PREV_PATH, beforePrev_) << what;
  }
  svctest::TempRoot root_;
  std::string before_, beforePrev_;
};

TEST_F(Walk, PaneRequestSetsThePathsAndWalksItsEightWords) {
  // A value other than 0 and -1 shows that the walk's own result is handed back, not a general
  // success or failure code.
  gWalk.result = 7;
  const std::string alice = "alice";
  EXPECT_EQ(QVXPCRunWalkRequest(WalkText("ZPX540-1", "alice", kPaneWords), &alice), 7);
  ASSERT_EQ(gWalk.calls.size(), 1u);
  EXPECT_EQ(gWalk.calls[0], kPaneWords);
  EXPECT_TRUE(gWalk.vectorsEndInNull);
  const std::string folder = QVRootPath("/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1/");
  EXPECT_EQ(std::string(QV_PLIST_PROFILE_PATH), folder + "alice-ZPX540-1-profile.plist");
  EXPECT_EQ(std::string(QV_PLIST_PROFILE_PREV_PATH), folder + "alice-ZPX540-1-profile.prev.plist");
}

struct WordsCase {
  const char* what;
  std::string text;
  std::vector<std::string> words;
};

TEST_F(Walk, WordsAreTheTextsEndedByTheirMarker) {
  // 511 is the largest number of words accepted; the refused cases below try 512. Distinct first
  // and last words show that neither end is dropped.
  std::vector<std::string> most(511, "w");
  most[0] = "first";
  most[510] = "last";
  std::vector<std::string> withoutOid(kPaneWords.begin(), kPaneWords.end() - 1);
  // A word is what stands before an :arg: marker, even if that is nothing: "a:arg::arg:b:arg:"
  // gives "a", "" and "b". Text after the last marker is dropped without refusing the request.
  const WordsCase cases[] = {
      {"the last word without its marker is lost", WalkText("ZPX540-1", "u", kPaneWords, false), withoutOid},
      {"no words", "ZPX540-1:ModelName:ENDu:USErName:END", {}},
      {"text without a marker is no word", "ZPX540-1:ModelName:ENDu:USErName:ENDsnmpwalk", {}},
      {"empty words stay", "M:ModelName:ENDu:USErName:ENDa:arg::arg:b:arg:", {"a", "", "b"}},
      {"a second name marker is part of a word", "M:ModelName:ENDu:USErName:ENDx:ModelName:END:arg:",
       {"x:ModelName:END"}},
      {"511 words are walked", WalkText("M", "u", most), most},
  };
  const std::string u = "u";
  for (const WordsCase& c : cases) {
    // Cleared for each case so that calls[0] belongs to the case being checked.
    gWalk.calls.clear();
    EXPECT_EQ(QVXPCRunWalkRequest(c.text, &u), 0) << c.what;
    ASSERT_EQ(gWalk.calls.size(), 1u) << c.what;
    EXPECT_EQ(gWalk.calls[0], c.words) << c.what;
  }
  EXPECT_TRUE(gWalk.vectorsEndInNull);
}

struct RefusedCase {
  const char* what;
  std::string text;
  const char* peer;  // nullptr: the sender is unknown
};

TEST_F(Walk, RefusedRequestsWalkNothingAndKeepThePaths) {
  // Where the fault is in the text, the sender mostly matches the named user, so that the sender
  // check cannot be what refuses it. That is why the "../alice" case also has "../alice" as its
  // sender.
  const RefusedCase cases[] = {
      {"no user marker", "ZPX540-1:ModelName:ENDalice", "alice"},
      {"no model marker", "alice:USErName:ENDsnmpwalk:arg:", "alice"},
      {"user marker before the model marker", "alice:USErName:ENDZPX540-1:ModelName:ENDw:arg:", "alice"},
      {"a broken model marker", "ZPX540-1:ModelName:USErName:END", "alice"},
      {"a / in the user", WalkText("ZPX540-1", "../alice", kPaneWords), "../alice"},
      {"a / in the model", WalkText("../ZPX540-1", "alice", kPaneWords), "alice"},
      {"512 words", WalkText("ZPX540-1", "alice", std::vector<std::string>(512, "w")), "alice"},
      {"a path longer than 254 bytes", WalkText(std::string(240, 'm'), "alice", kPaneWords), "alice"},
      {"a NUL in the text", WalkText("ZPX540-1", std::string("alice\0x", 7), kPaneWords), "alice"},
      // The walk rewrites the named user's profile file: only that user may ask.
      {"another user's walk", WalkText("ZPX540-1", "bob", kPaneWords), "alice"},
      {"an empty user for a known sender", WalkText("ZPX540-1", "", kPaneWords), "alice"},
      {"an unknown sender", WalkText("ZPX540-1", "alice", kPaneWords), nullptr},
  };
  for (const RefusedCase& c : cases) {
    // The null pointer and the empty string are different inputs: null means that the sender could
    // not be determined.
    std::string peer = c.peer ? c.peer : "";
    EXPECT_EQ(QVXPCRunWalkRequest(c.text, c.peer ? &peer : nullptr), -1) << c.what;
    // A refusal has to come before the paths are set, or the next operation would work on the
    // wrong user's file.
    ExpectPathsUnchanged(c.what);
  }
  EXPECT_TRUE(gWalk.calls.empty());
}

// The service behind a real listener, with this test program installed at the
// helper's path (through a link), so that the service's own delegate accepts it.
class Service : public Walk {
 protected:
  void SetUp() override {
    // Must come first, as it sets the root that QVRootPath uses for the helper's path.
    Walk::SetUp();
    helper_ = QVRootPath(QV_TEST_HELPER_EXE);
    ASSERT_TRUE(svctest::MakeFolders(helper_.substr(0, helper_.rfind('/'))));
    char self[4096];
    // readlink does not terminate its result, so one byte of the buffer is kept back for the zero
    // added below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    ASSERT_EQ(symlink(self, helper_.c_str()), 0);
    // Hook and delegate are both in place before resume, so the first request already finds them.
    QVSysLogSetHook(KeepLogLine);
    listener_ = std::make_unique<NSXPCListener>(kQVProfileAgentServiceName);
    ASSERT_TRUE(listener_->isValid());
    listener_->setDelegate(&delegate_);
    listener_->resume();
  }
  void TearDown() override {
    // The listener goes first, while the log hook and the root that its requests use are still
    // there.
    listener_.reset();
    QVSysLogSetHook(nullptr);
    Walk::TearDown();
  }
  // Opens a new connection for one request and returns the reply, or the failure text after
  // "error: ". Both handlers write to the local out, so this relies on sendMessage having called
  // one of them by the time it returns.
  static std::string Send(const std::string& selector, const std::string& text) {
    NSXPCConnection c(kQVProfileAgentServiceName);
    std::string out;
    c.sendMessage(selector, text, [&](const std::string& r) { out = r; },
                  [&](const std::string& e) { out = "error: " + e; });
    return out;
  }
  std::string helper_;
  QVmacProfileAgentDelegate5F54ECF7_6EE3_4079_90D1_2512F88E2EA9 delegate_;
  std::unique_ptr<NSXPCListener> listener_;
};

TEST_F(Service, WalkAnswersAndLogsItsResult) {
  gWalk.result = 3;
  EXPECT_EQ(Send("mibwalk_XPC:reply:", WalkText("ZPX540-1", Login(), kPaneWords)), "iRet=3");
  // The user no longer matches the sender, so this request is refused before the walk and the call
  // count below stays at 1.
  EXPECT_EQ(Send("mibwalk_XPC:reply:", WalkText("ZPX540-1", Login() + "x", kPaneWords)), "iRet=-1");
  EXPECT_EQ(gWalk.calls.size(), 1u);
  // The line is written after the reply has gone out.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> lock(gWalk.mu);
      // Waits up to 500 times 10 ms, about five seconds. The lock is released before the sleep, or
      // the hook could not add the awaited line.
      if (gWalk.logLines.size() >= 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard<std::mutex> lock(gWalk.mu);
  std::vector<std::pair<int, std::string>> want = {{LOG_ERR, "xpc - mibwalk_XPC - iRet=3"},
                                                   {LOG_ERR, "xpc - mibwalk_XPC - iRet=-1"}};
  EXPECT_EQ(gWalk.logLines, want);
}

TEST_F(Service, EveryRequestIsServedOnlyToTheHelper) {
  // The accepted request comes first, so that the errors below can be put down to the changed file
  // and not to a broken setup.
  EXPECT_EQ(Send("qvPListExistProfile_XPC:reply:", root_.path()), "TRUE");
  // Another file at the helper's path: this program is no longer the helper.
  ASSERT_EQ(unlink(helper_.c_str()), 0);
  ASSERT_EQ(svctest::Shell("cp /bin/true " + svctest::Quote(helper_)), 0);
  // rfind with position 0 tests whether the answer starts with "error: ".
  EXPECT_EQ(Send("qvPListExistProfile_XPC:reply:", root_.path()).rfind("error: ", 0), 0u);
  ASSERT_EQ(unlink(helper_.c_str()), 0);
  EXPECT_EQ(Send("qvPListExistProfile_XPC:reply:", root_.path()).rfind("error: ", 0), 0u);
}

TEST_F(Service, OneRequestAtATimeAcrossConnections) {
  gWalk.sleepMs = 20;
  const std::string walk = WalkText("ZPX540-1", Login(), kPaneWords);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run. The other captures
    // outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      std::string file = root_.Sub("probe" + std::to_string(t));
      for (int i = 0; i < 3; ++i) {
        if (Send("mibwalk_XPC:reply:", walk) != "iRet=0") ++wrong;
        // Mixes a second kind of request in between the walks. Each thread has its own probe file,
        // so the answers do not depend on one another.
        if (Send("qvPListIsAdminProfile_XPC:reply:", file) != "TRUE") ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(gWalk.calls.size(), 24u);
  // 8 threads with 3 walks each make the 24 calls, and no two of them were ever inside the walk
  // together.
  EXPECT_EQ(gWalk.maxActive, 1);
}

}  // namespace
