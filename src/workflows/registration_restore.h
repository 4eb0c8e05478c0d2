#pragma once

#include "camera/local_device_connector.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Puts a camera back into its cloud registration from a backed-up registration file: the file is
// checked against the camera (its serial number, a user other than admin) and the camera's agent
// must answer before anything changes; then the camera's local users are brought in line with the
// file, the file's admin password is replaced by the proven one, the file, encrypted anew, goes to
// the camera's agent, and the agent is asked until it reports itself registered again. The restore
// dialog and the command line both run this.
namespace RegistrationRestore {

enum class Outcome {
    // The agent reports itself registered again.
    finished,
    // The bytes are not a registration file (or cannot be read as one); the camera is untouched.
    notRegistrationFile,
    // The registration-file cipher has no key table, so nothing can be decrypted or encrypted.
    keyTableNotLoaded,
    // A local API call, the update of the file or the sending to the agent failed.
    sendingFailed,
    // stillWanted() turned false on the way; nothing more was done.
    abandoned,
    // The file belongs to another camera (its serial number is not the camera's); untouched.
    otherCamera,
    // The file's user is the camera's admin account, which the restore must not change; untouched.
    fileNamesAdmin,
    // The camera's serial number could not be learned, so the file cannot be matched; untouched.
    serialUnknown,
    // The camera's agent does not answer; untouched.
    agentNotAnswering,
    // The file was sent, but the agent did not report itself registered within comeBackBound.
    notBackInService,
};

struct Result {
    Outcome outcome = Outcome::sendingFailed;
    // otherCamera: the file's serial number and the camera's.
    QString fileSerial;
    QString cameraSerial;
};

// The base permission given to a user that the file names and the camera lacks.
constexpr int addedUserPermission = 4071;
constexpr int addedUserLevel = 1;
// After sending, the agent is asked every comeBackInterval, for at most comeBackBound, whether it
// reports itself registered again (both scaled by the clock).
constexpr std::chrono::milliseconds comeBackBound{60000};
constexpr std::chrono::milliseconds comeBackInterval{2000};

// Runs the restore with the file's bytes against the camera at ipAddress whose serial number is
// cameraSerial (from discovery; "" to learn it by a unicast probe). The connector is aimed at the
// camera and given the admin credentials; it is shared so that it outlives a caller that goes away
// (stillWanted() false) while a call is under way. onSent() is called once the file has gone to the
// agent, before the wait for the camera to come back.
QCoro::Task<Result> restore(QByteArray fileBytes, QString ipAddress, QString cameraSerial,
                            QString adminPassword, std::shared_ptr<LocalDeviceConnector> connector,
                            quint16 agentPort, std::function<bool()> stillWanted = {},
                            std::function<void()> onSent = {});

} // namespace RegistrationRestore
