#pragma once

#include <QCoroTask>

#include <chrono>

// Every wait and periodic tick of the program goes through here, so that tests (and demos) can run
// the slow ones fast: NIMBORA_TIME_SCALE, a positive factor read once (default 1), scales them all.
namespace Clock {

double timeScale();
void setTimeScale(double factor);

// The given duration scaled, never below one millisecond.
std::chrono::milliseconds scaled(std::chrono::milliseconds duration);

// Completes after the scaled duration.
QCoro::Task<> sleep(std::chrono::milliseconds duration);

} // namespace Clock
