// Stands in for the device walk in a build without it: every walk fails.
#if __has_include("QVDeviceWalk.h")
#include "QVDeviceWalk.h"
#else
int mib_walk(int argc, char* argv[]);
#endif

int mib_walk(int, char*[]) { return -1; }
