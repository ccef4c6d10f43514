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
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "CFInternal.h"
#include "QVPropertyListDocument.h"

namespace {

constexpr int kMaxDepth = 512;

// What a checking walk keeps of the values it passed, for readers that look them up
// in place (QVPListDocument).
enum class Kind : uint8_t { kDictionary, kArray, kBoolean, kString, kInteger, kReal, kData, kDate };
struct Dictionary;
struct Checked {
  Kind kind = Kind::kDictionary;
  std::string_view text = {};    // leaves: the text of the element
  int64_t integer = 0;           // kInteger
  double real = 0;               // kReal
  Dictionary* dict = nullptr;    // kDictionary
};
// A dictionary's keys in file order, each leading to the value a parsed dictionary
// would keep for it (that of the last of repeated keys, known once the table of
// positions is made on the first lookup). Found first at the position after the
// last key found, since readers mostly ask in file order, and else through that
// open-addressing table.
struct Dictionary {
  struct Entry {
    std::string_view key;
    Checked value;
    size_t hash = 0;
    uint32_t last;  // the entry whose value counts: itself, or a later repeat of its key
  };
  std::vector<Entry> entries;
  std::vector<int32_t> slots;  // empty until the first lookup
  size_t next = 0;
  const Checked* Find(std::string_view key);
};
struct Record {
  std::deque<Dictionary> dicts;
  std::deque<std::string> texts;  // texts that are not one run of the document
  Checked last{};                 // the value the walk passed last
  // A view that outlives the walk's scratch storage.
  std::string_view Keep(std::string_view t, const std::string& scratch) {
    if (t.empty() || t.data() != scratch.data()) return t;
    return texts.emplace_back(t);
  }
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
  std::string storage;  // for leaf texts that are not one run
};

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
// value; without, it only checks and gives a placeholder for a value that passes,
// for readers that look values up in the document themselves.
template <bool kBuild>
CFTypeRef Build(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err);

// What a checking walk gives for a value that passes; lives for the whole process.
CFTypeRef Passed() { return kCFBooleanTrue; }

template <bool kBuild>
CFTypeRef BuildArray(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err) {
  CFRef<CFMutableArrayRef> a;
  if constexpr (kBuild) a.reset(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_comment || c.type() == pugi::node_pi) continue;
    if (c.type() == pugi::node_pcdata && IsXmlSpace(c.value())) continue;
    if (c.type() != pugi::node_element) {
      err->text = "unexpected text in <array>";
      return nullptr;
    }
    CFRef<CFTypeRef> v(Build<kBuild>(c, mut, depth + 1, err));
    if (!v) return nullptr;
    if constexpr (kBuild) CFArrayAppendValue(a, v);
  }
  if constexpr (!kBuild) {
    err->record->last = Checked{Kind::kArray};
    return Passed();
  }
  if (mut == kCFPropertyListImmutable) QVAsMutable<QVCFArray>(a.get(), kQVTypeArray)->mutable_ = false;
  return a.release();
}

template <bool kBuild>
CFTypeRef BuildDict(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err) {
  CFRef<CFMutableDictionaryRef> d;
  if constexpr (kBuild)
    d.reset(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFStringRef pendingKey = nullptr;  // lent by the parse's key table
  std::string_view key;
  Dictionary* kept = nullptr;
  if constexpr (!kBuild) kept = &err->record->dicts.emplace_back();
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_comment || c.type() == pugi::node_pi) continue;
    if (c.type() == pugi::node_pcdata && IsXmlSpace(c.value())) continue;
    if (c.type() != pugi::node_element) {
      err->text = "unexpected text in <dict>";
      return nullptr;
    }
    if (!pendingKey) {
      bool ok = Is(c.name(), "key") && LeafText(c, &err->storage, &key);
      if constexpr (kBuild) ok = ok && (pendingKey = err->Key(key));
      else if ((ok = ok && QVUTF8Valid(key.data(), key.size()))) {
        key = err->record->Keep(key, err->storage);
        pendingKey = static_cast<CFStringRef>(Passed());
      }
      if (!ok) {
        err->text = std::string("expected <key> in <dict>, found <") + c.name() + ">";
        return nullptr;
      }
      continue;
    }
    CFRef<CFTypeRef> v(Build<kBuild>(c, mut, depth + 1, err));
    if (!v) return nullptr;
    if constexpr (kBuild) CFDictionarySetValue(d, pendingKey, v);
    else kept->entries.push_back({key, err->record->last, 0, static_cast<uint32_t>(kept->entries.size())});
    pendingKey = nullptr;
  }
  if (pendingKey) {
    err->text = "a <key> without a value";
    return nullptr;
  }
  if constexpr (!kBuild) {
    err->record->last = Checked{Kind::kDictionary};
    err->record->last.dict = kept;
    return Passed();
  }
  if (mut == kCFPropertyListImmutable) QVAsMutable<QVCFDictionary>(d.get(), kQVTypeDictionary)->mutable_ = false;
  return d.release();
}

template <bool kBuild>
CFTypeRef Build(const pugi::xml_node& n, CFOptionFlags mut, int depth, ParseError* err) {
  if (depth > kMaxDepth) {
    err->text = "nested too deeply";
    return nullptr;
  }
  const char* name = n.name();
  if (Is(name, "dict")) return BuildDict<kBuild>(n, mut, depth, err);
  if (Is(name, "array")) return BuildArray<kBuild>(n, mut, depth, err);
  if (Is(name, "true") || Is(name, "false")) {
    std::string_view t;
    if (!LeafText(n, &err->storage, &t) || !IsXmlSpace(std::string(t).c_str())) {
      err->text = std::string("<") + name + "> with content";
      return nullptr;
    }
    if constexpr (!kBuild) err->record->last = Checked{Kind::kBoolean};
    return name[0] == 't' ? kCFBooleanTrue : kCFBooleanFalse;
  }
  std::string_view text;
  if (!LeafText(n, &err->storage, &text)) {
    err->text = std::string("<") + name + "> holds elements";
    return nullptr;
  }
  // A leaf that passed, as a checking walk keeps it.
  auto pass = [&](Kind kind) {
    if constexpr (!kBuild) err->record->last = Checked{kind, err->record->Keep(text, err->storage)};
    return Passed();
  };
  if (Is(name, "string")) {
    if constexpr (!kBuild) {
      if (QVUTF8Valid(text.data(), text.size())) return pass(Kind::kString);
    } else {
      std::u16string t;
      if (QVUTF8ToUTF16(text.data(), text.size(), &t))
        return new QVCFString(std::move(t), mut == kCFPropertyListMutableContainersAndLeaves);
    }
    err->text = "a <string> that is not UTF-8";
    return nullptr;
  }
  if (Is(name, "integer")) {
    int64_t v;
    if (!ParseInteger(text, &v)) {
      err->text = "a malformed <integer>: " + std::string(text);
      return nullptr;
    }
    if constexpr (!kBuild) {
      pass(Kind::kInteger);
      err->record->last.integer = v;
      return Passed();
    }
    if (v >= INT32_MIN && v <= INT32_MAX) {
      int32_t small = static_cast<int32_t>(v);
      return CFNumberCreate(nullptr, kCFNumberSInt32Type, &small);
    }
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
  }
  if (Is(name, "real")) {
    double v;
    if (!ParseReal(text, &v)) {
      err->text = "a malformed <real>: " + std::string(text);
      return nullptr;
    }
    if constexpr (!kBuild) {
      pass(Kind::kReal);
      err->record->last.real = v;
      return Passed();
    }
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
  }
  if (Is(name, "data")) {
    std::unique_ptr<QVCFData> d(new QVCFData(mut == kCFPropertyListMutableContainersAndLeaves));
    if (!DecodeBase64(text, &d->bytes)) {
      err->text = "a malformed <data>";
      return nullptr;
    }
    if constexpr (!kBuild) return pass(Kind::kData);
    return d.release();
  }
  if (Is(name, "date")) {
    double at;
    if (!ParseDate(text, &at)) {
      err->text = "a malformed <date>";
      return nullptr;
    }
    if constexpr (!kBuild) return pass(Kind::kDate);
    return CFDateCreate(nullptr, at);
  }
  err->text = std::string("unknown element <") + name + ">";
  return nullptr;
}

// The document around the one value: well-formed XML, one <plist> root holding
// exactly one element. False with why otherwise.
bool LoadDocument(const void* bytes, size_t n, pugi::xml_document* doc, pugi::xml_node* value, std::string* why) {
  if (!bytes || n == 0) {
    *why = "no data";
    return false;
  }
  unsigned opts = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single |
                  pugi::parse_doctype | pugi::parse_declaration;
  pugi::xml_parse_result r = doc->load_buffer(bytes, n, opts, pugi::encoding_auto);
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
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_comment || c.type() == pugi::node_pi) continue;
    if (c.type() == pugi::node_pcdata && IsXmlSpace(c.value())) continue;
    if (c.type() != pugi::node_element || *value) {
      *why = "<plist> must hold exactly one value";
      return false;
    }
    *value = c;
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
  if (!LoadDocument(d->bytes.data(), d->bytes.size(), &doc, &value, &why)) return fail(why);
  ParseError err;
  CFTypeRef v = Build<true>(value, mut, 0, &err);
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
const Checked* Dictionary::Find(std::string_view key) {
  if (slots.empty()) {
    size_t want = 16;
    while (want < entries.size() * 2) want <<= 1;
    slots.assign(want, -1);
    size_t mask = want - 1;
    // From the end, so that the table holds the last of repeated keys and the
    // earlier ones lead to it.
    for (size_t e = entries.size(); e-- > 0;) {
      Entry& en = entries[e];
      en.hash = std::hash<std::string_view>()(en.key);
      for (size_t i = en.hash & mask;; i = (i + 1) & mask) {
        int32_t o = slots[i];
        if (o < 0) {
          slots[i] = static_cast<int32_t>(e);
          break;
        }
        const Entry& later = entries[static_cast<size_t>(o)];
        if (later.hash == en.hash && later.key == en.key) {
          en.last = static_cast<uint32_t>(o);
          break;
        }
      }
    }
  }
  if (next < entries.size() && entries[next].key == key) {
    const Checked* v = &entries[entries[next].last].value;
    ++next;
    return v;
  }
  size_t h = std::hash<std::string_view>()(key);
  size_t mask = slots.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    int32_t e = slots[i];
    if (e < 0) return nullptr;
    const Entry& en = entries[static_cast<size_t>(e)];
    if (en.hash == h && en.key == key) {
      next = static_cast<size_t>(e) + 1;
      return &entries[en.last].value;
    }
  }
}

struct QVPListDocument::Impl {
  pugi::xml_document doc;
  Record record;
  Checked root{};
  bool loaded = false;
};

QVPListDocument::QVPListDocument() : impl_(std::make_unique<Impl>()) {}
QVPListDocument::~QVPListDocument() = default;

bool QVPListDocument::Load(const UInt8* bytes, size_t n, std::string* why) {
  impl_ = std::make_unique<Impl>();
  pugi::xml_node value;
  std::string reason;
  ParseError err;
  err.record = &impl_->record;
  if (LoadDocument(bytes, n, &impl_->doc, &value, &reason) && Build<false>(value, kCFPropertyListImmutable, 0, &err)) {
    impl_->root = impl_->record.last;
    impl_->loaded = true;
    return true;
  }
  if (why) *why = reason.empty() ? err.text : reason;
  impl_ = std::make_unique<Impl>();
  return false;
}

QVPListValue QVPListDocument::Root() const {
  return impl_->loaded ? QVPListValue(&impl_->root) : QVPListValue();
}

static const Checked* AsChecked(const void* v) { return static_cast<const Checked*>(v); }

bool QVPListValue::IsDictionary() const { return value_ && AsChecked(value_)->kind == Kind::kDictionary; }

QVPListValue QVPListValue::Get(std::string_view key) const {
  if (!IsDictionary()) return QVPListValue();
  const Checked* v = AsChecked(value_)->dict->Find(key);
  return v ? QVPListValue(v) : QVPListValue();
}

bool QVPListValue::GetSInt32(int32_t* out) const {
  if (!value_) return false;
  const Checked* v = AsChecked(value_);
  if (v->kind != Kind::kInteger && v->kind != Kind::kReal) return false;
  // The low 32 bits, as CFNumberGetValue keeps them.
  *out = static_cast<int32_t>(QVNumberToInt64(v->kind == Kind::kReal, v->integer, v->real));
  return true;
}

bool QVPListValue::GetString(std::string_view* out) const {
  if (!value_ || AsChecked(value_)->kind != Kind::kString) return false;
  *out = AsChecked(value_)->text;
  return true;
}
