#include "NSStringSplit.h"

CFArrayRef splitCharEvery(CFStringRef text, unsigned limit) {
  if (!text || limit == 0) return nullptr;
  CFMutableArrayRef pieces = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFIndex length = CFStringGetLength(text);
  CFIndex L = static_cast<CFIndex>(limit);
  if (length <= L) {
    CFArrayAppendValue(pieces, text);
    return pieces;
  }
  CFIndex at = 0;
  while (at < length) {
    CFIndex take = length - at < L ? length - at : L;
    if (at + take < length) {
      UniChar last = CFStringGetCharacterAtIndex(text, at + take - 1);
      // A piece of one unit that is a lone first half still has to move on.
      if (last >= 0xD800 && last <= 0xDBFF && take > 1) --take;
    }
    CFRef<CFStringRef> piece(CFStringCreateWithSubstring(nullptr, text, CFRangeMake(at, take)));
    CFArrayAppendValue(pieces, piece);
    at += take;
  }
  return pieces;
}
