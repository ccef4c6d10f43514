/*
 * Counts the rows of a control table up to either of its two kinds of end and reads single texts
 * out of choice records, answering null for a value of the wrong shape.
 */
#include "ColorControlRow.h"

const char kColorEmptyKeyword[] = "";

CFIndex ColorTableWalkCount(const ColorControlRow* table) {
  CFIndex n = 0;
  while (table && table[n].control) ++n;
  return n;
}

CFIndex ColorTableCountBeforeEnd(const ColorControlRow* table) {
  CFIndex n = 0;
  while (table && table[n].type != kColorRowEnd) ++n;
  return n;
}

CFStringRef PPDChoiceRecordGet(CFTypeRef record, CFIndex field) {
  if (!record || CFGetTypeID(record) != CFArrayGetTypeID() || field < 0 || field >= kPPDChoiceRecordCount) return nullptr;
  auto a = static_cast<CFArrayRef>(record);
  // The count is checked first, since CFArrayGetValueAtIndex requires an index inside the array.
  if (CFArrayGetCount(a) != kPPDChoiceRecordCount) return nullptr;
  CFTypeRef v = CFArrayGetValueAtIndex(a, field);
  return v && CFGetTypeID(v) == CFStringGetTypeID() ? static_cast<CFStringRef>(v) : nullptr;
}
