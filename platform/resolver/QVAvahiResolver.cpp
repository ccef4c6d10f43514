// Resolution through the Avahi daemon, all of it within the caller's time-out: making
// the client talks to the system bus with calls that block on their own (a bus that
// never answers holds them for the bus library's default of many seconds), so the
// resolution runs on a thread of its own and the caller waits for it no longer than
// the time-out.  A daemon that is not on the bus yet, or still registering its host
// name, is waited for within the same time-out.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "QVResolver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Carries the answer from OnResolved back to the loop in Resolve, on whose stack it lives.
struct Outcome {
  bool done = false;
  bool found = false;
  sockaddr_storage address{};
};

// One resolution, shared by the caller and the thread that does it: whichever ends
// last frees it.
struct Job {
  std::string name, type, domain;
  Clock::time_point deadline;  // the thread's own, a little before the caller's
  std::mutex mu;
  std::condition_variable ended;
  bool finished = false;
  bool found = false;
  sockaddr_storage address{};
};

// Threads of resolutions that have not ended, some perhaps hanging on the bus: past a
// few, no more are started and the caller fails at once instead.
std::atomic<int> gResolving{0};
const int kMaxResolving = 4;

void OnResolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*,
                const char*, const char*, const char*, const AvahiAddress* a, uint16_t, AvahiStringList*,
                AvahiLookupResultFlags, void* userdata) {
  auto* out = static_cast<Outcome*>(userdata);
  out->done = true;
  if (event == AVAHI_RESOLVER_FOUND && a && a->proto == AVAHI_PROTO_INET) {
    auto* sin = reinterpret_cast<sockaddr_in*>(&out->address);
    sin->sin_family = AF_INET;
    sin->sin_addr.s_addr = a->data.ipv4.address;
    out->found = true;
  }
}

void OnClientState(AvahiClient*, AvahiClientState state, void* userdata) {
  *static_cast<AvahiClientState*>(userdata) = state;
}

// Milliseconds until the deadline, 0 when it has passed.
int Left(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, ms));
}

// Runs the poll's loop until the condition holds or the deadline passes.
template <class Done>
bool IterateUntil(AvahiSimplePoll* poll, Clock::time_point deadline, Done done) {
  while (!done()) {
    int left = Left(deadline);
    if (left == 0 || avahi_simple_poll_iterate(poll, left) != 0) return false;
  }
  return true;
}

void RunResolution(const std::shared_ptr<Job>& job) {
  Outcome outcome;
  AvahiSimplePoll* poll = avahi_simple_poll_new();
  if (poll) {
    AvahiClientState state = AVAHI_CLIENT_CONNECTING;
    int error = 0;
    // No fail: a daemon that has not come up yet is waited for, not given up on.
    AvahiClient* client =
        avahi_client_new(avahi_simple_poll_get(poll), AVAHI_CLIENT_NO_FAIL, OnClientState, &state, &error);
    if (client &&
        IterateUntil(poll, job->deadline, [&] { return state == AVAHI_CLIENT_S_RUNNING || state == AVAHI_CLIENT_FAILURE; }) &&
        state == AVAHI_CLIENT_S_RUNNING) {
      // Only IPv4 addresses are of use to the caller, so only they are asked for.
      AvahiServiceResolver* r = avahi_service_resolver_new(
          client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, job->name.c_str(), job->type.c_str(), job->domain.c_str(),
          AVAHI_PROTO_INET, static_cast<AvahiLookupFlags>(0), OnResolved, &outcome);
      if (r) {
        IterateUntil(poll, job->deadline, [&] { return outcome.done; });
        avahi_service_resolver_free(r);
      }
    }
    if (client) avahi_client_free(client);
    avahi_simple_poll_free(poll);
  }
  {
    std::lock_guard<std::mutex> lock(job->mu);
    job->finished = true;
    job->found = outcome.found;
    job->address = outcome.address;
  }
  job->ended.notify_all();
  --gResolving;
}

class AvahiResolver : public QVServiceResolver {
 public:
  bool Resolve(const std::string& name, const std::string& type, const std::string& domain, double timeoutSeconds,
               std::vector<sockaddr_storage>* addresses) override {
    addresses->clear();
    if (++gResolving > kMaxResolving) {
      --gResolving;
      return false;
    }
    auto job = std::make_shared<Job>();
    job->name = name;
    job->type = type;
    job->domain = domain;
    const auto timeout =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    const Clock::time_point deadline = Clock::now() + timeout;
    // The thread stops early enough to let its client go and report before the caller
    // stops waiting, so that its answer, and its slot, are not lost by a hair.
    job->deadline = deadline - std::min<Clock::duration>(timeout / 20, std::chrono::milliseconds(50));
    try {
      std::thread([job] { RunResolution(job); }).detach();
    } catch (const std::system_error&) {
      --gResolving;
      return false;
    }
    std::unique_lock<std::mutex> lock(job->mu);
    if (!job->ended.wait_until(lock, deadline, [&] { return job->finished; }) || !job->found) return false;
    addresses->push_back(job->address);
    return true;
  }
};

AvahiResolver gAvahi;
QVServiceResolver* gResolver = nullptr;

}  // namespace

QVServiceResolver& QVGetServiceResolver() { return gResolver ? *gResolver : gAvahi; }
void QVSetServiceResolver(QVServiceResolver* resolver) { gResolver = resolver; }
