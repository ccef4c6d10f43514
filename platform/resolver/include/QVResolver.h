// Stands in for the platform's network-service (Bonjour) resolution: a service named
// by name, type and domain resolved to socket addresses within a time-out.  The
// system's resolver is Avahi; tests put a resolver of their own in its place.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

class QVServiceResolver {
 public:
  virtual ~QVServiceResolver() = default;
  // The service's addresses, in the order the resolver reported them; false when it
  // could not be resolved within the time-out.
  virtual bool Resolve(const std::string& name, const std::string& type, const std::string& domain,
                       double timeoutSeconds, std::vector<sockaddr_storage>* addresses) = 0;
};

// The resolver in use: the Avahi one unless a test has set another.
QVServiceResolver& QVGetServiceResolver();
// Puts a resolver in place (not owned); nullptr puts the Avahi one back.
void QVSetServiceResolver(QVServiceResolver* resolver);
