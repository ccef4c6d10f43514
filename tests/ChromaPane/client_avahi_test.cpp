// The Bonjour resolution of the device walk against a real avahi-daemon: a printer
// service published by a second daemon across a veth link, both in network
// namespaces that the test makes, the resolver's daemon on a private system bus.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <memory>

#include "PDECommon.h"
#include "QVAvahiPeer.h"
#include "QVPrinting.h"
#include "QVResolver.h"
#include "client_fixture.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Clock = std::chrono::steady_clock;

class RealBonjourPeer : public FakeHelperRoot {
 protected:
  static void SetUpTestSuite() { peer_ = new qvtest::AvahiPeer; }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    if (!peer_->failure().empty()) GTEST_SKIP() << "no Bonjour peer: " << peer_->failure();
    FakeHelperRoot::SetUp();
  }

  // Resolves through the system's resolver; the seconds it took.
  static double Resolve(const std::string& name, const std::string& type, bool* found, std::string* ipv4) {
    std::vector<sockaddr_storage> addresses;
    auto start = Clock::now();
    *found = QVGetServiceResolver().Resolve(name, type, "local", 1.0, &addresses);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ipv4->clear();
    for (const sockaddr_storage& a : addresses) {
      if (a.ss_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, text, sizeof text);
      *ipv4 = text;
      break;
    }
    return seconds;
  }

  // The helper commands that a walk request for the device URI sends.
  std::vector<std::string> WalkCalls(const char* uri) {
    std::remove(log_.c_str());
    CFRef<CFStringRef> text(CFStringCreateWithCString(nullptr, uri, kCFStringEncodingUTF8));
    CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, text, nullptr));
    EXPECT_TRUE(url) << uri;
    PMPrinter printer = nullptr;
    EXPECT_EQ(QVPMPrinterCreate(CFSTR("ZPX540_1"), url, &printer), kPMNoError);
    PMPrintSession session = nullptr;
    EXPECT_EQ(PMCreateSession(&session), kPMNoError);
    PMSessionSetCurrentPMPrinter(session, printer);
    EXPECT_EQ(Common::commonGetProfilesFromMIB(session), 0) << uri;
    PMRelease(session);
    PMRelease(printer);
    return Calls();
  }

  static qvtest::AvahiPeer* peer_;
};

qvtest::AvahiPeer* RealBonjourPeer::peer_ = nullptr;

TEST_F(RealBonjourPeer, APublishedPrinterResolvesToItsIPv4AddressWithinTheBound) {
  bool found = false;
  std::string ipv4;
  double seconds = Resolve(qvtest::AvahiPeer::kServiceName, qvtest::AvahiPeer::kServiceType, &found, &ipv4);
  EXPECT_TRUE(found);
  EXPECT_EQ(ipv4, qvtest::AvahiPeer::kPrinterAddress);
  EXPECT_LT(seconds, 1.0);

  // The pane's device URI of that service walks that address.
  InstallFakeHelper();
  std::vector<std::string> calls = WalkCalls("dnssd://Office%20Printer._ipp._tcp.local./?uuid=1");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[2].find(std::string("\"1\", \"") + qvtest::AvahiPeer::kPrinterAddress + "\", \"1.3.6.1.4.1."),
            std::string::npos)
      << calls[2];
}

TEST_F(RealBonjourPeer, AnUnknownServiceFailsWithinTheBound) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"No Such Printer", qvtest::AvahiPeer::kServiceType},
      {qvtest::AvahiPeer::kServiceName, "_pdl-datastream._tcp"},
  };
  for (const auto& c : cases) {
    bool found = true;
    std::string ipv4;
    double seconds = Resolve(c.name, c.type, &found, &ipv4);
    EXPECT_FALSE(found) << c.name << " " << c.type;
    EXPECT_TRUE(ipv4.empty()) << ipv4;
    // The bound, and a little for a loaded machine; not much less either, or the
    // resolver gave up before the peer could have answered.
    EXPECT_LT(seconds, 1.25) << c.name << " " << c.type;
    EXPECT_GT(seconds, 0.9) << c.name << " " << c.type;
  }
  // An unknown service's device URI: the backup, and no walk.
  InstallFakeHelper();
  EXPECT_EQ(WalkCalls("dnssd://No%20Such%20Printer._ipp._tcp.local./").size(), 2u);
}

}  // namespace
