// Helpers shared by the window system's sources.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CoreFoundation.h"
#include "NSCell.h"

class NSView;
class QVNibReader;

namespace qvappkit {

std::string Utf8(CFStringRef s);
CFRef<CFStringRef> MakeString(std::string_view utf8);
// Equal texts; two nones are equal, a none and a text are not.
bool SameText(CFStringRef a, CFStringRef b);
inline CFRef<CFStringRef> EmptyText() { return CFRef<CFStringRef>::Retain(CFSTR("")); }

// The nib names of the button types, for buttons and button cells.
std::vector<std::pair<std::string, NSButtonType>> NibButtonTypes();
// A nib's "subviews" (objects that must be views) added to the parent in their order.
bool AddNibSubviews(QVNibReader& r, NSView* parent);

}  // namespace qvappkit
