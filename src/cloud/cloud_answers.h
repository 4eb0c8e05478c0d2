#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

// A cloud project.
struct Project {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    QString id;
    QString name;

    bool operator==(const Project &) const = default;
};
Q_DECLARE_METATYPE(Project)

// A camera group of a project.
struct CameraGroup {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    QString id;
    QString name;

    bool operator==(const CameraGroup &) const = default;
};
Q_DECLARE_METATYPE(CameraGroup)

// A camera registered in a project; cameraGroup holds its group's id.
struct Camera {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString modelName MEMBER modelName)
    Q_PROPERTY(QString serialNumber MEMBER serialNumber)
    Q_PROPERTY(QString cameraGroup MEMBER cameraGroup)

public:
    QString id;
    QString name;
    QString modelName;
    QString serialNumber;
    QString cameraGroup;

    bool operator==(const Camera &) const = default;
};
Q_DECLARE_METATYPE(Camera)

// A cloud answer held a value of another type than the one taken (a number where a text belongs,
// a "results" that is not an array, ...).
class CloudTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A token answer, checked whole.
struct TokenAnswer {
    QString accessToken;
    qint64 expiresIn = 0; // seconds, within [0, maxExpiresIn]
    QString refreshToken;
};

// The readings of the cloud service's answers (decoded texts). Answers are outside input: a text
// that is not JSON reads as nothing (with an INFO line naming the operation), a JSON value of a
// wrong type throws CloudTypeError; nothing else escapes.
namespace CloudAnswers {

// The longest lifetime a token answer may claim; longer ones are held to it, so the expiry
// arithmetic cannot overflow (about 292 years).
constexpr qint64 maxExpiresIn = 9'000'000'000LL;

// The text as JSON; none when it is not JSON (any JSON error: syntax, numbers out of range, ...).
// `operation` names the reading in the INFO line.
std::optional<nlohmann::json> parsed(const QString &text, const char *operation);

// The entries of a paged list answer ({"results": [...]}): none for a text that is not a JSON
// object with "results"; entries without every key are skipped.
QList<Project> projects(const QString &text);
QList<CameraGroup> cameraGroups(const QString &text);
QList<Camera> cameras(const QString &text);
// The "count" of a paged list answer, the number of entries of the whole list; -1 when the answer
// holds no count that is a whole number of 0 or more.
qint64 listCount(const QString &text);

// A token answer holding "access_token", "expires_in" and "refresh_token"; none otherwise.
std::optional<TokenAnswer> token(const QString &text, const char *operation);

// The "user"."email" of the authenticated-user answer; empty when there is none.
QString userEmail(const QString &text);

// The "connection_info" of a registration answer; empty when there is none.
QString connectionInfo(const QString &text);

} // namespace CloudAnswers
