// ProfileAgent: hands the process to its service listener, which serves the helper
// application's connections until the system ends the process.
#include "QVmacServiceXPC.h"

int main() {
  static QVmacProfileAgentDelegate5F54ECF7_6EE3_4079_90D1_2512F88E2EA9 delegate;
  NSXPCListener* listener = NSXPCListener::serviceListener();
  if (listener) {
    listener->setDelegate(&delegate);
    listener->resume();
  }
  return 0;
}
