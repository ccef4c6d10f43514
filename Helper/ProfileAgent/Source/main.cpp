// ProfileAgent: hands the process to its service listener, which serves the helper
// application's connections until the system ends the process.
#include <cstdio>

#include "QVmacServiceXPC.h"

namespace {

enum { kExitNoListener = 1, kExitUsage = 2 };

}  // namespace

int main(int argc, char* argv[]) {
  // It takes nothing on its command line: a word there is a mistake in how it was
  // started, and serving anyway would hide it.
  if (argc > 1) {
    fprintf(stderr,
            "usage: %s\n"
            "takes no arguments: serves this user's profile requests from the helper on its socket until stopped\n",
            argv[0]);
    return kExitUsage;
  }
  static QVmacProfileAgentDelegate5F54ECF7_6EE3_4079_90D1_2512F88E2EA9 delegate;
  NSXPCListener* listener = NSXPCListener::serviceListener();
  // A service that cannot listen has failed: its manager and whoever started it by hand
  // see it in the status (the reason is already on standard error).
  if (!listener) return kExitNoListener;
  listener->setDelegate(&delegate);
  listener->resume();
  return 0;
}
