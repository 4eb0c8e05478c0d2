/*
 * Judges received bytes by opening them as a registration file: blank input and missing keys are
 * ruled out first, then Configuration loads the container, and any content left afterwards means
 * usable.
 */
#include "registration_file/back_up_check.h"

#include "registration_file/aes_encryption.h"
#include "registration_file/configuration.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "back_up_check")
}

QCoro::Task<BackUpCheck::Verdict> BackUpCheck::check(QByteArray bytes) {
    if (bytes.trimmed().isEmpty()) {
        qCInfo(lc) << "the registration file received is empty";
        co_return Verdict::empty;
    }
    // This must precede loading: without keys decryption yields an empty text too, and a good file
    // would be reported as notRegistrationFile.
    if (!AESEncryption::ensureLoaded()) {
        qCWarning(lc) << "the registration-file key table is not loaded";
        co_return Verdict::keyTableMissing;
    }
    bool opened = false;
    try {
        Configuration configuration;
        co_await configuration.loadEncrypted(bytes);
        // loadEncrypted() also completes for a container that does not open, so empty content is
        // the sign of failure.
        opened = !configuration.decrypted().isEmpty();
    } catch (const std::exception &error) {
        // A setting of the wrong kind: still not something a restore could use.
        qCInfo(lc).noquote() << "the registration file received does not load:" << error.what();
    }
    if (!opened) {
        qCInfo(lc) << "the answer received is not a registration file," << bytes.size() << "bytes";
        co_return Verdict::notRegistrationFile;
    }
    co_return Verdict::usable;
}
