// The strings-table parser on any bytes: a table it accepts, written back in the
// format (every key and value quoted, each character escaped as \U), must parse to
// the same table, and a table it refuses must say why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "QVStringsTable.h"

namespace {

void Quote(CFStringRef s, std::string* out) {
  *out += '"';
  for (CFIndex i = 0, n = CFStringGetLength(s); i < n; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\U%04X", static_cast<unsigned>(CFStringGetCharacterAtIndex(s, i)));
    *out += buf;
  }
  *out += '"';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  CFRef<CFDictionaryRef> table(QVStringsTableCreateFromData(data, static_cast<CFIndex>(size), &error));
  if (!table) {
    if (error.empty()) std::abort();
    return 0;
  }
  CFIndex n = CFDictionaryGetCount(table);
  std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
  CFDictionaryGetKeysAndValues(table, keys.data(), values.data());
  std::string text;
  for (CFIndex i = 0; i < n; ++i) {
    if (CFGetTypeID(keys[i]) != CFStringGetTypeID() || CFGetTypeID(values[i]) != CFStringGetTypeID()) std::abort();
    Quote(static_cast<CFStringRef>(keys[i]), &text);
    text += " = ";
    Quote(static_cast<CFStringRef>(values[i]), &text);
    text += ";\n";
  }
  CFRef<CFDictionaryRef> again(
      QVStringsTableCreateFromData(reinterpret_cast<const UInt8*>(text.data()), static_cast<CFIndex>(text.size()), &error));
  if (!again || !CFEqual(again.get(), table.get())) {
    std::fprintf(stderr, "the table written back reads otherwise: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
