#include "QVStringsTable.h"

#include <cstdio>
#include <vector>

#include "QVUTF8.h"

namespace {

// For messages: a printable ASCII character appears in quotes, anything else as its code, so a tab
// gives U+0009.
std::string Shown(UniChar c) {
  if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
  char buf[16];
  snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

struct Failure {
  long line;
  std::string what;
};

// ---- decoding ----

bool DecodeUTF8(const UInt8* p, CFIndex n, std::vector<UniChar>* out, std::string* what) {
  size_t i = n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
  QVUTF8Fault fault = QVDecodeUTF8(p, static_cast<size_t>(n), &i, [out](uint32_t c) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out->push_back(static_cast<UniChar>(0xD800 + (c >> 10)));
      out->push_back(static_cast<UniChar>(0xDC00 + (c & 0x3FF)));
    } else {
      out->push_back(static_cast<UniChar>(c));
    }
  });
  switch (fault) {
    case QVUTF8Fault::kNone: return true;
    case QVUTF8Fault::kNoLead:
      *what = "byte " + std::to_string(i) + " is not UTF-8 (UTF-16 needs a byte-order mark)";
      break;
    case QVUTF8Fault::kCutOff: *what = "the text ends inside a UTF-8 sequence"; break;
    case QVUTF8Fault::kBrokenSequence: *what = "byte " + std::to_string(i) + " starts a broken UTF-8 sequence"; break;
    case QVUTF8Fault::kInvalid: *what = "byte " + std::to_string(i) + " starts an invalid UTF-8 sequence"; break;
  }
  return false;
}

// Expects an empty out, since the second pass checks all of it, and a byte-order mark in the first
// two bytes, which the caller has tested and the loop skips.
bool DecodeUTF16(const UInt8* p, CFIndex n, bool bigEndian, std::vector<UniChar>* out, std::string* what) {
  if (n % 2) {
    *what = "the UTF-16 text has an odd number of bytes";
    return false;
  }
  for (CFIndex i = 2; i < n; i += 2) {
    UniChar u = bigEndian ? static_cast<UniChar>(p[i] << 8 | p[i + 1]) : static_cast<UniChar>(p[i + 1] << 8 | p[i]);
    out->push_back(u);
  }
  for (size_t i = 0; i < out->size(); ++i) {
    UniChar u = (*out)[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < out->size() && (*out)[i + 1] >= 0xDC00 && (*out)[i + 1] <= 0xDFFF) {
      // Steps over the low half of a good pair, which would otherwise be taken for an unpaired
      // one.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      *what = "the UTF-16 text holds an unpaired surrogate";
      return false;
    }
  }
  return true;
}

// ---- parsing ----

class Parser {
 public:
  // Keeps a reference, so the text must outlive the parser.
  explicit Parser(const std::vector<UniChar>& text) : t_(text) {}

  // Reads entries of the form key = value; or just key; until the text ends. On failure the table
  // may already hold the earlier entries.
  bool Parse(CFMutableDictionaryRef table, Failure* f) {
    for (;;) {
      if (!SkipSpace(f)) return false;
      if (AtEnd()) return true;
      std::vector<UniChar> key, value;
      // Taken before the key is read, because a quoted key may run over several lines.
      long keyLine = line_;
      if (!String(&key, "a key", f)) return false;
      if (!SkipSpace(f)) return false;
      if (Peek() == ';') {
        ++i_;
        // A key on its own stands for itself: "OK"; maps OK to OK.
        value = key;
      } else if (Peek() == '=') {
        ++i_;
        if (!SkipSpace(f)) return false;
        if (!String(&value, "a value after '='", f)) return false;
        if (!SkipSpace(f)) return false;
        if (Peek() != ';') return Fail(f, line_, "expected ';' after the value of the key on line " + std::to_string(keyLine));
        ++i_;
      } else {
        return Fail(f, line_, "expected '=' or ';' after the key");
      }
      CFRef<CFStringRef> k(CFStringCreateWithCharacters(kCFAllocatorDefault, key.data(), static_cast<CFIndex>(key.size())));
      CFRef<CFStringRef> v(
          CFStringCreateWithCharacters(kCFAllocatorDefault, value.data(), static_cast<CFIndex>(value.size())));
      if (!k || !v) return Fail(f, keyLine, "out of memory");
      // A repeated key takes the later value. The dictionary retains both strings, so the holders
      // can release theirs.
      CFDictionarySetValue(table, k.get(), v.get());
    }
  }

 private:
  bool AtEnd() const { return i_ >= t_.size(); }
  // Gives 0 at the end, so it can be compared without a test first. A NUL in the text also gives
  // 0, so only AtEnd tells that the text is over.
  UniChar Peek() const { return AtEnd() ? 0 : t_[i_]; }

  // Returns false so that a caller can record the fault and leave in one statement.
  static bool Fail(Failure* f, long line, std::string what) {
    f->line = line;
    f->what = std::move(what);
    return false;
  }

  // Steps over one character, counting lines (CR LF, LF and a lone CR each end one).
  void Advance() {
    UniChar c = t_[i_++];
    // i_ has already moved, so Peek sees the next character: in CR LF the CR is not counted and
    // the LF is.
    if (c == '\n' || (c == '\r' && Peek() != '\n')) ++line_;
  }

  // Fails only on an unclosed block comment. A // comment is skipped up to its line end, which the
  // next round passes through Advance so that the line is counted.
  bool SkipSpace(Failure* f) {
    while (!AtEnd()) {
      UniChar c = Peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xFEFF || c == 0x2028 ||
          c == 0x2029) {
        Advance();
      } else if (c == '/' && i_ + 1 < t_.size() && t_[i_ + 1] == '*') {
        long start = line_;
        i_ += 2;
        for (;;) {
          if (AtEnd()) return Fail(f, start, "the comment that starts here is never closed");
          if (Peek() == '*' && i_ + 1 < t_.size() && t_[i_ + 1] == '/') {
            i_ += 2;
            break;
          }
          Advance();
        }
      } else if (c == '/' && i_ + 1 < t_.size() && t_[i_ + 1] == '/') {
        while (!AtEnd() && Peek() != '\n' && Peek() != '\r') ++i_;
      } else {
        return true;
      }
    }
    return true;
  }

  // The slash is a word character, so // starts a comment only where a word is not already being
  // read: a//b is one word.
  static bool IsWordChar(UniChar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
  }

  static int HexValue(UniChar c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A bare word has at least one character, as the first is tested before the loop, and no line
  // ends, so it needs no line counting.
  bool String(std::vector<UniChar>* out, const char* what, Failure* f) {
    if (AtEnd()) return Fail(f, line_, std::string("the table ends where ") + what + " should be");
    UniChar c = Peek();
    if (c == '"') return Quoted(out, f);
    if (IsWordChar(c)) {
      while (!AtEnd() && IsWordChar(Peek())) out->push_back(t_[i_++]);
      return true;
    }
    return Fail(f, line_, std::string("expected ") + what + " in double quotes, found " + Shown(c));
  }

  // Appends the text with its escapes resolved. Line breaks may stand inside the quotes and are
  // kept.
  bool Quoted(std::vector<UniChar>* out, Failure* f) {
    long start = line_;
    ++i_;  // the opening quote
    for (;;) {
      if (AtEnd()) return Fail(f, start, "the text in quotes that starts here is never closed");
      UniChar c = Peek();
      if (c == '"') {
        ++i_;
        return true;
      }
      // UTF-16 without a mark is decoded as UTF-8, where an ASCII letter brings a zero byte with
      // it; this is where that shows.
      if (c == 0) return Fail(f, line_, "a NUL character inside quotes (UTF-16 text needs a byte-order mark)");
      if (c != '\\') {
        out->push_back(c);
        Advance();
        continue;
      }
      ++i_;
      if (AtEnd()) return Fail(f, start, "the text in quotes that starts here is never closed");
      UniChar e = t_[i_++];
      switch (e) {
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        case '\'': out->push_back('\''); break;
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'r': out->push_back('\r'); break;
        case 'a': out->push_back('\a'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'v': out->push_back('\v'); break;
        case 'U':
        case 'u': {
          UniChar u = 0;
          if (!Hex4(&u)) return Fail(f, line_, "\\U needs four hexadecimal digits");
          if (u >= 0xD800 && u <= 0xDBFF) {
            // Stays 0 when no second escape follows, which then fails the range test below.
            // \Ud83d\Ude00 passes and gives one pair.
            UniChar low = 0;
            if (i_ + 1 < t_.size() && t_[i_] == '\\' && (t_[i_ + 1] == 'U' || t_[i_ + 1] == 'u')) {
              i_ += 2;
              if (!Hex4(&low)) return Fail(f, line_, "\\U needs four hexadecimal digits");
            }
            if (low < 0xDC00 || low > 0xDFFF)
              return Fail(f, line_, "\\U escape of a high surrogate without its low surrogate");
            out->push_back(u);
            out->push_back(low);
          } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return Fail(f, line_, "\\U escape of a low surrogate without its high surrogate");
          } else if (u == 0) {
            return Fail(f, line_, "\\U0000 (a NUL character)");
          } else {
            out->push_back(u);
          }
          break;
        }
        case '\n':
        case '\r':
          return Fail(f, line_, "a backslash at the end of a line");
        default:
          return Fail(f, line_, "unknown escape: a backslash before " + Shown(e));
      }
    }
  }

  // Takes exactly four digits: 00E9 gives 0xE9, and a fifth digit is left as ordinary text. On
  // failure out is untouched.
  bool Hex4(UniChar* out) {
    UInt32 v = 0;
    for (int k = 0; k < 4; ++k) {
      int h = AtEnd() ? -1 : HexValue(t_[i_]);
      if (h < 0) return false;
      v = v << 4 | static_cast<UInt32>(h);
      ++i_;
    }
    *out = static_cast<UniChar>(v);
    return true;
  }

  const std::vector<UniChar>& t_;
  size_t i_ = 0;
  long line_ = 1;
};

}  // namespace

CFDictionaryRef QVStringsTableCreateFromData(const UInt8* bytes, CFIndex length, std::string* error) {
  std::string what;
  std::vector<UniChar> text;
  bool decoded;
  // Null bytes with length 0 are allowed and, like an empty file, give an empty dictionary.
  if (length < 0 || (!bytes && length > 0)) {
    decoded = false;
    what = "no data";
  } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    decoded = DecodeUTF16(bytes, length, false, &text, &what);
  } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    decoded = DecodeUTF16(bytes, length, true, &text, &what);
  } else {
    decoded = DecodeUTF8(bytes, length, &text, &what);
  }
  if (!decoded) {
    if (error) *error = what;
    return nullptr;
  }
  // These callbacks retain the strings and compare keys by content, so any string with equal text
  // finds the entry.
  CFRef<CFMutableDictionaryRef> table(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks));
  if (!table) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  Failure f{0, {}};
  if (!Parser(text).Parse(table.get(), &f)) {
    if (error) *error = "line " + std::to_string(f.line) + ": " + f.what;
    return nullptr;
  }
  // Hands the reference to the caller, who must release it.
  return table.release();
}
