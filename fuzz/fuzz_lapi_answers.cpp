// What a camera's local HTTP API sends back: the digest challenge, the body text in any charset,
// and the log-in, key and user list answers, and the network and Wi-Fi answers read typed. Any
// bytes; nothing may crash, and the parsed values must keep their promises.

#include "camera/digest_authentication.h"
#include "camera/lapi_answers.h"
#include "camera/network_answers.h"
#include "core/json_values.h"
#include "fuzz_common.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplicationSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The challenge, and the header computed from it: nine parameters after "Digest " (and the
    // opaque), every value quoted and escaped, so that it reads back as it was given.
    const QString header = QString::fromLatin1(bytes);
    const QMap<QString, QString> parameters = DigestAuthentication::challengeParameters(header);
    DigestAuthentication::answerableChallenge(header);
    DigestAuthentication digest;
    digest.setRandomSource([](quint32 bound) { return bound - 1; });
    const QString authorization = digest.authorization(
        QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("GET"),
        QStringLiteral("/LAPI/V1.0/System/Time"), parameters);
    if (!authorization.startsWith(QLatin1String("Digest username=\"admin\", realm=\"")) ||
        !authorization.contains(QLatin1String("cnonce=\"fffffffefffffffe\", nc=\"00000000\"")))
        std::abort();
    const QMap<QString, QString> echoed =
        DigestAuthentication::challenges(authorization).value(0).parameters;
    if (echoed.value(QStringLiteral("realm")) != parameters.value(QStringLiteral("realm")) ||
        echoed.value(QStringLiteral("nonce")) != parameters.value(QStringLiteral("nonce")))
        std::abort();

    // The same bytes as an answer body, with and without a charset.
    for (const char *contentType :
         {"", "application/json; charset=UTF-8", "text/plain;charset=x"}) {
        LapiResponse response;
        response.statusCode = 200;
        if (*contentType)
            response.headers.insert("content-type", contentType);
        response.body = bytes;
        response.text();
        LapiAnswers::logInAccepted(response);
        if (const auto key = LapiAnswers::publicKey(response)) {
            if (key->exponentText.isEmpty())
                std::abort();
        }
        const QList<User> users = LapiAnswers::users(response);
        if (users.size() > bytes.size())
            std::abort();
    }

    // The same bytes as a network or Wi-Fi answer, each reading on its "Data" and on the whole.
    LapiObject answer;
    try {
        answer = JsonValues::parsed<LapiObject>(std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception &) {
        return 0;
    }
    {
        NetworkAnswers::codesOf(answer);
        const LapiObject *data = NetworkAnswers::dataOf(answer);
        for (const LapiObject *object : {data, static_cast<const LapiObject *>(&answer)}) {
            if (!object)
                continue;
            NetworkAnswers::wiredSettings(*object);
            NetworkAnswers::wifiIpv4Settings(*object);
            NetworkAnswers::configuredNetwork(*object);
            if (const auto list = NetworkAnswers::scanList(*object)) {
                if (list->networks.size() != qsizetype(list->entries.size()))
                    std::abort();
                for (const NetworkAnswers::WifiNetwork &network : list->networks)
                    if (network.signal && (*network.signal < 0 || *network.signal > 100))
                        std::abort();
            }
            const NetworkAnswers::WifiLink link = NetworkAnswers::wifiLink(*object);
            if (link.signal && (*link.signal < 0 || *link.signal > 100))
                std::abort();
            LapiObject copy = *object;
            NetworkAnswers::writeWired(copy, NetworkAnswers::Ipv4Choice{});
        }
    }
    return 0;
}
