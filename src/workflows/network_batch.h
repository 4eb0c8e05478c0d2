#pragma once

#include "core/commons.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// New wired addresses for many cameras at once: fixed addresses in a row from a first one (one
// netmask and gateway for all), or DHCP for all. A preview checks every new address before
// anything is sent; then the cameras are changed one after another, each found again where it
// should answer (NetworkSettings), and each row ends with what was seen. Shared by the "Set
// addresses" dialog and `nimbora-cli network set --csv`.
namespace NetworkBatch {

// One camera and the wired settings it is to take.
struct Row {
    QString ipAddress;    // where the camera answers now
    QString serialNumber; // from discovery; empty for a camera typed in by address
    bool dhcp = false;
    QString address; // the fixed address, netmask and gateway (unused with DHCP)
    QString netmask;
    QString gateway;
};

// Rows for `cameras` in their order: fixed addresses counted up from `first`, or DHCP when
// `first` is empty. Addresses past the end of the IPv4 range stay empty (refused as malformed).
QList<Row> inARow(const QList<Device> &cameras, const QString &first, const QString &netmask,
                  const QString &gateway);
QList<Row> allByDhcp(const QList<Device> &cameras);

// Why a row's new address cannot be given, in the order the checks are made.
enum class Refusal {
    none,
    malformed, // the address, netmask or gateway is no dotted IPv4 address, or the mask has gaps
    outsideSubnet, // not a usable address of the gateway's subnet under the netmask, or the gateway
    repeated,      // an earlier row of the batch is given the same address
    thisPC,        // an address of one of this PC's interfaces
    anotherCamera, // a known camera holds it (another row's camera too), or one answers a probe
};

struct Check {
    Refusal refusal = Refusal::none;
    int otherRow = -1; // repeated: the earlier row of the address; anotherCamera: the row whose
                       // camera holds it now, when it is one of the batch
};

// The checks of every row; `knownAddresses` are the cameras found on the local network. The
// fixed addresses that pass the rest are probed, a hundred at a time
// (NetworkSettings::addressUse).
QCoro::Task<QList<Check>> preview(QList<Row> rows, QStringList knownAddresses);

// Where a row stands once applied (or while it is).
enum class Outcome {
    waiting,  // not started yet
    checking, // the password is being checked
    changing, // the settings are being sent
    finding,  // the camera is looked for where it should answer
    answers,  // it took the settings and answers at `address`
    passwordNotCorrect,
    authenticationNotSupported,
    communicationFailed, // an exchange failed before the settings were taken
    invalidInformation,  // its wired settings could not be read
    refused,             // it refused the settings (nothing changed)
    anotherSubnet,       // it took them, and `address` is on none of this PC's networks
    silent,              // it took them, and does not answer at `address` from this PC
    notFoundByDhcp,      // it took DHCP and was not found again; `address` is where it was
    searchStopped,       // it took them, and the search for it was stopped; `address` as
                         // notFoundByDhcp or silent
    stopped,             // stopped before it was started
};

// True for the outcomes that end a row.
bool ended(Outcome outcome);
// True for the outcome of a camera that took its settings and was found again.
inline bool succeeded(Outcome outcome) {
    return outcome == Outcome::answers;
}
// True when the camera took the settings (found again or not).
bool changed(Outcome outcome);

struct Result {
    Outcome outcome = Outcome::waiting;
    QString address; // answers: where; anotherSubnet, silent: the target; notFoundByDhcp: the old
};

// The log-in with the given credentials at `ipAddress`: waiting when they are accepted, else
// passwordNotCorrect (also refused at the digest stage), authenticationNotSupported or
// communicationFailed.
QCoro::Task<Outcome> checkPassword(QString ipAddress, QString userName, QString password);

// Changes one camera with the given credentials (the log-in checks them first), reporting each
// step through `progress`, and looks for it afterwards until found, bounded, or !stillWanted().
QCoro::Task<Result> apply(Row row, QString userName, QString password,
                          std::function<void(Outcome)> progress, std::function<bool()> stillWanted);

// Applies the rows one after another (each move is searched for alone), skipping those whose
// check refused them; `onRow(index, result)` hears every change of a row. Rows not started once
// !startMore() end as stopped; the row in hand ends its steps while keepLooking() holds.
QCoro::Task<> applyAll(QList<Row> rows, QList<Check> checks, QString userName, QString password,
                       std::function<void(int, Result)> onRow, std::function<bool()> startMore,
                       std::function<bool()> keepLooking);

} // namespace NetworkBatch
