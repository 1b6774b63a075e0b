/*
 * Turns a sample rate into the coefficients that the per-sample steps in the header consume, and
 * returns each detector to silence. Every detector has to be designed or prepared for the rate
 * before it is stepped. PeakHold::configure is the exception to the clearing: it changes the
 * timing of a marker but keeps the value it holds.
 */
#include "LevelBallistics.h"

#include <cmath>

void VuFilter::design (double sampleRate) noexcept
{
    // Bilinear transform prewarped at the natural frequency 13.6085 rad/s, unity gain at 0 Hz.
    const double k = std::tan (13.608540863872953 / (2.0 * sampleRate));
    const double kk = k * k;
    const double e = 1.0 + 1.6312 * k + kk;

    filter.b0 = kk / e;
    filter.b1 = 2.0 * kk / e;
    filter.b2 = kk / e;
    filter.a1 = 2.0 * (kk - 1.0) / e;
    filter.a2 = (1.0 - 1.6312 * k + kk) / e;
    filter.clearState();
    level = 0.0;
}

void PpmEnvelope::design (double sampleRate) noexcept
{
    attack = 1.0 - std::exp (-1.0 / (sampleRate * 0.00136));
    release = std::pow (10.0, -20.0 / (30.0 * sampleRate));
    value = 0.0;
}

RmsWindow::RmsWindow()
    : squares (960, 0.0)
{
}

void RmsWindow::prepare (double sampleRate)
{
    // At 48 kHz this gives 960 squares; the minimum of one keeps step's index inside the vector.
    const double length = std::round (0.02 * sampleRate);
    squares.assign (length > 1.0 ? (size_t) length : 1, 0.0);
    coefficient = std::exp (std::log (0.01) / (0.6 * sampleRate));
    clearState();
}

void RmsWindow::clearState() noexcept
{
    for (auto& s : squares)
        s = 0.0;

    index = 0;
    sum = 0.0;
    smoothed = 0.0;
}

void PeakHold::configure (double newHoldMs, double newFallDbPerSecond) noexcept
{
    // NaN would fail every comparison in the clamps below, pass through them and reach the integer
    // conversion.
    if (std::isnan (newHoldMs) || std::isnan (newFallDbPerSecond))
        return;

    const double h = newHoldMs < 0.0 ? 0.0 : (newHoldMs > maxHoldMs ? maxHoldMs : newHoldMs);
    const double f = newFallDbPerSecond < minFallDbPerSecond
                         ? minFallDbPerSecond
                         : (newFallDbPerSecond > maxFallDbPerSecond ? maxFallDbPerSecond : newFallDbPerSecond);

    if (h == holdMs && f == fallDbPerSecond)
        return;

    holdMs = h;
    fallDbPerSecond = f;
    holdSamples = (uint64_t) std::nearbyint (h * sampleRate / 1000.0);

    // A shorter hold also cuts a countdown already running; a longer one takes effect at the next
    // rise.
    if (holdSamples < counter)
        counter = holdSamples;

    decayPerSample = std::pow (10.0, -f / (20.0 * sampleRate));
}

void PeakHold::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The hold length and decay depend on the rate, so configure must not return early on
    // unchanged settings.
    holdMs = -1.0;
    fallDbPerSecond = -1.0;
    configure (1000.0, 12.0);
    clearState();
}
