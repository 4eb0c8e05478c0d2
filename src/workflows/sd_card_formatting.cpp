/*
 * Splits an SD card into quotas in whole GB, converts them to the megabyte figures of the two
 * quota changes, and waits for the camera to answer again. quotasFor and initialQuotas divide the
 * remainder in the same way, but only quotasFor judges the choice. waitUntilReady lets a fixed
 * time pass without contacting the camera and only then starts to probe it.
 */
#include "workflows/sd_card_formatting.h"

#include "core/clock.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "sd_card_formatting")
} // namespace

SDCardFormatting::Quotas SDCardFormatting::quotasFor(int freeSpace, std::optional<int> nimbora) {
    Quotas quotas;
    quotas.freeSpace = freeSpace;
    quotas.nimbora = nimbora.value_or(0);
    // Computed before the choice is judged, hence in 64 bits: an extreme negative quota cannot
    // overflow it.
    const qint64 left = qint64(freeSpace) - quotas.nimbora;
    // With more than 3 GB left, a quarter is at least 1 GB: 4 splits into 1, 1 and 2.
    quotas.valid = nimbora && *nimbora >= 1 && *nimbora <= freeSpace && left > 3;
    if (quotas.valid) {
        quotas.snapshot = int(left / 4);
        quotas.smartSnapshot = int(left / 4);
        // Video takes what the division drops: 59 GB with 29 for Nimbora leaves 30, so 7, 7 and
        // 16.
        quotas.video = int(left - 2 * (left / 4));
    }
    return quotas;
}

SDCardFormatting::Quotas SDCardFormatting::initialQuotas(int totalCapabilityMB) {
    Quotas quotas;
    // 60000 MB gives 58 GB, 29 of them for Nimbora; the other 29 become 7, 7 and 15.
    quotas.freeSpace = totalCapabilityMB / megabytesPerGB;
    quotas.nimbora = totalCapabilityMB / (2 * megabytesPerGB);
    const int left = quotas.freeSpace - quotas.nimbora;
    quotas.snapshot = left / 4;
    quotas.smartSnapshot = left / 4;
    quotas.video = left - 2 * (left / 4);
    quotas.valid = true;
    return quotas;
}

std::optional<int> SDCardFormatting::parsedQuota(const QString &text) {
    // Nine digits fit an int, so toInt() below cannot overflow.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toInt();
}

SDCardFormatting::QuotaRequest SDCardFormatting::firstRequest(const Quotas &quotas) {
    // For 59 GB with video 16 and snapshot 7, the last figure is 36 GB, or 36864 MB: Nimbora's 29
    // plus the smart snapshots' 7.
    return {quotas.freeSpace * megabytesPerGB, quotas.video * megabytesPerGB,
            quotas.snapshot * megabytesPerGB,
            (quotas.freeSpace - quotas.video - quotas.snapshot) * megabytesPerGB};
}

SDCardFormatting::QuotaRequest SDCardFormatting::secondRequest(const Quotas &quotas) {
    // Here the last figure is 7168 MB, which leaves Nimbora's 29 GB in the total but in none of
    // the three quotas.
    return {quotas.freeSpace * megabytesPerGB, quotas.video * megabytesPerGB,
            quotas.snapshot * megabytesPerGB, quotas.smartSnapshot * megabytesPerGB};
}

QCoro::Task<SDCardFormatting::Readiness>
SDCardFormatting::waitUntilReady(std::shared_ptr<LocalDeviceConnector> connector,
                                 std::function<void(std::optional<double>)> progress,
                                 std::function<bool()> stillWanted) {
    for (int i = 0; i < readyTicks; ++i) {
        progress(double(i) / (readyTicks - 1));
        co_await Clock::sleep(readyTick);
        if (!stillWanted())
            co_return Readiness::lost;
    }
    progress(std::nullopt);
    const QDeadlineTimer limit(Clock::scaled(probeLimit));
    for (;;) {
        try {
            // Any answer will do; the time itself is dropped.
            co_await connector->getSystemTime();
            co_return Readiness::ready;
        } catch (const LAPIException &) {
            qCInfo(lc) << "The camera does not answer yet.";
        }
        if (!stillWanted())
            co_return Readiness::lost;
        // Checked after a failed probe, so the camera is asked at least once. The sleep stands
        // outside the handler because co_await is not allowed inside a catch block.
        if (limit.hasExpired()) {
            qCWarning(lc) << "The camera did not come back in time.";
            co_return Readiness::lost;
        }
        co_await Clock::sleep(probeInterval);
        if (!stillWanted())
            co_return Readiness::lost;
    }
}
