// The building blocks of the password cipher: AES (FIPS-197) in CBC mode and SHA-256
// (FIPS 180-4).  The arithmetic is libcrypto's; these functions only give it the shape
// the cipher's callers expect (in-place buffers, the pane's padding rule, big-endian
// block words, a replaceable SHA-256 block step).
#pragma once

#include <cstddef>
#include <cstdint>

enum { kQVAesBlockBytes = 16, kQVSha256DigestBytes = 32, kQVSha256BlockBytes = 64, kQVCipherContextBytes = 20 };

// ---- AES ----

// A key schedule.  libcrypto expands the key itself, so the schedule keeps the key and
// the number of rounds it stands for.
struct QV_TAL_AES_KEY {
  uint8_t key[32];
  int keyBytes;  // 16, 24 or 32; 0 before QV_TAL_AES_set_key succeeded
  int rounds;    // 10, 12 or 14
  int inverse;   // 1 once converted for decryption
};

// Expands a 16-, 24- or 32-byte key: 0; any other length: 1, schedule untouched.
int QV_TAL_AES_set_key(QV_TAL_AES_KEY* schedule, const uint8_t* key, int keyBytes);
// Turns an encryption schedule into the decryption schedule.
void QV_TAL_AES_convert_key(QV_TAL_AES_KEY* schedule);

// One 16-byte block held as four big-endian 32-bit words (word 0 = bytes 0 to 3), in
// place.  A schedule that was never set leaves the block as it is.
typedef void (*QV_TAL_AES_BlockFn)(const QV_TAL_AES_KEY* schedule, uint32_t block[4]);
void QV_TAL_AES_encrypt(const QV_TAL_AES_KEY* schedule, uint32_t block[4]);
void QV_TAL_AES_decrypt(const QV_TAL_AES_KEY* schedule, uint32_t block[4]);

// CBC over the whole 16-byte blocks of length (a shorter rest is neither read nor
// written); output may equal input.  The vector ends holding the last ciphertext block.
void QV_TAL_AES_cbc_encrypt_com(const QV_TAL_AES_KEY* schedule, uint8_t* output, const uint8_t* input,
                                size_t length, uint8_t vector[16], QV_TAL_AES_BlockFn blockOperation);
void QV_TAL_AES_cbc_decrypt_com(const QV_TAL_AES_KEY* schedule, uint8_t* output, const uint8_t* input,
                                size_t length, uint8_t vector[16], QV_TAL_AES_BlockFn blockOperation);

// AES-256-CBC in place.  With noPadding 0 the k = 16 - (length mod 16) bytes of value
// k - 1 are appended first, so the buffer needs room for length rounded up to the next
// multiple of 16 above it; *outLength receives the ciphertext length (length + k, or
// length with noPadding set, whose short last part stays as it is).  0, or -1 with
// *outLength 0 for a negative length or a failure of libcrypto.
int QV_TAL_AES_CBC_Encrypt(uint8_t* buffer, int32_t length, uint8_t noPadding, const uint8_t key[32],
                           const uint8_t vector[16], int32_t* outLength);
// Decrypts the whole blocks of length in place, then takes the last byte p for the
// padding: *outLength = length - p - 1 (below 0 when it does not fit) and the last
// p + 1 bytes, never more than length, become zero.  0, or -1 with *outLength -1 for a
// length below 1 or a failure of libcrypto.
int QV_TAL_AES_CBC_Decrypt(uint8_t* buffer, int32_t length, const uint8_t key[32], const uint8_t vector[16],
                           int64_t* outLength);

// The same with the key (SHA-256 of context bytes 0 to 9) and the vector (the first 16
// bytes of SHA-256 of context bytes 10 to 19) derived from a 20-byte cipher context.
int QV_TAL_AES_CBC_EncryptWord(uint8_t* buffer, int32_t length, uint8_t noPadding,
                               const uint8_t context[kQVCipherContextBytes], int32_t* outLength);
int QV_TAL_AES_CBC_DecryptWord(uint8_t* buffer, int32_t length, const uint8_t context[kQVCipherContextBytes],
                               int64_t* outLength);

// ---- SHA-256 ----

struct evp_md_ctx_st;
struct QV_TAL_SHA256_CTX;
// Takes one whole 64-byte block of the message.
typedef int (*QV_TAL_SHA256_BlockFn)(QV_TAL_SHA256_CTX* state, const uint8_t block[64]);

// The running digest.  Not copyable; its libcrypto context is freed by Final or by the
// destructor, whichever comes first.
struct QV_TAL_SHA256_CTX {
  QV_TAL_SHA256_CTX() = default;
  QV_TAL_SHA256_CTX(const QV_TAL_SHA256_CTX&) = delete;
  QV_TAL_SHA256_CTX& operator=(const QV_TAL_SHA256_CTX&) = delete;
  ~QV_TAL_SHA256_CTX();

  evp_md_ctx_st* md = nullptr;
  uint8_t pending[64] = {};
  size_t pendingBytes = 0;
  QV_TAL_SHA256_BlockFn block = nullptr;
};

// The standard block step (the default of every state).
int sha256_block(QV_TAL_SHA256_CTX* state, const uint8_t block[64]);
// 0, or -1 when libcrypto fails (the state then holds nothing).
int QV_TAL_SHA256_Init(QV_TAL_SHA256_CTX* state);
int QV_TAL_SHA256_Update(QV_TAL_SHA256_CTX* state, const void* data, size_t length);
// Writes the 32-byte digest and clears the state.
int QV_TAL_SHA256_Final(uint8_t digest[32], QV_TAL_SHA256_CTX* state);
// Replaces the block step of a state (nullptr restores the standard one).
void QV_TAL_SHA256_Setup(QV_TAL_SHA256_CTX* state, QV_TAL_SHA256_BlockFn blockOperation);
// One-shot digest into digest, or, when digest is nullptr, into one shared 32-byte
// buffer; returns where it wrote, nullptr when libcrypto fails.
uint8_t* QV_TAL_SHA256(const void* data, size_t length, uint8_t* digest);
