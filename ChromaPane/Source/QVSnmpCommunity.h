// The SNMP read community the walk request names: the "SNMPReadCommunity" text of
// the machine-wide preferences file, "glimor" when the file or the entry is missing.
#pragma once

#include <string>

std::string QVSnmpReadCommunity();
