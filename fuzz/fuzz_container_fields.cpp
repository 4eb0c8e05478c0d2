// The joined field line inside the container ("ciphertext,key name,nonce,tag" in Base64), wrapped
// in valid zlib and Base64 so that the fuzzer reaches the field parsing and the cipher.

#include "fuzz_common.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray joined(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString container = QString::fromLatin1(AESEncryption::zlibCompress(joined).toBase64());
    (void)AESEncryption::decryptNow(container);
    return 0;
}
