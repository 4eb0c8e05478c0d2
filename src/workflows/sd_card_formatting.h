#pragma once

#include "camera/local_device_connector.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Formatting a camera's SD card and dividing it into quotas: the Nimbora area that the user
// chooses, and the video, snapshot and smart snapshot areas derived from what is left. The SD card
// dialog and the command line both run these, each with its own presentation.
namespace SDCardFormatting {

// The fixed wait after a format or a first quota change: this many ticks of `readyTick`.
constexpr int readyTicks = 10;
constexpr std::chrono::milliseconds readyTick{8000};
// Between two readiness probes.
constexpr std::chrono::milliseconds probeInterval{5000};
// How long the probes go on after the fixed wait before the camera counts as lost.
constexpr std::chrono::milliseconds probeLimit{10 * 60 * 1000};
// Megabytes in a GB, as the camera counts them.
constexpr int megabytesPerGB = 1024;

// The four areas in whole GB.
struct Quotas {
    int freeSpace = 0;
    int nimbora = 0;
    int video = 0;
    int snapshot = 0;
    int smartSnapshot = 0;
    // At least 4 GB remain beside the Nimbora area and it lies within 1 GB and the free space.
    bool valid = false;
};

// The areas for a Nimbora quota (none: the field does not hold a number) on a card with
// `freeSpace` GB; an invalid choice shows 0 in the three derived areas.
Quotas quotasFor(int freeSpace, std::optional<int> nimbora);

// The card's quotas right after the format: half the card for Nimbora (fractions dropped). The
// derived areas are computed, but not judged: the first proposal counts as valid.
Quotas initialQuotas(int totalCapabilityMB);

// The Nimbora quota typed into a field: digits only; none for anything else (an empty field).
std::optional<int> parsedQuota(const QString &text);

// The two quota changes, in MB: total, record, picture, AI picture. The first gives the AI picture
// quota all that the video and snapshot areas leave; the second gives it the smart snapshot area.
struct QuotaRequest {
    int total = 0;
    int record = 0;
    int picture = 0;
    int aiPicture = 0;
};
QuotaRequest firstRequest(const Quotas &quotas);
QuotaRequest secondRequest(const Quotas &quotas);

enum class Readiness { ready, lost };

// The wait after a format or a quota change: the fixed ticks (progress 0/9 … 9/9 reported before
// each), then a probe every probeInterval until the camera answers (progress none: an indeterminate
// bar). `lost` when the camera has not answered within probeLimit after the fixed wait, or when
// stillWanted() turns false. Errors other than the probe's LAPIException end the wait with that
// error.
QCoro::Task<Readiness> waitUntilReady(std::shared_ptr<LocalDeviceConnector> connector,
                                      std::function<void(std::optional<double>)> progress,
                                      std::function<bool()> stillWanted);

// Asks the camera for its time every probeInterval until it answers (true) or probeLimit has
// passed or stillWanted() turns false (false). Errors other than the probe's LAPIException end the
// wait with that error.
QCoro::Task<bool> probeUntilAnswering(std::shared_ptr<LocalDeviceConnector> connector,
                                      std::function<bool()> stillWanted);

enum class Formatting { accepted, refused, noCard };

// The format request. A refused format asks for the card's capacity: none (0 MB) is a camera
// without a card (noCard), otherwise the card refused (refused). Failures of the request pass.
QCoro::Task<Formatting> formatCard(std::shared_ptr<LocalDeviceConnector> connector);

enum class QuotaSetting { set, refused, lost };

// The two quota changes with the wait after the first (progress as waitUntilReady reports it;
// `secondStarted` before the second), then the quotas read back once the camera answers again:
// set only when the camera holds the second request's quotas. A change the camera refuses ends it
// at once (refused, no further change sent); lost when the camera did not come back in time or
// stillWanted() turned false. Failures of the requests pass.
QCoro::Task<QuotaSetting> setQuotas(std::shared_ptr<LocalDeviceConnector> connector, Quotas quotas,
                                    std::function<void(std::optional<double>)> progress,
                                    std::function<void()> secondStarted,
                                    std::function<bool()> stillWanted);

} // namespace SDCardFormatting
