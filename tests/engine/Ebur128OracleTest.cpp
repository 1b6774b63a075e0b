// libebur128 as an independent oracle for the loudness side of the engine: integrated loudness,
// loudness range and the largest momentary and short-term loudness on generated signals.
//
// Where the two meters differ on purpose the tolerances absorb it:
// - the engine keeps gating blocks in 0.01 LU bins (the gates work on whole bins, the range
//   percentiles report a bin's lower edge and round their rank halves to even), libebur128 keeps
//   every block; the difference stays well inside 0.05 LU for the integrated loudness and 0.1 LU
//   for the range;
// - a mono signal: the engine never weights a single channel up, and libebur128 maps the only
//   channel of a one-channel stream to EBUR128_LEFT with weight 1 (not EBUR128_DUAL_MONO), so both
//   measure the same thing and are compared directly;
// - the loudness range: the engine takes a 3 s block every 100 ms, libebur128 one every second.
//   On programme made of long steady passages both percentiles fall inside a passage and the two
//   agree. On a fade, and next to silence (where the blocks that reach into the silence are the
//   quietest ones that pass the gates), the low percentile falls where the loudness moves quickly
//   from block to block, so there the range is checked against the definition itself (gates at -70 LUFS and 20 LU below the
//   mean, percentile ranks rounded halves to even), applied without bins to libebur128's
//   short-term loudness polled every 100 ms.

#include "EngineTestSupport.h"

#include <ebur128.h>

#include <algorithm>
#include <functional>

using namespace enginetest;

namespace
{
struct OracleCase
{
    const char* name;
    double sampleRate;
    int numChannels;
    double seconds;
    bool rangeFromPolledShortTerm;
    // Sample of a channel at a time in seconds, given a noise source.
    std::function<double (int channel, double t, std::mt19937& noise)> sample;
};

double gaussian (std::mt19937& random)
{
    return std::normal_distribution<double> (0.0, 1.0) (random);
}

double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}

struct OracleResult
{
    double integrated, range, maxMomentary, maxShortTerm;
    std::vector<double> shortTermEvery100ms;
};

// The loudness range by its definition, from a list of short-term loudness values.
double rangeByDefinition (const std::vector<double>& shortTerm)
{
    std::vector<double> gated;
    double power = 0.0;

    for (double l : shortTerm)
    {
        if (l >= -70.0)
        {
            gated.push_back (l);
            power += std::pow (10.0, (l + 0.691) / 10.0);
        }
    }

    if (gated.empty())
        return 0.0;

    const double relativeGate = 10.0 * std::log10 (power / (double) gated.size()) - 0.691 - 20.0;
    std::vector<double> kept;

    for (double l : gated)
        if (l >= relativeGate)
            kept.push_back (l);

    std::sort (kept.begin(), kept.end());
    auto at = [&] (double p) { return kept[(size_t) std::nearbyint ((double) (kept.size() - 1) * p)]; };
    return at (0.95) - at (0.10);
}

OracleResult measureWithLibebur128 (const FloatSignal& s, double sampleRate)
{
    const auto numChannels = (unsigned) s.channels.size();
    ebur128_state* meter = ebur128_init (numChannels, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_M | EBUR128_MODE_S);
    std::vector<float> interleaved;
    OracleResult result { 0.0, 0.0, -HUGE_VAL, -HUGE_VAL, {} };

    // Fed on the engine's 20 ms grid, polling after every block, so both see the same windows.
    size_t start = 0;

    for (uint64_t k = 1; start < s.length(); ++k)
    {
        const auto end = std::min (s.length(), (size_t) std::nearbyint ((double) k * sampleRate * 0.02));
        interleaved.resize ((end - start) * numChannels);

        for (size_t i = start; i < end; ++i)
            for (unsigned ch = 0; ch < numChannels; ++ch)
                interleaved[(i - start) * numChannels + ch] = s.channels[ch][i];

        ebur128_add_frames_float (meter, interleaved.data(), end - start);
        start = end;

        double momentary = -HUGE_VAL, shortTerm = -HUGE_VAL;

        if (k >= 20 && ebur128_loudness_momentary (meter, &momentary) == EBUR128_SUCCESS)
            result.maxMomentary = std::max (result.maxMomentary, momentary);

        if (k >= 150 && ebur128_loudness_shortterm (meter, &shortTerm) == EBUR128_SUCCESS)
        {
            result.maxShortTerm = std::max (result.maxShortTerm, shortTerm);

            if (k % 5 == 0)
                result.shortTermEvery100ms.push_back (shortTerm);
        }
    }

    ebur128_loudness_global (meter, &result.integrated);
    ebur128_loudness_range (meter, &result.range);
    ebur128_destroy (&meter);
    return result;
}

FloatSignal render (const OracleCase& c)
{
    std::mt19937 noise (99);
    FloatSignal s;
    const auto n = (size_t) (c.seconds * c.sampleRate);
    s.channels.assign ((size_t) c.numChannels, std::vector<float> (n));

    for (size_t i = 0; i < n; ++i)
        for (int ch = 0; ch < c.numChannels; ++ch)
            s.channels[(size_t) ch][i] = (float) c.sample (ch, (double) i / c.sampleRate, noise);

    return s;
}

// A rough pink-ish noise: white noise through a one-pole low-pass, per channel.
double pinkish (int channel, std::mt19937& noise)
{
    static double state[2] {};
    state[channel] = 0.97 * state[channel] + 0.03 * gaussian (noise) * 6.0;
    return state[channel];
}

double alternating (double t, double period, std::initializer_list<double> levelsDb)
{
    const auto index = (size_t) (t / period) % levelsDb.size();
    return dbToGain (*(levelsDb.begin() + index));
}

const OracleCase oracleCases[] = {
    { "1 kHz sine at -20 dBFS, stereo 48k", 48000.0, 2, 12.0, false,
      [] (int, double t, std::mt19937&) { return dbToGain (-20.0) * std::sin (2.0 * pi * 1000.0 * t); } },
    { "independent noise at -18 dBFS, stereo 44.1k", 44100.0, 2, 15.0, false,
      [] (int, double, std::mt19937& noise) { return dbToGain (-18.0) * gaussian (noise); } },
    // The quiet passages fall below the relative gate of the integrated loudness but inside that
    // of the range.
    { "loud and quiet noise alternating every 10 s, stereo 48k", 48000.0, 2, 40.0, false,
      [] (int, double t, std::mt19937& noise) { return alternating (t, 10.0, { -12.0, -28.0 }) * gaussian (noise); } },
    { "three levels of pink-ish noise, stereo 48k", 48000.0, 2, 36.0, false,
      [] (int ch, double t, std::mt19937& noise) { return alternating (t, 12.0, { -30.0, -15.0, -24.0 }) * pinkish (ch, noise); } },
    { "tone bursts around digital silence, mono 44.1k", 44100.0, 1, 25.0, true,
      [] (int, double t, std::mt19937&) { return alternating (t, 10.0, { -9.0, -200.0 }) * (t < 15.0 ? 1.0 : 0.3) * std::sin (2.0 * pi * 220.0 * t); } },
    // The passage at -85 dBFS stays below the absolute gate.
    { "pink-ish noise with a passage below the absolute gate, mono 96k", 96000.0, 1, 25.0, true,
      [] (int ch, double t, std::mt19937& noise) { return alternating (t, 10.0, { -20.0, -85.0 }) * (t < 20.0 ? 1.0 : 0.5) * pinkish (ch, noise); } },
    { "slow fade from -45 to -5 dBFS, stereo 96k", 96000.0, 2, 30.0, true,
      [] (int ch, double t, std::mt19937&) { return dbToGain (-45.0 + 40.0 * t / 30.0) * std::sin (2.0 * pi * (ch == 0 ? 500.0 : 750.0) * t); } },
};
} // namespace

TEST (Libebur128Oracle, IntegratedRangeAndMaximaAgree)
{
    for (const auto& c : oracleCases)
    {
        const auto signal = render (c);
        const auto expected = measureWithLibebur128 (signal, c.sampleRate);

        auto engine = makeEngine (c.sampleRate, c.numChannels);
        feed (*engine, signal, 1001);
        const auto r = readingsOf (*engine);

        ASSERT_TRUE (r.integratedValid) << c.name;
        EXPECT_NEAR (r.integratedLufs, expected.integrated, 0.05) << c.name;
        const double expectedRange = c.rangeFromPolledShortTerm ? rangeByDefinition (expected.shortTermEvery100ms) : expected.range;
        EXPECT_NEAR (r.loudnessRange, expectedRange, 0.1) << c.name;
        EXPECT_NEAR (r.maxMomentaryLufs, expected.maxMomentary, 0.05) << c.name;
        EXPECT_NEAR (r.maxShortTermLufs, expected.maxShortTerm, 0.05) << c.name;
    }
}
