// The printer address that the device walk is sent to, formed from the queue's device
// URI; kept apart from the walk request so that the forming can be driven on its own.
#pragma once

#include <string>

#include "CoreFoundation.h"

// The first IPv4 address of the Bonjour service the host name names; empty when
// there is none.
std::string QVBonjourAddress(CFURLRef url);
// The network location of an lpd URI as Mac Roman text of at most 254 bytes.
std::string QVLpdAddress(CFURLRef url);
