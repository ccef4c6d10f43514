// The two readers of XML property lists must agree on every input: the tree builder
// (CFPropertyListCreateFromXMLData) and the in-place reader (QVPListDocument) accept
// the same texts and give the same values for everything the in-place reader can
// look up: dictionaries by key, strings, and numbers read as 32-bit integers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CoreFoundation.h"
#include "QVPropertyListDocument.h"

namespace {

// Aborting makes libFuzzer keep the input that caused it. Since this never returns, the callers go
// on after a failed test without an else.
[[noreturn]] void Disagree(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "the property-list readers disagree: %s %s\n", what, detail.c_str());
  std::abort();
}

// The loss byte of 0 makes a character that cannot be converted fail the whole conversion instead
// of being replaced, so a damaged text cannot pass as equal. The length comes from the data, so a
// NUL inside the text is kept.
std::string Utf8(CFStringRef s) {
  CFRef<CFDataRef> d(CFStringCreateExternalRepresentation(nullptr, s, kCFStringEncodingUTF8, 0));
  if (!d) Disagree("a text of the tree has no UTF-8 form");
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), static_cast<size_t>(CFDataGetLength(d)));
}

void Compare(CFTypeRef tree, QVPListValue place, bool deep);

// The key and value arrays run in parallel and hold borrowed references, good only while the tree
// lives. A key that the in-place reader misses gives an empty place, which Compare reports.
void CompareDictionary(CFDictionaryRef d, QVPListValue place) {
  if (!place.IsDictionary()) Disagree("a dictionary is none in place");
  CFIndex n = CFDictionaryGetCount(d);
  std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
  CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
  std::vector<std::string> names;
  for (const void* k : keys) names.push_back(Utf8(static_cast<CFStringRef>(k)));
  // In order, then backwards (one level deep only, or the walk would double at every
  // level): the in-place lookup guesses the next key in file order.
  for (size_t i = 0; i < names.size(); ++i) Compare(values[i], place.Get(names[i]), true);
  // The index is tested before it is lowered, so the unsigned count ends cleanly: three names are
  // visited as 2, 1, 0, and an empty dictionary not at all.
  for (size_t i = names.size(); i-- > 0;) Compare(values[i], place.Get(names[i]), false);
  // Each real key with one more byte must not be found, which catches a lookup that matches only
  // the beginning of a name: for "ab" the probe is "ab\x01". The tree is asked first, since the
  // input might really hold that longer key.
  for (const std::string& name : names) {
    std::string other = name + '\x01';
    if (!CFDictionaryContainsKey(d, CFRef<CFStringRef>(CFStringCreateWithBytes(
                                        nullptr, reinterpret_cast<const UInt8*>(other.data()),
                                        static_cast<CFIndex>(other.size()), kCFStringEncodingUTF8, false))) &&
        place.Get(other))
      Disagree("a key absent from the tree is found in place:", other);
  }
  // This probe also runs for an empty dictionary, where the loop above has no names to vary. The
  // space after \x02 ends the hex escape; without it the letters "ab" would be read as further hex
  // digits.
  if (place.Get(std::string_view("\x02 absent")) && !CFDictionaryContainsKey(d, CFSTR("\x02 absent")))
    Disagree("an absent key is found in place");
}

// Checks that a value has the same kind in both readers and, for strings and numbers, the same
// content. The tree's type decides, and the place must also refuse to be read as the other kinds.
// With deep false a dictionary is checked for its kind but not entered.
void Compare(CFTypeRef tree, QVPListValue place, bool deep) {
  if (!place) Disagree("a value of the tree is absent in place");
  std::string_view text;
  int32_t number = 0;
  CFTypeID type = CFGetTypeID(tree);
  if (type == CFDictionaryGetTypeID()) {
    if (place.GetString(&text) || place.GetSInt32(&number)) Disagree("a dictionary reads as a leaf in place");
    if (!place.IsDictionary()) Disagree("a dictionary is none in place");
    if (deep) CompareDictionary(static_cast<CFDictionaryRef>(tree), place);
    return;
  }
  if (place.IsDictionary()) Disagree("a value that is no dictionary is one in place");
  if (type == CFStringGetTypeID()) {
    if (!place.GetString(&text)) Disagree("a string is none in place");
    if (text != Utf8(static_cast<CFStringRef>(tree))) Disagree("the texts of a string differ:", std::string(text));
    if (place.GetSInt32(&number)) Disagree("a string reads as a number in place");
    return;
  }
  if (place.GetString(&text)) Disagree("a value that is no string is one in place");
  if (type == CFNumberGetTypeID()) {
    int32_t want = 0;
    // The result is not tested: a number that does not fit 32 bits exactly is still compared, by
    // what the conversion leaves in want.
    CFNumberGetValue(static_cast<CFNumberRef>(tree), kCFNumberSInt32Type, &want);
    if (!place.GetSInt32(&number)) Disagree("a number is none in place");
    if (number != want) Disagree("the values of a number differ:", std::to_string(want) + " / " + std::to_string(number));
    return;
  }
  // What gets here is neither dictionary, string nor number, such as an array, a date or a
  // boolean. Its content is not compared; it must only refuse all three readings.
  if (place.GetSInt32(&number)) Disagree("a value that is no number is one in place");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFRef<CFDataRef> bytes(CFDataCreate(nullptr, data, static_cast<CFIndex>(size)));
  CFStringRef why = nullptr;
  CFRef<CFPropertyListRef> tree(CFPropertyListCreateFromXMLData(nullptr, bytes, kCFPropertyListImmutable, &why));
  // Takes over the error text, so that it is released on every return while why stays usable for
  // the message below.
  CFRef<CFStringRef> whyHolder(why);
  QVPListDocument document;
  std::string placeWhy;
  bool loaded = document.Load(data, size, &placeWhy);
  // Past this test both readers have accepted or both have refused, so a tree that exists means
  // that document is loaded too.
  if (bool(tree) != loaded)
    Disagree(loaded ? "the tree builder refuses what the in-place reader accepts:"
                    : "the in-place reader refuses what the tree builder accepts:",
             loaded ? (why ? Utf8(why) : std::string()) : placeWhy);
  if (!tree) return 0;
  Compare(tree.get(), document.Root(), true);
  // A second load of the same document starts afresh.
  if (!document.Load(data, size)) Disagree("a second load refuses the text");
  Compare(tree.get(), document.Root(), true);
  // Mutable containers and leaves are built by the same rules.
  CFRef<CFPropertyListRef> mutableTree(
      CFPropertyListCreateFromXMLData(nullptr, bytes, kCFPropertyListMutableContainersAndLeaves, nullptr));
  if (!mutableTree) Disagree("the mutable tree is refused");
  CFRef<CFDataRef> a(CFPropertyListCreateXMLData(nullptr, tree.get()));
  CFRef<CFDataRef> b(CFPropertyListCreateXMLData(nullptr, mutableTree.get()));
  // The two trees are compared by the XML they write. Both writers may fail together; once the
  // first test has passed, a non-null a means that b is non-null too, so CFEqual never gets a
  // null.
  if (bool(a) != bool(b) || (a && !CFEqual(a.get(), b.get()))) Disagree("the mutable tree writes otherwise");
  return 0;
}
