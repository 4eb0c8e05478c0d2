/*
 * Checks that the cipher library enters the process only when something encrypts, and that each
 * kind of use reports a library that cannot be loaded. The first two slots watch the process's
 * memory map and depend on running in this order, before the others. The later slots swap in an
 * unusable library through OpenSSLLibrary::loadForTests, then pass empty names to get the usual
 * one back. That choice and the key table held by AESEncryption are shared by the whole process,
 * so each slot that changes them resets them.
 */
#include "camera/rsa_public_key.h"
#include "core/openssl_library.h"
#include "log_capture.h"
#include "registration_file/aes_encryption.h"
#include "test_files.h"

#include <QFile>
#include <QTest>

// This program links the models but not OpenSSL, as the window and the command line do.

namespace {

// The lines of this process's memory map that name the library.
QStringList mapped(const QString &library) {
    // Matches by substring, so "/libcrypto.so" also finds "/libcrypto.so.3". One library usually
    // has several mappings, hence several lines.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // An empty list would read as "not loaded" and let the first test pass wrongly, so an
    // unreadable map ends the program.
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    QStringList lines;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains(library.toLatin1()))
            lines.append(QString::fromLatin1(line));
    return lines;
}

// Selects the operation that outcome() runs. EncryptNow also decrypts what it encrypted, and only
// DecryptNow uses the container.
enum class Use { Seal, RandomBytes, EncryptNow, DecryptNow, RsaEncrypt };

// 32 bytes make an AES-256 key. Fixed values will do, as the tests look at sizes and round trips.
const QByteArray kKey(32, 'k');
const QByteArray kNonce(16, 'n');

// The public operation takes any odd modulus: 2^2048 - 1 stands in for a camera's key.
const PublicKey kPublicKey{QString(512, QLatin1Char('F')), QStringLiteral("10001")};

// What a use gives: "<exception class>: <message>", or "result: …" when it ends normally.
QString outcome(Use use, const QString &container) {
    // Turning both results and exceptions into text lets one table row describe a failure and a
    // success alike. Exceptions of other types pass through.
    try {
        switch (use) {
        case Use::Seal:
            return QStringLiteral("result: %1 characters")
                .arg(AESEncryption::seal("plain", "1", kKey, kNonce).size());
        case Use::RandomBytes:
            return QStringLiteral("result: %1 bytes").arg(AESEncryption::randomBytes(16).size());
        case Use::EncryptNow:
            // The table is decoded at this first use, from the settings.
            AESEncryption::forget();
            return QStringLiteral("result: %1")
                .arg(AESEncryption::decryptNow(AESEncryption::encryptNow(QStringLiteral("text"))));
        // A failed decryption shows as empty text instead of an exception, so it gets a visible
        // marker to tell it from real content.
        case Use::DecryptNow: {
            const QString plain = AESEncryption::decryptNow(container);
            return QStringLiteral("result: ") +
                   (plain.isEmpty() ? QStringLiteral("(no text)") : plain);
        }
        // RSA output is as long as the modulus: 512 hex digits are 2048 bits, so 256 bytes.
        case Use::RsaEncrypt:
            return QStringLiteral("result: %1 bytes").arg(kPublicKey.encrypt("secret").size());
        }
    } catch (const AESEncryptionException &error) {
        return error.toString();
    } catch (const RSAException &error) {
        return QStringLiteral("RSAException: ") + QString::fromStdString(error.what());
    }
    return {};
}

} // namespace

// Lets Use be a test data column; it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Use)

class TestOpenSSLLibrary : public QObject {
    Q_OBJECT

private slots:
    // Before anything encrypts, neither the cipher library nor Qt's TLS back-end is in the process.
    void notLoadedBeforeFirstUse() {
        QVERIFY2(mapped(QStringLiteral("/libcrypto.so")).isEmpty(),
                 qPrintable(mapped(QStringLiteral("/libcrypto.so")).join(QLatin1Char('\n'))));
        QVERIFY2(mapped(QStringLiteral("/libssl.so")).isEmpty(),
                 qPrintable(mapped(QStringLiteral("/libssl.so")).join(QLatin1Char('\n'))));
    }

    void firstUseLoadsIt() {
        // The round trip proves the library really works, beyond merely being mapped. The TLS
        // library must still be absent afterwards.
        const auto sealed = AESEncryption::gcmEncrypt(kKey, kNonce, "plain text");
        QCOMPARE(AESEncryption::gcmDecrypt(kKey, kNonce, sealed.cipherText, sealed.tag),
                 QByteArray("plain text"));
        QVERIFY(!mapped(QStringLiteral("/libcrypto.so.3")).isEmpty());
        QVERIFY(mapped(QStringLiteral("/libssl.so")).isEmpty());
    }

    // A library that cannot be used fails each use with the caller's own exception, saying so;
    // once the library can be loaded, the same use works.
    void unusableLibrary_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<Use>("use");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("success");
        // The name and version form the file name: "nimbora-no-such-crypto" and "3" give
        // "libnimbora-no-such-crypto.so.3". The text stops before the loader's own details, which
        // is why rows are compared by prefix.
        const QString missing =
            QStringLiteral("The encryption library (libnimbora-no-such-crypto.so.3) could not be "
                           "loaded: Cannot load library");
        // This library exists and loads, so the failure comes from looking up a function in it, a
        // different path from the missing file.
        const QString other = QStringLiteral("The encryption library (libz.so.1) could not be "
                                             "loaded: it has no function BN_free");
        const struct {
            const char *label;
            Use use;
            const char *exception;
            const char *success;
        } uses[] = {
            {"seal", Use::Seal, "AESEncryptionException: ", "result: "},
            {"random bytes", Use::RandomBytes, "AESEncryptionException: ", "result: 16 bytes"},
            {"first registration file", Use::EncryptNow,
             "AESEncryptionException: ", "result: text"},
            {"RSA", Use::RsaEncrypt, "RSAException: ", "result: 256 bytes"},
        };
        // Crosses four uses with two unusable libraries for eight rows, each expecting the
        // exception's prefix followed by the library message.
        for (const auto &use : uses) {
            QTest::addRow("missing library, %s", use.label)
                << "nimbora-no-such-crypto"
                << "3" << use.use << QLatin1String(use.exception) + missing
                << QString::fromLatin1(use.success);
            QTest::addRow("library without the functions, %s", use.label)
                << "z"
                << "1" << use.use << QLatin1String(use.exception) + other
                << QString::fromLatin1(use.success);
        }
        // Decryption never fails: it gives no text.
        QTest::newRow("missing library, decryption")
            << "nimbora-no-such-crypto"
            << "3" << Use::DecryptNow << "result: (no text)"
            << QStringLiteral("result: ") +
                   QString::fromUtf8(TestFiles::readFixture(QStringLiteral("plain.json")));
    }

    void unusableLibrary() {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(Use, use);
        QFETCH(QString, failure);
        QFETCH(QString, success);
        AESEncryption::load(
            QString::fromLatin1(TestFiles::readFixture(QStringLiteral("test_key_table.txt"))));
        const QString container =
            QString::fromLatin1(TestFiles::readFixture(QStringLiteral("python_container.ini")));

        // The failing run comes first, so the second run also shows that a failed load is not
        // remembered once the usual library is chosen again.
        OpenSSLLibrary::loadForTests(name, version);
        const QString failed = outcome(use, container);
        OpenSSLLibrary::loadForTests({}, {});
        const QString succeeded = outcome(use, container);
        AESEncryption::forget();

        // Checked only after the library and key table are reset, because a failing check returns
        // at once and would leave the next row with the wrong state.
        QVERIFY2(failed.startsWith(failure), qPrintable(failed));
        QVERIFY2(succeeded.startsWith(success), qPrintable(succeeded));
    }

    // A failure that repeats at every use reaches the log once.
    void failureLoggedOnce() {
        // Rows above already failed with this same name, so the count of 1 below relies on
        // loadForTests starting the reporting afresh.
        OpenSSLLibrary::loadForTests(QStringLiteral("nimbora-no-such-crypto"), QStringLiteral("3"));
        {
            LogCapture log;
            for (int use = 0; use < 3; ++use)
                QVERIFY_THROWS_EXCEPTION(AESEncryptionException, AESEncryption::randomBytes(1));
            QCOMPARE(log.messages().filter(QStringLiteral("could not be loaded")).size(), 1);
        }
        OpenSSLLibrary::loadForTests({}, {});
        QCOMPARE(AESEncryption::randomBytes(4).size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestOpenSSLLibrary)
#include "test_openssl_library.moc"
