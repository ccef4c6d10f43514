// Colours, fonts and images.  Nothing is drawn on a screen: an image records where it
// was composited, so that a cell's drawing can be checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "NSGeometry.h"
#include "NSObject.h"

// The named colours the panes use; each is one shared object, so colours compare by
// identity.
class NSColor {
 public:
  static const NSColor* blackColor();
  static const NSColor* whiteColor();
  static const NSColor* grayColor();
  const char* name() const { return name_; }
  // Grey level 0 (black) to 1 (white), and opacity.
  CGFloat whiteComponent() const { return white_; }
  CGFloat alphaComponent() const { return 1.0; }

 private:
  NSColor(const char* name, CGFloat white) : name_(name), white_(white) {}
  const char* name_;
  CGFloat white_;
};

// One shared object per face and size.
class NSFont {
 public:
  static const NSFont* systemFontOfSize(CGFloat size);
  static const NSFont* userFontOfSize(CGFloat size);
  const std::string& fontName() const { return name_; }
  CGFloat pointSize() const { return size_; }

 private:
  NSFont(std::string name, CGFloat size) : name_(std::move(name)), size_(size) {}
  static const NSFont* Shared(const char* name, CGFloat size);
  std::string name_;
  CGFloat size_;
};

typedef NSUInteger NSCompositingOperation;
enum : NSCompositingOperation { NSCompositingOperationCopy = 1, NSCompositingOperationSourceOver = 2 };

class NSImage : public NSObject {
 public:
  // initWithContentsOfFile: null when the file cannot be read or is not an image
  // (PNG, or the platform's icon format "icns").
  static std::shared_ptr<NSImage> imageWithContentsOfFile(const std::string& path);
  explicit NSImage(NSSize size) : size_(size) {}

  NSSize size() const { return size_; }
  void setSize(NSSize size) { size_ = size; }
  const std::string& path() const { return path_; }

  // compositeToPoint:operation: — records the drawing.
  void compositeToPoint_operation(NSPoint point, NSCompositingOperation operation);
  struct Drawing {
    NSPoint point;
    NSSize size;
    NSCompositingOperation operation;
  };
  const std::vector<Drawing>& drawings() const { return drawings_; }

 private:
  NSSize size_;
  std::string path_;
  std::vector<Drawing> drawings_;
};
