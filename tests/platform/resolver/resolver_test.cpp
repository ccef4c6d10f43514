// The system's Bonjour resolver when the system bus does not help: one that takes the
// connection and never says a word, and one that is not there.  Either way the whole
// resolution, the making of its client included, keeps to the caller's time-out.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QVResolver.h"

namespace {

using Clock = std::chrono::steady_clock;

class DeafBus : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvbusXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    folder_ = tmpl;
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (old) saved_ = old, hadOld_ = true;
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    if (hadOld_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_.c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // A bus socket that takes every connection into its queue and reads nothing.
  void Listen() {
    std::string path = folder_ + "/bus";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd_, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd_, 16), 0);
  }
  static double Resolve(bool* found) {
    std::vector<sockaddr_storage> addresses;
    auto start = Clock::now();
    *found = QVGetServiceResolver().Resolve("Office Printer", "_ipp._tcp", "local", 1.0, &addresses);
    EXPECT_EQ(*found, !addresses.empty());
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::string folder_, saved_;
  bool hadOld_ = false;
  int fd_ = -1;
};

TEST_F(DeafBus, ResolutionKeepsToItsTimeOut) {
  const struct {
    const char* what;
    bool listening;
  } cases[] = {{"a bus that never answers", true}, {"no bus at all", false}};
  for (const auto& c : cases) {
    if (c.listening) Listen();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder_ + "/bus").c_str(), 1);
    // Twice: the second starts while the first may still hang on the bus.
    for (int round = 0; round < 2; ++round) {
      bool found = true;
      double seconds = Resolve(&found);
      EXPECT_FALSE(found) << c.what;
      EXPECT_LT(seconds, 1.1) << c.what << ", round " << round;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    unlink((folder_ + "/bus").c_str());
  }
}

}  // namespace
