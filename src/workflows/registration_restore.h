#pragma once

#include "camera/local_device_connector.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// Puts a camera back into its cloud registration from a backed-up registration file: the camera's
// local users are brought in line with the file, the file's admin password is replaced by the
// proven one, and the file, encrypted anew, goes to the camera's agent. The restore dialog and the
// command line both run this.
namespace RegistrationRestore {

enum class Outcome {
    finished,
    // The bytes are not a registration file (or cannot be read as one); the camera is untouched.
    notRegistrationFile,
    // The registration-file cipher has no key table, so nothing can be decrypted or encrypted.
    keyTableNotLoaded,
    // A local API call, the update of the file or the sending to the agent failed.
    sendingFailed,
    // stillWanted() turned false on the way; nothing more was done.
    abandoned,
};

// The base permission given to a user that the file names and the camera lacks.
constexpr int addedUserPermission = 4071;
constexpr int addedUserLevel = 1;

// Runs the restore with the file's bytes against the camera at ipAddress. The connector is aimed
// at the camera and given the admin credentials; it is shared so that it outlives a caller that
// goes away (stillWanted() false) while a call is under way.
QCoro::Task<Outcome> restore(QByteArray fileBytes, QString ipAddress, QString adminPassword,
                             std::shared_ptr<LocalDeviceConnector> connector, quint16 agentPort,
                             std::function<bool()> stillWanted = {});

} // namespace RegistrationRestore
