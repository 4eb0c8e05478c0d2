#include "core/openssl_library.h"

#include <QLibrary>
#include <QLoggingCategory>

#include <openssl/opensslv.h>

#include <mutex>

// libcrypto's shared-object version is that of the headers built against: OpenSSL 3 and later
// keep it equal to the major version.
#define NIMBORA_LIBCRYPTO_SOVERSION_TEXT(major) #major
#define NIMBORA_LIBCRYPTO_SOVERSION_OF(major) NIMBORA_LIBCRYPTO_SOVERSION_TEXT(major)
#define NIMBORA_LIBCRYPTO_SOVERSION NIMBORA_LIBCRYPTO_SOVERSION_OF(OPENSSL_VERSION_MAJOR)

namespace {
Q_LOGGING_CATEGORY(lc, "openssl_library")

const QString defaultName = QStringLiteral("crypto");
const QString defaultVersion = QStringLiteral(NIMBORA_LIBCRYPTO_SOVERSION);

struct State {
    std::mutex mutex;
    QString name = defaultName;
    QString version = defaultVersion;
    QLibrary library;
    OpenSSLLibrary::Functions functions;
    bool resolved = false;
    // The failure last logged, so that a failure that repeats at every use is logged once.
    QString loggedFailure;
};

State &state() {
    static State instance;
    return instance;
}

// Fills functions from the library; "" on success, else the name of the first missing function.
QString resolve(QLibrary &library, OpenSSLLibrary::Functions &functions) {
#define NIMBORA_OPENSSL_RESOLVE(name)                                                              \
    functions.name = reinterpret_cast<decltype(functions.name)>(library.resolve(#name));           \
    if (!functions.name)                                                                           \
        return QStringLiteral(#name);
    NIMBORA_OPENSSL_FUNCTIONS(NIMBORA_OPENSSL_RESOLVE)
#undef NIMBORA_OPENSSL_RESOLVE
    return {};
}

// The reason why the library cannot be used, or "" once the table is complete.
QString load(State &s) {
    const QString fileName = QStringLiteral("lib%1.so.%2").arg(s.name, s.version);
    const QString failure = QStringLiteral("The encryption library (%1) could not be loaded: %2");
    s.library.setFileNameAndVersion(s.name, s.version);
    if (!s.library.load())
        return failure.arg(fileName, s.library.errorString());
    OpenSSLLibrary::Functions functions;
    const QString missing = resolve(s.library, functions);
    if (!missing.isEmpty()) {
        s.library.unload();
        return failure.arg(fileName, QStringLiteral("it has no function %1").arg(missing));
    }
    // Published only complete: a table with a null member is never handed out.
    s.functions = functions;
    s.resolved = true;
    qCDebug(lc).noquote() << fileName << "loaded from" << s.library.fileName();
    return {};
}
} // namespace

const OpenSSLLibrary::Functions *OpenSSLLibrary::functions(QString *error) {
    State &s = state();
    const std::lock_guard lock(s.mutex);
    if (s.resolved)
        return &s.functions;
    const QString failure = load(s);
    if (failure.isEmpty()) {
        s.loggedFailure.clear();
        return &s.functions;
    }
    if (failure != s.loggedFailure) {
        qCWarning(lc).noquote() << failure;
        s.loggedFailure = failure;
    }
    if (error)
        *error = failure;
    return nullptr;
}

void OpenSSLLibrary::loadForTests(const QString &name, const QString &version) {
    State &s = state();
    const std::lock_guard lock(s.mutex);
    s.name = name.isEmpty() ? defaultName : name;
    s.version = name.isEmpty() ? defaultVersion : version;
    s.functions = {};
    s.resolved = false;
    s.loggedFailure.clear();
}
