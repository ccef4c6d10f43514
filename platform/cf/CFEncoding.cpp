// Text encodings.  UTF-8 and UTF-16 are converted here; the legacy encodings go
// through ICU converters.  Mac Japanese has no ICU converter: it is Shift-JIS with
// a handful of single bytes mapped otherwise.
#include <unicode/ucnv.h>

#include <cstring>
#include <memory>

#include "CFInternal.h"

namespace {

// Converts between bytes in a named encoding and UTF-16 text, with QVDecodeBytes and QVEncodeChars
// as the two entry points that choose a path by encoding. ASCII and UTF-16 are handled in place,
// UTF-8 by shared helpers, and the rest by an ICU converter opened for each conversion and closed
// by its owning pointer. Mac Japanese splits its input between a small table and the Shift-JIS
// converter. Failure is reported as false, and the output string may then hold partial or scratch
// content, so callers should use it only after true.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A null name means the encoding is unknown here; Open and QVEncodingSupported both depend on
// that, so a new ICU-backed encoding needs only a line in this switch.
const char* IcuName(CFStringEncoding enc) {
  switch (enc) {
    case kCFStringEncodingMacRoman: return "macintosh";
    case kCFStringEncodingISOLatin1: return "ISO-8859-1";
    case kCFStringEncodingWindowsLatin1: return "windows-1252";
    case kCFStringEncodingShiftJIS: return "Shift_JIS";
    case kCFStringEncodingMacJapanese: return "Shift_JIS";
    case kCFStringEncodingDOSJapanese: return "windows-932";
    default: return nullptr;
  }
}

// The single bytes where Mac Japanese differs from Shift-JIS.
struct MacJapaneseByte {
  unsigned char byte;
  char16_t ch;
};
// Used in both directions: byte 0x80 decodes to a backslash and a backslash encodes to 0x80. No
// byte and no character occurs twice, so a match is unique either way, and none of the bytes lies
// in the lead-byte ranges tested by MacJapaneseDecode.
constexpr MacJapaneseByte kMacJapanese[] = {
    {0x5C, u'\u00A5'}, {0x80, u'\\'}, {0xA0, u'\u00A0'}, {0xFD, u'\u00A9'}, {0xFE, u'\u2122'}, {0xFF, u'\u2026'},
};

// Gives an empty pointer both for an unknown encoding and when ICU cannot open the converter.
Converter Open(CFStringEncoding enc) {
  const char* name = IcuName(enc);
  if (!name) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &err));
  if (U_FAILURE(err)) return nullptr;
  return c;
}

bool IcuDecode(const UInt8* bytes, size_t n, CFStringEncoding enc, std::u16string* out) {
  Converter c = Open(enc);
  if (!c) return false;
  UErrorCode err = U_ZERO_ERROR;
  // By default ICU puts a substitute character in place of malformed input; stopping turns such
  // input into an error, so decoding is strict.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return false;
  // The string serves as ICU's output buffer and is cut to the real length afterwards. A result
  // too long for it is an ICU error, so truncated text is not returned as a success.
  out->assign(n * 2 + 2, u'\0');
  int32_t len = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out->data()), static_cast<int32_t>(out->size()),
                              reinterpret_cast<const char*>(bytes), static_cast<int32_t>(n), &err);
  if (U_FAILURE(err)) return false;
  out->resize(static_cast<size_t>(len));
  return true;
}

// A lossByte of 0 makes encoding strict: one character the encoding lacks fails the whole call.
// Another value is written in place of each such character.
bool IcuEncode(const std::u16string& s, CFStringEncoding enc, std::string* out, UInt8 lossByte) {
  Converter c = Open(enc);
  if (!c) return false;
  UErrorCode err = U_ZERO_ERROR;
  if (lossByte) {
    char sub = static_cast<char>(lossByte);
    // The substitute must be set on the converter before the conversion, since the callback takes
    // it from there.
    ucnv_setSubstChars(c.get(), &sub, 1, &err);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
  } else {
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  }
  if (U_FAILURE(err)) return false;
  out->assign(s.size() * 4 + 4, '\0');
  int32_t len = ucnv_fromUChars(c.get(), out->data(), static_cast<int32_t>(out->size()),
                                reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &err);
  if (U_FAILURE(err)) return false;
  out->resize(static_cast<size_t>(len));
  return true;
}

bool MacJapaneseDecode(const UInt8* bytes, size_t n, std::u16string* out) {
  out->clear();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    // A run of ordinary bytes goes to the Shift-JIS converter whole, so that the
    // second byte of a double-byte character is never taken for a special byte.
    while (j < n) {
      // A lead byte takes the next byte with it unseen. In 0x83 0x5C the 0x5C is a second byte and
      // goes to the converter, whereas 0x5C standing alone ends the run and is looked up in the
      // table.
      unsigned char b = bytes[j];
      bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
      if (lead) {
        j += 2;
        continue;
      }
      bool special = false;
      for (auto& m : kMacJapanese) special |= (m.byte == b);
      if (special) break;
      ++j;
    }
    // A lead byte as the last byte moves j to n + 1, which shows that its second half is missing.
    if (j > n) return false;
    if (j > i) {
      std::u16string part;
      if (!IcuDecode(bytes + i, j - i, kCFStringEncodingShiftJIS, &part)) return false;
      *out += part;
    }
    // The scan stops before the end only at a special byte, so j < n means one is waiting to be
    // mapped. The run before it has already been added, which keeps the order of the text.
    if (j < n) {
      for (auto& m : kMacJapanese)
        if (m.byte == bytes[j]) out->push_back(m.ch);
      ++j;
    }
    i = j;
  }
  return true;
}

bool MacJapaneseEncode(const std::u16string& s, std::string* out, UInt8 lossByte) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    bool done = false;
    // The table is tried before the converter, so its characters get their Mac bytes even where
    // Shift-JIS has a different code for them.
    for (auto& m : kMacJapanese) {
      if (m.ch == s[i]) {
        out->push_back(static_cast<char>(m.byte));
        done = true;
      }
    }
    if (done) continue;
    // A high surrogate is passed on together with the unit after it, so that the converter sees a
    // pair as one character.
    size_t len = (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size()) ? 2 : 1;
    std::string piece;
    if (!IcuEncode(s.substr(i, len), kCFStringEncodingShiftJIS, &piece, lossByte)) return false;
    *out += piece;
    // The loop itself steps by one, so this skips only the second unit of a pair.
    i += len - 1;
  }
  return true;
}

}  // namespace

bool QVEncodingSupported(CFStringEncoding enc) {
  switch (enc) {
    case kCFStringEncodingUTF8: case kCFStringEncodingASCII: case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE: case kCFStringEncodingUTF16LE: case kCFStringEncodingMacJapanese:
      return true;
    default:
      return IcuName(enc) != nullptr;
  }
}

bool QVDecodeBytes(const UInt8* bytes, size_t n, CFStringEncoding enc, std::u16string* out) {
  switch (enc) {
    case kCFStringEncodingUTF8:
      return QVUTF8ToUTF16(reinterpret_cast<const char*>(bytes), n, out);
    case kCFStringEncodingASCII:
      out->clear();
      for (size_t i = 0; i < n; ++i) {
        if (bytes[i] >= 0x80) return false;
        out->push_back(bytes[i]);
      }
      return true;
    case kCFStringEncodingUTF16: case kCFStringEncodingUTF16BE: case kCFStringEncodingUTF16LE: {
      // UTF-16 units are two bytes wide, so an odd count means the text is cut off.
      if (n % 2) return false;
      bool big = enc == kCFStringEncodingUTF16BE;
      size_t i = 0;
      // Only plain UTF-16 looks for a byte-order mark and drops it: FE FF 00 41 decodes to the
      // single letter A. With an order named by the encoding, a leading mark stays in the text as
      // a character.
      if (enc == kCFStringEncodingUTF16 && n >= 2) {
        if (bytes[0] == 0xFE && bytes[1] == 0xFF) { big = true; i = 2; }
        else if (bytes[0] == 0xFF && bytes[1] == 0xFE) { big = false; i = 2; }
        else big = false;  // without a mark, the host's order
      }
      out->clear();
      for (; i < n; i += 2)
        out->push_back(static_cast<char16_t>(big ? (bytes[i] << 8) | bytes[i + 1] : (bytes[i + 1] << 8) | bytes[i]));
      return true;
    }
    case kCFStringEncodingMacJapanese:
      return MacJapaneseDecode(bytes, n, out);
    default:
      return IcuDecode(bytes, n, enc, out);
  }
}

bool QVEncodeChars(const std::u16string& s, CFStringEncoding enc, std::string* out, UInt8 lossByte) {
  switch (enc) {
    case kCFStringEncodingUTF8:
      if (QVUTF16ToUTF8(s, out)) return true;
      // Without a loss byte a failed conversion is final; otherwise the text is repaired in a copy
      // and converted again.
      if (!lossByte) return false;
      {
        std::u16string fixed = s;
        for (size_t i = 0; i < fixed.size(); ++i) {
          char16_t c = fixed[i];
          // A proper surrogate pair is stepped over whole; a surrogate reached by the next test
          // therefore has no partner and is replaced.
          if (c >= 0xD800 && c <= 0xDBFF && i + 1 < fixed.size() && fixed[i + 1] >= 0xDC00 && fixed[i + 1] <= 0xDFFF) ++i;
          else if (c >= 0xD800 && c <= 0xDFFF) fixed[i] = lossByte;
        }
        return QVUTF16ToUTF8(fixed, out);
      }
    case kCFStringEncodingASCII:
      out->clear();
      // Works on single UTF-16 units, so a character stored as a surrogate pair yields two loss
      // bytes.
      for (char16_t c : s) {
        if (c >= 0x80) {
          if (!lossByte) return false;
          out->push_back(static_cast<char>(lossByte));
        } else {
          out->push_back(static_cast<char>(c));
        }
      }
      return true;
    case kCFStringEncodingUTF16: case kCFStringEncodingUTF16BE: case kCFStringEncodingUTF16LE: {
      out->clear();
      // No byte-order mark is written. Plain UTF-16 comes out low byte first, the order
      // QVDecodeBytes assumes when it finds no mark. The letter A gives 41 00, or 00 41 in the
      // big-endian form.
      bool big = enc == kCFStringEncodingUTF16BE;
      for (char16_t c : s) {
        char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        if (big) { out->push_back(hi); out->push_back(lo); }
        else { out->push_back(lo); out->push_back(hi); }
      }
      return true;
    }
    case kCFStringEncodingMacJapanese:
      return MacJapaneseEncode(s, out, lossByte);
    default:
      return IcuEncode(s, enc, out, lossByte);
  }
}
