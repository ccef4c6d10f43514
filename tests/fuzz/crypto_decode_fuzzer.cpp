// libFuzzer target of the stored-value decoders: whatever the stored text, they must stay
// inside their buffers.  The byte codec and the padding removal run on heap buffers of
// exactly the input's size, so that AddressSanitizer sees any read or write beyond it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QVAccessKeys.h"
#include "QVEditText.h"
#include "QVTalCrypto.h"
#include "crypto_TestKeys.h"

namespace {

TempRoot* gRoot = nullptr;
TestKeys gKeys;

void RemoveRoot() {
  delete gRoot;
  gRoot = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gRoot = new TempRoot;
  gKeys = TestKeys::Generate(2024);
  if (!InstallKeyFile(gKeys)) std::abort();
  std::atexit(RemoveRoot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  ++data;
  --size;
  const SInt32 n = static_cast<SInt32>(size);

  {
    auto chars = std::make_unique<char[]>(size ? size : 1);
    std::memcpy(chars.get(), data, size);
    auto bytes = std::make_unique<UInt8[]>(size / 2 + 2);
    QVCStringDecodeMFP(chars.get(), bytes.get(), n);
    QVCStringDecodeASCII(chars.get(), bytes.get(), n);
    QVCStringDecode(chars.get(), bytes.get(), n);
  }

  if (size >= 1 && size <= 600) {
    auto buf = std::make_unique<uint8_t[]>(size);
    std::memcpy(buf.get(), data, size);
    static const uint8_t kKey[32] = {1, 2, 3};
    static const uint8_t kIv[16] = {4, 5, 6};
    int64_t out = 0;
    QV_TAL_AES_CBC_Decrypt(buf.get(), n, kKey, kIv, &out);
  }

  // Latin-1 gives every byte a character, so texts that are not ASCII come in too.
  CFRef<CFStringRef> stored(CFStringCreateWithBytes(nullptr, data, static_cast<CFIndex>(size),
                                                    kCFStringEncodingISOLatin1, false));
  if (!stored) return 0;
  CFRef<CFStringRef> plain(QVCFStringDecode(stored));
  UInt32 id = gKeys.paneIdentifier, sub = gKeys.paneSubIdentifier;
  switch (selector & 3) {
    case 1: id = 0; break;
    case 2: id = gKeys.records[0].identifier; sub = 0; break;
    case 3: id = 0xFFFFFFF0u; break;
    default: break;
  }
  CFRef<CFStringRef> decrypted(QVCFStringDecodeWithDecrypt(stored, id, sub));
  return 0;
}
