/*
 * Wraps libcrypto's AES and SHA-256 in the forms the password cipher uses. The main route hashes
 * the two halves of a 20-byte context into a key and a vector, then runs AES-256-CBC in place on
 * the caller's buffer with the pane's own padding. A second route works block by block: a schedule
 * from QV_TAL_AES_set_key is passed to CBC loops that call whichever block function they are
 * given. The SHA-256 state collects input into 64-byte blocks and must go through Init, Update and
 * Final in that order; Final empties it, so the next message needs Init again.
 */
#include "QVTalCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

// Lets unique_ptr free the context on every return path of RunBlocks.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Null for any other size. QV_TAL_AES_set_key uses that as its length check, and BlockOp uses it
// to recognise a schedule without a key.
const EVP_CIPHER* EcbFor(int keyBytes) {
  switch (keyBytes) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

// Runs libcrypto over whole blocks only, with its own padding off: the pane pads by its
// own rule, which libcrypto's PKCS#7 padding is not.
bool RunBlocks(const EVP_CIPHER* cipher, int encrypt, const uint8_t* key, const uint8_t* iv, uint8_t* out,
               const uint8_t* in, size_t length) {
  // Nothing to do counts as success; this happens when the caller's data holds no whole block.
  if (length == 0) return true;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt) != 1) return false;
  // With padding left on, encryption would write an extra block past the caller's length, and
  // decryption would reject the pane's padding as malformed.
  if (EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) return false;
  int outl = 0;
  if (EVP_CipherUpdate(ctx.get(), out, &outl, in, static_cast<int>(length)) != 1) return false;
  int finl = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out + outl, &finl) != 1) return false;
  // Whole blocks without padding must come out at the length they went in.
  return static_cast<size_t>(outl + finl) == length;
}

// Most significant byte first whatever the host's byte order: 0x01020304 becomes 01 02 03 04.
void WordsToBytes(const uint32_t words[4], uint8_t bytes[16]) {
  for (int i = 0; i < 4; ++i) {
    bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
    bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
    bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
    bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
  }
}

void BytesToWords(const uint8_t bytes[16], uint32_t words[4]) {
  // Each byte is widened to uint32_t before the shift, since a byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  for (int i = 0; i < 4; ++i)
    words[i] = (uint32_t{bytes[4 * i]} << 24) | (uint32_t{bytes[4 * i + 1]} << 16) |
               (uint32_t{bytes[4 * i + 2]} << 8) | uint32_t{bytes[4 * i + 3]};
}

// ECB on a single block is the bare AES step; chaining is left to the CBC loops. The block is
// rewritten only when libcrypto succeeds, and the byte copy is wiped either way.
void BlockOp(const QV_TAL_AES_KEY* schedule, uint32_t block[4], int encrypt) {
  if (!schedule || !block) return;
  const EVP_CIPHER* cipher = EcbFor(schedule->keyBytes);
  if (!cipher) return;
  uint8_t bytes[16];
  WordsToBytes(block, bytes);
  if (RunBlocks(cipher, encrypt, schedule->key, nullptr, bytes, bytes, sizeof bytes)) BytesToWords(bytes, block);
  OPENSSL_cleanse(bytes, sizeof bytes);
}

// Key and vector of a cipher context; wiped when they go out of scope.
struct DerivedKey {
  uint8_t key[32];
  uint8_t vector[16];
  bool ok = false;
  // The first digest fills the key directly, while the second needs a temporary because only 16 of
  // its 32 bytes are used. Check ok before using either field.
  explicit DerivedKey(const uint8_t* context) {
    uint8_t digest[32];
    ok = QV_TAL_SHA256(context, 10, key) != nullptr && QV_TAL_SHA256(context + 10, 10, digest) != nullptr;
    std::memcpy(vector, digest, sizeof vector);
    OPENSSL_cleanse(digest, sizeof digest);
  }
  ~DerivedKey() {
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(vector, sizeof vector);
  }
};

}  // namespace

// ---- AES ----

int QV_TAL_AES_set_key(QV_TAL_AES_KEY* schedule, const uint8_t* key, int keyBytes) {
  if (!schedule || !key || !EcbFor(keyBytes)) return 1;
  // Clearing first keeps the tail of a longer earlier key from staying behind a shorter new one.
  OPENSSL_cleanse(schedule, sizeof *schedule);
  std::memcpy(schedule->key, key, static_cast<size_t>(keyBytes));
  schedule->keyBytes = keyBytes;
  // Gives 10, 12 and 14 rounds for 16, 24 and 32 bytes, for example 24 / 4 + 6 = 12.
  schedule->rounds = keyBytes / 4 + 6;
  schedule->inverse = 0;
  return 0;
}

// Only sets the mark. BlockOp does not read it: the direction comes from calling the encrypt or
// the decrypt function, so a schedule works for both.
void QV_TAL_AES_convert_key(QV_TAL_AES_KEY* schedule) {
  if (schedule) schedule->inverse = 1;
}

void QV_TAL_AES_encrypt(const QV_TAL_AES_KEY* schedule, uint32_t block[4]) { BlockOp(schedule, block, 1); }

void QV_TAL_AES_decrypt(const QV_TAL_AES_KEY* schedule, uint32_t block[4]) { BlockOp(schedule, block, 0); }

// Because vector is carried forward, a long message can be passed in several calls, provided each
// piece but the last is a multiple of 16 bytes. blockOperation has to be an encrypting step.
void QV_TAL_AES_cbc_encrypt_com(const QV_TAL_AES_KEY* schedule, uint8_t* output, const uint8_t* input,
                                size_t length, uint8_t vector[16], QV_TAL_AES_BlockFn blockOperation) {
  if (!output || !input || !vector || !blockOperation) return;
  // A length of 40 handles the blocks at 0 and 16 and leaves the last 8 bytes alone.
  for (size_t off = 0; off + 16 <= length; off += 16) {
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(input[off + i] ^ vector[i]);
    uint32_t words[4];
    BytesToWords(bytes, words);
    blockOperation(schedule, words);
    WordsToBytes(words, output + off);
    std::memcpy(vector, output + off, 16);
  }
}

void QV_TAL_AES_cbc_decrypt_com(const QV_TAL_AES_KEY* schedule, uint8_t* output, const uint8_t* input,
                                size_t length, uint8_t vector[16], QV_TAL_AES_BlockFn blockOperation) {
  if (!output || !input || !vector || !blockOperation) return;
  for (size_t off = 0; off + 16 <= length; off += 16) {
    uint8_t cipherBlock[16];
    std::memcpy(cipherBlock, input + off, 16);  // output may be input
    uint32_t words[4];
    BytesToWords(cipherBlock, words);
    blockOperation(schedule, words);
    uint8_t plain[16];
    WordsToBytes(words, plain);
    for (int i = 0; i < 16; ++i) output[off + i] = static_cast<uint8_t>(plain[i] ^ vector[i]);
    // Chains on the saved ciphertext, since input + off may already hold plaintext when both
    // buffers are the same.
    std::memcpy(vector, cipherBlock, 16);
  }
}

int QV_TAL_AES_CBC_Encrypt(uint8_t* buffer, int32_t length, uint8_t noPadding, const uint8_t key[32],
                           const uint8_t vector[16], int32_t* outLength) {
  // Set before the checks, so an early return also leaves a defined length.
  if (outLength) *outLength = 0;
  if (!buffer || !key || !vector || !outLength || length < 0) return -1;
  int32_t total = length;
  if (!noPadding) {
    // The count less one, not the count: the printer's driver strips by this rule.
    const int32_t k = 16 - length % 16;
    // Example: length 20 gives k = 12, so twelve bytes of value 11 bring it to 32. A length of 32
    // gets a full extra block, sixteen bytes of 15, so the last byte always describes padding.
    std::memset(buffer + length, k - 1, static_cast<size_t>(k));
    total = length + k;
  }
  // Matters with noPadding, where the total may not be a multiple of 16; the bytes past the last
  // whole block are not encrypted.
  const size_t whole = static_cast<size_t>(total) / 16 * 16;
  if (!RunBlocks(EVP_aes_256_cbc(), 1, key, vector, buffer, buffer, whole)) return -1;
  *outLength = total;
  return 0;
}

int QV_TAL_AES_CBC_Decrypt(uint8_t* buffer, int32_t length, const uint8_t key[32], const uint8_t vector[16],
                           int64_t* outLength) {
  if (outLength) *outLength = -1;
  // At least one byte is needed because the last one is read as the padding value.
  if (!buffer || !key || !vector || !outLength || length < 1) return -1;
  const size_t whole = static_cast<size_t>(length) / 16 * 16;
  if (!RunBlocks(EVP_aes_256_cbc(), 0, key, vector, buffer, buffer, whole)) return -1;
  // The padding's other bytes are not compared; a count that does not fit shows as an
  // out length below 0, which the caller refuses.
  const int64_t p = buffer[length - 1];
  *outLength = int64_t{length} - p - 1;
  // Example: length 32 with last byte 11 gives an out length of 20 and clears bytes 20 to 31. With
  // last byte 255 the out length is -224, and the clearing stops at the buffer's 32 bytes instead
  // of running in front of it.
  const int64_t cleared = p + 1 < length ? p + 1 : length;
  std::memset(buffer + (length - cleared), 0, static_cast<size_t>(cleared));
  return 0;
}

int QV_TAL_AES_CBC_EncryptWord(uint8_t* buffer, int32_t length, uint8_t noPadding,
                               const uint8_t context[kQVCipherContextBytes], int32_t* outLength) {
  if (outLength) *outLength = 0;
  if (!context) return -1;
  // Lives only for this call; its destructor wipes the key and vector after the encryption
  // returns.
  DerivedKey derived(context);
  if (!derived.ok) return -1;
  return QV_TAL_AES_CBC_Encrypt(buffer, length, noPadding, derived.key, derived.vector, outLength);
}

int QV_TAL_AES_CBC_DecryptWord(uint8_t* buffer, int32_t length, const uint8_t context[kQVCipherContextBytes],
                               int64_t* outLength) {
  if (outLength) *outLength = -1;
  if (!context) return -1;
  DerivedKey derived(context);
  if (!derived.ok) return -1;
  return QV_TAL_AES_CBC_Decrypt(buffer, length, derived.key, derived.vector, outLength);
}

// ---- SHA-256 ----

QV_TAL_SHA256_CTX::~QV_TAL_SHA256_CTX() {
  EVP_MD_CTX_free(md);
  OPENSSL_cleanse(pending, sizeof pending);
}

// Leaves the block step alone, so one chosen with QV_TAL_SHA256_Setup survives Init and Final.
// Freeing a null md does nothing.
static void ResetState(QV_TAL_SHA256_CTX* state) {
  EVP_MD_CTX_free(state->md);
  state->md = nullptr;
  OPENSSL_cleanse(state->pending, sizeof state->pending);
  state->pendingBytes = 0;
}

// A replacement step has to follow the same convention: 0 to go on, anything else makes Update
// fail.
int sha256_block(QV_TAL_SHA256_CTX* state, const uint8_t block[64]) {
  if (!state || !state->md || !block) return -1;
  return EVP_DigestUpdate(state->md, block, 64) == 1 ? 0 : -1;
}

int QV_TAL_SHA256_Init(QV_TAL_SHA256_CTX* state) {
  if (!state) return -1;
  ResetState(state);
  // Fills in the default only when none is set, so Setup may be called before Init.
  if (!state->block) state->block = sha256_block;
  state->md = EVP_MD_CTX_new();
  if (!state->md || EVP_DigestInit_ex(state->md, EVP_sha256(), nullptr) != 1) {
    ResetState(state);
    return -1;
  }
  return 0;
}

// Example: 100 bytes send one block on and leave 36 pending; 30 more fill the block with 28, send
// it and leave 2. Null data is accepted with length 0.
int QV_TAL_SHA256_Update(QV_TAL_SHA256_CTX* state, const void* data, size_t length) {
  if (!state || !state->md || (!data && length)) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (length) {
    // Whole blocks are taken straight from the caller's data, but only while nothing is pending,
    // otherwise bytes would be hashed out of order.
    if (state->pendingBytes == 0 && length >= 64) {
      if (state->block(state, p) != 0) return -1;
      p += 64;
      length -= 64;
      continue;
    }
    size_t take = 64 - state->pendingBytes;
    if (take > length) take = length;
    std::memcpy(state->pending + state->pendingBytes, p, take);
    state->pendingBytes += take;
    p += take;
    length -= take;
    if (state->pendingBytes == 64) {
      if (state->block(state, state->pending) != 0) return -1;
      state->pendingBytes = 0;
    }
  }
  return 0;
}

int QV_TAL_SHA256_Final(uint8_t digest[32], QV_TAL_SHA256_CTX* state) {
  if (!state || !state->md || !digest) {
    // A failed call also clears the state, so it cannot be continued.
    if (state) ResetState(state);
    return -1;
  }
  // The message's last partial block and its length padding are libcrypto's to do.
  unsigned int n = 0;
  // The pending rest, at most 63 bytes, goes to libcrypto directly, so a replaced block step sees
  // only the message's whole blocks.
  const bool ok = EVP_DigestUpdate(state->md, state->pending, state->pendingBytes) == 1 &&
                  EVP_DigestFinal_ex(state->md, digest, &n) == 1 && n == 32;
  ResetState(state);
  return ok ? 0 : -1;
}

void QV_TAL_SHA256_Setup(QV_TAL_SHA256_CTX* state, QV_TAL_SHA256_BlockFn blockOperation) {
  if (state) state->block = blockOperation ? blockOperation : sha256_block;
}

uint8_t* QV_TAL_SHA256(const void* data, size_t length, uint8_t* digest) {
  // Used by every call without a digest buffer, so each such call overwrites the previous result;
  // copy it first, and do not make such calls from several threads at once.
  static uint8_t shared[32];
  uint8_t* out = digest ? digest : shared;
  QV_TAL_SHA256_CTX state;
  if (QV_TAL_SHA256_Init(&state) != 0 || QV_TAL_SHA256_Update(&state, data, length) != 0 ||
      QV_TAL_SHA256_Final(out, &state) != 0)
    return nullptr;
  return out;
}
