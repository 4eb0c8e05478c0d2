// Whole container texts, as read from a file or sent by a camera: decryption never fails and
// never crashes, whatever the bytes.

#include "fuzz_common.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)AESEncryption::decryptNow(QString::fromUtf8(bytes));
    return 0;
}
