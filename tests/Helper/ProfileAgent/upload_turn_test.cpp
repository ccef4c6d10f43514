// Turns of uploads into one side file: who is let in, who waits and for how long,
// and what ends a turn.  Short bounds stand in for the service's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "QVUploadTurn.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kSide = "/folder/user-ZPX540-1-profile.plist.dummy";

// A process that runs until the test ends it.
class Child {
 public:
  Child() {
    pid_ = fork();
    if (pid_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~Child() { End(); }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

class Turns : public ::testing::Test {
 protected:
  void SetUp() override {
    // This process, as the parent of a helper; and this process's own parent.
    ASSERT_TRUE(QVUploaderOfHelper(helper_.pid(), &self_));
    ASSERT_EQ(self_.pid, getpid());
    ASSERT_TRUE(QVUploaderOfHelper(getpid(), &other_));
    ASSERT_TRUE(QVUploaderAlive(self_));
    ASSERT_TRUE(QVUploaderAlive(other_));
  }
  static double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }

  Child helper_;
  QVUploader self_, other_;
  QVUploadTurns turns_{milliseconds(600), milliseconds(1500)};
};

TEST_F(Turns, TheHolderGoesOnAndOthersAreKeptOut) {
  ASSERT_EQ(turns_.EnterPiece(kSide, self_, true), QVTurnGrant::kStart);
  turns_.Leave(kSide, self_, false);
  EXPECT_EQ(turns_.EnterPiece(kSide, self_, false), QVTurnGrant::kContinue);
  turns_.Leave(kSide, self_, false);
  // Another upload's later piece or install is never let in; nor a piece of an upload
  // that holds no turn anywhere.
  auto start = Clock::now();
  EXPECT_EQ(turns_.EnterPiece(kSide, other_, false), QVTurnGrant::kRefused);
  EXPECT_FALSE(turns_.EnterInstall(kSide, other_));
  EXPECT_EQ(turns_.EnterPiece(kSide + "2", self_, false), QVTurnGrant::kRefused);
  EXPECT_FALSE(turns_.EnterInstall(kSide + "2", self_));
  EXPECT_LT(Seconds(start), 0.3);
  // The holder that opens a new file text starts again: what it finds is a leftover.
  EXPECT_EQ(turns_.EnterPiece(kSide, self_, true), QVTurnGrant::kStart);
  turns_.Leave(kSide, self_, false);
  ASSERT_TRUE(turns_.EnterInstall(kSide, self_));
  turns_.Leave(kSide, self_, true);
  // Installed: the turn is free at once, and the install is not the holder's any more.
  EXPECT_FALSE(turns_.EnterInstall(kSide, self_));
  start = Clock::now();
  EXPECT_EQ(turns_.EnterPiece(kSide, other_, true), QVTurnGrant::kStart);
  EXPECT_LT(Seconds(start), 0.3);
  turns_.Leave(kSide, other_, true);
}

TEST_F(Turns, AWaitingUploadIsLetInWhenTheHolderEnds) {
  struct Case {
    const char* what;
    bool failedPiece;  // the holder's last piece failed instead of an install
  } cases[] = {{"installed", false}, {"failed piece", true}};
  for (const Case& c : cases) {
    ASSERT_EQ(turns_.EnterPiece(kSide, self_, true), QVTurnGrant::kStart);
    auto start = Clock::now();
    auto waiter = std::async(std::launch::async, [&] { return turns_.EnterPiece(kSide, other_, true); });
    EXPECT_EQ(waiter.wait_for(milliseconds(300)), std::future_status::timeout) << c.what;
    if (c.failedPiece) {
      turns_.Leave(kSide, self_, true);
    } else {
      turns_.Leave(kSide, self_, false);
      ASSERT_TRUE(turns_.EnterInstall(kSide, self_));
      turns_.Leave(kSide, self_, true);
    }
    EXPECT_EQ(waiter.get(), QVTurnGrant::kStart) << c.what;
    EXPECT_LT(Seconds(start), 0.55) << c.what << ": let in only when the idle bound ran out";
    turns_.Leave(kSide, other_, true);
  }
}

TEST_F(Turns, AHolderThatStopsOrEndsCannotKeepTheTurn) {
  // Fell silent: the waiter gets the turn after the idle bound.
  ASSERT_EQ(turns_.EnterPiece(kSide, self_, true), QVTurnGrant::kStart);
  turns_.Leave(kSide, self_, false);
  auto start = Clock::now();
  EXPECT_EQ(turns_.EnterPiece(kSide, other_, true), QVTurnGrant::kStart);
  double waited = Seconds(start);
  EXPECT_GT(waited, 0.5);
  EXPECT_LT(waited, 1.2);
  // The one that lost it cannot go on or install.
  EXPECT_EQ(turns_.EnterPiece(kSide, self_, false), QVTurnGrant::kRefused);
  EXPECT_FALSE(turns_.EnterInstall(kSide, self_));
  turns_.Leave(kSide, other_, true);

  // Its process has gone, or its id now names a later process: the turn is free at once.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const QVUploader gone[] = {{ended, self_.started}, {getpid(), self_.started + 1}};
  for (const QVUploader& g : gone) {
  ASSERT_FALSE(QVUploaderAlive(g));
  ASSERT_EQ(turns_.EnterPiece(kSide, g, true), QVTurnGrant::kStart);
  turns_.Leave(kSide, g, false);
  start = Clock::now();
  EXPECT_EQ(turns_.EnterPiece(kSide, other_, true), QVTurnGrant::kStart);
  EXPECT_LT(Seconds(start), 0.45);
  turns_.Leave(kSide, other_, true);
  }
}

TEST_F(Turns, AWaitIsBounded) {
  // The holder is inside a request the whole time: the waiter gives up at its bound.
  ASSERT_EQ(turns_.EnterPiece(kSide, self_, true), QVTurnGrant::kStart);
  auto start = Clock::now();
  EXPECT_EQ(turns_.EnterPiece(kSide, other_, true), QVTurnGrant::kRefused);
  double waited = Seconds(start);
  EXPECT_GT(waited, 1.4);
  EXPECT_LT(waited, 2.2);
  turns_.Leave(kSide, self_, true);
  // Side files of other names are no one's turn.
  EXPECT_EQ(turns_.EnterPiece(kSide + ".other", other_, true), QVTurnGrant::kStart);
  turns_.Leave(kSide + ".other", other_, true);
}

}  // namespace
