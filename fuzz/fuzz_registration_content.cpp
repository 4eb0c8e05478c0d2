// Plain registration-file content: the content check, and loading, reading and updating a
// container whose plain text is the input (so any JSON that passes the check reaches the reading
// of the settings and the update).

#include "fuzz_common.h"
#include "registration_file/configuration.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const bool passes = Configuration::_parseCheck(text);

    Configuration plain;
    runNow(plain.loadDecrypted(bytes));
    if (passes != !plain.encrypted().isEmpty())
        std::abort(); // loadDecrypted must agree with the check

    Configuration sealed;
    try {
        runNow(sealed.loadEncrypted(AESEncryption::encryptNow(text).toUtf8()));
    } catch (const ConfigurationException &) {
        return 0; // a setting that is neither text nor null
    }
    if (passes != !sealed.decrypted().isEmpty())
        std::abort();
    if (!passes)
        return 0;
    if (sealed.decrypted() != text)
        std::abort(); // the content comes back as it went in
    try {
        sealed.adminPassword = QStringLiteral("new password");
        runNow(sealed.update());
    } catch (const ConfigurationException &) {
        return 0; // a setting left unset by null
    }
    if (!Configuration::_parseCheck(sealed.decrypted()) ||
        AESEncryption::decryptNow(sealed.encrypted()) != sealed.decrypted())
        std::abort(); // an updated registration file stays one
    return 0;
}
