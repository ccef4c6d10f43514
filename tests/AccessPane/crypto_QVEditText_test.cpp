// Stored forms of names and passwords.  The encrypted form is checked against openssl
// and sha256sum with the cipher context computed here from the generated key file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QVAccessKeys.h"
#include "QVAesCipher.h"
#include "QVEditText.h"
#include "crypto_TestKeys.h"

namespace {

CFRef<CFStringRef> S(const std::string& utf8) {
  return CFRef<CFStringRef>(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                    static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false));
}

// 4096 bytes hold the longest stored form converted here, 512 characters, with room to spare. The
// result is copied into a std::string before buf goes away, and it ends at the first zero byte of
// the text.
std::string Std(CFStringRef s) {
  if (!s) return "<none>";
  std::vector<char> buf(4096);
  return CFStringGetCString(s, buf.data(), static_cast<CFIndex>(buf.size()), kCFStringEncodingUTF8) ? buf.data()
                                                                                                     : "<unconvertible>";
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kThreeByte = "\xE8\xAA\x9E";  // one character of three UTF-8 bytes

// ---- byte codecs, in buffers of exactly the size they need ----

TEST(ByteCodecs, MFPWritesUpperCaseDigitsAndATerminator) {
  const std::vector<UInt8> bytes = {0x00, 0x0A, 0x7F, 0x80, 0xAB, 0xFF};
  // Two digits per byte and the terminator, 13 characters for 6 bytes, and no more: a write beyond
  // that leaves the allocation.
  auto out = std::make_unique<char[]>(2 * bytes.size() + 1);
  EXPECT_EQ(12, QVCStringEncodeMFP(bytes.data(), out.get(), 6));
  EXPECT_STREQ("000A7F80ABFF", out.get());

  // A count of zero or less still writes the terminator, hence the reset to x between the calls; a
  // null source writes nothing, not even that.
  char one[1] = {'x'};
  EXPECT_EQ(0, QVCStringEncodeMFP(bytes.data(), one, 0));
  EXPECT_EQ(0, one[0]);
  one[0] = 'x';
  EXPECT_EQ(0, QVCStringEncodeMFP(bytes.data(), one, -3));
  EXPECT_EQ(0, one[0]);
  one[0] = 'x';
  EXPECT_EQ(0, QVCStringEncodeMFP(nullptr, one, 2));
  EXPECT_EQ('x', one[0]);
  EXPECT_EQ(0, QVCStringEncodeMFP(bytes.data(), nullptr, 2));
}

struct Decode {
  std::string chars;
  std::vector<UInt8> bytes;
};

void PrintTo(const Decode& d, std::ostream* os) { *os << '"' << d.chars << '"'; }

class MFPDecode : public testing::TestWithParam<Decode> {};

TEST_P(MFPDecode, DigitRuleWithoutTestsAndNothingReadPastTheCount) {
  const Decode& d = GetParam();
  const SInt32 n = static_cast<SInt32>(d.chars.size());
  // Not terminated: a read past n is a heap overflow.
  auto chars = std::make_unique<char[]>(d.chars.size() + (d.chars.empty() ? 1 : 0));
  std::memcpy(chars.get(), d.chars.data(), d.chars.size());
  // Rounds up for an odd count: 3 characters give (3 - 1) / 2 + 1 = 2 bytes and 6 give 3. The test
  // for n > 0 is needed because integer division would make (0 - 1) / 2 + 1 equal 1 for empty
  // input.
  const size_t count = n > 0 ? static_cast<size_t>((n - 1) / 2 + 1) : 0;
  auto bytes = std::make_unique<UInt8[]>(count + 1);
  std::memset(bytes.get(), 0xEE, count + 1);
  EXPECT_EQ(static_cast<SInt32>(count), QVCStringDecodeMFP(chars.get(), bytes.get(), n));
  EXPECT_EQ(d.bytes, std::vector<UInt8>(bytes.get(), bytes.get() + count));
  EXPECT_EQ(0, bytes[count]) << "terminator";
}

// In these rows digits and '!' are worth their code minus 48, letters and '~' their code minus 55,
// and the byte keeps the low 8 bits of high * 16 + low. ZZ gives 35 * 16 + 35 = 595, so 0x53; the
// pair !~ gives -240 + 71 = -169, so 0x57.
INSTANTIATE_TEST_SUITE_P(
    Table, MFPDecode,
    testing::Values(Decode{"616263", {0x61, 0x62, 0x63}}, Decode{"00FF7F80", {0x00, 0xFF, 0x7F, 0x80}},
                    Decode{"616", {0x61, 0x60}},  // odd: the missing digit counts as '0'
                    Decode{"6a", {0x8A}},         // 'a' is worth 97 - 55 = 42
                    Decode{"ZZ", {(35 * 16 + 35) & 0xFF}}, Decode{"!~", {((33 - 48) * 16 + (126 - 55)) & 0xFF}},
                    Decode{"", {}}));

TEST(ByteCodecs, DecodersWithoutInputWriteOnlyTheTerminator) {
  UInt8 out[1] = {0xEE};
  EXPECT_EQ(0, QVCStringDecodeMFP("41", out, 0));
  EXPECT_EQ(0, out[0]);
  out[0] = 0xEE;
  EXPECT_EQ(0, QVCStringDecodeMFP("41", out, -1));
  EXPECT_EQ(0, out[0]);
  out[0] = 0xEE;
  // With a null source the decoder leaves the output alone, unlike a count of zero or less, which
  // still writes the terminator.
  EXPECT_EQ(0, QVCStringDecodeMFP(nullptr, out, 2));
  EXPECT_EQ(0xEE, out[0]);
  EXPECT_EQ(0, QVCStringDecodeMFP("41", nullptr, 2));
  EXPECT_EQ(0, QVCStringDecodeASCII(nullptr, out, 2));
  EXPECT_EQ(0, QVCStringDecode("41", nullptr, 2));
}

TEST(ByteCodecs, ASCIIFormsLowerCaseOutAndEitherCaseIn) {
  const UInt8 bytes[] = {0xAB, 0x0C, 0xF0};
  char out[7];
  EXPECT_EQ(6, QVCStringEncodeASCII(bytes, out, 3));
  EXPECT_STREQ("ab0cf0", out);
  UInt8 back[4];
  EXPECT_EQ(3, QVCStringDecodeASCII("aB0Cf0", back, 6));
  EXPECT_EQ(0, std::memcmp(bytes, back, 3));
  // Characters outside the hexadecimal digits count as 0, and an odd last digit becomes the high
  // half of its byte: zz gives 0x00, F alone gives 0xF0.
  EXPECT_EQ(2, QVCStringDecodeASCII("zzF", back, 3));
  EXPECT_EQ(0x00, back[0]) << "no hexadecimal digits";
  EXPECT_EQ(0xF0, back[1]);
}

TEST(ByteCodecs, HighCharacterFormRoundTripsEveryByte) {
  UInt8 all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<UInt8>(i);
  char chars[513];
  ASSERT_EQ(512, QVCStringEncode(all, chars, 256));
  // The low half is written as '0' plus its value, so 15 becomes '?'. The high half does the same
  // up to 7, but from 8 on it is 32 plus the value: 8 gives '(' and 15 gives '/'.
  EXPECT_EQ(std::string("7?"), std::string(chars + 2 * 0x7F, 2));
  EXPECT_EQ(std::string("(0"), std::string(chars + 2 * 0x80, 2));
  EXPECT_EQ(std::string("/?"), std::string(chars + 2 * 0xFF, 2));
  for (int i = 0; i < 512; i += 2) {
    EXPECT_TRUE((chars[i] >= '0' && chars[i] <= '7') || (chars[i] >= '(' && chars[i] <= '/')) << i;
    EXPECT_TRUE(chars[i + 1] >= '0' && chars[i + 1] <= '?') << i;
  }
  UInt8 back[257];
  ASSERT_EQ(256, QVCStringDecode(chars, back, 512));
  EXPECT_EQ(0, std::memcmp(all, back, 256));
  EXPECT_EQ(0, back[256]);
}

// ---- plain stored form ----

struct Plain {
  const char* name;
  std::string text;
  size_t storedChars;  // 0: not coded
};

void PrintTo(const Plain& p, std::ostream* os) { *os << p.name; }

class PlainForm : public testing::TestWithParam<Plain> {};

TEST_P(PlainForm, StoresUpperCaseHexOfUtf8AndReadsItBack) {
  const Plain& p = GetParam();
  CFRef<CFStringRef> stored(QVCFStringEncode(S(p.text)));
  if (!p.storedChars) {
    EXPECT_FALSE(stored);
    return;
  }
  ASSERT_TRUE(stored);
  // The expected text comes from a separate hex helper, so an error that encoder and decoder
  // share, and that a round trip would hide, still shows.
  EXPECT_EQ(Hex(std::vector<uint8_t>(p.text.begin(), p.text.end())), Std(stored));
  EXPECT_EQ(static_cast<CFIndex>(p.storedChars), CFStringGetLength(stored));
  CFRef<CFStringRef> back(QVCFStringDecode(stored));
  EXPECT_EQ(p.text, Std(back));
}

// The limit counts UTF-8 bytes, not characters: 85 characters of three bytes make 255 bytes and
// 510 digits, the longest accepted, while 256 bytes are refused. A plus sign comes back whole
// here, unlike in the encrypted form.
INSTANTIATE_TEST_SUITE_P(Table, PlainForm,
                         testing::Values(Plain{"abc", "abc", 6}, Plain{"64 three-byte characters", Repeat(kThreeByte, 64), 384},
                                         Plain{"255 bytes", Repeat(kThreeByte, 85), 510},
                                         Plain{"256 bytes", std::string(256, 'a'), 0},
                                         Plain{"plus sign", "a+b", 6}));

TEST(PlainForm, AbcIs616263) {
  CFRef<CFStringRef> stored(QVCFStringEncode(CFSTR("abc")));
  EXPECT_EQ("616263", Std(stored));
}

TEST(PlainForm, DecoderRefusesWhatNoStoredFormHolds) {
  struct Case {
    const char* name;
    std::string stored;
    const char* result;  // nullptr: none
  } cases[] = {
      {"510 characters", Repeat("61", 255), nullptr},
      {"511 characters", Repeat("61", 255) + "6", nullptr},
      {"not ASCII", "61\xC3\xA9", nullptr},
      {"not UTF-8 once decoded", "FF", nullptr},
      {"lower-case digits", "6a", nullptr},  // 0x8A alone is no UTF-8
      {"stops at a zero byte", "610062", "a"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    CFRef<CFStringRef> got(QVCFStringDecode(S(c.stored)));
    // The longest stored form is valid, but its 255 letters are built as a std::string and do not
    // fit the table's const char pointer, so the nullptr in this row is not its expected result.
    if (std::string(c.name) == "510 characters") {
      EXPECT_EQ(std::string(255, 'a'), Std(got));
      continue;
    }
    EXPECT_EQ(c.result ? c.result : "<none>", Std(got)) << c.name;
  }
  EXPECT_EQ(nullptr, QVCFStringDecode(nullptr));
  EXPECT_EQ(nullptr, QVCFStringEncode(nullptr));
}

// ---- encrypted stored form ----

class Encrypted : public testing::Test {
 protected:
  // Runs after root and keys are built, as the file must go under the new root. A failed assertion
  // here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(InstallKeyFile(keys)); }

  // The stored form of plain as openssl makes it under the material's context.
  std::string Expected(const std::array<uint8_t, 20>& material, const std::string& plain) const {
    // The expected value avoids the encoder under test: the material gives a context, sha256sum
    // turns that into key and iv, and openssl encrypts the text that Padded has already filled up
    // to whole blocks.
    std::string key, iv;
    DeriveWithSha256Sum(keys.ContextOf(material), &key, &iv);
    return OpensslCbc(true, key, iv, Padded(plain));
  }
  std::string DecryptedByOpenssl(const std::array<uint8_t, 20>& material, const std::string& storedHex) const {
    std::string key, iv;
    DeriveWithSha256Sum(keys.ContextOf(material), &key, &iv);
    return OpensslCbc(false, key, iv, Unhex(storedHex));
  }
  // The record whose material the pane's key pair selects. It falls back to the first record when
  // no pair matches, since a reference must refer to something.
  const TestKeyRecord& Pane() const {
    for (const auto& r : keys.records)
      if (r.identifier == keys.paneIdentifier && r.subIdentifier == keys.paneSubIdentifier) return r;
    return keys.records[0];
  }

  TempRoot root;
  TestKeys keys = TestKeys::Generate(11);
};

struct Password {
  const char* name;
  std::string text;
  size_t storedChars;  // 0: not coded
  const char* paddingHex;
};

void PrintTo(const Password& p, std::ostream* os) { *os << p.name; }

// Encrypted already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class EncryptedLengths : public Encrypted, public testing::WithParamInterface<Password> {};

TEST_P(EncryptedLengths, MatchesOpensslWithThePanePaddingAndReadsBack) {
  const Password& p = GetParam();
  CFRef<CFStringRef> stored(QVCFStringEncodeWithEncrypt(S(p.text), keys.paneIdentifier, keys.paneSubIdentifier));
  if (!p.storedChars) {
    EXPECT_FALSE(stored);
    return;
  }
  ASSERT_TRUE(stored);
  EXPECT_EQ(static_cast<CFIndex>(p.storedChars), CFStringGetLength(stored));
  EXPECT_EQ(Expected(Pane().material, p.text), Std(stored));
  const std::string decrypted = DecryptedByOpenssl(Pane().material, Std(stored));
  EXPECT_EQ(p.paddingHex, decrypted.substr(2 * p.text.size()));

  CFRef<CFStringRef> back(QVCFStringDecodeWithDecrypt(stored, keys.paneIdentifier, keys.paneSubIdentifier));
  EXPECT_EQ(p.text, Std(back));
}

// A padding byte holds the padding length minus one. Three bytes need 13 more, so 0x0C; 15 bytes
// need one, 0x00; 16 bytes get a whole extra block of 0x0F, hence 64 digits. 255 bytes plus one
// make 256, or 512 digits, the longest form.
INSTANTIATE_TEST_SUITE_P(
    Table, EncryptedLengths,
    testing::Values(Password{"abc", "abc", 32, "0C0C0C0C0C0C0C0C0C0C0C0C0C"},
                    Password{"1 byte", "x", 32, "0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E"},
                    Password{"15 bytes", "fifteen-bytes!!", 32, "00"},
                    Password{"16 bytes", "sixteen-bytes!!!", 64, "0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F"},
                    Password{"255 bytes", Repeat(kThreeByte, 85), 512, "00"},
                    Password{"256 bytes", std::string(256, 'p'), 0, ""}));

TEST_F(Encrypted, APlusIsStoredWholeAndEndsTheTextReadBack) {
  CFRef<CFStringRef> stored(QVCFStringEncodeWithEncrypt(CFSTR("ab+cd"), keys.paneIdentifier, keys.paneSubIdentifier));
  ASSERT_TRUE(stored);
  EXPECT_EQ(Expected(Pane().material, "ab+cd"), Std(stored));
  CFRef<CFStringRef> back(QVCFStringDecodeWithDecrypt(stored, keys.paneIdentifier, keys.paneSubIdentifier));
  // The cipher text covers the whole input; the cut at the plus sign happens on the way back, in
  // the decoder.
  EXPECT_EQ("ab", Std(back));
}

TEST_F(Encrypted, KeyRecordsSelectTheirMaterialOrTheEndRecords) {
  const TestKeyRecord* two = keys.FirstWithTwoRecords();
  UInt32 unknown = keys.records[0].identifier + 1;
  while (keys.HasIdentifier(unknown)) ++unknown;
  struct Case {
    const char* name;
    UInt32 id, sub;
    const std::array<uint8_t, 20>* material;
  } cases[] = {
      {"second record", two[1].identifier, two[1].subIdentifier, &two[1].material},
      {"sub-identifier 0: first record", two[0].identifier, 0, &two[0].material},
      {"unknown identifier: end record", unknown, 1, &keys.endMaterial},
      {"unknown sub-identifier: end record", two[0].identifier, two[1].subIdentifier + 7, &keys.endMaterial},
  };
  for (const Case& c : cases) {
    CFRef<CFStringRef> stored(QVCFStringEncodeWithEncrypt(CFSTR("pass"), c.id, c.sub));
    EXPECT_EQ(Expected(*c.material, "pass"), Std(stored)) << c.name;
    // Reading back works even for unknown pairs, because both directions end at the same end
    // material.
    CFRef<CFStringRef> back(QVCFStringDecodeWithDecrypt(stored, c.id, c.sub));
    EXPECT_EQ("pass", Std(back)) << c.name;
  }
}

TEST_F(Encrypted, IdentifierZeroTakesTheTemplateAsTheContext) {
  CFRef<CFStringRef> stored(QVCFStringEncodeWithEncrypt(CFSTR("pass"), 0, 0));
  // For identifier 0 the 20 template characters themselves form the context, with no key material
  // mixed in.
  std::array<uint8_t, 20> ctx;
  std::memcpy(ctx.data(), keys.keyTemplate.data(), 20);
  std::string key, iv;
  DeriveWithSha256Sum(ctx, &key, &iv);
  EXPECT_EQ(OpensslCbc(true, key, iv, Padded("pass")), Std(stored));
}

TEST_F(Encrypted, DecoderRefusesWhatNoStoredFormHolds) {
  std::string key, iv;
  DeriveWithSha256Sum(keys.ContextOf(Pane().material), &key, &iv);
  // Encrypts raw blocks without Padded, so a row can choose its own padding bytes; the rows pass
  // 16 or 256 bytes, both whole blocks.
  auto cipherOf = [&](std::vector<uint8_t> plain) { return OpensslCbc(true, key, iv, plain); };
  std::vector<uint8_t> lastIs32(16, 'a');
  // The last byte 0x20 announces 32 + 1 = 33 padding bytes in a text of 16, which cannot be.
  lastIs32.back() = 0x20;
  // 0xFF announces 256 padding bytes, just what the text holds, so an empty string remains; this
  // is the valid edge next to the misfit above.
  std::vector<uint8_t> allPadding(256, 0xFF);
  // The first row adds one digit to the longest form, 512 characters. The one that is not ASCII
  // swaps the first two digits for one two-byte character. In the one that is not UTF-8 the
  // padding is right, 14 bytes of 0x0D after two text bytes, so the text conversion is what fails.
  struct Case {
    const char* name;
    std::string stored;
    const char* result;  // nullptr: none
  } cases[] = {
      {"513 characters", Expected(Pane().material, std::string(255, 'a')) + "0", nullptr},
      {"not ASCII", "\xC3\xA9" + Expected(Pane().material, "pw").substr(2), nullptr},
      {"padding does not fit", cipherOf(lastIs32), nullptr},
      {"padding fills the whole text", cipherOf(allPadding), ""},
      {"not UTF-8", cipherOf({0xFF, 0xFE, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D,
                              0x0D, 0x0D}),
       nullptr},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    CFRef<CFStringRef> got(QVCFStringDecodeWithDecrypt(S(c.stored), keys.paneIdentifier, keys.paneSubIdentifier));
    EXPECT_EQ(c.result ? c.result : "<none>", Std(got)) << c.name;
  }
  EXPECT_EQ(nullptr, QVCFStringDecodeWithDecrypt(nullptr, 1, 1));
}

TEST_F(Encrypted, EntryPointsDoNothingWithoutTheirBuffers) {
  UInt8 buf[32] = {'a'};
  UInt8 tmpl[kQVKeyTemplateBytes] = {};
  SInt32 out = 77;
  AesEncryption(nullptr, 1, 0, tmpl, &out, 1, 1);
  AesEncryption(buf, 1, 0, nullptr, &out, 1, 1);
  EXPECT_EQ(77, out);
  AesEncryption(buf, 1, 0, tmpl, nullptr, 1, 1);
  EXPECT_EQ('a', buf[0]);
  SInt64 plain = 77;
  AesDecryption(nullptr, 16, tmpl, &plain, 1, 1);
  AesDecryption(buf, 16, nullptr, &plain, 1, 1);
  EXPECT_EQ(77, plain);

  // Encryption works in place: one byte grows to a padded block of 16 in buf, so the buffer needs
  // room beyond the text. Decryption puts the text back and reports its length, 1, without
  // padding.
  AesEncryption(buf, 1, 0, tmpl, &out, keys.paneIdentifier, keys.paneSubIdentifier);
  EXPECT_EQ(16, out);
  AesDecryption(buf, 16, tmpl, &plain, keys.paneIdentifier, keys.paneSubIdentifier);
  EXPECT_EQ(1, plain);
  EXPECT_EQ('a', buf[0]);
}

// ---- storing and loading in the model dictionary ----

class EditText : public Encrypted {
 protected:
  CFRef<CFMutableDictionaryRef> dict{CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks)};
  std::string Stored(CFStringRef key) const {
    CFTypeRef v = CFDictionaryGetValue(dict, key);
    if (!v) return "<absent>";
    return CFGetTypeID(v) == CFStringGetTypeID() ? Std(static_cast<CFStringRef>(v)) : "<not a string>";
  }
};

TEST_F(EditText, SaveStoresTheTextFormOrNothing) {
  SaveEditText(dict, CFSTR("name"), CFSTR("abc"));
  EXPECT_EQ("616263", Stored(CFSTR("name")));
  int n = 42;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &n));
  SaveEditTextNumber(dict, CFSTR("num"), number);
  // The number goes through its decimal text: 42 becomes the characters 4 and 2, whose codes are
  // 0x34 and 0x32.
  EXPECT_EQ("3432", Stored(CFSTR("num")));

  // Nothing to code: the key keeps what it held.
  SaveEditText(dict, CFSTR("name"), CFSTR(""));
  SaveEditText(dict, CFSTR("name"), S(std::string(256, 'a')));
  SaveEditText(dict, CFSTR("name"), nullptr);
  EXPECT_EQ("616263", Stored(CFSTR("name")));
  SaveEditText(dict, CFSTR("other"), CFSTR(""));
  EXPECT_EQ("<absent>", Stored(CFSTR("other")));
}

TEST_F(EditText, LoadDecodesStringsAndLeavesOtherValuesAlone) {
  CFDictionarySetValue(dict, CFSTR("name"), CFSTR("E8AA9E"));
  int n = 5;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &n));
  CFDictionarySetValue(dict, CFSTR("num"), number.get());
  CFDictionarySetValue(dict, CFSTR("bad"), CFSTR("FF"));

  CFStringRef out = nullptr;
  LoadEditText(dict, CFSTR("name"), &out);
  CFRef<CFStringRef> owned(out);
  EXPECT_EQ(kThreeByte, Std(out));

  // A value of another type, an absent key and a null dictionary leave the out value as it was, so
  // a caller can set a default first. A string that fails to decode, further down, replaces it
  // with null.
  CFStringRef untouched = CFSTR("untouched");
  LoadEditText(dict, CFSTR("num"), &untouched);
  LoadEditTextNumber(dict, CFSTR("absent"), &untouched);
  LoadEditText(nullptr, CFSTR("name"), &untouched);
  EXPECT_TRUE(CFEqual(CFSTR("untouched"), untouched));

  CFStringRef failed = CFSTR("untouched");
  LoadEditText(dict, CFSTR("bad"), &failed);
  EXPECT_EQ(nullptr, failed) << "a string that does not decode gives none";
}

TEST_F(EditText, PasswordsAreEncryptedUnderTheKeyRecord) {
  UInt32 id = 0, sub = 0;
  ASSERT_EQ(0, QVAccessGetPaneKeyRecord(&id, &sub));
  SaveEditTextPassword(dict, CFSTR("userKey"), id, sub, CFSTR("s3cret"));
  EXPECT_EQ(Expected(Pane().material, "s3cret"), Stored(CFSTR("userKey")));
  CFStringRef out = nullptr;
  LoadEditTextPassword(dict, CFSTR("userKey"), id, sub, &out);
  CFRef<CFStringRef> owned(out);
  EXPECT_EQ("s3cret", Std(out));

  SaveEditTextPassword(dict, CFSTR("userKey"), id, sub, CFSTR(""));
  EXPECT_EQ(Expected(Pane().material, "s3cret"), Stored(CFSTR("userKey"))) << "empty: nothing stored";
}

TEST_F(EditText, AllOnesInTheKeyRecordMeansThePlainForm) {
  // All ones in either half of the pair is enough to select the plain form, even though a good key
  // file is installed.
  const UInt32 records[][2] = {{0xFFFFFFFFu, keys.paneSubIdentifier}, {keys.paneIdentifier, 0xFFFFFFFFu}};
  for (const auto& r : records) {
    SaveEditTextPassword(dict, CFSTR("secureKey"), r[0], r[1], CFSTR("abc"));
    EXPECT_EQ("616263", Stored(CFSTR("secureKey")));
    CFStringRef out = nullptr;
    LoadEditTextPassword(dict, CFSTR("secureKey"), r[0], r[1], &out);
    CFRef<CFStringRef> owned(out);
    EXPECT_EQ("abc", Std(out));
  }
}

// Without a usable key file no password is stored, in any form, and each refusal is
// one line of the system log.
class NoKeyFile : public EditText, public testing::WithParamInterface<const char*> {};

TEST_P(NoKeyFile, PasswordIsNotStoredAndOneLineIsLogged) {
  const std::string how = GetParam();
  if (how == "missing")
    ASSERT_EQ(0, unlink(QVAccessKeyFilePath().c_str()));
  else
    ASSERT_TRUE(WriteFile(QVAccessKeyFilePath(), how == "writable by all" ? KeyFileXml(keys) : "<plist>", 0666));

  // An old value shows that a refused save neither overwrites nor deletes what is there.
  CFDictionarySetValue(dict, CFSTR("sectionKey"), CFSTR("old"));
  LogCapture capture;
  UInt32 id = 7, sub = 7;
  // This failure logs nothing by itself, and it sets both values to 0 rather than all ones, so the
  // saves below cannot slip into the plain form. Their two refusals make the two lines counted.
  EXPECT_EQ(-1, QVAccessGetPaneKeyRecord(&id, &sub));
  EXPECT_TRUE(LogCapture::Lines().empty());
  SaveEditTextPassword(dict, CFSTR("sectionKey"), id, sub, CFSTR("s3cret"));
  SaveEditTextPassword(dict, CFSTR("userKey"), id, sub, CFSTR("s3cret"));
  EXPECT_EQ("old", Stored(CFSTR("sectionKey")));
  EXPECT_EQ("<absent>", Stored(CFSTR("userKey")));
  EXPECT_EQ(2u, LogCapture::Lines().size());

  // 32 hex digits have the shape of a one-block password, so the unusable key file is the reason
  // for the failure. The out value becomes null and a third line is logged.
  CFDictionarySetValue(dict, CFSTR("secureKey"), CFSTR("0123456789ABCDEF0123456789ABCDEF"));
  CFStringRef out = CFSTR("untouched");
  LoadEditTextPassword(dict, CFSTR("secureKey"), keys.paneIdentifier, keys.paneSubIdentifier, &out);
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(3u, LogCapture::Lines().size());
}

INSTANTIATE_TEST_SUITE_P(Table, NoKeyFile, testing::Values("missing", "malformed", "writable by all"));

}  // namespace
