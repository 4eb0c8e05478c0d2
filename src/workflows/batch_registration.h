#pragma once

#include "cloud/redid_ave_api_caller.h"
#include "workflows/camera_registration.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The registration of many cameras at once, the same steps for `register --csv` and the window's
// "Register selected…": at most a few cameras are talked to at a time; a camera whose connection
// information has been sent frees its place and waits for one shared check that reads the
// project's cameras once per interval for every waiting camera (each keeps its own fifteen
// checks), so that a hundred cameras take about as long as the slowest few. The presentation is
// the caller's: it hands in the texts of the outcomes in its language and is told each camera's
// progress and outcome through callbacks as they happen.
namespace BatchRegistration {

// One camera to register: a row of a CSV file, a row of the window's table, or the command
// line's arguments.
struct Job {
    int line = 0; // the row (from 1) of a file or table, 0 for a single camera
    QString ipAddress;
    QString group; // id or exact name, as given
    QString name;
    QString serial;
    QString replace; // id of the camera to replace
};

struct Outcome {
    bool ok = false;
    // ok: the camera stood in its group already; nothing was requested.
    bool alreadyThere = false;
    bool unfinished = false; // stopped by a cancel or an interruption; error says where
    bool notStarted = false; // unfinished: a stop kept it from starting
    bool ready = false;      // a dry run found nothing in the way
    // The camera refused the admin password at the digest stage.
    bool passwordRefused = false;
    QString error;
    QString serialNumber;
    QString cameraGroup;
    QString name;
    QString cameraId;
};

// Where a camera's registration is, for its progress.
enum class Stage {
    askingSerial,     // a unicast probe for its serial number
    readingAgent,     // the agent's server information
    passwordVerified, // the admin log-in proved
    requesting,       // the registration request to the cloud
    sending,          // the connection information going to the agent
    checking,         // waiting for the camera in its group
    notInGroupYet,    // a check did not find it yet (attempt: the checks made)
};

// The outcomes' texts, in the presentation's language.
struct Texts {
    QString registrationError;
    QString alreadyRegistered;
    QString noGroup;
    QString passwordWrong;
    QString passwordNotAsked;
    QString authenticationNotSupported;
    QString requestRefused;
    QString listUnreadable;
    QString otherGroup; // %1: the group
    QString agentRegistered;
    QString agentNotListening; // a dry run only
    QString noSuchCamera;      // %1: the camera id to replace, %2: the project
    QString serialUnknown;     // no probe answer and none given
    QString serialUnchecked;   // no probe answer to check the one given
    QString serialMismatch;    // %1: the camera's, %2: the one given
    QString stoppedBeforeSerial;
    QString stoppedBeforePassword;
    QString stoppedBeforeRequest;
    QString stoppedWhileChecking; // %1: the checks made
    QString notStarted;
    // A failure's detail, added to registrationError.
    std::function<QString(const std::exception &)> failureText;
};

// What every camera of one run shares: the cloud, the project's records read once, the password,
// the texts and the callbacks.
struct Run {
    QPointer<RedidAveAPICaller> cloud;
    QString projectId;
    QList<CameraGroup> groups;
    QList<Camera> cameras;
    Texts texts;
    // The group a job names (by id or name); none, with why in `problem`, when there is none.
    std::function<std::optional<CameraGroup>(const QString &idOrName, QString *problem)> groupOf;
    std::optional<QString> adminPassword; // read once, when the first camera needs it
    // Asked for the admin password when a camera needs it and none is held ("" without it).
    std::function<QString()> readPassword;
    // The access token may be renewed (once per run) when the service refuses it; the window
    // keeps its one token.
    bool mayRenewToken = true;
    bool tokenRenewed = false;
    bool dryRun = false; // check every row, register none
    // No new camera is started once this tells so; the cameras in hand end their step and those
    // waiting get one last check.
    std::function<bool()> stopRequested;
    std::function<void(const Job &, Stage, int attempt)> onProgress;
};

// How often the batch's shared check looks whether a camera's next check is due.
constexpr std::chrono::milliseconds checkTick{200};

QCoro::Task<bool> renewToken(std::shared_ptr<Run> run);
CameraRegistration::Renewal renewal(std::shared_ptr<Run> run);

// A camera whose connection information has been sent: what the check looks for.
struct HandedOver {
    Outcome outcome;
    bool sent = false;
    QString serial;
    QString groupId;
};

// Everything up to the check: the target, the agent, the admin password, the serial number, the
// request and the sending.
QCoro::Task<HandedOver> handOver(std::shared_ptr<Run> run, Job job);
// One camera, up to its checks' end.
QCoro::Task<Outcome> registerOne(std::shared_ptr<Run> run, Job job);
// The jobs, at most `jobs` at a time; `report` is told each one's outcome as it ends (the jobs a
// stop kept from starting last, unfinished with texts.notStarted).
QCoro::Task<> runBatch(std::shared_ptr<Run> run, QList<Job> queue, int jobs,
                       std::function<void(const Job &, const Outcome &)> report);

} // namespace BatchRegistration
