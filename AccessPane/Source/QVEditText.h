// The stored forms of the security pane's text fields.  Names are kept as upper-case
// hexadecimal of their UTF-8 bytes; passwords are encrypted (QVAesCipher.h) and the
// ciphertext kept in the same hexadecimal form.  The printer's driver reads both forms,
// so digit case, byte order and padding are fixed.
#pragma once

#include "CoreFoundation.h"

enum {
  kQVEditTextMaxBytes = 255,        // longest text that is coded
  kQVPlainStoredMaxChars = 510,     // longest stored text the plain decoder accepts
  kQVEncryptedStoredMaxChars = 512, // longest stored text the decrypting decoder accepts
};

// ---- storing and loading one value of the model dictionary ----

// Stores the "%@" text of value under key in the plain form.  Nothing is stored (the key
// keeps what it held) when the text is empty or cannot be coded.
void SaveEditText(CFMutableDictionaryRef dict, CFStringRef key, CFTypeRef value);
void SaveEditTextNumber(CFMutableDictionaryRef dict, CFStringRef key, CFTypeRef value);
// The same, encrypted under the key record (identifier, subIdentifier); in the plain form
// when either is 0xFFFFFFFF.
void SaveEditTextPassword(CFMutableDictionaryRef dict, CFStringRef key, UInt32 identifier, UInt32 subIdentifier,
                          CFTypeRef value);

// When dict holds a string under key, *text receives a new text decoded from it, or
// nullptr when it cannot be decoded; otherwise *text is left as it is.
void LoadEditText(CFDictionaryRef dict, CFStringRef key, CFStringRef* text);
void LoadEditTextNumber(CFDictionaryRef dict, CFStringRef key, CFStringRef* text);
void LoadEditTextPassword(CFDictionaryRef dict, CFStringRef key, UInt32 identifier, UInt32 subIdentifier,
                          CFStringRef* text);

// ---- text codecs (a new text owned by the caller, nullptr on failure) ----

// At most 255 UTF-8 bytes, stored as 2 digits a byte.
CFStringRef QVCFStringEncode(CFStringRef text);
// ASCII of at most 510 characters that decodes to valid UTF-8.
CFStringRef QVCFStringDecode(CFStringRef stored);
// At most 255 UTF-8 bytes, padded and encrypted, the ciphertext as 2 digits a byte.
// nullptr also when the key file is unusable.
CFStringRef QVCFStringEncodeWithEncrypt(CFStringRef text, UInt32 identifier, UInt32 subIdentifier);
// ASCII of at most 512 characters; the empty text gives the empty text.  The result is
// the decrypted bytes in front of the first '+' or zero byte.  nullptr when the padding
// does not fit, the bytes are not valid UTF-8 or the key file is unusable.
CFStringRef QVCFStringDecodeWithDecrypt(CFStringRef stored, UInt32 identifier, UInt32 subIdentifier);

// ---- byte codecs: n bytes to 2n characters and back ----
// The encoders write 2n characters and a zero terminator (2n + 1 in all) and return 2n;
// for n of 0 or less only the terminator and 0.  The decoders read n characters and
// write floor((n - 1) / 2) + 1 bytes and a zero terminator, returning the byte count; for
// n of 0 or less only the terminator and 0.  Of an odd count the last byte's missing
// second character counts as '0'; no character past n is read.  With a missing argument
// they write nothing and return 0.

// "%02X" for each byte.
SInt32 QVCStringEncodeMFP(const UInt8* bytes, char* chars, SInt32 n);
// A character from 'A' on is worth its code less 55, any other its code less 48; the
// byte is 16 times the first plus the second, modulo 256.  Input is not tested.
SInt32 QVCStringDecodeMFP(const char* chars, UInt8* bytes, SInt32 n);
// Lower-case hexadecimal.
SInt32 QVCStringEncodeASCII(const UInt8* bytes, char* chars, SInt32 n);
// Hexadecimal of either case; a character that is no hexadecimal digit is worth 0.
SInt32 QVCStringDecodeASCII(const char* chars, UInt8* bytes, SInt32 n);
// High four bits plus '0' (plus 0x20 for bytes from 0x80), then low four bits plus '0'.
SInt32 QVCStringEncode(const UInt8* bytes, char* chars, SInt32 n);
// (16 times the first plus the second less 48) modulo 256, which undoes QVCStringEncode.
SInt32 QVCStringDecode(const char* chars, UInt8* bytes, SInt32 n);
