// Cutting a text into pieces of at most a given number of UTF-16 units.
#pragma once

#include "CoreFoundation.h"

// The pieces in order, joined they give the text; a cut never separates the halves
// of a surrogate pair.  A text no longer than the limit (an empty one too) is one
// piece.  The caller owns the array.  None for a limit of 0 or no text.
CFArrayRef splitCharEvery(CFStringRef text, unsigned limit);
