#include "core/clock.h"

#include <QLoggingCategory>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lc, "clock")

double readScale() {
    bool ok = false;
    const double factor = qEnvironmentVariable("NIMBORA_TIME_SCALE").toDouble(&ok);
    if (!ok)
        return 1.0;
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        qCWarning(lc) << "Ignoring NIMBORA_TIME_SCALE: not a positive number.";
        return 1.0;
    }
    return factor;
}

double &scaleFactor() {
    static double factor = readScale();
    return factor;
}
} // namespace

double Clock::timeScale() {
    return scaleFactor();
}

void Clock::setTimeScale(double factor) {
    if (factor > 0.0 && std::isfinite(factor))
        scaleFactor() = factor;
}

std::chrono::milliseconds Clock::scaled(std::chrono::milliseconds duration) {
    const double ms = std::round(double(duration.count()) * scaleFactor());
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(ms)));
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(scaled(duration));
}
