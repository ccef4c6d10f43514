// A real Bonjour peer for tests: two network namespaces of the test's own joined by a
// veth pair with link-local addresses that exist only inside them.  In one, the
// system's avahi-daemon publishes a printer service from a static service file; in
// the other, a second avahi-daemon serves this process's resolver over a private
// D-Bus system bus (its own dbus-daemon, reached through DBUS_SYSTEM_BUS_ADDRESS).
// Everything is stopped by process id and the namespaces removed when the object goes.
// Needs root (or the rights to make namespaces and mounts) and the Debian packages
// avahi-daemon, dbus-daemon and iproute2.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

class AvahiPeer {
 public:
  // The service the printer's side publishes: "Office Printer" of type "_ipp._tcp"
  // in the domain "local", on the printer's address kPrinterAddress.
  static constexpr const char* kServiceName = "Office Printer";
  static constexpr const char* kServiceType = "_ipp._tcp";
  static constexpr const char* kPrinterAddress = "169.254.77.2";

  AvahiPeer();
  ~AvahiPeer();
  AvahiPeer(const AvahiPeer&) = delete;
  AvahiPeer& operator=(const AvahiPeer&) = delete;

  // Empty when both daemons run and the service is published; else why not (a test
  // skips with it when the machine cannot make namespaces).
  const std::string& failure() const { return failure_; }
  // The bus address for DBUS_SYSTEM_BUS_ADDRESS.
  const std::string& busAddress() const { return busAddress_; }

 private:
  bool Start();
  bool Fail(const std::string& why);
  pid_t StartDaemon(const std::string& ns, const std::string& config, const std::string& services,
                    const std::string& log);
  void Stop();

  std::string folder_;
  std::string failure_;
  std::string busAddress_;
  std::vector<std::string> namespaces_;
  pid_t bus_ = -1;
  std::vector<pid_t> daemons_;
};

}  // namespace qvtest
