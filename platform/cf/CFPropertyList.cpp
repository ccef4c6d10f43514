// XML property lists: the platform's standard XML form, read strictly with pugixml
// (anything malformed gives no value rather than part of one) and written by hand.
#include <pugixml.hpp>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "CFInternal.h"

namespace {

constexpr int kMaxDepth = 512;

struct ParseError {
  std::string text;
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
  std::string storage;  // for leaf texts that are not one run
};

bool IsXmlSpace(const char* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

// The text of a leaf element: its character data and CDATA sections, nothing else.
// The usual single run of character data is lent from the document; others are
// joined in storage.
bool LeafText(const pugi::xml_node& n, std::string* storage, std::string_view* out) {
  pugi::xml_node only = n.first_child();
  if (!only) {
    *out = std::string_view();
    return true;
  }
  if (!only.next_sibling() && only.type() == pugi::node_pcdata) {
    *out = only.value();
    return true;
  }
  storage->clear();
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) *storage += c.value();
    else if (c.type() == pugi::node_comment || c.type() == pugi::node_pi) continue;
    else return false;
  }
  *out = *storage;
  return true;
}

std::string Trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string_view TrimmedView(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::string_view();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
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

CFTypeRef Build(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err);

CFTypeRef BuildArray(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err) {
  CFRef<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_comment || c.type() == pugi::node_pi) continue;
    if (c.type() == pugi::node_pcdata && IsXmlSpace(c.value())) continue;
    if (c.type() != pugi::node_element) {
      err->text = "unexpected text in <array>";
      return nullptr;
    }
    CFRef<CFTypeRef> v(Build(c, mut, depth + 1, err));
    if (!v) return nullptr;
    CFArrayAppendValue(a, v);
  }
  if (mut == kCFPropertyListImmutable) QVAsMutable<QVCFArray>(a.get(), kQVTypeArray)->mutable_ = false;
  return a.release();
}

CFTypeRef BuildDict(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err) {
  CFRef<CFMutableDictionaryRef> d(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFStringRef pendingKey = nullptr;  // lent by the parse's key table
  std::string_view key;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_comment || c.type() == pugi::node_pi) continue;
    if (c.type() == pugi::node_pcdata && IsXmlSpace(c.value())) continue;
    if (c.type() != pugi::node_element) {
      err->text = "unexpected text in <dict>";
      return nullptr;
    }
    if (!pendingKey) {
      if (std::strcmp(c.name(), "key") != 0 || !LeafText(c, &err->storage, &key) || !(pendingKey = err->Key(key))) {
        err->text = std::string("expected <key> in <dict>, found <") + c.name() + ">";
        return nullptr;
      }
      continue;
    }
    CFRef<CFTypeRef> v(Build(c, mut, depth + 1, err));
    if (!v) return nullptr;
    CFDictionarySetValue(d, pendingKey, v);
    pendingKey = nullptr;
  }
  if (pendingKey) {
    err->text = "a <key> without a value";
    return nullptr;
  }
  if (mut == kCFPropertyListImmutable) QVAsMutable<QVCFDictionary>(d.get(), kQVTypeDictionary)->mutable_ = false;
  return d.release();
}

CFTypeRef Build(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err) {
  if (depth > kMaxDepth) {
    err->text = "nested too deeply";
    return nullptr;
  }
  const char* name = n.name();
  if (!std::strcmp(name, "dict")) return BuildDict(n, mut, depth, err);
  if (!std::strcmp(name, "array")) return BuildArray(n, mut, depth, err);
  if (!std::strcmp(name, "true") || !std::strcmp(name, "false")) {
    std::string_view t;
    if (!LeafText(n, &err->storage, &t) || !IsXmlSpace(std::string(t).c_str())) {
      err->text = std::string("<") + name + "> with content";
      return nullptr;
    }
    return name[0] == 't' ? kCFBooleanTrue : kCFBooleanFalse;
  }
  std::string_view text;
  if (!LeafText(n, &err->storage, &text)) {
    err->text = std::string("<") + name + "> holds elements";
    return nullptr;
  }
  if (!std::strcmp(name, "string")) {
    std::u16string t;
    if (!QVUTF8ToUTF16(text.data(), text.size(), &t)) {
      err->text = "a <string> that is not UTF-8";
      return nullptr;
    }
    auto* s = new QVCFString(std::move(t), mut == kCFPropertyListMutableContainersAndLeaves);
    return s;
  }
  if (!std::strcmp(name, "integer")) {
    int64_t v;
    if (!ParseInteger(text, &v)) {
      err->text = "a malformed <integer>: " + std::string(text);
      return nullptr;
    }
    if (v >= INT32_MIN && v <= INT32_MAX) {
      int32_t small = static_cast<int32_t>(v);
      return CFNumberCreate(nullptr, kCFNumberSInt32Type, &small);
    }
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
  }
  if (!std::strcmp(name, "real")) {
    double v;
    if (!ParseReal(text, &v)) {
      err->text = "a malformed <real>: " + std::string(text);
      return nullptr;
    }
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
  }
  if (!std::strcmp(name, "data")) {
    auto* d = new QVCFData(mut == kCFPropertyListMutableContainersAndLeaves);
    if (!DecodeBase64(text, &d->bytes)) {
      delete d;
      err->text = "a malformed <data>";
      return nullptr;
    }
    return d;
  }
  if (!std::strcmp(name, "date")) {
    double at;
    if (!ParseDate(text, &at)) {
      err->text = "a malformed <date>";
      return nullptr;
    }
    return CFDateCreate(nullptr, at);
  }
  err->text = std::string("unknown element <") + name + ">";
  return nullptr;
}

// ---- writing ----
void AppendEscaped(std::string* out, const std::string& s) {
  size_t from = 0;
  while (true) {
    size_t at = s.find_first_of("&<>", from);
    out->append(s, from, at == std::string::npos ? std::string::npos : at - from);
    if (at == std::string::npos) return;
    *out += s[at] == '&' ? "&amp;" : s[at] == '<' ? "&lt;" : "&gt;";
    from = at + 1;
  }
}

void Indent(std::string* out, int depth) { out->append(static_cast<size_t>(depth), '\t'); }

// Characters XML 1.0 cannot carry at all; the platform's readers refuse them.
bool XmlSafe(const std::u16string& s) {
  for (char16_t c : s)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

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
    if (!XmlSafe(s->text) || !QVUTF16ToUTF8(s->text, scratch)) return false;
    Indent(out, depth);
    out->append("<string>");
    AppendEscaped(out, *scratch);
    out->append("</string>\n");
    return true;
  }
  if (CFGetTypeID(v) == kQVTypeNumber && !static_cast<const QVCFNumber*>(QVObj(v))->isFloat) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<const QVCFNumber*>(QVObj(v))->i);
    Indent(out, depth);
    out->append("<integer>").append(buf, static_cast<size_t>(r.ptr - buf)).append("</integer>\n");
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
        if (!ks || !XmlSafe(ks->text) || !QVUTF16ToUTF8(ks->text, scratch)) return false;
        Indent(out, depth + 1);
        out->append("<key>");
        AppendEscaped(out, *scratch);
        out->append("</key>\n");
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
  unsigned opts = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single |
                  pugi::parse_doctype | pugi::parse_declaration;
  pugi::xml_parse_result r = doc.load_buffer(d->bytes.data(), d->bytes.size(), opts, pugi::encoding_auto);
  if (!r) return fail(std::string("XML error: ") + r.description() + " at offset " + std::to_string(r.offset));
  pugi::xml_node root;
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) {
      if (root) return fail("more than one root element");
      root = c;
    } else if (c.type() == pugi::node_pcdata && !IsXmlSpace(c.value())) {
      return fail("text outside the root element");
    }
  }
  if (!root || std::strcmp(root.name(), "plist") != 0) return fail("the root element is not <plist>");
  pugi::xml_node value;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_comment || c.type() == pugi::node_pi) continue;
    if (c.type() == pugi::node_pcdata && IsXmlSpace(c.value())) continue;
    if (c.type() != pugi::node_element || value) return fail("<plist> must hold exactly one value");
    value = c;
  }
  if (!value) return fail("<plist> holds no value");
  ParseError err;
  CFTypeRef v = Build(value, mut, 0, &err);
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
