// Resolution through the Avahi daemon.  Without a running daemon the client cannot
// be made and resolution fails at once.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>

#include "QVResolver.h"

namespace {

// Carries the answer from OnResolved back to the loop in Resolve, on whose stack it lives.
struct Outcome {
  bool done = false;
  bool found = false;
  sockaddr_storage address{};
};

// Runs inside avahi_simple_poll_iterate, on the thread that called Resolve, so the outcome needs
// no lock. A failure event also sets done and ends the wait, leaving found false.
void OnResolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*,
                const char*, const char*, const char*, const AvahiAddress* a, uint16_t, AvahiStringList*,
                AvahiLookupResultFlags, void* userdata) {
  auto* out = static_cast<Outcome*>(userdata);
  out->done = true;
  if (event == AVAHI_RESOLVER_FOUND && a && a->proto == AVAHI_PROTO_INET) {
    auto* sin = reinterpret_cast<sockaddr_in*>(&out->address);
    sin->sin_family = AF_INET;
    // Avahi gives the IPv4 address in network byte order, as sockaddr_in wants it, so it is not
    // swapped. The port stays 0.
    sin->sin_addr.s_addr = a->data.ipv4.address;
    out->found = true;
  }
  (void)r;
}

class AvahiResolver : public QVServiceResolver {
 public:
  // Success yields exactly one address; on failure the list is left empty.
  bool Resolve(const std::string& name, const std::string& type, const std::string& domain, double timeoutSeconds,
               std::vector<sockaddr_storage>* addresses) override {
    addresses->clear();
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (!poll) return false;
    int error = 0;
    AvahiClient* client = avahi_client_new(avahi_simple_poll_get(poll), static_cast<AvahiClientFlags>(0), nullptr, nullptr, &error);
    Outcome outcome;
    bool ok = false;
    if (client && avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING) {
      // Only IPv4 addresses are of use to the caller, so only they are asked for.
      AvahiServiceResolver* r =
          avahi_service_resolver_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.c_str(), type.c_str(),
                                     domain.c_str(), AVAHI_PROTO_INET, static_cast<AvahiLookupFlags>(0), OnResolved,
                                     &outcome);
      if (r) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        // One iteration may handle an event other than the answer, so the time left is worked out
        // anew each round: 1.2 seconds into a 5-second limit, 3800 ms remain. Stopping at 0 also
        // matters because a negative wait would make Avahi block without limit.
        while (!outcome.done) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
          if (left.count() <= 0) break;
          if (avahi_simple_poll_iterate(poll, static_cast<int>(left.count())) != 0) break;
        }
        // Freed while outcome still exists, since the callback holds its address. The client
        // follows, and the poll it runs on goes last.
        avahi_service_resolver_free(r);
        if (outcome.found) {
          addresses->push_back(outcome.address);
          ok = true;
        }
      }
    }
    if (client) avahi_client_free(client);
    avahi_simple_poll_free(poll);
    return ok;
  }
};

AvahiResolver gAvahi;
QVServiceResolver* gResolver = nullptr;

}  // namespace

QVServiceResolver& QVGetServiceResolver() { return gResolver ? *gResolver : gAvahi; }
void QVSetServiceResolver(QVServiceResolver* resolver) { gResolver = resolver; }
