// The cipher entry points of the stored passwords: the cipher context from the key
// table (or the key template, for identifier 0) and AES-256-CBC in place.
#pragma once

#include "CoreFoundation.h"
#include "QVAccessKeys.h"

enum { kQVKeyTemplateBytes = 256 };

// Encrypts buffer in place (with noPadding 0 it needs room for length rounded up to
// the next multiple of 16 above it); *outLength receives the ciphertext length.  Does
// nothing when buffer, keyTemplate or outLength is missing, or, for an identifier other
// than 0, when the key file is unusable (logged; *outLength untouched).
void AesEncryption(UInt8* buffer, SInt32 length, UInt8 noPadding, const UInt8* keyTemplate, SInt32* outLength,
                   UInt32 identifier, UInt32 subIdentifier);
// Decrypts buffer in place and removes the padding; *outLength receives the plain
// length, below 0 when the padding does not fit.  Does nothing in the same cases.
void AesDecryption(UInt8* buffer, SInt32 length, const UInt8* keyTemplate, SInt64* outLength, UInt32 identifier,
                   UInt32 subIdentifier);
// The 20 bytes of key material that the lookup selects: 0, or -1 without a usable key
// file (material untouched).
int GetAesKey(UInt32 identifier, UInt32 subIdentifier, UInt8 material[kQVAesMaterialBytes]);

// The same two with key settings already read (the text codecs read them once per value).
void QVAesEncryptionWithSettings(const QVAccessKeySettings& settings, UInt8* buffer, SInt32 length, UInt8 noPadding,
                                 const UInt8* keyTemplate, SInt32* outLength, UInt32 identifier,
                                 UInt32 subIdentifier);
void QVAesDecryptionWithSettings(const QVAccessKeySettings& settings, UInt8* buffer, SInt32 length,
                                 const UInt8* keyTemplate, SInt64* outLength, UInt32 identifier,
                                 UInt32 subIdentifier);
