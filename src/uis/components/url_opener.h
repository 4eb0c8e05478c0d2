#pragma once

#include "cloud/redid_ave_api_caller.h"

// Opening an address in the system's default browser. Production asks the desktop
// (QDesktopServices, which runs xdg-open on a plain Linux desktop); tests give the cloud client an
// opener of their own that follows the address.
namespace UrlOpener {
RedidAveAPICaller::UrlOpener desktop();
}
