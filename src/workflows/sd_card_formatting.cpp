/*
 * Splits an SD card into whole-GB areas and takes a camera through a format and two quota changes.
 * The typed text becomes a Quotas value, which turns into two requests in MB; the first must be
 * accepted and the camera answering again before the second is sent. Both waits end in the same
 * probe loop, and success is reported only after the quotas are read back. Nothing is kept between
 * calls: the caller supplies the connector and the callbacks, and must start the wait after a
 * format itself.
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
    // Subtracted in 64 bits because the Nimbora value has not been range-checked yet. With more
    // than 3 GB left a quarter is at least 1, so no derived area of a valid split is empty.
    const qint64 left = qint64(freeSpace) - quotas.nimbora;
    quotas.valid = nimbora && *nimbora >= 1 && *nimbora <= freeSpace && left > 3;
    if (quotas.valid) {
        quotas.snapshot = int(left / 4);
        quotas.smartSnapshot = int(left / 4);
        // Video takes two quarters and the division's remainder, so the parts add up: 59 GB with
        // 29 for Nimbora leaves 30, split into 7, 7 and 16.
        quotas.video = int(left - 2 * (left / 4));
    }
    return quotas;
}

SDCardFormatting::Quotas SDCardFormatting::initialQuotas(int totalCapabilityMB) {
    Quotas quotas;
    quotas.freeSpace = totalCapabilityMB / megabytesPerGB;
    // 60000 MB gives 58 GB in all and 29 for Nimbora; the other 29 split into 7, 7 and 15.
    quotas.nimbora = totalCapabilityMB / (2 * megabytesPerGB);
    const int left = quotas.freeSpace - quotas.nimbora;
    quotas.snapshot = left / 4;
    quotas.smartSnapshot = left / 4;
    quotas.video = left - 2 * (left / 4);
    quotas.valid = true;
    return quotas;
}

std::optional<int> SDCardFormatting::parsedQuota(const QString &text) {
    // Nine digits at most stay below the int limit, so toInt cannot overflow. The character test
    // also turns away signs, spaces and digits of other scripts.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toInt();
}

SDCardFormatting::QuotaRequest SDCardFormatting::firstRequest(const Quotas &quotas) {
    // For 58 GB split into 29, 15, 7 and 7, the AI picture quota is 58 - 15 - 7 = 36 GB here. The
    // second request lowers it to 7, which leaves Nimbora's 29 GB unassigned.
    return {quotas.freeSpace * megabytesPerGB, quotas.video * megabytesPerGB,
            quotas.snapshot * megabytesPerGB,
            (quotas.freeSpace - quotas.video - quotas.snapshot) * megabytesPerGB};
}

SDCardFormatting::QuotaRequest SDCardFormatting::secondRequest(const Quotas &quotas) {
    return {quotas.freeSpace * megabytesPerGB, quotas.video * megabytesPerGB,
            quotas.snapshot * megabytesPerGB, quotas.smartSnapshot * megabytesPerGB};
}

QCoro::Task<SDCardFormatting::Readiness>
SDCardFormatting::waitUntilReady(std::shared_ptr<LocalDeviceConnector> connector,
                                 std::function<void(std::optional<double>)> progress,
                                 std::function<bool()> stillWanted) {
    for (int i = 0; i < readyTicks; ++i) {
        progress(double(i) / (readyTicks - 1));
        // Interest is tested right after each sleep, so progress is not called again once the
        // caller has given up.
        co_await Clock::sleep(readyTick);
        if (!stillWanted())
            co_return Readiness::lost;
    }
    progress(std::nullopt);
    co_return co_await probeUntilAnswering(connector, stillWanted) ? Readiness::ready
                                                                   : Readiness::lost;
}

QCoro::Task<bool>
SDCardFormatting::probeUntilAnswering(std::shared_ptr<LocalDeviceConnector> connector,
                                      std::function<bool()> stillWanted) {
    const QDeadlineTimer limit(Clock::scaled(probeLimit));
    for (;;) {
        try {
            // The first probe goes out without a pause. co_await is not allowed in a catch block,
            // so the checks and the pause follow it.
            co_await connector->getSystemTime();
            co_return true;
        } catch (const LAPIException &) {
            qCInfo(lc) << "The camera does not answer yet.";
        }
        if (!stillWanted())
            co_return false;
        if (limit.hasExpired()) {
            qCWarning(lc) << "The camera did not come back in time.";
            co_return false;
        }
        co_await Clock::sleep(probeInterval);
        if (!stillWanted())
            co_return false;
    }
}

QCoro::Task<SDCardFormatting::Formatting>
SDCardFormatting::formatCard(std::shared_ptr<LocalDeviceConnector> connector) {
    if (co_await connector->formatSDCard())
        co_return Formatting::accepted;
    // Why: a camera without a card refuses too, and reports no capacity.
    std::optional<SDCardQuotas> card;
    // A failed capacity query leaves card empty, which ends as refused, not as noCard.
    try {
        card = co_await connector->getSDCardQuotas();
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "The card's capacity is not known:" << error.what();
    }
    if (card && card->totalCapability < 1) {
        qCInfo(lc) << "The camera has no SD card.";
        co_return Formatting::noCard;
    }
    qCInfo(lc) << "The camera refused the format.";
    co_return Formatting::refused;
}

QCoro::Task<SDCardFormatting::QuotaSetting>
SDCardFormatting::setQuotas(std::shared_ptr<LocalDeviceConnector> connector, Quotas quotas,
                            std::function<void(std::optional<double>)> progress,
                            std::function<void()> secondStarted,
                            std::function<bool()> stillWanted) {
    const QuotaRequest first = firstRequest(quotas);
    if (!co_await connector->setSDCardQuotas(first.total, first.record, first.picture,
                                             first.aiPicture)) {
        qCInfo(lc) << "The camera refused the first quota change.";
        co_return QuotaSetting::refused;
    }
    // The probe loop returns an answer without asking stillWanted again, hence the second check
    // before another change goes out.
    if (co_await waitUntilReady(connector, progress, stillWanted) != Readiness::ready ||
        !stillWanted())
        co_return QuotaSetting::lost;
    secondStarted();
    const QuotaRequest second = secondRequest(quotas);
    if (!co_await connector->setSDCardQuotas(second.total, second.record, second.picture,
                                             second.aiPicture)) {
        qCInfo(lc) << "The camera refused the second quota change.";
        co_return QuotaSetting::refused;
    }
    // What the camera holds now (it may restart after a change).
    if (!co_await probeUntilAnswering(connector, stillWanted))
        co_return QuotaSetting::lost;
    const SDCardQuotas held = co_await connector->getSDCardQuotas();
    if (held.recordQuota != second.record || held.pictureQuota != second.picture ||
        held.aiPictureQuota != second.aiPicture) {
        qCWarning(lc) << "The camera does not hold the quotas it accepted.";
        co_return QuotaSetting::refused;
    }
    co_return QuotaSetting::set;
}
