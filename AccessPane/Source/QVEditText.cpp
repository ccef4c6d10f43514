/*
 * Codes values as text for storage in a dictionary and decodes them again. On the way in a value
 * becomes text, then UTF-8 bytes in a fixed buffer, then for passwords ciphertext, then
 * hexadecimal characters; loading runs the steps backwards. Save and Load hold the shared
 * dictionary handling and take the codec as a function pointer, so the public functions differ
 * only in the codec and identifiers they pass. A password has to be loaded with the identifier
 * pair it was saved under, since the pair selects both the form and the key.
 */
#include "QVEditText.h"

#include <openssl/crypto.h>

#include <cstring>

#include "QVAesCipher.h"
#include "QVCFUtilities.h"

namespace {

// Plain and cipher text of passwords pass through these buffers; they are wiped on
// every way out.
template <size_t N>
struct WipedBuffer {
  // The zero fill is relied on: FillTemplate writes only the leading digits and leaves the rest of
  // the template as it starts.
  UInt8 b[N] = {};
  ~WipedBuffer() { OPENSSL_cleanse(b, N); }
  char* chars() { return reinterpret_cast<char*>(b); }
};

const char kUpperHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

// 'F' gives 70 - 55 = 15 and '7' gives 55 - 48 = 7. A lower-case 'a' gives 42, so "0a" would
// decode to 0x2A: the input has to use the upper-case digits of kUpperHex.
int MFPDigit(unsigned char c) { return c >= 'A' ? c - 55 : c - 48; }

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

SInt32 EncodeHex(const UInt8* bytes, char* chars, SInt32 n, const char* digits) {
  if (!bytes || !chars) return 0;
  if (n <= 0) {
    chars[0] = 0;
    return 0;
  }
  for (SInt32 i = 0; i < n; ++i) {
    // Two characters are written for each byte read, so chars must not overlap bytes: the first
    // pair would overwrite bytes[1] before it is read.
    chars[2 * i] = digits[bytes[i] >> 4];
    chars[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  chars[2 * n] = 0;
  return 2 * n;
}

// Pairs of characters to bytes; the missing partner of an odd last character is '0'.
template <class PairFn>
SInt32 DecodePairs(const char* chars, UInt8* bytes, SInt32 n, PairFn pair) {
  if (!chars || !bytes) return 0;
  if (n <= 0) {
    bytes[0] = 0;
    return 0;
  }
  // Rounds up without forming n + 1, which could overflow: 5 characters give (5 - 1) / 2 + 1 = 3
  // bytes, and 4 give 2.
  const SInt32 count = (n - 1) / 2 + 1;
  for (SInt32 i = 0; i < count; ++i) {
    const unsigned char hi = static_cast<unsigned char>(chars[2 * i]);
    // '0' is worth 0 in all three pair functions, so a lone '4' gives 0x40 in each.
    const unsigned char lo = 2 * i + 1 < n ? static_cast<unsigned char>(chars[2 * i + 1]) : '0';
    bytes[i] = static_cast<UInt8>(pair(hi, lo) & 0xFF);
  }
  bytes[count] = 0;
  return count;
}

// The text's UTF-8 bytes up to the first zero byte, when they fit in 255.
bool Utf8Of(CFStringRef text, WipedBuffer<kQVEditTextMaxBytes + 1>* buf, SInt32* n) {
  if (!text || CFGetTypeID(text) != CFStringGetTypeID()) return false;
  // A text that does not fit fails as a whole instead of being cut, so no multi-byte character is
  // split.
  if (!CFStringGetCString(text, buf->chars(), kQVEditTextMaxBytes + 1, kCFStringEncodingUTF8)) return false;
  *n = static_cast<SInt32>(strnlen(buf->chars(), kQVEditTextMaxBytes + 1));
  return true;
}

// The stored text as ASCII, when it has at most maxChars characters.
template <size_t N>
bool AsciiOf(CFStringRef stored, CFIndex maxChars, WipedBuffer<N>* buf, SInt32* n) {
  if (!stored || CFGetTypeID(stored) != CFStringGetTypeID()) return false;
  if (CFStringGetLength(stored) > maxChars) return false;
  if (!CFStringGetCString(stored, buf->chars(), static_cast<CFIndex>(N), kCFStringEncodingASCII)) return false;
  *n = static_cast<SInt32>(strnlen(buf->chars(), N));
  return true;
}

// CFStringCreateWithBytes gives nullptr for bytes that are not valid UTF-8; both text decoders get
// that test from here.
CFStringRef Utf8Text(const UInt8* bytes, SInt32 n) {
  return CFStringCreateWithBytes(kCFAllocatorDefault, bytes, n, kCFStringEncodingUTF8, false);
}

CFStringRef AsciiText(const char* chars, SInt32 n) {
  return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(chars), n,
                                 kCFStringEncodingASCII, false);
}

// Saving and loading both decide here, so the same identifiers lead to the same stored form. A
// change on one side only would have ciphertext read as plain digits.
bool PlainKeyRecord(UInt32 identifier, UInt32 subIdentifier) {
  return identifier == kQVAesNoKeyRecord || subIdentifier == kQVAesNoKeyRecord;
}

// The 256-byte key template: the file's 20 digits, then zero bytes.
void FillTemplate(const QVAccessKeySettings& settings, WipedBuffer<kQVKeyTemplateBytes>* tmpl) {
  std::memcpy(tmpl->b, settings.keyTemplate, kQVKeyTemplateDigits);
}

void Save(CFMutableDictionaryRef dict, CFStringRef key, CFTypeRef value, CFStringRef (*code)(CFStringRef, UInt32, UInt32),
          UInt32 identifier, UInt32 subIdentifier) {
  if (!dict || !key || !value) return;
  CFRef<CFStringRef> text(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%@"), value));
  if (CFStringIsEmpty(text)) return;
  CFRef<CFStringRef> coded(code(text, identifier, subIdentifier));
  if (coded) CFDictionarySetValue(dict, key, coded.get());
}

// *text is replaced without releasing what it held, and a decoded text belongs to the caller.
void Load(CFDictionaryRef dict, CFStringRef key, CFStringRef* text, CFStringRef (*decode)(CFStringRef, UInt32, UInt32),
          UInt32 identifier, UInt32 subIdentifier) {
  if (!text) return;
  CFStringRef stored = static_cast<CFStringRef>(CFDictionaryGetValueWithType(dict, key, kQVTypeCodeString));
  if (!stored) return;
  *text = decode(stored, identifier, subIdentifier);
}

CFStringRef EncodePlain(CFStringRef text, UInt32, UInt32) { return QVCFStringEncode(text); }
CFStringRef DecodePlain(CFStringRef stored, UInt32, UInt32) { return QVCFStringDecode(stored); }
CFStringRef EncodePassword(CFStringRef text, UInt32 identifier, UInt32 subIdentifier) {
  return PlainKeyRecord(identifier, subIdentifier) ? QVCFStringEncode(text)
                                                   : QVCFStringEncodeWithEncrypt(text, identifier, subIdentifier);
}
CFStringRef DecodePassword(CFStringRef stored, UInt32 identifier, UInt32 subIdentifier) {
  return PlainKeyRecord(identifier, subIdentifier) ? QVCFStringDecode(stored)
                                                   : QVCFStringDecodeWithDecrypt(stored, identifier, subIdentifier);
}

}  // namespace

// ---- byte codecs ----

SInt32 QVCStringEncodeMFP(const UInt8* bytes, char* chars, SInt32 n) { return EncodeHex(bytes, chars, n, kUpperHex); }

SInt32 QVCStringDecodeMFP(const char* chars, UInt8* bytes, SInt32 n) {
  return DecodePairs(chars, bytes, n, [](unsigned char hi, unsigned char lo) { return 16 * MFPDigit(hi) + MFPDigit(lo); });
}

SInt32 QVCStringEncodeASCII(const UInt8* bytes, char* chars, SInt32 n) { return EncodeHex(bytes, chars, n, kLowerHex); }

SInt32 QVCStringDecodeASCII(const char* chars, UInt8* bytes, SInt32 n) {
  return DecodePairs(chars, bytes, n, [](unsigned char hi, unsigned char lo) { return 16 * HexDigit(hi) + HexDigit(lo); });
}

SInt32 QVCStringEncode(const UInt8* bytes, char* chars, SInt32 n) {
  if (!bytes || !chars) return 0;
  if (n <= 0) {
    chars[0] = 0;
    return 0;
  }
  for (SInt32 i = 0; i < n; ++i) {
    const int high = bytes[i] >> 4;
    // Byte 0x4F gives '4' and '?' (15 + 48 = 63); byte 0x9C gives ')' (9 + 32 = 41) and '<' (12 +
    // 48 = 60). The low half therefore runs past '9' into punctuation, not into letters.
    chars[2 * i] = static_cast<char>(high + (bytes[i] < 0x80 ? '0' : 0x20));
    chars[2 * i + 1] = static_cast<char>((bytes[i] & 0x0F) + '0');
  }
  chars[2 * n] = 0;
  return 2 * n;
}

SInt32 QVCStringDecode(const char* chars, UInt8* bytes, SInt32 n) {
  // Either offset of the first character vanishes modulo 256, as 16 * 0x30 and 16 * 0x20 are both
  // multiples of it. For ')' and '<' this is 656 + 60 - 48 = 668, which leaves 156, or 0x9C.
  return DecodePairs(chars, bytes, n, [](unsigned char hi, unsigned char lo) { return 16 * hi + lo - 48; });
}

// ---- text codecs ----

CFStringRef QVCFStringEncode(CFStringRef text) {
  WipedBuffer<kQVEditTextMaxBytes + 1> utf8;
  SInt32 n = 0;
  if (!Utf8Of(text, &utf8, &n)) return nullptr;
  WipedBuffer<kQVPlainStoredMaxChars + 1> digits;
  const SInt32 count = QVCStringEncodeMFP(utf8.b, digits.chars(), n);
  return AsciiText(digits.chars(), count);
}

CFStringRef QVCFStringDecode(CFStringRef stored) {
  WipedBuffer<kQVPlainStoredMaxChars + 1> chars;
  SInt32 n = 0;
  if (!AsciiOf(stored, kQVPlainStoredMaxChars, &chars, &n)) return nullptr;
  WipedBuffer<kQVEditTextMaxBytes + 1> bytes;
  const SInt32 m = QVCStringDecodeMFP(chars.chars(), bytes.b, n);
  // The text ends at the first zero byte: 410042 decodes to three bytes and gives "A".
  return Utf8Text(bytes.b, static_cast<SInt32>(strnlen(bytes.chars(), static_cast<size_t>(m))));
}

CFStringRef QVCFStringEncodeWithEncrypt(CFStringRef text, UInt32 identifier, UInt32 subIdentifier) {
  WipedBuffer<kQVEditTextMaxBytes + 1> utf8;
  SInt32 n = 0;
  if (!Utf8Of(text, &utf8, &n)) return nullptr;
  // The cipher works in place and padding needs room: 255 bytes grow to 256, and a full 16 grow to
  // 32. The plain text is copied here for that reason.
  WipedBuffer<kQVEditTextMaxBytes + 2> work;
  std::memcpy(work.b, utf8.b, static_cast<size_t>(n));

  QVAccessKeySettings settings;
  // Identifier 0 needs the key file here too, because FillTemplate takes the template's digits
  // from it.
  if (QVAccessKeySettingsLoad(&settings) != 0) return nullptr;
  WipedBuffer<kQVKeyTemplateBytes> tmpl;
  FillTemplate(settings, &tmpl);
  // Preset to 0 because the cipher leaves it untouched when it finds no key material, which the
  // test below then catches.
  SInt32 cipherBytes = 0;
  QVAesEncryptionWithSettings(settings, work.b, n, 0, tmpl.b, &cipherBytes, identifier, subIdentifier);
  // No ciphertext means the cipher did not run: nothing must be stored in its place.
  if (cipherBytes <= 0 || cipherBytes > kQVEncryptedStoredMaxChars / 2) return nullptr;

  WipedBuffer<kQVEncryptedStoredMaxChars + 1> digits;
  const SInt32 count = QVCStringEncodeMFP(work.b, digits.chars(), cipherBytes);
  return AsciiText(digits.chars(), count);
}

CFStringRef QVCFStringDecodeWithDecrypt(CFStringRef stored, UInt32 identifier, UInt32 subIdentifier) {
  WipedBuffer<kQVEncryptedStoredMaxChars + 1> chars;
  SInt32 n = 0;
  if (!AsciiOf(stored, kQVEncryptedStoredMaxChars, &chars, &n)) return nullptr;
  WipedBuffer<kQVEncryptedStoredMaxChars / 2 + 1> work;
  const SInt32 m = QVCStringDecodeMFP(chars.chars(), work.b, n);
  // Settled before the key file is read, so an empty stored text loads even without one.
  if (m == 0) return CFStringCreateWithCString(kCFAllocatorDefault, "", kCFStringEncodingASCII);

  QVAccessKeySettings settings;
  if (QVAccessKeySettingsLoad(&settings) != 0) return nullptr;
  WipedBuffer<kQVKeyTemplateBytes> tmpl;
  FillTemplate(settings, &tmpl);
  // Stays at -1 unless the cipher reports a length, so an identifier pair without key material
  // ends in nullptr.
  SInt64 plainBytes = -1;
  QVAesDecryptionWithSettings(settings, work.b, m, tmpl.b, &plainBytes, identifier, subIdentifier);
  if (plainBytes < 0) return nullptr;

  // The text ends at the first '+', a zero byte or the out length, whichever comes first.
  SInt32 len = 0;
  while (len < plainBytes && work.b[len] != 0 && work.b[len] != '+') ++len;
  // Decrypted bytes "ab+cd" stop the loop at len 2 and give "ab"; a plainBytes of 0 gives the
  // empty text.
  return Utf8Text(work.b, len);
}

// ---- storing and loading ----

void SaveEditText(CFMutableDictionaryRef dict, CFStringRef key, CFTypeRef value) {
  // The zeros only fill the codec's signature. EncodePlain ignores them, so they do not select the
  // cipher's template case.
  Save(dict, key, value, EncodePlain, 0, 0);
}

void SaveEditTextNumber(CFMutableDictionaryRef dict, CFStringRef key, CFTypeRef value) {
  Save(dict, key, value, EncodePlain, 0, 0);
}

void SaveEditTextPassword(CFMutableDictionaryRef dict, CFStringRef key, UInt32 identifier, UInt32 subIdentifier,
                          CFTypeRef value) {
  Save(dict, key, value, EncodePassword, identifier, subIdentifier);
}

void LoadEditText(CFDictionaryRef dict, CFStringRef key, CFStringRef* text) { Load(dict, key, text, DecodePlain, 0, 0); }

void LoadEditTextNumber(CFDictionaryRef dict, CFStringRef key, CFStringRef* text) {
  Load(dict, key, text, DecodePlain, 0, 0);
}

void LoadEditTextPassword(CFDictionaryRef dict, CFStringRef key, UInt32 identifier, UInt32 subIdentifier,
                          CFStringRef* text) {
  Load(dict, key, text, DecodePassword, identifier, subIdentifier);
}
