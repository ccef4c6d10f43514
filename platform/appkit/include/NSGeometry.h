// Points, sizes, rectangles and text ranges of the window system.
#pragma once

#include <climits>

#include "CoreFoundation.h"

typedef double CGFloat;
typedef long NSInteger;
typedef unsigned long NSUInteger;
// The largest NSInteger, so it cannot be mistaken for a real index or for the -1 that means no
// selection.
enum : NSInteger { NSNotFound = LONG_MAX };

struct NSPoint {
  CGFloat x = 0;
  CGFloat y = 0;
};
struct NSSize {
  CGFloat width = 0;
  CGFloat height = 0;
};
struct NSRect {
  NSPoint origin;
  NSSize size;
};
inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return NSPoint{x, y}; }
inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return NSSize{w, h}; }
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSRect{{x, y}, {w, h}}; }
// Exact comparison without tolerance: a coordinate computed as 0.1 + 0.2 does not equal 0.3.
inline bool NSEqualPoints(NSPoint a, NSPoint b) { return a.x == b.x && a.y == b.y; }
inline bool NSEqualSizes(NSSize a, NSSize b) { return a.width == b.width && a.height == b.height; }
inline bool NSEqualRects(NSRect a, NSRect b) { return NSEqualPoints(a.origin, b.origin) && NSEqualSizes(a.size, b.size); }
const NSRect NSZeroRect = NSRect{};

// A range of UTF-16 units of a text.
struct NSRange {
  NSUInteger location = 0;
  NSUInteger length = 0;
};
// The end is not included: 2, 3 covers units 2, 3 and 4. A length of 0 marks a caret before the
// unit at loc.
inline NSRange NSMakeRange(NSUInteger loc, NSUInteger len) { return NSRange{loc, len}; }
