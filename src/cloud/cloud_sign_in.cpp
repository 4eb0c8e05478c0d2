/*
 * Runs one browser sign-in, from the authorization address to the redirect that ends it. begin()
 * drops any earlier attempt, binds a listener per address, draws a new state and verifier and
 * returns the address to open. An arriving request is judged twice: the page function asks
 * completes() which text to show, and handle() decides whether the wait is over. When the state
 * matches, handle() stores the code, closes the listeners and emits redirected(). The values
 * outlive cancel(), because the token exchange reads the code and verifier afterwards; clear()
 * erases them.
 */
#include "cloud/cloud_sign_in.h"

#include "cloud/redirect_listener.h"
#include "core/commons.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <cctype>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_sign_in")

// Random bytes from the system's secure source, as base64url without padding.
QString randomToken(int bytes) {
    // The buffer may start uninitialized because generate() writes every byte of it.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The S256 method of PKCE: the service hashes the verifier it gets in the token exchange and
// compares. The 32-byte digest gives 43 characters once the "=" is dropped. Hash and encoding must
// stay in step with the code_challenge_method named in begin().
QString codeChallenge(const QString &verifier) {
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Percent-encoding with lower-case hexadecimal digits of everything but letters and digits.
QString lowerPercentEncoded(const QString &text) {
    QString out;
    for (const char c : text.toUtf8()) {
        // Works on UTF-8 bytes, so ":" becomes %3a and "é" becomes %c3%a9. The cast matters:
        // std::isalnum() is undefined for a negative char. The test against 0x80 keeps out bytes
        // that some locales count as letters.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString where(const QHostAddress &address, quint16 port) {
    return QStringLiteral("%1 port %2").arg(address.toString(), QString::number(port));
}
} // namespace

CloudSignIn::CloudSignIn(QObject *parent)
    : QObject(parent) {}

CloudSignIn::~CloudSignIn() {
    cancel();
}

QString CloudSignIn::redirectUri(quint16 port) {
    // The path holds the word "redirect", which completes() and handle() look for; without it both
    // would pass over the browser's request.
    return QStringLiteral("http://localhost:%1/oauth/redirect/").arg(port);
}

QString RedirectPages::html(const QString &text) const {
    // Both values go in through one arg() call, which replaces in a single pass, so a "%2" inside
    // a text stays as it is. Escaping also covers quotes, which the lang attribute needs.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                          "<title>Nimbora Assistant</title></head><body><p>%2</p></body></html>")
        .arg(language.toHtmlEscaped(), text.toHtmlEscaped());
}

QString CloudSignIn::begin(const CloudConnection &connection, const QString &acceptedText) {
    RedirectPages pages;
    pages.accepted = acceptedText;
    return begin(connection, pages);
}

bool CloudSignIn::completes(const QUrl &target) const {
    // An empty state matches nothing. queryItemValue() gives an empty string for a missing item,
    // so without this test a request with no state would match before begin() or after clear().
    if (_state.isEmpty() ||
        !target.toString(QUrl::FullyEncoded).contains(QLatin1String("redirect")))
        return false;
    const QUrlQuery query(target);
    // Stricter than handle(): a redirect with the right state and an error ends the wait there,
    // but gets the not-completed page here.
    return query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == _state &&
           !query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).isEmpty() &&
           !query.hasQueryItem(QStringLiteral("error"));
}

QString CloudSignIn::begin(const CloudConnection &connection, const RedirectPages &pages) {
    // cancel() keeps the values, so clear() has to follow. If a bind fails below, no state or code
    // of the earlier attempt is left.
    cancel();
    clear();

    // Chosen when the request arrives: the page tells the truth about that request.
    const QString acceptedPage = pages.html(pages.accepted);
    const QString notCompletedPage = pages.html(pages.notCompleted);
    // Turns null when this object is destroyed; the page function then gives the not-completed
    // page instead of reaching a dead object.
    const QPointer<CloudSignIn> self(this);
    const auto page = [self, acceptedPage, notCompletedPage](const QUrl &target) {
        return self && self->completes(target) ? acceptedPage : notCompletedPage;
    };

    QList<QHostAddress> addresses{connection.redirectAddress};
    if (connection.redirectAddress == QHostAddress(QHostAddress::LocalHost))
        addresses.append(QHostAddress(QHostAddress::LocalHostIPv6));
    quint16 port = connection.redirectPort;
    for (const QHostAddress &address : addresses) {
        auto *listener = new RedirectListener(page, this);
        if (listener->listen(address, port)) {
            // The port really bound is carried over, so the IPv6 address gets the same number as
            // the IPv4 one.
            port = listener->port();
            connect(listener, &RedirectListener::requestHandled, this, &CloudSignIn::handle);
            _listeners.append(listener);
            continue;
        }
        // Reason and error are read before the delete, since both come from the listener.
        const QString reason = listener->errorString();
        const bool taken = listener->serverError() == QAbstractSocket::AddressInUseError;
        delete listener;
        // The IPv6 twin is optional where the system has no IPv6 loopback, but never left to
        // another program: a browser trying it first would hand that program the code.
        if (address.protocol() == QAbstractSocket::IPv6Protocol && !taken &&
            address != connection.redirectAddress) {
            qCInfo(lc).noquote() << "The redirect listener does not listen on"
                                 << where(address, port) + ":" << reason;
            continue;
        }
        // Closes a listener bound earlier in this loop, so nothing is left listening when the
        // exception leaves.
        cancel();
        qCWarning(lc).noquote() << "The redirect listener cannot listen on"
                                << where(address, port) + ":" << reason;
        throw RedidAveAPIException(
            QStringLiteral("cannot listen on %1 (%2)").arg(where(address, port), reason));
    }

    // A fresh state and PKCE pair for every sign-in.
    _state = randomToken(24);
    // 48 bytes give 64 characters, within the 43 to 128 that PKCE allows for a verifier.
    _codeVerifier = randomToken(48);
    // The browser sees just the challenge; the verifier stays here until the token exchange. State
    // and challenge need no escaping, as base64url holds nothing but letters, digits, "-" and "_".
    return QStringLiteral("https://") + connection.host +
           QStringLiteral("/oauth/authorize/?response_type=code&client_id=") + connection.clientId +
           QStringLiteral("&redirect_url=") +
           lowerPercentEncoded(redirectUri(connection.redirectPort)) +
           QStringLiteral("&scope=ident+read+write") + QStringLiteral("&state=") + _state +
           QStringLiteral("&code_challenge=") + codeChallenge(_codeVerifier) +
           QStringLiteral("&code_challenge_method=S256");
}

void CloudSignIn::cancel() {
    for (const QPointer<RedirectListener> &listener : std::as_const(_listeners)) {
        if (listener) {
            // Disconnected first, so closing cannot bring another handle() call. Deletion is put
            // off because handle() calls this while a listener's own signal is being delivered,
            // and deleting the sender there would pull it from under its running code.
            listener->disconnect(this);
            listener->close();
            listener->deleteLater();
        }
    }
    _listeners.clear();
}

bool CloudSignIn::isListening() const {
    for (const QPointer<RedirectListener> &listener : _listeners) {
        if (listener && listener->isListening())
            return true;
    }
    return false;
}

// code(), codeVerifier() and state() return references to these members, so a caller that still
// needs a value copies it before this call.
void CloudSignIn::clear() {
    _code.clear();
    _codeVerifier.clear();
    _state.clear();
}

void CloudSignIn::handle(const QUrl &target) {
    // The list is empty after cancel(); a request delivered after that must not change the values.
    if (_listeners.isEmpty())
        return;
    // Just the path is logged, because the query carries the code and the state.
    qCInfo(lc).noquote() << "uri: " + target.path();
    if (!target.toString(QUrl::FullyEncoded).contains(QLatin1String("redirect")))
        return;
    const QUrlQuery query(target);
    // Only this sign-in's redirect ends the wait; anything else is ignored, and the listener goes
    // on waiting.
    if (_state.isEmpty() ||
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != _state) {
        qCInfo(lc) << "A request without this sign-in's state was ignored (state mismatch); still "
                      "waiting for the redirect.";
        return;
    }
    // Also set when no code came, so a redirect with an error ends the wait with an empty code().
    _code = query.hasQueryItem(QStringLiteral("code"))
                ? query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)
                : QString();
    if (query.hasQueryItem(QStringLiteral("error"))) {
        qCInfo(lc).noquote() << "error: " + query.queryItemValue(QStringLiteral("error"),
                                                                 QUrl::FullyDecoded);
    }
    // The listeners close before the signal, so a slot finds isListening() false with code and
    // verifier still in place. The emit stays last: nothing here touches the object after a slot
    // has run.
    cancel();
    emit redirected();
}
