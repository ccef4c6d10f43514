/*
 * Turns a CoreFoundation value into printable text, checking for null before asking its type.
 */
#include "QVTestText.h"

namespace qvtest {

std::string Text(CFTypeRef value) {
  if (!value) return "(none)";
  if (CFGetTypeID(value) != CFStringGetTypeID()) return "(no text)";
  std::string text;
  return QVCFStringGetUTF8(static_cast<CFStringRef>(value), &text) ? text : "(unreadable)";
}

}  // namespace qvtest
