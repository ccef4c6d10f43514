// Helpers shared by the window system's sources.
#pragma once

#include <string>
#include <string_view>

#include "CoreFoundation.h"

namespace qvappkit {

std::string Utf8(CFStringRef s);
CFRef<CFStringRef> MakeString(std::string_view utf8);
// Equal texts; two nones are equal, a none and a text are not.
bool SameText(CFStringRef a, CFStringRef b);
inline CFRef<CFStringRef> EmptyText() { return CFRef<CFStringRef>::Retain(CFSTR("")); }

}  // namespace qvappkit
