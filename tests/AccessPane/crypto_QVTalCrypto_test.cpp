// The cipher's building blocks against published vectors and against the openssl and
// sha256sum command lines.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QVTalCrypto.h"
#include "crypto_TestKeys.h"

namespace {

// The generator's output is fixed by the C++ standard, so a seed gives the same bytes on every run
// and a failure can be repeated. Tests use different seeds for key, vector and text to keep them
// unrelated.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Hex writes capitals, while sha256sum and the digest literals in these tests use small letters.
// The cast is needed because tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The word "failed" can't equal a digest of 64 hex digits, so a null result shows up as an
// ordinary mismatch in the caller.
std::string DigestHex(const void* data, size_t n) {
  uint8_t d[32];
  if (!QV_TAL_SHA256(data, n, d)) return "failed";
  return Lower(Hex(d, 32));
}

// ---- AES blocks: FIPS-197 appendix C ----

struct BlockVector {
  int keyBytes;
  const char* cipherHex;
};

// GoogleTest picks this up for parameter names in its output and prints, for example, AES-192 for
// 24 key bytes instead of a raw dump of the struct.
void PrintTo(const BlockVector& v, std::ostream* os) { *os << "AES-" << v.keyBytes * 8; }

class AesBlockVectors : public testing::TestWithParam<BlockVector> {};

// The key is the byte sequence 00, 01, 02 and so on. The round count follows from its length: 16
// bytes give 16 / 4 + 6 = 10 rounds, 24 give 12 and 32 give 14.
TEST_P(AesBlockVectors, EncryptsAndDecryptsBigEndianWords) {
  std::vector<uint8_t> key(GetParam().keyBytes);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  QV_TAL_AES_KEY schedule;
  ASSERT_EQ(0, QV_TAL_AES_set_key(&schedule, key.data(), GetParam().keyBytes));
  EXPECT_EQ(GetParam().keyBytes / 4 + 6, schedule.rounds);

  uint32_t block[4] = {0x00112233, 0x44556677, 0x8899aabb, 0xccddeeff};
  QV_TAL_AES_encrypt(&schedule, block);
  std::vector<uint8_t> expected = Unhex(GetParam().cipherHex);
  for (int w = 0; w < 4; ++w) {
    // The block functions work on words with the first byte highest, whatever the machine's byte
    // order. The AES-128 result starts with the bytes 69 C4 E0 D8, so word 0 must be 0x69C4E0D8.
    uint32_t want = (uint32_t{expected[4 * w]} << 24) | (uint32_t{expected[4 * w + 1]} << 16) |
                    (uint32_t{expected[4 * w + 2]} << 8) | expected[4 * w + 3];
    EXPECT_EQ(want, block[w]) << "word " << w;
  }
  // Turns the encryption schedule into the one for decryption in place. It therefore has to come
  // after the last encryption with this schedule and before the first decryption.
  QV_TAL_AES_convert_key(&schedule);
  QV_TAL_AES_decrypt(&schedule, block);
  EXPECT_EQ(0x00112233u, block[0]);
  EXPECT_EQ(0xccddeeffu, block[3]);
}

INSTANTIATE_TEST_SUITE_P(Fips197, AesBlockVectors,
                         testing::Values(BlockVector{16, "69C4E0D86A7B0430D8CDB78070B4C55A"},
                                         BlockVector{24, "DDA97CA4864CDFE06EAF70A0EC0D7191"},
                                         BlockVector{32, "8EA2B7CA516745BFEAFC49904B496089"}));

// A refused length returns 1, unlike the -1 of the CBC functions. The schedule is filled with 0x77
// first, so an untouched keyBytes field reads 0x77777777. The key buffer has 64 bytes to cover the
// longest length passed.
TEST(AesSetKey, RefusesOtherKeyLengthsAndLeavesTheScheduleAlone) {
  const std::vector<uint8_t> key(64, 0x5A);
  for (int bytes : {0, 1, 15, 17, 23, 31, 33, 64}) {
    QV_TAL_AES_KEY schedule;
    std::memset(&schedule, 0x77, sizeof schedule);
    EXPECT_EQ(1, QV_TAL_AES_set_key(&schedule, key.data(), bytes)) << bytes;
    EXPECT_EQ(0x77777777, schedule.keyBytes) << bytes;
  }
}

// ---- CBC: NIST SP 800-38A F.2.5 and the generic chaining ----

const char* kSp800Key = "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4";
const char* kSp800Iv = "000102030405060708090A0B0C0D0E0F";
const char* kSp800Plain =
    "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51"
    "30C81C46A35CE411E5FBC1191A0A52EFF69F2445DF4F9B17AD2B417BE66C3710";
const char* kSp800Cipher =
    "F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D"
    "39F23369A9D9BACFA530E26304231461B2EB05E2C39BE9FCDA6C19078C6A9D1B";

// Runs the same vector through the one-call function, which works in place and takes the raw key,
// and through the generic chaining, which takes a prepared schedule and the block function as
// arguments. Both must give the published ciphertext.
TEST(AesCbc, PublishedVectorWithoutPaddingByBothPaths) {
  const auto key = Unhex(kSp800Key);
  const auto iv = Unhex(kSp800Iv);
  std::vector<uint8_t> buf = Unhex(kSp800Plain);
  int32_t out = -1;
  ASSERT_EQ(0, QV_TAL_AES_CBC_Encrypt(buf.data(), 64, 1, key.data(), iv.data(), &out));
  EXPECT_EQ(64, out);
  EXPECT_EQ(kSp800Cipher, Hex(buf));

  QV_TAL_AES_KEY schedule;
  ASSERT_EQ(0, QV_TAL_AES_set_key(&schedule, key.data(), 32));
  std::vector<uint8_t> plain = Unhex(kSp800Plain), chained(64);
  std::vector<uint8_t> vector = iv;
  QV_TAL_AES_cbc_encrypt_com(&schedule, chained.data(), plain.data(), 64, vector.data(), QV_TAL_AES_encrypt);
  EXPECT_EQ(kSp800Cipher, Hex(chained));
  // The chaining writes its state back into the vector, so a further call could carry on the
  // chain. The 64 bytes are 128 hex digits, and the last block starts at digit 96.
  EXPECT_EQ(std::string(kSp800Cipher).substr(96), Hex(vector)) << "vector ends as the last ciphertext block";

  QV_TAL_AES_convert_key(&schedule);
  // The encryption above has overwritten the vector with its last block, so it must be set back
  // before decrypting from the start.
  vector = iv;
  // Source and target are the same buffer. Each ciphertext block is still needed for the block
  // after it, so it has to be kept before plaintext replaces it; the vector ends as the last
  // ciphertext block even though the buffer no longer holds it.
  QV_TAL_AES_cbc_decrypt_com(&schedule, chained.data(), chained.data(), 64, vector.data(), QV_TAL_AES_decrypt);
  EXPECT_EQ(kSp800Plain, Hex(chained)) << "in place";
  EXPECT_EQ(std::string(kSp800Cipher).substr(96), Hex(vector));
}

TEST(AesCbc, ChainingLeavesAShortRestUntouched) {
  const auto key = Unhex(kSp800Key);
  auto iv = Unhex(kSp800Iv);
  QV_TAL_AES_KEY schedule;
  ASSERT_EQ(0, QV_TAL_AES_set_key(&schedule, key.data(), 32));
  std::vector<uint8_t> in = Unhex(kSp800Plain);
  // 21 bytes are one whole block and a rest of five. The rest is neither encrypted nor copied, so
  // the 0xEE filling must still be there in the output.
  in.resize(21);
  std::vector<uint8_t> out(21, 0xEE);
  QV_TAL_AES_cbc_encrypt_com(&schedule, out.data(), in.data(), 21, iv.data(), QV_TAL_AES_encrypt);
  EXPECT_EQ(std::string(kSp800Cipher).substr(0, 32), Hex(out.data(), 16));
  EXPECT_EQ("EEEEEEEEEE", Hex(out.data() + 16, 5));
}

// ---- the pane's padding against the openssl command line ----

class PaddedEncryption : public testing::TestWithParam<size_t> {};

// The padding differs from the PKCS#7 kind: k bytes are added, but each holds k - 1. For n = 100,
// k = 16 - 4 = 12 and the bytes are 0x0B. That is why openssl is given text already padded by
// Padded and told not to pad by itself.
TEST_P(PaddedEncryption, AppendsKBytesOfKMinusOneAndMatchesOpenssl) {
  const size_t n = GetParam();
  const auto key = RandomBytes(32, 1);
  const auto iv = RandomBytes(16, 2);
  const auto plainBytes = RandomBytes(n, 3 + static_cast<uint32_t>(n));
  const std::string plain(plainBytes.begin(), plainBytes.end());
  const size_t k = 16 - n % 16;

  // The 0xAA filling differs from every valid padding byte, so a padding byte that was never
  // written can't pass for a right one.
  std::vector<uint8_t> buf(n + k, 0xAA);  // exactly the room the padding needs
  std::memcpy(buf.data(), plain.data(), n);
  int32_t out = 0;
  ASSERT_EQ(0, QV_TAL_AES_CBC_Encrypt(buf.data(), static_cast<int32_t>(n), 0, key.data(), iv.data(), &out));
  ASSERT_EQ(static_cast<int32_t>(n + k), out);

  EXPECT_EQ(OpensslCbc(true, Hex(key), Hex(iv), Padded(plain)), Hex(buf));
  const std::string decrypted = OpensslCbc(false, Hex(key), Hex(iv), buf);
  EXPECT_EQ(Hex(Padded(plain)), decrypted);
  // Each byte takes two hex digits, so the padding starts at digit 2 * n.
  EXPECT_EQ(Hex(std::vector<uint8_t>(k, static_cast<uint8_t>(k - 1))), decrypted.substr(2 * n)) << "padding";

  int64_t plainLength = 0;
  ASSERT_EQ(0, QV_TAL_AES_CBC_Decrypt(buf.data(), out, key.data(), iv.data(), &plainLength));
  EXPECT_EQ(static_cast<int64_t>(n), plainLength);
  EXPECT_EQ(0, std::memcmp(buf.data(), plain.data(), n));
  // Decryption also zeroes the padding it removes, so nothing but the plaintext is left in the
  // buffer.
  for (size_t i = n; i < n + k; ++i) EXPECT_EQ(0, buf[i]) << i;
}

// 1 byte gains fifteen 0x0E, 15 one 0x00, 16 sixteen 0x0F; 255 is the longest value.
INSTANTIATE_TEST_SUITE_P(Lengths, PaddedEncryption, testing::Values(0, 1, 15, 16, 17, 31, 32, 100, 255));

// With the flag set to 1, no byte is added and the output length equals the input length. Of 21
// bytes the first 16 are encrypted and the last five stay as they were, so a caller who needs all
// of it hidden must pass whole blocks.
TEST(AesCbc, NoPaddingFlagKeepsTheLengthAndAShortTailInTheClear) {
  const auto key = RandomBytes(32, 4);
  const auto iv = RandomBytes(16, 5);
  std::vector<uint8_t> buf = RandomBytes(21, 6);
  const std::vector<uint8_t> original = buf;
  int32_t out = 0;
  ASSERT_EQ(0, QV_TAL_AES_CBC_Encrypt(buf.data(), 21, 1, key.data(), iv.data(), &out));
  EXPECT_EQ(21, out);
  EXPECT_EQ(OpensslCbc(true, Hex(key), Hex(iv), std::vector<uint8_t>(original.begin(), original.begin() + 16)),
            Hex(buf.data(), 16));
  EXPECT_EQ(0, std::memcmp(buf.data() + 16, original.data() + 16, 5));
}

// The two directions report failure differently in the length: encryption sets it to 0, decryption
// to -1. A length of 0 is refused for decryption, while padded encryption accepts it and produces
// one full block.
TEST(AesCbc, NegativeLengthsAndMissingArgumentsDoNothing) {
  const auto key = RandomBytes(32, 7);
  const auto iv = RandomBytes(16, 8);
  std::vector<uint8_t> buf(32, 0x11);
  int32_t out = 99;
  EXPECT_EQ(-1, QV_TAL_AES_CBC_Encrypt(buf.data(), -1, 0, key.data(), iv.data(), &out));
  EXPECT_EQ(0, out);
  EXPECT_EQ(std::vector<uint8_t>(32, 0x11), buf);
  int64_t plain = 99;
  EXPECT_EQ(-1, QV_TAL_AES_CBC_Decrypt(buf.data(), 0, key.data(), iv.data(), &plain));
  EXPECT_EQ(-1, plain);
  EXPECT_EQ(-1, QV_TAL_AES_CBC_Decrypt(nullptr, 16, key.data(), iv.data(), &plain));
  EXPECT_EQ(-1, QV_TAL_AES_CBC_Encrypt(buf.data(), 16, 0, nullptr, iv.data(), &out));
}

// ---- removal of the padding: the last byte p, out length n - p - 1 ----

struct Removal {
  size_t length;
  uint8_t lastByte;
  // Signed, because the count in the last byte can exceed the data: 16 bytes ending in 0x10 give
  // 16 - 16 - 1 = -1.
  int64_t outLength;
};

void PrintTo(const Removal& r, std::ostream* os) {
  *os << r.length << " bytes, last " << int{r.lastByte};
}

class PaddingRemoval : public testing::TestWithParam<Removal> {};

// Only the last byte is set on purpose; the bytes before it are random and play no part in the
// result. The call returns 0 even when the computed length is negative, so callers have to look at
// the length as well.
TEST_P(PaddingRemoval, TakesTheLastByteForTheCountAndClearsWithinTheBuffer) {
  const Removal c = GetParam();
  const auto key = RandomBytes(32, 9);
  const auto iv = RandomBytes(16, 10);
  std::vector<uint8_t> plain = RandomBytes(c.length, 11);
  plain.back() = c.lastByte;
  // Ciphertext made by openssl, decrypted here in a buffer of exactly its size.
  std::vector<uint8_t> buf = Unhex(OpensslCbc(true, Hex(key), Hex(iv), plain));
  ASSERT_EQ(c.length, buf.size());
  int64_t out = 12345;
  ASSERT_EQ(0, QV_TAL_AES_CBC_Decrypt(buf.data(), static_cast<int32_t>(c.length), key.data(), iv.data(), &out));
  EXPECT_EQ(c.outLength, out);
  // Clearing stops at the start of the buffer. With 16 bytes and a last byte of 0x10 the count
  // asks for 17, so just the 16 that exist are zeroed; with 32 bytes and 0x14, 21 are zeroed and
  // the first 11 remain.
  const size_t cleared = std::min<size_t>(c.lastByte + 1u, c.length);
  for (size_t i = 0; i < c.length; ++i) {
    if (i < c.length - cleared)
      EXPECT_EQ(plain[i], buf[i]) << i;
    else
      EXPECT_EQ(0, buf[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PaddingRemoval,
                         testing::Values(Removal{16, 0x00, 15}, Removal{16, 0x0F, 0}, Removal{16, 0x10, -1},
                                         Removal{32, 0x14, 11},  // 20: no padding byte, taken as a count
                                         Removal{32, 0xFF, -224}, Removal{256, 0xFF, 0}, Removal{256, 0x0E, 241}));

// Of 20 bytes only the first 16 are decrypted, yet the length is taken from the raw last byte: 20
// - 2 - 1 = 17. So 0x41 at index 16 counts as text, and indexes 17 to 19 are cleared.
TEST(AesCbc, DecryptsOnlyWholeBlocksOfAnOddLength) {
  const auto key = RandomBytes(32, 12);
  const auto iv = RandomBytes(16, 13);
  std::vector<uint8_t> plain = RandomBytes(16, 14);
  std::vector<uint8_t> buf = Unhex(OpensslCbc(true, Hex(key), Hex(iv), plain));
  buf.insert(buf.end(), {0x41, 0x42, 0x43, 0x02});  // a raw rest; its last byte is the count
  int64_t out = 0;
  ASSERT_EQ(0, QV_TAL_AES_CBC_Decrypt(buf.data(), 20, key.data(), iv.data(), &out));
  EXPECT_EQ(17, out);
  EXPECT_EQ(0, std::memcmp(buf.data(), plain.data(), 16));
  EXPECT_EQ(0x41, buf[16]);
  EXPECT_EQ(0, buf[17]);
  EXPECT_EQ(0, buf[19]);
}

// ---- key and vector from the cipher context ----

TEST(AesCbcWord, DerivesKeyAndVectorBySha256OfTheContextHalves) {
  // The first ten context bytes are hashed for the key and the last ten for the vector, of which
  // 16 bytes are used. The expected values come from the sha256sum tool, so the derivation isn't
  // checked against itself.
  for (uint32_t seed : {20u, 21u, 22u}) {
    const auto ctxBytes = RandomBytes(20, seed);
    std::array<uint8_t, 20> ctx;
    std::copy(ctxBytes.begin(), ctxBytes.end(), ctx.begin());
    std::string keyHex, ivHex;
    DeriveWithSha256Sum(ctx, &keyHex, &ivHex);
    ASSERT_EQ(64u, keyHex.size());

    const std::string plain = "secret" + std::to_string(seed);
    std::vector<uint8_t> buf(plain.begin(), plain.end());
    // Encryption pads in place, so the buffer must have room beforehand: "secret20" has 8 bytes
    // and grows to 16.
    buf.resize(Padded(plain).size());
    int32_t out = 0;
    ASSERT_EQ(0, QV_TAL_AES_CBC_EncryptWord(buf.data(), static_cast<int32_t>(plain.size()), 0, ctx.data(), &out));
    ASSERT_EQ(16, out);
    EXPECT_EQ(OpensslCbc(true, keyHex, ivHex, Padded(plain)), Hex(buf));

    int64_t plainLength = 0;
    ASSERT_EQ(0, QV_TAL_AES_CBC_DecryptWord(buf.data(), out, ctx.data(), &plainLength));
    EXPECT_EQ(static_cast<int64_t>(plain.size()), plainLength);
    EXPECT_EQ(plain, std::string(buf.begin(), buf.begin() + plainLength));
  }
}

// ---- SHA-256: FIPS 180-4 examples and sha256sum ----

struct DigestVector {
  std::string message;
  const char* digest;
};

// Prints the size only, since one of the messages is a million characters long.
void PrintTo(const DigestVector& v, std::ostream* os) { *os << v.message.size() << " bytes"; }

class Sha256Vectors : public testing::TestWithParam<DigestVector> {};

// The piece sizes lie around the 64-byte block, so data is carried over between updates in
// different ways: 63 leaves a block one byte short, 65 spills one byte into the next. For the
// empty message the loop doesn't run, and Final follows Init directly.
TEST_P(Sha256Vectors, OneShotAndInPieces) {
  const std::string& m = GetParam().message;
  EXPECT_EQ(GetParam().digest, DigestHex(m.data(), m.size()));
  for (size_t piece : {1u, 3u, 63u, 64u, 65u, 1000u}) {
    QV_TAL_SHA256_CTX state;
    ASSERT_EQ(0, QV_TAL_SHA256_Init(&state));
    for (size_t off = 0; off < m.size(); off += piece)
      ASSERT_EQ(0, QV_TAL_SHA256_Update(&state, m.data() + off, std::min(piece, m.size() - off)));
    uint8_t d[32];
    ASSERT_EQ(0, QV_TAL_SHA256_Final(d, &state));
    EXPECT_EQ(GetParam().digest, Lower(Hex(d, 32))) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    testing::Values(DigestVector{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                    DigestVector{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                    DigestVector{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                 "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                    DigestVector{std::string(1000000, 'a'),
                                 "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

TEST(Sha256, AgreesWithSha256SumOnRandomMessages) {
  // 55 and 56 sit on either side of a limit in SHA-256: the end mark and the 8-byte length still
  // fit into one block after 55 bytes, while 56 bytes need a second block.
  for (size_t n : {10u, 55u, 56u, 64u, 1000u}) {
    const auto m = RandomBytes(n, 30 + static_cast<uint32_t>(n));
    EXPECT_EQ(Sha256Sum(m), DigestHex(m.data(), m.size())) << n;
  }
}

// Without a target the digest goes into one shared buffer, and the next such call overwrites it.
// Callers must copy the result before hashing again and must not free it.
TEST(Sha256, WithoutADigestWritesTheSharedBuffer) {
  uint8_t* shared = QV_TAL_SHA256("abc", 3, nullptr);
  ASSERT_NE(nullptr, shared);
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Lower(Hex(shared, 32)));
  EXPECT_EQ(shared, QV_TAL_SHA256("", 0, nullptr));
}

// A global, because the block step is a plain function that gets only the state and the block. The
// step passes the work on to sha256_block, so the digest stays correct while it counts.
int gBlocksSeen = 0;
int CountingBlock(QV_TAL_SHA256_CTX* state, const uint8_t block[64]) {
  ++gBlocksSeen;
  return sha256_block(state, block);
}

TEST(Sha256, SetupReplacesTheBlockStep) {
  const std::string m(200, 'x');  // three whole blocks and a rest
  QV_TAL_SHA256_CTX state;
  // Setup comes before Init, and Init keeps the step that was installed.
  QV_TAL_SHA256_Setup(&state, CountingBlock);
  ASSERT_EQ(0, QV_TAL_SHA256_Init(&state));
  gBlocksSeen = 0;
  // 70 bytes complete one block and leave 6; with the next 130 that makes 136, which is two more
  // blocks and a rest of 8.
  ASSERT_EQ(0, QV_TAL_SHA256_Update(&state, m.data(), 70));
  ASSERT_EQ(0, QV_TAL_SHA256_Update(&state, m.data() + 70, 130));
  uint8_t d[32];
  ASSERT_EQ(0, QV_TAL_SHA256_Final(d, &state));
  // Still three after Final, so the closing block with the padding doesn't go through the replaced
  // step.
  EXPECT_EQ(3, gBlocksSeen);
  EXPECT_EQ(DigestHex(m.data(), m.size()), Lower(Hex(d, 32)));

  // Passing null brings back the built-in step, so the counter must stay at zero.
  QV_TAL_SHA256_Setup(&state, nullptr);
  ASSERT_EQ(0, QV_TAL_SHA256_Init(&state));
  gBlocksSeen = 0;
  ASSERT_EQ(0, QV_TAL_SHA256_Update(&state, m.data(), m.size()));
  ASSERT_EQ(0, QV_TAL_SHA256_Final(d, &state));
  EXPECT_EQ(0, gBlocksSeen);
}

TEST(Sha256, UpdateAndFinalWithoutInitFail) {
  QV_TAL_SHA256_CTX state;
  uint8_t d[32];
  EXPECT_EQ(-1, QV_TAL_SHA256_Update(&state, "a", 1));
  EXPECT_EQ(-1, QV_TAL_SHA256_Final(d, &state));
}

}  // namespace
