// XML property lists: the platform's standard XML form, read strictly with pugixml
// (anything malformed gives no value rather than part of one) and written by hand.
#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "CFInternal.h"
#include "QVPropertyListDocument.h"

namespace {

constexpr int kMaxDepth = 512;

// pugixml takes a document's node memory in pages of 32 KiB (a little over in some
// versions: the pool takes anything up to kPageBlock) and hands
// every page back when the document is reset. Between two parses of a large file the
// C library returned that memory to the system and took it back one page fault at a
// time, which cost a full read more than the parse itself; so freed pages are kept
// for the next parse, up to a bound. Any block the C library gave is accepted back
// (pugixml's own default allocates with malloc too).
constexpr size_t kPageBlock = 33 * 1024;
constexpr size_t kKeptPages = 96;  // room for two full profile files parsed at once
std::mutex gPagesLock;
void* gPages[kKeptPages];
size_t gPageCount = 0;

void* TakePage(size_t n) {
  if (n < 32 * 1024 || n > kPageBlock) return std::malloc(n);
  {
    std::lock_guard<std::mutex> hold(gPagesLock);
    if (gPageCount > 0) return gPages[--gPageCount];
  }
  return std::malloc(kPageBlock);
}

void GivePage(void* p) {
  if (!p) return;
  size_t usable = malloc_usable_size(p);
  if (usable >= kPageBlock && usable < kPageBlock + 64) {
    std::lock_guard<std::mutex> hold(gPagesLock);
    if (gPageCount < kKeptPages) {
      gPages[gPageCount++] = p;
      return;
    }
  }
  std::free(p);
}

void KeepParsePages() {
  static const bool installed = (pugi::set_memory_management_functions(TakePage, GivePage), true);
  (void)installed;
}

// Keys are compared for every cell a walk passes and a reader looks up, and the keys
// of a profile file are short with long shared beginnings: compared here eight bytes
// at a time rather than through a call to memcmp, in its order (bytes unsigned).
inline int CompareKeys(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
inline bool SameKey(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareKeys(a, b) == 0; }

// What a checking walk keeps of the values it passed, for readers that look them up
// in place (QVPListDocument).
enum class Kind : uint8_t { kDictionary, kArray, kBoolean, kString, kInteger, kReal, kData, kDate };
struct Checked {
  std::string_view text = {};  // kString: its UTF-8 text
  union {
    int64_t integer = 0;  // kInteger
    double real;          // kReal
    uint32_t dict;        // kDictionary: its index in the record
  };
  Kind kind = Kind::kDictionary;
};
struct Entry {
  std::string_view key;
  Checked value;
};
// A dictionary's entries stand together in the record, in file order. Keys in
// strictly increasing order (as the profile file's writers put them) cannot repeat,
// so a lookup takes the entry after the last one found, or searches by halves;
// other dictionaries get a table of positions on their first lookup that leads to
// the last of repeated keys, whose value a parsed dictionary keeps.
struct Dictionary {
  uint32_t first = 0, count = 0;
  bool ordered = true;
  uint32_t next = 0;
  std::vector<int32_t> slots;
};
struct Record {
  std::vector<Entry> entries;  // of the closed dictionaries
  std::vector<Entry> open;     // of the dictionaries being walked, innermost last
  std::vector<Dictionary> dicts;
  std::deque<std::string> texts;  // texts that are not one run of the document
  Checked last{};                 // the value the walk passed last, where no entry takes it
  // Where the value being walked is kept: a dictionary's value straight in its entry
  // (rather than copied there after the walk of it), any other in `last`.
  static constexpr size_t kLast = SIZE_MAX;
  size_t dest = kLast;
  Checked& Dest(size_t at) { return at == kLast ? last : open[at].value; }
  // Emptied for the next load; the storage is kept.
  void Clear() {
    entries.clear();
    open.clear();
    dicts.clear();
    texts.clear();
    last = Checked{};
    dest = kLast;
  }
  // A view that outlives the walk's scratch storage.
  std::string_view Keep(std::string_view t, const std::string& scratch) {
    if (t.empty() || t.data() != scratch.data()) return t;
    return texts.emplace_back(t);
  }
  const Checked* Find(uint32_t dict, std::string_view key);
};

struct ParseError {
  std::string text;
  Record* record = nullptr;  // checking walks only
  // Keys recur across dictionaries (every class dictionary of a profile file has the
  // same 3,000 cell keys): one immutable string serves them all within a parse.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
  };
  std::unordered_map<std::string, CFStringRef, Hash, std::equal_to<>> keys;
  ~ParseError() {
    for (auto& [k, v] : keys) CFRelease(v);
  }
  CFStringRef Key(std::string_view utf8) {
    auto it = keys.find(utf8);
    if (it != keys.end()) return it->second;
    std::u16string k16;
    if (!QVUTF8ToUTF16(utf8.data(), utf8.size(), &k16)) return nullptr;
    CFStringRef s = QVCreateStringFromUTF16(std::move(k16));
    keys.emplace(std::string(utf8), s);
    return s;
  }
  std::string storage;       // for leaf texts that are not one run
  std::vector<UInt8> bytes;  // <data> decoded by a checking walk
};

// A node handle is one pointer to pugixml's record of the node, null for none. Told
// here rather than through the library's operators: a walk passes every node of a
// file, and the call into the library cost more than the test.
static_assert(sizeof(pugi::xml_node) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_node>);
inline bool Present(const pugi::xml_node& n) { return std::bit_cast<const void*>(n) != nullptr; }

// An element name against a literal, inline: the walk tests every element's name.
template <size_t N>
bool Is(const char* name, const char (&literal)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (name[i] != literal[i]) return false;
  return true;
}

bool IsXmlSpace(const char* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

// A text of the document as a view, measured in the same pass that tells whether
// it is plain ASCII (and so needs no further UTF-8 check).
[[gnu::always_inline]] inline std::string_view Measured(const char* s, bool* ascii) {
  size_t n = 0;
  unsigned char high = 0;
  for (; s[n]; ++n) high |= static_cast<unsigned char>(s[n]);
  *ascii = high < 0x80;
  return std::string_view(s, n);
}

// The text of a leaf element: its character data and CDATA sections, nothing else.
// The document is parsed with the first run of character data kept as the element's
// own value, so the usual leaf has no child and its text is lent from the document;
// others are joined in storage.
[[gnu::always_inline]] inline bool LeafText(const pugi::xml_node& n, std::string* storage, std::string_view* out, bool* ascii) {
  const char* own = n.value();
  pugi::xml_node c = n.first_child();
  if (!Present(c)) {
    *out = Measured(own, ascii);
    return true;
  }
  storage->assign(own);
  for (; Present(c); c = c.next_sibling()) {
    pugi::xml_node_type t = c.type();
    if (t == pugi::node_pcdata || t == pugi::node_cdata) storage->append(c.value());
    else if (t != pugi::node_comment && t != pugi::node_pi) return false;
  }
  *out = *storage;
  *ascii = false;  // not measured: the caller checks the whole text
  return true;
}


std::string Trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimmedView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpaceChar(s[b])) ++b;
  while (e > b && IsSpaceChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool ParseInteger(std::string_view raw, int64_t* out) {
  std::string_view s = TrimmedView(raw);
  if (s.empty()) return false;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return false;
  unsigned long long mag = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (neg) {
    if (mag > 9223372036854775808ULL) return false;
    *out = mag == 9223372036854775808ULL ? INT64_MIN : -static_cast<int64_t>(mag);
  } else {
    if (mag > static_cast<unsigned long long>(INT64_MAX)) return false;
    *out = static_cast<int64_t>(mag);
  }
  return true;
}

bool ParseReal(std::string_view raw, double* out) {
  std::string s = Trimmed(raw);
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return end && *end == 0;
}

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool DecodeBase64(std::string_view s, std::vector<UInt8>* out) {
  unsigned acc = 0;
  int bits = 0, pad = 0;
  for (unsigned char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad) return false;
    int v = Base64Value(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<UInt8>((acc >> bits) & 0xFF));
    }
  }
  return pad <= 2;
}

bool ParseDate(std::string_view raw, double* out) {
  std::string s = Trimmed(raw);
  int y, mo, d, h, mi, se;
  char z = 0;
  if (sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &z) != 7 || z != 'Z' || s.size() != 20)
    return false;
  struct tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
  time_t t = timegm(&tm);
  *out = static_cast<double>(t) - 978307200.0;
  return true;
}

// One walk of the tree holds every rule of the format. With kBuild it makes the
// value; without, it only checks and records what passed in the walk's record, for
// readers that look values up in the document themselves.
template <bool kBuild>
using Out = std::conditional_t<kBuild, CFTypeRef, bool>;

template <bool kBuild>
Out<kBuild> Build(const pugi::xml_node& n, const char* name, CFOptionFlags mut, int depth, ParseError* err);

// The children of a container element that carry values: comments, processing
// instructions and white space are passed over; false with why at anything else.
// The container's own value is the character data before its first child.
template <class Each>
bool EachValue(const pugi::xml_node& n, const char* what, ParseError* err, Each each) {
  if (!IsXmlSpace(n.value())) {
    err->text = std::string("unexpected text in <") + what + ">";
    return false;
  }
  for (pugi::xml_node c = n.first_child(); Present(c); c = c.next_sibling()) {
    // Below the root only elements have names (pugixml refuses a declaration or a
    // document type there), so the name tells an element without asking its type.
    const char* name = c.name();
    if (*name) {
      if (!each(c, name)) return false;
      continue;
    }
    pugi::xml_node_type t = c.type();
    if (t == pugi::node_comment || t == pugi::node_pi) continue;
    if (t == pugi::node_pcdata && IsXmlSpace(c.value())) continue;
    if (t != pugi::node_element) {
      err->text = std::string("unexpected text in <") + what + ">";
      return false;
    }
    if (!each(c, name)) return false;
  }
  return true;
}

template <bool kBuild>
Out<kBuild> BuildArray(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err) {
  if constexpr (kBuild) {
    CFRef<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    bool ok = EachValue(n, "array", err, [&](const pugi::xml_node& c, const char* name) {
      CFRef<CFTypeRef> v(Build<true>(c, name, mut, depth + 1, err));
      if (v) CFArrayAppendValue(a, v);
      return static_cast<bool>(v);
    });
    if (!ok) return nullptr;
    if (mut == kCFPropertyListImmutable) QVAsMutable<QVCFArray>(a.get(), kQVTypeArray)->mutable_ = false;
    return a.release();
  } else {
    Record* rec = err->record;
    const size_t mine = rec->dest;
    if (!EachValue(n, "array", err, [&](const pugi::xml_node& c, const char* name) {
          rec->dest = Record::kLast;
          return Build<false>(c, name, mut, depth + 1, err);
        }))
      return false;
    Checked& out = rec->Dest(mine);
    out = Checked{};
    out.kind = Kind::kArray;
    return true;
  }
}

template <bool kBuild>
Out<kBuild> BuildDict(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err) {
  CFRef<CFMutableDictionaryRef> d;
  if constexpr (kBuild)
    d.reset(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  Record* rec = err->record;
  uint32_t index = 0;
  size_t base = 0, mine = 0;
  if constexpr (!kBuild) {
    mine = rec->dest;
    index = static_cast<uint32_t>(rec->dicts.size());
    rec->dicts.emplace_back();
    base = rec->open.size();
  }
  bool haveKey = false, ordered = true;
  CFStringRef pendingKey = nullptr;  // lent by the parse's key table
  std::string_view key, previous;
  bool ok = EachValue(n, "dict", err, [&](const pugi::xml_node& c, const char* name) {
    if (!haveKey) {
      bool ascii = false;
      bool good = Is(name, "key") && LeafText(c, &err->storage, &key, &ascii);
      if constexpr (kBuild) {
        good = good && (pendingKey = err->Key(key));
      } else if ((good = good && (ascii || QVUTF8Valid(key.data(), key.size())))) {
        key = rec->Keep(key, err->storage);
        if (rec->open.size() > base && CompareKeys(previous, key) >= 0) ordered = false;
        previous = key;
      }
      if (!good) {
        err->text = std::string("expected <key> in <dict>, found <") + name + ">";
        return false;
      }
      haveKey = true;
      return true;
    }
    haveKey = false;
    if constexpr (kBuild) {
      CFRef<CFTypeRef> v(Build<true>(c, name, mut, depth + 1, err));
      if (v) CFDictionarySetValue(d, pendingKey, v);
      return static_cast<bool>(v);
    } else {
      rec->open.push_back({key, Checked{}});
      rec->dest = rec->open.size() - 1;
      return Build<false>(c, name, mut, depth + 1, err);
    }
  });
  if (ok && haveKey) {
    err->text = "a <key> without a value";
    ok = false;
  }
  if constexpr (kBuild) {
    if (!ok) return nullptr;
    if (mut == kCFPropertyListImmutable) QVAsMutable<QVCFDictionary>(d.get(), kQVTypeDictionary)->mutable_ = false;
    return d.release();
  } else {
    if (!ok) return false;
    Dictionary& kept = rec->dicts[index];
    kept.first = static_cast<uint32_t>(rec->entries.size());
    kept.count = static_cast<uint32_t>(rec->open.size() - base);
    kept.ordered = ordered;
    rec->entries.insert(rec->entries.end(), rec->open.begin() + static_cast<ptrdiff_t>(base), rec->open.end());
    rec->open.resize(base);
    Checked& out = rec->Dest(mine);
    out = Checked{};
    out.kind = Kind::kDictionary;
    out.dict = index;
    return true;
  }
}

template <bool kBuild>
Out<kBuild> Fail(ParseError* err, std::string why) {
  err->text = std::move(why);
  return Out<kBuild>();
}

template <bool kBuild>
Out<kBuild> Build(const pugi::xml_node& n, const char* name, CFOptionFlags mut, int depth, ParseError* err) {
  if (depth > kMaxDepth) return Fail<kBuild>(err, "nested too deeply");
  if (Is(name, "dict")) return BuildDict<kBuild>(n, mut, depth, err);
  if (Is(name, "array")) return BuildArray<kBuild>(n, mut, depth, err);
  std::string_view text;
  bool ascii = false;
  bool boolean = Is(name, "true") || Is(name, "false");
  if (!LeafText(n, &err->storage, &text, &ascii))
    return Fail<kBuild>(err, std::string("<") + name + (boolean ? "> with content" : "> holds elements"));
  // A leaf that passed, as a checking walk keeps it.
  auto pass = [&](Kind kind) -> Checked& {
    Checked& out = err->record->Dest(err->record->dest);
    out = Checked{};
    out.kind = kind;
    return out;
  };
  if (Is(name, "integer")) {
    int64_t v;
    if (!ParseInteger(text, &v)) return Fail<kBuild>(err, "a malformed <integer>: " + std::string(text));
    if constexpr (!kBuild) {
      pass(Kind::kInteger).integer = v;
      return true;
    } else {
      if (v >= INT32_MIN && v <= INT32_MAX) {
        int32_t small = static_cast<int32_t>(v);
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &small);
      }
      return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    }
  }
  if (Is(name, "string")) {
    if constexpr (!kBuild) {
      if (ascii || QVUTF8Valid(text.data(), text.size())) {
        pass(Kind::kString).text = err->record->Keep(text, err->storage);
        return true;
      }
    } else {
      std::u16string t;
      if (QVUTF8ToUTF16(text.data(), text.size(), &t))
        return new QVCFString(std::move(t), mut == kCFPropertyListMutableContainersAndLeaves);
    }
    return Fail<kBuild>(err, "a <string> that is not UTF-8");
  }
  if (boolean) {
    if (!IsXmlSpace(std::string(text).c_str())) return Fail<kBuild>(err, std::string("<") + name + "> with content");
    if constexpr (!kBuild) return pass(Kind::kBoolean), true;
    else return name[0] == 't' ? kCFBooleanTrue : kCFBooleanFalse;
  }
  if (Is(name, "real")) {
    double v;
    if (!ParseReal(text, &v)) return Fail<kBuild>(err, "a malformed <real>: " + std::string(text));
    if constexpr (!kBuild) {
      pass(Kind::kReal).real = v;
      return true;
    } else {
      return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }
  }
  if (Is(name, "data")) {
    if constexpr (!kBuild) {
      err->bytes.clear();
      if (DecodeBase64(text, &err->bytes)) return pass(Kind::kData), true;
    } else {
      std::unique_ptr<QVCFData> d(new QVCFData(mut == kCFPropertyListMutableContainersAndLeaves));
      if (DecodeBase64(text, &d->bytes)) return d.release();
    }
    return Fail<kBuild>(err, "a malformed <data>");
  }
  if (Is(name, "date")) {
    double at;
    if (!ParseDate(text, &at)) return Fail<kBuild>(err, "a malformed <date>");
    if constexpr (!kBuild) return pass(Kind::kDate), true;
    else return CFDateCreate(nullptr, at);
  }
  return Fail<kBuild>(err, std::string("unknown element <") + name + ">");
}

// The document around the one value: well-formed XML, one <plist> root holding
// exactly one element. False with why otherwise. With `inPlace` the bytes are
// parsed where they lie (and changed); they must then outlive the document.
// `terminated`: their last byte is a 0 the caller appended after the text.
bool LoadDocument(const void* bytes, size_t n, bool inPlace, bool terminated, pugi::xml_document* doc,
                  pugi::xml_node* value, std::string* why) {
  if (!bytes || n == 0) {
    *why = "no data";
    return false;
  }
  KeepParsePages();
  // Parsing in place, pugixml takes the buffer's last byte for the end of the text and
  // a NUL byte before it for an early end, so that "</plist\0...>" passes there and
  // fails in a copy.  No UTF-8 property list holds a NUL byte: a text with one is
  // parsed from a copy, by exactly the copying parse's rules.  A text with a 0
  // appended already is what the copy would be, whatever it holds, and the search
  // would only find that 0 (and copy a whole file on every read).
  if (inPlace && !terminated && std::memchr(bytes, 0, n)) inPlace = false;
  unsigned opts = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single |
                  pugi::parse_doctype | pugi::parse_declaration | pugi::parse_embed_pcdata;
  pugi::xml_parse_result r = inPlace ? doc->load_buffer_inplace(const_cast<void*>(bytes), n, opts, pugi::encoding_auto)
                                     : doc->load_buffer(bytes, n, opts, pugi::encoding_auto);
  if (!r) {
    *why = std::string("XML error: ") + r.description() + " at offset " + std::to_string(r.offset);
    return false;
  }
  pugi::xml_node root;
  for (pugi::xml_node c = doc->first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) {
      if (root) {
        *why = "more than one root element";
        return false;
      }
      root = c;
    } else if (c.type() == pugi::node_pcdata && !IsXmlSpace(c.value())) {
      *why = "text outside the root element";
      return false;
    }
  }
  if (!root || std::strcmp(root.name(), "plist") != 0) {
    *why = "the root element is not <plist>";
    return false;
  }
  *value = pugi::xml_node();
  ParseError err;
  bool one = EachValue(root, "plist", &err, [&](const pugi::xml_node& c, const char*) {
    if (*value) return false;
    *value = c;
    return true;
  });
  if (!one) {
    *why = "<plist> must hold exactly one value";
    return false;
  }
  if (!*value) {
    *why = "<plist> holds no value";
    return false;
  }
  return true;
}

// ---- writing ----
void AppendEscaped(std::string* out, const std::string& s) {
  // A plain scan: find_first_of on a set of three looks each character up in the set.
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '&' && c != '<' && c != '>') continue;
    out->append(s, from, i - from);
    out->append(c == '&' ? std::string_view("&amp;") : c == '<' ? std::string_view("&lt;") : std::string_view("&gt;"));
    from = i + 1;
  }
  out->append(s, from, std::string::npos);
}

void Indent(std::string* out, int depth) { out->append(static_cast<size_t>(depth), '\t'); }

// Characters XML 1.0 cannot carry at all; the platform's readers refuse them.
bool XmlSafe(const std::u16string& s) {
  for (char16_t c : s)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

// The writer's one rule for a text, which the store's cells follow too.
bool Carried(const std::u16string& text, std::string* scratch) { return XmlSafe(text) && QVUTF16ToUTF8(text, scratch); }

}  // namespace

Boolean QVCFPropertyListCanCarry(CFStringRef s) {
  const QVCFString* str = QVAs<QVCFString>(s, kQVTypeString);
  std::string scratch;
  return str && Carried(str->text, &scratch);
}

Boolean QVCFPropertyListCanCarryUTF8(const char* bytes, size_t n) {
  if (n > 0 && !bytes) return false;
  // Plain ASCII, the usual name, decodes to the same characters: only the controls
  // XML cannot hold are refused.
  unsigned char high = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    high |= c;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  if (high < 0x80) return true;
  std::u16string text;
  std::string scratch;
  return QVUTF8ToUTF16(bytes, n, &text) && Carried(text, &scratch);
}

namespace {

void EncodeBase64(std::string* out, const std::vector<UInt8>& b, const std::string& indent) {
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string line;
  for (size_t i = 0; i < b.size(); i += 3) {
    unsigned v = static_cast<unsigned>(b[i]) << 16;
    if (i + 1 < b.size()) v |= static_cast<unsigned>(b[i + 1]) << 8;
    if (i + 2 < b.size()) v |= b[i + 2];
    line.push_back(tbl[(v >> 18) & 63]);
    line.push_back(tbl[(v >> 12) & 63]);
    line.push_back(i + 1 < b.size() ? tbl[(v >> 6) & 63] : '=');
    line.push_back(i + 2 < b.size() ? tbl[v & 63] : '=');
    if (line.size() >= 76) {
      *out += indent + line + "\n";
      line.clear();
    }
  }
  if (!line.empty()) *out += indent + line + "\n";
}

bool Write(CFTypeRef v, std::string* out, int depth, std::string* scratch) {
  if (CFGetTypeID(v) == kQVTypeString) {
    const QVCFString* s = QVStr(static_cast<CFStringRef>(v));
    if (!Carried(s->text, scratch)) return false;
    Indent(out, depth);
    out->append(std::string_view("<string>"));
    AppendEscaped(out, *scratch);
    out->append(std::string_view("</string>\n"));
    return true;
  }
  if (CFGetTypeID(v) == kQVTypeNumber && !static_cast<const QVCFNumber*>(QVObj(v))->isFloat) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<const QVCFNumber*>(QVObj(v))->i);
    Indent(out, depth);
    out->append(std::string_view("<integer>")).append(buf, static_cast<size_t>(r.ptr - buf)).append(std::string_view("</integer>\n"));
    return true;
  }
  std::string ind(static_cast<size_t>(depth), '\t');
  switch (CFGetTypeID(v)) {
    case kQVTypeNumber: {
      auto* n = static_cast<const QVCFNumber*>(QVObj(v));
      char buf[64];
      {
        if (std::isnan(n->d)) snprintf(buf, sizeof buf, "nan");
        else if (std::isinf(n->d)) snprintf(buf, sizeof buf, n->d > 0 ? "inf" : "-inf");
        else snprintf(buf, sizeof buf, "%.17g", n->d);
        *out += ind + "<real>" + buf + "</real>\n";
      }
      return true;
    }
    case kQVTypeBoolean:
      *out += ind + (CFBooleanGetValue(static_cast<CFBooleanRef>(v)) ? "<true/>\n" : "<false/>\n");
      return true;
    case kQVTypeData:
      *out += ind + "<data>\n";
      EncodeBase64(out, static_cast<const QVCFData*>(QVObj(v))->bytes, ind);
      *out += ind + "</data>\n";
      return true;
    case kQVTypeDate: {
      double at = CFDateGetAbsoluteTime(static_cast<CFDateRef>(v));
      time_t t = static_cast<time_t>(std::floor(at + 978307200.0));
      struct tm tm;
      gmtime_r(&t, &tm);
      char buf[32];
      strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
      *out += ind + "<date>" + buf + "</date>\n";
      return true;
    }
    case kQVTypeArray: {
      auto* a = static_cast<const QVCFArray*>(QVObj(v));
      if (a->values.empty()) {
        *out += ind + "<array/>\n";
        return true;
      }
      *out += ind + "<array>\n";
      for (auto e : a->values)
        if (!Write(e, out, depth + 1, scratch)) return false;
      *out += ind + "</array>\n";
      return true;
    }
    case kQVTypeDictionary: {
      auto* d = static_cast<const QVCFDictionary*>(QVObj(v));
      if (d->entries.empty()) {
        *out += ind + "<dict/>\n";
        return true;
      }
      *out += ind + "<dict>\n";
      for (auto& [k, e, h] : d->entries) {
        const QVCFString* ks = QVStr(static_cast<CFStringRef>(k));
        if (!ks || !Carried(ks->text, scratch)) return false;
        Indent(out, depth + 1);
        out->append(std::string_view("<key>"));
        AppendEscaped(out, *scratch);
        out->append(std::string_view("</key>\n"));
        if (!Write(e, out, depth + 1, scratch)) return false;
      }
      *out += ind + "</dict>\n";
      return true;
    }
  }
  return false;
}

}  // namespace


CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags mut,
                                                  CFStringRef* errorString) {
  if (errorString) *errorString = nullptr;
  const QVCFData* d = QVAs<QVCFData>(xmlData, kQVTypeData);
  auto fail = [&](const std::string& why) -> CFPropertyListRef {
    if (errorString) *errorString = CFStringCreateWithCString(nullptr, why.c_str(), kCFStringEncodingISOLatin1);
    return nullptr;
  };
  if (!d || d->bytes.empty()) return fail("no data");
  pugi::xml_document doc;
  pugi::xml_node value;
  std::string why;
  if (!LoadDocument(d->bytes.data(), d->bytes.size(), false, false, &doc, &value, &why)) return fail(why);
  ParseError err;
  CFTypeRef v = Build<true>(value, value.name(), mut, 0, &err);
  if (!v) return fail(err.text);
  return v;
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef plist) {
  std::string out;
  out.reserve(1 << 16);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  std::string scratch;
  if (!Write(plist, &out, 0, &scratch)) return nullptr;
  out += "</plist>\n";
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(out.data()), static_cast<CFIndex>(out.size()));
}

Boolean CFPropertyListIsValid(CFPropertyListRef plist) {
  std::string out, scratch;
  return plist && Write(plist, &out, 0, &scratch);
}

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef plist, CFOptionFlags mut) {
  switch (CFGetTypeID(plist)) {
    case kQVTypeArray: {
      CFRef<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
      for (CFIndex i = 0, n = CFArrayGetCount(static_cast<CFArrayRef>(plist)); i < n; ++i) {
        CFRef<CFTypeRef> v(CFPropertyListCreateDeepCopy(nullptr, CFArrayGetValueAtIndex(static_cast<CFArrayRef>(plist), i), mut));
        if (!v) return nullptr;
        CFArrayAppendValue(a, v);
      }
      if (mut == kCFPropertyListImmutable) QVAsMutable<QVCFArray>(a.get(), kQVTypeArray)->mutable_ = false;
      return a.release();
    }
    case kQVTypeDictionary: {
      CFRef<CFMutableDictionaryRef> d(
          CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
      auto* src = static_cast<const QVCFDictionary*>(QVObj(plist));
      for (auto& [k, v, h] : src->entries) {
        CFRef<CFTypeRef> c(CFPropertyListCreateDeepCopy(nullptr, v, mut));
        if (!c) return nullptr;
        CFDictionarySetValue(d, k, c);
      }
      if (mut == kCFPropertyListImmutable) QVAsMutable<QVCFDictionary>(d.get(), kQVTypeDictionary)->mutable_ = false;
      return d.release();
    }
    case kQVTypeString:
      if (mut == kCFPropertyListMutableContainersAndLeaves)
        return CFStringCreateMutableCopy(nullptr, 0, static_cast<CFStringRef>(plist));
      return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(plist));
    case kQVTypeData:
      if (mut == kCFPropertyListMutableContainersAndLeaves)
        return CFDataCreateMutableCopy(nullptr, 0, static_cast<CFDataRef>(plist));
      return CFDataCreate(nullptr, CFDataGetBytePtr(static_cast<CFDataRef>(plist)),
                          CFDataGetLength(static_cast<CFDataRef>(plist)));
    case kQVTypeNumber: case kQVTypeBoolean: case kQVTypeDate:
      return CFRetain(plist);
  }
  return nullptr;
}


// ---- reading in place ----
const Checked* Record::Find(uint32_t index, std::string_view key) {
  Dictionary& d = dicts[index];
  const Entry* e = entries.data() + d.first;
  if (d.ordered) {
    if (d.next < d.count && SameKey(e[d.next].key, key)) return &e[d.next++].value;
    const Entry* at = std::lower_bound(e, e + d.count, key, [](const Entry& a, std::string_view k) { return CompareKeys(a.key, k) < 0; });
    if (at == e + d.count || !SameKey(at->key, key)) return nullptr;
    d.next = static_cast<uint32_t>(at - e) + 1;
    return &at->value;
  }
  std::hash<std::string_view> hash;
  if (d.slots.empty()) {
    size_t want = 16;
    while (want < d.count * 2) want <<= 1;
    d.slots.assign(want, -1);
    // From the end, so that the table holds the last of repeated keys.
    for (uint32_t i = d.count; i-- > 0;)
      for (size_t s = hash(e[i].key) & (want - 1);; s = (s + 1) & (want - 1)) {
        if (d.slots[s] < 0) {
          d.slots[s] = static_cast<int32_t>(i);
          break;
        }
        if (e[d.slots[s]].key == e[i].key) break;
      }
  }
  size_t mask = d.slots.size() - 1;
  for (size_t s = hash(key) & mask;; s = (s + 1) & mask) {
    int32_t i = d.slots[s];
    if (i < 0) return nullptr;
    if (e[i].key == key) return &e[i].value;
  }
}

struct QVPListDocument::Impl {
  std::vector<UInt8> bytes;  // the text, parsed where it lies; kept for the next load
  pugi::xml_document doc;
  Record record;
  Checked root{};
  bool loaded = false;
  bool Parse(std::string* why);
};

bool QVPListDocument::Impl::Parse(std::string* why) {
  loaded = false;
  record.Clear();
  // pugixml ends a text it may change with a 0 over its last byte and then takes a 0
  // met before that for the end wherever that last byte would have ended the text;
  // a text it copies gets a 0 appended instead. So that the tree builder (which has
  // pugixml copy) and this reader read the same text, the 0 is appended here too,
  // except where pugixml decodes the text into a buffer of its own anyway (UTF-16 or
  // UTF-32, told by a zero or a byte-order mark in the first two bytes; a text of
  // fewer than 4 bytes is no property list either way), where the extra byte would
  // be read as part of a last character.
  size_t n = bytes.size();
  bool eightBit = n >= 4 && bytes[0] != 0 && bytes[1] != 0 && !(bytes[0] == 0xFE && bytes[1] == 0xFF) &&
                  !(bytes[0] == 0xFF && bytes[1] == 0xFE);
  if (eightBit) bytes.push_back(0);
  pugi::xml_node value;
  std::string reason;
  ParseError err;
  err.record = &record;
  if (LoadDocument(bytes.data(), bytes.size(), true, eightBit, &doc, &value, &reason) &&
      Build<false>(value, value.name(), kCFPropertyListImmutable, 0, &err)) {
    root = record.last;
    loaded = true;
    return true;
  }
  if (why) *why = reason.empty() ? err.text : reason;
  record.Clear();
  doc.reset();
  return false;
}

QVPListDocument::QVPListDocument() : impl_(std::make_unique<Impl>()) {}
QVPListDocument::~QVPListDocument() = default;

bool QVPListDocument::Load(const UInt8* bytes, size_t n, std::string* why) {
  impl_->bytes.assign(bytes, bytes + (bytes ? n : 0));
  return impl_->Parse(why);
}

bool QVPListDocument::LoadResource(CFURLRef url, struct stat* status, std::string* why) {
  SInt32 code = 0;
  if (!QVReadFileResource(url, &impl_->bytes, status, &code)) {
    impl_->bytes.clear();
    impl_->Parse(nullptr);
    if (why) *why = "the file cannot be read (error " + std::to_string(code) + ")";
    return false;
  }
  return impl_->Parse(why);
}

QVPListValue QVPListDocument::Root() const {
  return impl_->loaded ? QVPListValue(&impl_->record, &impl_->root) : QVPListValue();
}

static const Checked* AsChecked(const void* v) { return static_cast<const Checked*>(v); }

bool QVPListValue::IsDictionary() const { return value_ && AsChecked(value_)->kind == Kind::kDictionary; }

QVPListValue QVPListValue::Get(std::string_view key) const {
  if (!IsDictionary()) return QVPListValue();
  Record* record = static_cast<Record*>(const_cast<void*>(record_));
  const Checked* v = record->Find(AsChecked(value_)->dict, key);
  return v ? QVPListValue(record_, v) : QVPListValue();
}

bool QVPListValue::GetSInt32(int32_t* out) const {
  if (!value_) return false;
  const Checked* v = AsChecked(value_);
  if (v->kind != Kind::kInteger && v->kind != Kind::kReal) return false;
  // The low 32 bits, as CFNumberGetValue keeps them.
  *out = static_cast<int32_t>(QVNumberToInt64(v->kind == Kind::kReal, v->kind == Kind::kInteger ? v->integer : 0,
                                              v->kind == Kind::kReal ? v->real : 0));
  return true;
}

bool QVPListValue::GetString(std::string_view* out) const {
  if (!value_ || AsChecked(value_)->kind != Kind::kString) return false;
  *out = AsChecked(value_)->text;
  return true;
}
