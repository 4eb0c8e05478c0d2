#pragma once

#include "https_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The simulated cloud camera service: OAuth 2.0 authorization-code sign-in (approving the
// configured user at once), the token endpoint for both grants, and the REST resources of the
// configured projects. Tests steer it through the /_simulator/ control paths.
class CloudService {
public:
    struct Options {
        QString clientId;
        QString clientSecret;
        QByteArray publicAddress; // "https://host:port", for the "next" links
    };

    CloudService(Options options, nlohmann::ordered_json data);

    HttpResponse handle(const HttpRequest &request);
    void setPublicAddress(QByteArray address) { _options.publicAddress = std::move(address); }

    // The built-in data: one user, two projects with camera groups and cameras.
    static nlohmann::ordered_json defaultData();

    // Makes a misbehaviour active: "html", "not_json", "wrong_types", "slow", "status500",
    // "deny" (the sign-in is refused), or "none" to end them all. pathPrefix limits it.
    void misbehave(const QString &mode, const QByteArray &pathPrefix, int delayMs);

private:
    struct Override {
        QByteArray method; // "" for any
        QByteArray path;
        bool prefix = false;
        int times = -1; // -1: until removed
        HttpResponse response;
        bool passThrough = false; // only changes or delays the normal answer
        QByteArray kind;          // "wrong_types" or "deny" for those misbehaviours
        // Armed only once a request whose path starts with this has come (the checks after a
        // registration request); "" for at once.
        QByteArray after;
        bool armed = true;
        // Every access token expires when it applies; the request is then answered as usual.
        bool expireTokens = false;
    };
    struct Code {
        QByteArray challenge;
        QByteArray challengeMethod;
        QByteArray redirectUri;
    };
    struct RegistrationRequest {
        QString projectId;
        QString cameraGroup;
        QString name;
        std::optional<QString> replacing;
    };

    HttpResponse route(const HttpRequest &request);
    HttpResponse control(const HttpRequest &request, const QList<QByteArray> &segments);
    HttpResponse authorizePage(const HttpRequest &request);
    HttpResponse token(const HttpRequest &request);
    HttpResponse redeem(const HttpRequest &request);
    HttpResponse reconnect(const HttpRequest &request);
    HttpResponse resources(const HttpRequest &request, const QList<QByteArray> &segments);
    HttpResponse list(const HttpRequest &request, const QByteArray &basePath,
                      const nlohmann::ordered_json &items);
    HttpResponse registration(const HttpRequest &request, nlohmann::ordered_json &project);
    nlohmann::ordered_json issueTokens();
    bool authorized(const HttpRequest &request);
    nlohmann::ordered_json *findProject(const QString &id);

    Options _options;
    nlohmann::ordered_json _data;
    QHash<QByteArray, Code> _codes;
    QHash<QByteArray, qint64> _accessTokens; // token -> expiry, ms since the epoch
    QHash<QByteArray, bool> _refreshTokens;
    QHash<QByteArray, RegistrationRequest> _registrations; // by redeem token
    // What a camera proves its registration with when it comes back (camera id -> device key).
    QHash<QString, QByteArray> _deviceKeys;
    // Misbehaviours of the redemptions to come (POST /_simulator/redemption): the group they land
    // in instead of the requested one, and how many readings of the camera list do not show them.
    std::optional<QString> _redemptionGroup;
    int _redemptionHiddenReads = 0;
    QHash<QString, int> _hiddenCameras; // camera id -> readings of the list still without it
    QList<Override> _overrides;
    nlohmann::ordered_json _requests = nlohmann::ordered_json::array();
    int _nextId = 1000;
};
