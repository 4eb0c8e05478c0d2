#pragma once

// The cloud access shared by the commands that use the cloud service (cloud, register): a usable
// access token from the program's own token store.

#include "cli/cli.h"
#include "cloud/redid_ave_api_caller.h"

#include <QCoroTask>

namespace CliCloudAccess {

// A usable access token: the stored one while it is valid, else one refresh (stored when it
// works). False with a message when the user has to log in.
inline QCoro::Task<bool> ensureToken(RedidAveAPICaller &caller) {
    co_await caller.load();
    if (caller.hasAccessToken())
        co_return true;
    const bool refreshed = co_await caller.refreshBearerToken();
    if (refreshed) {
        co_await caller.save();
        co_return true;
    }
    Cli::error(QStringLiteral("Not logged in (or the sign-in has expired); run: nimbora-cli cloud "
                              "login"));
    co_return false;
}

} // namespace CliCloudAccess
