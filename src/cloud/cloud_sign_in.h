#pragma once

#include "cloud/cloud_connection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class RedirectListener;

// What the browser shows after the redirect, in the program's language: the first text only for
// the redirect that this sign-in takes, the second for any other request.
struct RedirectPages {
    QString language = QStringLiteral("en");
    QString accepted = QStringLiteral("Authenticated. Please close this website.");
    QString notCompleted = QStringLiteral(
        "The sign-in did not complete. Please return to Nimbora Assistant and try again.");

    // The small HTML page (title and one paragraph) telling `text`.
    QString html(const QString &text) const;
};

// One OAuth sign-in through the system browser with PKCE: a fresh state and code verifier, the
// authorization address, and the local listener(s) that wait for the browser's redirect. Only a
// redirect carrying this sign-in's state ends the wait; stray requests (any web page can make the
// browser send one) are answered, logged and ignored.
class CloudSignIn : public QObject {
    Q_OBJECT

public:
    explicit CloudSignIn(QObject *parent = nullptr);
    ~CloudSignIn() override;

    // Binds the listener(s) answering with `page`, draws a new state and verifier and gives the
    // authorization address. Throws RedidAveAPIException when the redirect address cannot be
    // bound (also when another program holds its IPv6 twin).
    QString begin(const CloudConnection &connection, const RedirectPages &pages);
    // The same with `acceptedText` for the redirect taken, the default texts otherwise.
    QString begin(const CloudConnection &connection, const QString &acceptedText);
    // True when the request target is this sign-in's redirect with a code and without an error.
    bool completes(const QUrl &target) const;
    // Stops waiting: closes the listeners. The values stay until clear().
    void cancel();
    bool isListening() const;

    // The authorization code of the redirect (empty when the browser brought none), and the
    // verifier and state of this sign-in.
    const QString &code() const { return _code; }
    const QString &codeVerifier() const { return _codeVerifier; }
    const QString &state() const { return _state; }
    // Forgets the three values once the code exchange has ended.
    void clear();

    // The redirect address as the authorization and token requests name it.
    static QString redirectUri(quint16 port);

signals:
    // The redirect of this sign-in has arrived; the listeners are closed.
    void redirected();

private:
    void handle(const QUrl &target);

    QList<QPointer<RedirectListener>> _listeners;
    QString _state;
    QString _codeVerifier;
    QString _code;
};
