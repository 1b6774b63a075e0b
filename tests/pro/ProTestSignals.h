#pragma once

#include "engine/ProAnalyser.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

// Signals and feeding helpers for the pro analyser's tests and benchmark.
namespace protest
{

using ondrel::ProAnalyser;

constexpr double pi = 3.14159265358979323846;

// Frequency of an analysis bin: a sine there holds a whole number of cycles in every window.
inline double binHz (double bin, double sampleRate)
{
    return bin * sampleRate / ProAnalyser::fftSize;
}

inline double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}

// One stereo sample per absolute sample index, so a signal continues seamlessly across pushes.
using StereoSource = std::function<void (int64_t index, float& left, float& right)>;

inline double sineAt (int64_t index, double frequencyHz, double sampleRate)
{
    return std::sin (2.0 * pi * frequencyHz * (double) index / sampleRate);
}

// A sum of sines, the same in both channels (or with the right channel negated).
struct Tone
{
    double frequencyHz;
    double amplitude;
};

inline StereoSource tones (std::vector<Tone> parts, double sampleRate, bool antiphase = false)
{
    return [parts, sampleRate, antiphase] (int64_t i, float& l, float& r)
    {
        double sum = 0.0;

        for (const auto& t : parts)
            sum += t.amplitude * sineAt (i, t.frequencyHz, sampleRate);

        l = (float) sum;
        r = antiphase ? -(float) sum : (float) sum;
    };
}

// Seeded white noise, uniform in [-amplitude, amplitude]; right = left, or right = -left.
inline StereoSource whiteNoise (double amplitude, bool antiphase, uint32_t seed = 1234)
{
    auto generator = std::make_shared<std::mt19937> (seed);
    auto next = std::make_shared<int64_t> (0);
    auto value = std::make_shared<float> (0.0f);

    return [=] (int64_t i, float& l, float& r)
    {
        // Indices arrive in order; draw once per index.
        while (*next <= i)
        {
            *value = (float) (amplitude * std::uniform_real_distribution<double> (-1.0, 1.0) (*generator));
            ++*next;
        }

        l = *value;
        r = antiphase ? -*value : *value;
    };
}

// Sample by sample sum of two sources.
inline StereoSource mix (StereoSource a, StereoSource b)
{
    return [a, b] (int64_t i, float& l, float& r)
    {
        float al, ar, bl, br;
        a (i, al, ar);
        b (i, bl, br);
        l = al + bl;
        r = ar + br;
    };
}

// Antiphase noise with an antiphase sine at bin 171 on top: every phase detector fires and there is
// one resonance (1001.95 Hz at 48 kHz).
inline StereoSource phaseAndResonance (double sampleRate, double noiseAmplitude = 0.3)
{
    return mix (whiteNoise (noiseAmplitude, true), tones ({ { binHz (171, sampleRate), 0.5 } }, sampleRate, true));
}

// Something like a mix: a chord of three harmonic notes with vibrato, a decaying low drum every half
// second, a little noise, and a right channel that is panned and slightly delayed.
inline StereoSource musicLike (double sampleRate, uint32_t seed = 99)
{
    auto generator = std::make_shared<std::mt19937> (seed);

    return [=] (int64_t i, float& l, float& r)
    {
        const auto voice = [sampleRate] (int64_t n, double gainLeft)
        {
            const double t = (double) n / sampleRate;
            const double notes[] = { 220.0, 277.18, 329.63 };
            double sum = 0.0;

            for (int note = 0; note < 3; ++note)
            {
                const double vibrato = 1.0 + 0.003 * std::sin (2.0 * pi * (4.5 + note) * t);

                for (int h = 1; h <= 8; ++h)
                    sum += (0.12 / h) * std::sin (2.0 * pi * notes[note] * h * vibrato * t + note);
            }

            const double beat = std::fmod (t, 0.5);
            sum += 0.4 * std::exp (-beat * 12.0) * std::sin (2.0 * pi * 55.0 * beat);
            return sum * gainLeft;
        };

        const double noise = 0.01 * std::uniform_real_distribution<double> (-1.0, 1.0) (*generator);
        l = (float) (voice (i, 0.8) + noise);
        r = (float) (voice (i - 7, 0.6) - noise);
    };
}

// Renders a source into two buffers.
inline void render (const StereoSource& source, int64_t start, int numSamples, std::vector<float>& left,
                    std::vector<float>& right)
{
    left.resize ((size_t) numSamples);
    right.resize ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        source (start + i, left[(size_t) i], right[(size_t) i]);
}

// Pushes a source into an analyser in blocks with consecutive block indices, as a live feed does.
class Feeder
{
public:
    Feeder (ProAnalyser& a, double rate, StereoSource s, uint64_t firstBlock = 1)
        : analyser (a), sampleRate (rate), source (std::move (s)), nextBlock (firstBlock)
    {
    }

    void push (int numSamples, int blockSize = 1024)
    {
        while (numSamples > 0)
        {
            const int n = std::min (numSamples, blockSize);
            render (source, position, n, left, right);
            analyser.pushSamples (left.data(), right.data(), n, nextBlock++, sampleRate);
            position += n;
            numSamples -= n;
        }
    }

    // The first hop after a (re)start of the window, then one more hop per call of nextHop.
    void firstHop() { push (ProAnalyser::fftSize); }
    void nextHop() { push (ProAnalyser::hopSize); }

    void skipBlock() { ++nextBlock; }    // the next push does not follow the last one
    void setSource (StereoSource s) { source = std::move (s); }
    void setSampleRate (double rate) { sampleRate = rate; }

    double hopSeconds() const { return ProAnalyser::hopSize / sampleRate; }

private:
    ProAnalyser& analyser;
    double sampleRate;
    StereoSource source;
    uint64_t nextBlock;
    int64_t position = 0;
    std::vector<float> left, right;
};

} // namespace protest
