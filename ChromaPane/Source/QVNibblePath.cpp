/*
 * Converts paths to and from a text form with two characters per byte, one for each half, in the
 * range '0' to '?'. Reading a stored value checks its type, length and characters before decoding,
 * and the UTF-8 form after.
 */
#include "QVNibblePath.h"

std::string QVNibbleEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // The byte 4A becomes "4:", as the values 10 to 15 map to ':' to '?' and not to letters.
    out.push_back(static_cast<char>((b >> 4) | 0x30));
    out.push_back(static_cast<char>((b & 0x0F) | 0x30));
  }
  return out;
}

std::string QVNibbleDecode(std::string_view characters) {
  std::string out;
  out.reserve((characters.size() + 1) / 2);
  for (size_t i = 0; i < characters.size(); i += 2) {
    unsigned c0 = static_cast<unsigned char>(characters[i]);
    unsigned c1 = i + 1 < characters.size() ? static_cast<unsigned char>(characters[i + 1]) : 0;
    // For "4:" this is 340 + 3A - 30 = 34A in hexadecimal, and the mask leaves 4A.
    out.push_back(static_cast<char>((c0 * 16 + c1 - 0x30) & 0xFF));
  }
  return out;
}

bool QVNibbleDecodeStoredPath(CFTypeRef stored, std::string* path) {
  path->clear();
  if (!stored || CFGetTypeID(stored) != CFStringGetTypeID()) return false;
  auto text = static_cast<CFStringRef>(stored);
  // Bounded before anything is converted: a longer value is no path of ours.
  CFIndex length = CFStringGetLength(text);
  // This also guarantees that the ASCII text and its terminator fit the buffer below.
  if (length > kQVNibbleStoredMax) return false;
  char ascii[kQVNibbleStoredMax + 1] = {};
  if (!CFStringGetCString(text, ascii, sizeof ascii, kCFStringEncodingASCII)) return false;
  std::string bytes = QVNibbleDecode(std::string_view(ascii, static_cast<size_t>(length)));
  CFRef<CFStringRef> decoded(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                                                     static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, false));
  if (!decoded) return false;
  *path = std::move(bytes);
  return true;
}
