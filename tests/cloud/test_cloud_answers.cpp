// The readings of the cloud service's answers: whatever JSON (or not JSON) comes back, a reading
// gives its records, nothing, or CloudTypeError for a value of a wrong type; no other exception
// escapes, and token lifetimes cannot overflow the expiry arithmetic.

#include "cloud/cloud_answers.h"

#include <QTest>

#include <functional>

namespace {
// "ok: N" (records read), "none" or "type error".
QString outcomeOf(const std::function<qsizetype()> &read) {
    // Only CloudTypeError is turned into text here; any other exception passes through to the test
    // and fails it, which is how the rule that nothing else escapes is checked.
    try {
        const qsizetype count = read();
        // A reading with no count of its own reports "nothing" as -1, so zero stays a real result:
        // an empty list gives "ok: 0", not "none".
        return count < 0 ? QStringLiteral("none") : QStringLiteral("ok: %1").arg(count);
    } catch (const CloudTypeError &) {
        return QStringLiteral("type error");
    }
}
} // namespace

class TestCloudAnswers : public QObject {
    Q_OBJECT

private slots:
    void outsideJson_data() {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");

        // Numbers beyond a double are JSON errors like any other: nothing is read.
        QTest::newRow("results beyond a double") << "projects"
                                                 << R"({"results": 1e999})"
                                                 << "ok: 0";
        // The group has an id and a name, yet the expected count is 0: one number out of range
        // rejects the whole document, not just the record holding it.
        QTest::newRow("id beyond a double") << "groups"
                                            << R"({"results": [{"id": -1e400, "name": "G"}]})"
                                            << "ok: 0";
        QTest::newRow("camera list with a huge number") << "cameras"
                                                        << R"({"results": [], "count": 1e999})"
                                                        << "ok: 0";
        QTest::newRow("e-mail answer beyond a double") << "user"
                                                       << R"({"user": {"email": 1e999}})"
                                                       << "none";
        QTest::newRow("registration answer beyond a double") << "registration"
                                                             << R"({"connection_info": 1e999})"
                                                             << "none";
        QTest::newRow("token answer beyond a double")
            << "token"
            << R"({"access_token":"A","expires_in":1e999,"refresh_token":"R"})"
            << "none";
        // The record itself is closed, but the array and the outer object are not, so even the
        // complete record must not be counted.
        QTest::newRow("nesting and truncation") << "projects"
                                                << R"({"results": [{"id": "p", "name": "n"})"
                                                << "ok: 0";
        // Two records go in and one comes out: the second has no name and is left out without
        // spoiling the first.
        QTest::newRow("projects read") << "projects"
                                       << R"({"results": [{"id": "p", "name": "n"}, {"id": "q"}]})"
                                       << "ok: 1";
        // This body is well-formed JSON, so the error has to reach the caller instead of being
        // folded into an empty list as the malformed bodies are.
        QTest::newRow("wrong type still told")
            << "cameras"
            << R"({"results": [{"id": 1, "name": "A", "model_name": "M", "serial_number": "S", "camera_group": "g"}]})"
            << "type error";
    }
    void outsideJson() {
        QFETCH(QString, reading);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        const std::function<qsizetype()> read = [&]() -> qsizetype {
            if (reading == QLatin1String("projects"))
                return CloudAnswers::projects(body).size();
            if (reading == QLatin1String("groups"))
                return CloudAnswers::cameraGroups(body).size();
            if (reading == QLatin1String("cameras"))
                return CloudAnswers::cameras(body).size();
            if (reading == QLatin1String("user"))
                return CloudAnswers::userEmail(body).isEmpty() ? -1 : 1;
            if (reading == QLatin1String("registration"))
                return CloudAnswers::connectionInfo(body).isEmpty() ? -1 : 1;
            // Every name not matched above lands here, so a misspelt reading in the table would
            // silently test the token answer.
            return CloudAnswers::token(body, "test") ? 1 : -1;
        };
        QCOMPARE(outcomeOf(read), expected);
    }

    // The lifetime a token answer claims is held to [0, maxExpiresIn] seconds, so that the expiry
    // (now + seconds × 1000) cannot overflow.
    void tokenLifetimes_data() {
        // The lifetime is kept as text because 18446744073709551615 does not fit in a qint64
        // column; it is pasted unquoted into the body and so arrives as a JSON number.
        QTest::addColumn<QString>("expiresIn");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("an hour") << "3600" << qint64(3600);
        QTest::newRow("negative: already expired") << "-5" << qint64(0);
        QTest::newRow("largest signed 64-bit")
            << "9223372036854775807" << CloudAnswers::maxExpiresIn;
        // Wrapped into a signed 64-bit value this would be -1 and end up as 0, so expecting the
        // maximum shows that large values are held down, not wrapped.
        QTest::newRow("largest unsigned 64-bit")
            << "18446744073709551615" << CloudAnswers::maxExpiresIn;
        QTest::newRow("smallest signed 64-bit") << "-9223372036854775808" << qint64(0);
    }
    void tokenLifetimes() {
        QFETCH(QString, expiresIn);
        QFETCH(qint64, seconds);
        const QString body =
            QStringLiteral(R"({"access_token":"A","expires_in":%1,"refresh_token":"R"})")
                .arg(expiresIn);
        const std::optional<TokenAnswer> token = CloudAnswers::token(body, "test");
        // This must come before the dereferences below: on an empty optional it ends the test
        // function.
        QVERIFY(token);
        QCOMPARE(token->expiresIn, seconds);
        // In milliseconds; for the hour row the sum is 3600000 + 4102444800000 = 4102448400000. A
        // lifetime left near the 64-bit limit would already overflow in the multiplication.
        QVERIFY(token->expiresIn * 1000 + 4102444800000LL > 0); // year 2100 plus the lifetime
    }
};

QTEST_GUILESS_MAIN(TestCloudAnswers)
#include "test_cloud_answers.moc"
