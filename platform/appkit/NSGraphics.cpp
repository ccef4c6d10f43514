/*
 * Hands out shared colours and fonts, and measures image files from their headers without decoding
 * a pixel. Colours and fonts are made on first request and never freed, so their pointers stay
 * valid and can be compared by identity. An image file is read whole and sized by ImageSize, after
 * which just the size and path are kept. Compositing appends a record to the image's own list.
 */
#include "NSGraphics.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

const NSColor* NSColor::blackColor() {
  static const NSColor* c = new NSColor("black", 0.0);
  return c;
}

const NSColor* NSColor::whiteColor() {
  static const NSColor* c = new NSColor("white", 1.0);
  return c;
}

const NSColor* NSColor::grayColor() {
  static const NSColor* c = new NSColor("gray", 0.5);
  return c;
}

const NSFont* NSFont::Shared(const char* name, CGFloat size) {
  static std::mutex lock;
  static auto* fonts = new std::map<std::pair<std::string, CGFloat>, const NSFont*>;
  // The lock covers both the search and the insertion, so two threads asking for the same new font
  // get the same object.
  std::lock_guard<std::mutex> g(lock);
  auto key = std::make_pair(std::string(name), size);
  auto it = fonts->find(key);
  if (it != fonts->end()) return it->second;
  const NSFont* f = new NSFont(name, size);
  fonts->emplace(key, f);
  return f;
}

const NSFont* NSFont::systemFontOfSize(CGFloat size) { return Shared(".SystemFont", size); }
const NSFont* NSFont::userFontOfSize(CGFloat size) { return Shared("Helvetica", size); }

namespace {

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The edge in points of the icon family's element types; 0 for types that hold no image
// of their own (masks, tables of contents).
CGFloat IconEdge(const char* type) {
  static const std::pair<const char*, CGFloat> kTypes[] = {
      {"is32", 16},  {"icp4", 16},  {"ic04", 16},  {"il32", 32},  {"icp5", 32},  {"ic05", 32},  {"ic11", 32},
      {"ih32", 48},  {"icp6", 64},  {"ic12", 64},  {"it32", 128}, {"ic07", 128}, {"ic08", 256}, {"ic13", 256},
      {"ic09", 512}, {"ic14", 512}, {"ic10", 1024},
  };
  for (const auto& t : kTypes)
    if (std::memcmp(type, t.first, 4) == 0) return t.second;
  return 0;
}

// The size of a PNG or icon-family image; false when the bytes are neither.
bool ImageSize(const std::string& b, NSSize* size) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data());
  static const unsigned char kPNG[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 24 bytes reach just past the fields read here: an 8-byte signature, the chunk length at 8, its
  // type at 12, the width at 16 and the height at 20.
  if (b.size() >= 24 && std::memcmp(p, kPNG, 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
    *size = NSMakeSize(BigEndian32(p + 16), BigEndian32(p + 20));
    return size->width > 0 && size->height > 0;
  }
  // The length in the header counts the whole file, so a truncated or padded icon file is refused.
  if (b.size() >= 8 && std::memcmp(p, "icns", 4) == 0 && BigEndian32(p + 4) == b.size()) {
    CGFloat edge = 0;
    size_t at = 8;
    while (at + 8 <= b.size()) {
      uint32_t length = BigEndian32(p + at + 4);
      // An element's length includes its own 8-byte header; a smaller value could stall the walk,
      // with 0 never advancing at all. The subtraction cannot wrap, as the loop keeps at below the
      // size.
      if (length < 8 || length > b.size() - at) return false;
      // The largest element decides: a file with "is32" and "ic07" measures 128.
      edge = std::max(edge, IconEdge(b.data() + at));
      at += length;
    }
    // Stopping short of the end means 1 to 7 stray bytes were left over.
    if (at != b.size() || edge == 0) return false;
    *size = NSMakeSize(edge, edge);
    return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<NSImage> NSImage::imageWithContentsOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  NSSize size;
  if (!ImageSize(bytes, &size)) return nullptr;
  auto image = std::make_shared<NSImage>(size);
  image->path_ = path;
  return image;
}

void NSImage::compositeToPoint_operation(NSPoint point, NSCompositingOperation operation) {
  // The size is copied into the record, so a later setSize leaves earlier drawings as they were.
  drawings_.push_back({point, size_, operation});
}
