/*
 * Turns an identifier pair into a cipher context and runs the AES-CBC word routines over the
 * caller's buffer with it. The public cipher functions test their pointers and obtain the key
 * settings, then share Encrypt or Decrypt, which build the context on the stack and wipe it on
 * leaving. They return no status: a caller has to preset *outLength to a value it can recognise,
 * because a failed key load or lookup leaves it alone.
 */
#include "QVAesCipher.h"

#include <openssl/crypto.h>

#include <cstring>

#include "QVTalCrypto.h"

namespace {

// Identifier 0 takes the template's first 20 bytes as they stand; every other identifier
// the selected material, byte i at the position that placement entry i names.
bool BuildContext(const QVAccessKeySettings* settings, const UInt8* keyTemplate, UInt32 identifier,
                  UInt32 subIdentifier, UInt8 context[kQVCipherContextBytes]) {
  if (identifier == 0) {
    std::memcpy(context, keyTemplate, kQVCipherContextBytes);
    return true;
  }
  if (!settings || settings->table.empty()) return false;
  const UInt8* material = QVAesKeyLookup(settings->table.data(), identifier, subIdentifier);
  if (!material) return false;
  // With 5 as placement entry 0, material[0] goes to context[5]. The entries serve as indexes as
  // they stand, so each must lie below kQVCipherContextBytes, and a repeated one would overwrite a
  // material byte.
  for (int i = 0; i < kQVAesMaterialBytes; ++i) context[settings->placement[i]] = material[i];
  return true;
}

struct Context {
  UInt8 bytes[kQVCipherContextBytes] = {};
  // OPENSSL_cleanse is used because a plain memset of memory about to go out of scope may be
  // dropped as a dead store.
  ~Context() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

void Encrypt(const QVAccessKeySettings* settings, UInt8* buffer, SInt32 length, UInt8 noPadding,
             const UInt8* keyTemplate, SInt32* outLength, UInt32 identifier, UInt32 subIdentifier) {
  Context ctx;
  if (!BuildContext(settings, keyTemplate, identifier, subIdentifier, ctx.bytes)) return;
  int32_t out = 0;
  QV_TAL_AES_CBC_EncryptWord(buffer, length, noPadding, ctx.bytes, &out);
  *outLength = out;
}

void Decrypt(const QVAccessKeySettings* settings, UInt8* buffer, SInt32 length, const UInt8* keyTemplate,
             SInt64* outLength, UInt32 identifier, UInt32 subIdentifier) {
  Context ctx;
  if (!BuildContext(settings, keyTemplate, identifier, subIdentifier, ctx.bytes)) return;
  // Starts below 0, so a cipher call that set no length would be reported as a failure and not as
  // an empty plain text.
  int64_t out = -1;
  QV_TAL_AES_CBC_DecryptWord(buffer, length, ctx.bytes, &out);
  *outLength = out;
}

}  // namespace

void QVAesEncryptionWithSettings(const QVAccessKeySettings& settings, UInt8* buffer, SInt32 length, UInt8 noPadding,
                                 const UInt8* keyTemplate, SInt32* outLength, UInt32 identifier,
                                 UInt32 subIdentifier) {
  if (!buffer || !keyTemplate || !outLength) return;
  Encrypt(&settings, buffer, length, noPadding, keyTemplate, outLength, identifier, subIdentifier);
}

void QVAesDecryptionWithSettings(const QVAccessKeySettings& settings, UInt8* buffer, SInt32 length,
                                 const UInt8* keyTemplate, SInt64* outLength, UInt32 identifier,
                                 UInt32 subIdentifier) {
  if (!buffer || !keyTemplate || !outLength) return;
  Decrypt(&settings, buffer, length, keyTemplate, outLength, identifier, subIdentifier);
}

void AesEncryption(UInt8* buffer, SInt32 length, UInt8 noPadding, const UInt8* keyTemplate, SInt32* outLength,
                   UInt32 identifier, UInt32 subIdentifier) {
  if (!buffer || !keyTemplate || !outLength) return;
  QVAccessKeySettings settings;
  // The order of the tests matters: identifier 0 takes its context from the template alone and so
  // works without a key file.
  if (identifier != 0 && QVAccessKeySettingsLoad(&settings) != 0) return;
  Encrypt(&settings, buffer, length, noPadding, keyTemplate, outLength, identifier, subIdentifier);
}

void AesDecryption(UInt8* buffer, SInt32 length, const UInt8* keyTemplate, SInt64* outLength, UInt32 identifier,
                   UInt32 subIdentifier) {
  if (!buffer || !keyTemplate || !outLength) return;
  QVAccessKeySettings settings;
  if (identifier != 0 && QVAccessKeySettingsLoad(&settings) != 0) return;
  Decrypt(&settings, buffer, length, keyTemplate, outLength, identifier, subIdentifier);
}

// Identifier 0 is no special case here; it is looked up in the table like the others.
int GetAesKey(UInt32 identifier, UInt32 subIdentifier, UInt8 material[kQVAesMaterialBytes]) {
  if (!material) return -1;
  QVAccessKeySettings settings;
  if (QVAccessKeySettingsLoad(&settings) != 0) return -1;
  const UInt8* found = QVAesKeyLookup(settings.table.data(), identifier, subIdentifier);
  if (!found) return -1;
  // Copied out because settings, whose table was searched, ends with this call.
  std::memcpy(material, found, kQVAesMaterialBytes);
  return 0;
}
