/*
 * Maps VU values to needle angles, picks the ticks and radius that fit a dial, and condenses meter
 * readings into one channel's display state. vuChannelState expects the snapshot age from
 * vuSecondsSinceSnapshot, so that lamps keep timing out between snapshots.
 */
#include "VuDialScale.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sweepDegrees = 104.0;
constexpr double crowdingRadians = 0.027;
} // namespace

float vuNeedleAngle (double vu)
{
    auto amplitude = std::isfinite (vu) ? std::pow (10.0, vu / 20.0) : 0.0;
    static const auto fullScaleAmplitude = std::pow (10.0, 0.15);    // +3 VU
    // 0 VU is 1 / 1.4125 = 0.708 of full deflection, which puts the needle at 104 * 0.708 - 52 =
    // 21.6 degrees.
    amplitude = juce::jlimit (0.0, 1.0, amplitude / fullScaleAmplitude);
    return (float) ((sweepDegrees * amplitude - sweepDegrees / 2.0) * pi / 180.0);
}

juce::String vuScaleLabel (int vu)
{
    return vu > 0 ? "+" + juce::String (vu) : juce::String (vu);
}

double vuForPercent (int percent)
{
    return 20.0 * std::log10 ((double) percent / 100.0);
}

bool isVuMinorTickShown (int percent)
{
    const auto angle = (double) vuNeedleAngle (vuForPercent (percent));

    // The 100 percent tick coincides with 0 VU and goes; 90 percent is 0.011 rad from the -1 mark
    // and goes too, while 85 percent stays.
    for (auto major : vuMajorValues)
        if (std::abs (angle - (double) vuNeedleAngle ((double) major)) < crowdingRadians)
            return false;

    return true;
}

float vuScaleRadius (float width, float height)
{
    // 0.788 is the sine of the 52-degree end angle, so the last term keeps a point 21 beyond the
    // radius 18 clear of the side. For 200 by 200 the terms are 106, 119 and 83.1, and the last
    // wins.
    const auto fitted = juce::jmin (0.53f * width, 0.96f * (height - 76.0f), (0.5f * width - 18.0f) / 0.788f - 21.0f);
    return juce::jmax (30.0f, fitted);
}

bool vuLampFlash (double secondsSinceEvent, double sustainSeconds)
{
    const auto e = secondsSinceEvent;
    // With a sustain of 1 second the lamp is lit at 0.10, dark at 0.20 and lit again at 0.30.
    return e <= sustainSeconds && (e < 0.08 || std::fmod (e, 0.25) < 0.15);
}

double vuSecondsSinceSnapshot (double lastSnapshotTimeMs, double nowMs)
{
    if (lastSnapshotTimeMs > 0.0)
        return juce::jmax (0.0, (nowMs - lastSnapshotTimeMs) / 1000.0);

    return 0.0;
}

VuChannelState vuChannelState (const MeterReadings& readings, int ch, const VuSettings& settings,
                               double secondsSinceSnapshot, bool fileResultsShown)
{
    const auto reference = (double) settings.reference;
    const auto sustain = (double) settings.ledSustainMs / 1000.0;

    VuChannelState state;

    if (sustain < 0.0)
    {
        state.overLit = settings.overMode != 0 ? readings.clipLatched[ch] : readings.maxVuDb[ch] > reference;
        state.clipLit = readings.clipLatched[ch];
    }
    else
    {
        // The readings hold ages as of the snapshot: an event 0.4 s old then, seen 0.2 s later,
        // counts as 0.6 s old.
        state.overLit = vuLampFlash (secondsSinceSnapshot + readings.secondsSinceOver[ch], sustain);
        state.clipLit = vuLampFlash (secondsSinceSnapshot + readings.secondsSinceClip[ch], sustain);
    }

    const auto marker = settings.peakHoldMs < 0.0f ? readings.maxVuDb[ch] : readings.vuPeakHoldDb[ch];

    // ch has indexed the arrays by now, so it must be valid for them even when it isn't below
    // numChannels.
    state.active = ! fileResultsShown && readings.elapsedSeconds > 0.0 && ch < readings.numChannels;
    state.currentVu = readings.vuDb[ch] - reference;
    state.markerVu = marker - reference;
    return state;
}
