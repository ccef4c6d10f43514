// Values as texts, for the tests' comparisons and messages.
#pragma once

#include <string>

#include "CoreFoundation.h"

namespace qvtest {

// A text value as UTF-8; "(none)" for none, "(no text)" for a value of another type,
// "(unreadable)" for a text that UTF-8 cannot carry.
std::string Text(CFTypeRef value);

}  // namespace qvtest
