/*
 * Compares two analysers bit for bit and supplies what such comparisons need: a reader over
 * samples in memory, an analyser fed directly from the same samples, and a signal full of trouble.
 * A test hands the reader to the measuring function, builds the reference from the same signal,
 * and passes both analysers to the inspector. The reference bypasses the reader, so a difference
 * points to how the measurement read or fed the samples. Block size and block indices have to
 * match on both sides, because the index of the last block is itself compared.
 */
#include "MeasurementTestSupport.h"

#include <cmath>
#include <cstring>
#include <random>

namespace ondrel
{

namespace
{
    // Bit for bit, so that -0 and 0 or two NaNs with other payloads count as different.
    template <typename Value, size_t size>
    void expectSameBits (const Value (&expected)[size], const Value (&actual)[size], const std::string& where)
    {
        // Arrays take this overload because it is the more specialised one. The message names only
        // the field, since an array has no useful printed form.
        EXPECT_EQ (std::memcmp (expected, actual, sizeof (expected)), 0) << where;
    }

    template <typename Value>
    void expectSameBits (const Value& expected, const Value& actual, const std::string& where)
    {
        // Padding bytes would be compared as well, so structs such as peaks and bands are passed
        // member by member. The printed values are rounded, so two numbers that differ in their
        // last bits can look the same in the message.
        EXPECT_EQ (std::memcmp (&expected, &actual, sizeof (Value)), 0) << where << ": " << expected << " vs " << actual;
    }

    void expectSamePeaks (const ResonancePeak* expected, const ResonancePeak* actual, int count, const std::string& where)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto at = where + "[" + std::to_string (i) + "].";
            expectSameBits (expected[i].frequencyHz, actual[i].frequencyHz, at + "frequencyHz");
            expectSameBits (expected[i].levelDb, actual[i].levelDb, at + "levelDb");
            expectSameBits (expected[i].prominenceDb, actual[i].prominenceDb, at + "prominenceDb");
            expectSameBits (expected[i].sustainSeconds, actual[i].sustainSeconds, at + "sustainSeconds");
        }
    }
} // namespace

void ProAnalyserInspector::expectSame (const ProAnalyser& e, const ProAnalyser& a, const std::string& context)
{
    // Puts the caller's context before the field name, giving messages such as "partial:
    // bands[0].lowHz".
    const auto at = [&] (const char* field) { return context + ": " + field; };

    expectSameBits (e.sampleRing[0], a.sampleRing[0], at ("sampleRing[0]"));
    expectSameBits (e.sampleRing[1], a.sampleRing[1], at ("sampleRing[1]"));
    expectSameBits (e.window, a.window, at ("window"));
    expectSameBits (e.fftInput, a.fftInput, at ("fftInput"));
    expectSameBits (e.fftOutput, a.fftOutput, at ("fftOutput"));
    expectSameBits (e.leftSpectrum, a.leftSpectrum, at ("leftSpectrum"));
    expectSameBits (e.power, a.power, at ("power"));
    expectSameBits (e.previousBinSustain, a.previousBinSustain, at ("previousBinSustain"));
    expectSameBits (e.binSustain, a.binSustain, at ("binSustain"));

    for (int i = 0; i < ProAnalyser::numBands; ++i)
    {
        const auto band = at ("bands[") + std::to_string (i) + "].";
        expectSameBits (e.bands[i].lowHz, a.bands[i].lowHz, band + "lowHz");
        expectSameBits (e.bands[i].highHz, a.bands[i].highHz, band + "highHz");
        expectSameBits (e.bands[i].correlation, a.bands[i].correlation, band + "correlation");
        expectSameBits (e.bands[i].monoLossDb, a.bands[i].monoLossDb, band + "monoLossDb");
        EXPECT_EQ (e.bands[i].active, a.bands[i].active) << band << "active";
    }

    expectSameBits (e.bandLowTime, a.bandLowTime, at ("bandLowTime"));
    // All slots are compared, not just the ones in use, so leftovers behind the current count have
    // to agree too. The counts themselves are checked separately.
    expectSamePeaks (e.currentResonances, a.currentResonances, ProAnalyser::maxCurrentResonances, at ("currentResonances"));
    expectSamePeaks (e.heldResonances, a.heldResonances, ProAnalyser::maxHeldResonances, at ("heldResonances"));
    expectSameBits (e.heldBandIssues, a.heldBandIssues, at ("heldBandIssues"));
    EXPECT_EQ (e.heldResonanceCount, a.heldResonanceCount) << at ("heldResonanceCount");

    EXPECT_EQ (e.issues.size(), a.issues.size()) << at ("issues");

    // A size mismatch is reported above without ending the function, so the loop stops at the
    // shorter list to stay inside both.
    for (size_t i = 0; i < std::min (e.issues.size(), a.issues.size()); ++i)
    {
        expectSameBits (e.issues[i].time, a.issues[i].time, at ("issues[].time"));
        EXPECT_EQ (e.issues[i].text, a.issues[i].text) << at ("issues[].text");
    }

    expectSameBits (e.lastIssueTime, a.lastIssueTime, at ("lastIssueTime"));
    EXPECT_EQ (e.writePosition, a.writePosition) << at ("writePosition");
    EXPECT_EQ (e.filled, a.filled) << at ("filled");
    EXPECT_EQ (e.samplesSinceAnalysis, a.samplesSinceAnalysis) << at ("samplesSinceAnalysis");
    EXPECT_EQ (e.currentResonanceCount, a.currentResonanceCount) << at ("currentResonanceCount");
    EXPECT_EQ (e.lastBlockIndex, a.lastBlockIndex) << at ("lastBlockIndex");
    expectSameBits (e.sampleRate, a.sampleRate, at ("sampleRate"));
    expectSameBits (e.analysedSeconds, a.analysedSeconds, at ("analysedSeconds"));
    expectSameBits (e.broadbandLowTime, a.broadbandLowTime, at ("broadbandLowTime"));
    expectSameBits (e.broadbandCorrelation, a.broadbandCorrelation, at ("broadbandCorrelation"));
    expectSameBits (e.broadbandMonoLossDb, a.broadbandMonoLossDb, at ("broadbandMonoLossDb"));
    expectSameBits (e.phaseThreshold, a.phaseThreshold, at ("phaseThreshold"));
    expectSameBits (e.phaseSustain, a.phaseSustain, at ("phaseSustain"));
    expectSameBits (e.resonanceProminence, a.resonanceProminence, at ("resonanceProminence"));
    expectSameBits (e.resonanceSustain, a.resonanceSustain, at ("resonanceSustain"));
    EXPECT_EQ (e.signalActive, a.signalActive) << at ("signalActive");
    EXPECT_EQ (e.broadbandIssue, a.broadbandIssue) << at ("broadbandIssue");
}

} // namespace ondrel

namespace probetest
{

// There is no stream behind the reader, hence the null pointer. Channel count and rate are taken
// as given and may contradict the signal, which the refusal tests rely on.
MemoryReader::MemoryReader (TestSignal source, int channelCount, double rate)
    : juce::AudioFormatReader (nullptr, "memory"), signal (std::move (source))
{
    sampleRate = rate;
    numChannels = (unsigned int) channelCount;
    // Read from the member, because `source` has already been moved from here.
    lengthInSamples = signal.numFrames();
    bitsPerSample = 32;
    // Tells JUCE that the int buffers handed to readSamples are filled with float bits, so they
    // are not scaled as integers afterwards.
    usesFloatingPointData = true;
}

// Copies `source` instead of moving it: the order in which arguments are evaluated is unspecified,
// so a move could empty it before its channel count is read.
MemoryReader::MemoryReader (TestSignal source)
    : MemoryReader (source, source.numChannels(), source.sampleRate)
{
}

bool MemoryReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    // Recorded before the failure check, so that failed reads are listed as well.
    reads.emplace_back (startSampleInFile, numSamples);

    // Only the start counts: with failFrom at 16384, a read of 8192 frames from 8192 succeeds, and
    // so would one that began earlier and ran past the limit. A failed read leaves the buffers
    // untouched.
    if (startSampleInFile >= failFrom)
        return false;

    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        // JUCE passes null for channels the caller does not want.
        if (destSamples[ch] == nullptr)
            continue;

        // The offset is in samples and is added before the cast, which works out because int and
        // float are both four bytes wide.
        auto* dest = reinterpret_cast<float*> (destSamples[ch] + startOffsetInDestBuffer);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto frame = startSampleInFile + i;
            // Channels beyond the signal's own repeat its last one, so a mono signal can fill any
            // number of them. The signal needs at least one channel.
            const auto& channel = signal.channels[(size_t) juce::jmin (ch, signal.numChannels() - 1)];
            dest[i] = frame < signal.numFrames() ? channel[(size_t) frame] : 0.0f;
        }
    }

    return true;
}

std::unique_ptr<ondrel::ProAnalyser> referenceAnalyser (const TestSignal& signal, int64_t frames,
                                                        const ondrel::DetectionSettings& settings)
{
    auto analyser = std::make_unique<ondrel::ProAnalyser>();
    analyser->phaseThreshold = settings.phaseThreshold;
    analyser->phaseSustain = settings.phaseSustain;
    analyser->resonanceProminence = settings.resonanceProminence;
    analyser->resonanceSustain = settings.resonanceSustain;

    const auto& left = signal.channels[0];
    // For mono this is channel 0 again, so both sides get the same samples.
    const auto& right = signal.channels[(size_t) (signal.numChannels() - 1)];
    uint64_t blockIndex = 0;

    for (int64_t position = 0; position < frames; position += ondrel::measurementBlockFrames)
    {
        // The last block is cut to what is left: 20000 frames go in as 8192, 8192 and 3616.
        // `frames` must not exceed the signal's length, since the pointers are not checked against
        // it.
        const auto length = (int) std::min ((int64_t) ondrel::measurementBlockFrames, frames - position);
        analyser->pushSamples (left.data() + position, right.data() + position, length, ++blockIndex, signal.sampleRate);
    }

    return analyser;
}

TestSignal troubledSignal (double rate, int channels, double seconds)
{
    const auto frames = (int64_t) (seconds * rate);
    TestSignal signal;
    signal.sampleRate = rate;
    signal.channels.assign ((size_t) channels, std::vector<float> ((size_t) frames));
    // The fixed seed makes repeated calls with the same arguments give the same noise. One value
    // is drawn per frame whatever the channel count, so the first channel is the same in mono and
    // stereo.
    std::mt19937 random (74);
    std::uniform_real_distribution<double> noise (-0.05, 0.05);
    const double twoPi = 6.283185307179586;

    for (int64_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        // The tone sounds for the first 5 of every 9 seconds, so it has time to build up and to
        // die away.
        const double ring = std::fmod (t, 9.0) < 5.0 ? 0.3 * std::sin (twoPi * 1500.0 * t) : 0.0;
        const double low = 0.3 * std::sin (twoPi * 80.0 * t);
        const double high = 0.1 * std::sin (twoPi * 7000.0 * t) + noise (random);
        const double chord = 0.1 * std::sin (twoPi * 440.0 * t) + 0.05 * std::sin (twoPi * 660.0 * t);
        const double phase = std::fmod (t, 12.0);

        auto left = ring + low + high + chord;
        // A cycle of 12 seconds in four equal parts: everything inverted, only the 80 Hz tone
        // inverted, only the 7 kHz tone and noise inverted, then both channels alike. Shorter
        // signals miss the later parts.
        auto right = phase < 3.0 ? -left
                   : phase < 6.0 ? ring - low + high + chord
                   : phase < 9.0 ? ring + low - high + chord
                                 : left;

        signal.channels[0][(size_t) i] = (float) left;

        if (channels > 1)
            signal.channels[1][(size_t) i] = (float) right;
    }

    auto& first = signal.channels[0];
    // Set after the loop, so the right channel, already derived from the clean left one, stays
    // finite. At 48 kHz and 12 seconds the NaN lands on frame 192000, the infinity on 288000 and
    // the full-scale sample on 115200. The signal must have at least one frame.
    first[(size_t) frames / 3] = std::numeric_limits<float>::quiet_NaN();
    first[(size_t) frames / 2] = std::numeric_limits<float>::infinity();
    first[(size_t) frames / 5] = 1.0f;
    return signal;
}

} // namespace probetest
