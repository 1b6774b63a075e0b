/*
 * Drives the meter engine from outside with synthetic signals and checks its settings, block
 * timing and readings. A test typically prepares an engine, sets holds or the over rule, feeds
 * frames and then compares a MeterReadings snapshot with worked-out values or with the snapshot of
 * a second engine. The comparisons between two engines ask for identical records, so state left
 * over from earlier audio shows up even where no expected number is known. Feeding accumulates:
 * engine state carries on from one call to the next until reset, which is why several tests count
 * frames from the start and feed only the difference.
 */
#include "EngineTestSupport.h"

#include <cfloat>

using namespace enginetest;

namespace
{
// A reading with every live level at -inf and nothing measured, as getReadings gives it right
// after a reset of an engine with the given channel count.
MeterReadings readingsAfterReset (int numChannels)
{
    // Fields not written below keep the defaults of MeterReadings, so the loudness values stay at
    // -100 and the times since an event at infinity. For one channel the second channel's levels
    // also stay at -100, not -inf.
    MeterReadings r;
    r.numChannels = numChannels;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        r.ppmDb[ch] = r.rmsDb[ch] = r.vuDb[ch] = r.maxVuDb[ch] = negInf;
        r.peakHoldDb[ch] = r.vuPeakHoldDb[ch] = r.peakSinceResetDb[ch] = r.rmsSinceResetDb[ch] = negInf;
    }

    r.truePeakDb = negInf;
    return r;
}

// Programme with clips, non-finite samples and loud and quiet passages, to leave traces in every
// corner of the engine.
FloatSignal busyProgramme (int numChannels, double seconds)
{
    auto s = sine (numChannels, 48000.0, seconds, 440.0, 0.5);
    // The generator is seeded anew on each call, so equal arguments give the same programme and
    // two engines can be fed separate copies.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.2f, 1.2f);

    for (auto& c : s.channels)
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = i % 7919 == 0 ? NAN : (i % 20000 < 5000 ? noise (random) : c[i] * (i % 3000 < 1500 ? 1.0f : 0.001f));

    return s;
}
} // namespace

TEST (MeterReadings, DefaultRecord)
{
    const MeterReadings r;
    EXPECT_EQ (r.numChannels, 2);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (double v : { r.ppmDb[ch], r.rmsDb[ch], r.vuDb[ch], r.maxVuDb[ch], r.crestDb[ch], r.peakHoldDb[ch],
                          r.vuPeakHoldDb[ch], r.peakSinceResetDb[ch], r.rmsSinceResetDb[ch], r.peak100msDb[ch], r.rms100msDb[ch] })
            EXPECT_EQ (v, -100.0);

        // Infinity stands for "has not happened", so a test can tell an event from none with
        // std::isfinite.
        EXPECT_EQ (r.secondsSinceOver[ch], posInf);
        EXPECT_EQ (r.secondsSinceClip[ch], posInf);
        EXPECT_FALSE (r.clipLatched[ch]);
        EXPECT_EQ (r.dcOffset[ch], 0.0);
    }

    for (double v : { r.maxMomentaryLufs, r.maxShortTermLufs, r.truePeakDb, r.momentaryLufs, r.shortTermLufs, r.integratedLufs })
        EXPECT_EQ (v, -100.0);

    for (double v : { r.loudnessRange, r.correlation, r.balance, r.elapsedSeconds, r.plrDb, r.crestFactorDb })
        EXPECT_EQ (v, 0.0);

    EXPECT_EQ (r.clippedSamples, 0u);
    EXPECT_EQ (r.invalidSamples, 0u);
    EXPECT_FALSE (r.momentaryValid || r.shortTermValid || r.integratedValid || r.loudnessRangeValid);
}

TEST (MeterEngine, NewEngineState)
{
    // Nothing has called prepare yet; the checks below describe the state left by the constructor
    // alone.
    auto engine = std::make_unique<MeterEngine>();
    EXPECT_EQ (engine->getSampleRate(), 48000.0);
    EXPECT_EQ (engine->getNumChannels(), 2);
    // 10^-0.9 is 10^(-18/20), a reference of -18 dBFS as an amplitude of about 0.126.
    EXPECT_EQ (engine->getOverThreshold(), std::pow (10.0, -0.9));
    EXPECT_EQ (engine->getOverMode(), 0);
    // At 48 kHz, 20 ms is 960 frames and 100 ms is 4800, and these are the frame counts at which
    // the first blocks end.
    EXPECT_EQ (engine->getNext20msAt(), 960u);
    EXPECT_EQ (engine->getNext100msAt(), 4800u);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (const Biquad* b : { &engine->getVuFilter (ch).filter, &engine->getKWeighting (ch).shelf, &engine->getKWeighting (ch).highPass })
            EXPECT_TRUE (b->b0 == 1.0 && b->b1 == 0.0 && b->b2 == 0.0 && b->a1 == 0.0 && b->a2 == 0.0);

        EXPECT_EQ (engine->getRms (ch).squares.size(), 960u);

        for (const PeakHold* h : { &engine->getSamplePeakHold (ch), &engine->getVuPeakHold (ch) })
        {
            EXPECT_EQ (h->sampleRate, 48000.0);
            // Neither -1 can come from the setters, which limit the hold to 0 to 5000 ms and the
            // fall to 3 to 60 dB per second.
            EXPECT_EQ (h->holdMs, -1.0);
            EXPECT_EQ (h->fallDbPerSecond, -1.0);
            EXPECT_EQ (h->decayPerSample, 1.0);
            EXPECT_EQ (h->holdSamples, 0u);
        }
    }
}

TEST (MeterEngine, ReadingsRightAfterPrepareAndAfterReset)
{
    for (int numChannels : { 1, 2 })
    {
        auto engine = makeEngine (48000.0, numChannels);
        EXPECT_TRUE (identicalReadings (readingsOf (*engine), readingsAfterReset (numChannels)));

        // Four seconds fill both the 400 ms and the 3 s loudness windows, so reset has complete
        // windows to clear and not just partly filled ones.
        feed (*engine, busyProgramme (numChannels, 4.0));
        engine->reset();
        EXPECT_TRUE (identicalReadings (readingsOf (*engine), readingsAfterReset (numChannels)));
    }
}

TEST (MeterEngine, ResetForgetsEverythingButTheSettings)
{
    // After a reset the engine must measure exactly like a new one with the same settings: any
    // filter state, ring, histogram or hold left behind would show in the readings.
    const auto programme = busyProgramme (2, 8.0);
    auto used = makeEngine();
    auto fresh = makeEngine();

    // Both engines get their settings once, before any audio, and they are not repeated after the
    // reset. The comparison therefore also fails if reset drops them.
    for (auto* e : { used.get(), fresh.get() })
    {
        e->setPeakHold (300.0, 20.0);
        e->setVuSettings (-1.0, 6.0, -12.0, 1);
    }

    feed (*used, programme, 333);
    used->reset();
    feed (*used, programme, 1000);
    feed (*fresh, programme, 1000);
    EXPECT_TRUE (identicalReadings (readingsOf (*used), readingsOf (*fresh)));
}

TEST (MeterEngine, PrepareClampsRateAndChannelCount)
{
    const struct
    {
        double rate;
        int channels;
        double expectedRate;
        // A rate that is zero, negative or not finite becomes 48000, while a finite positive one
        // is limited to 8000 to 768000. The channel count is limited to 1 or 2.
        int expectedChannels;
    } cases[] = {
        { 44100.0, 2, 44100.0, 2 }, { 11025.0, 1, 11025.0, 1 }, { 48000.0, 0, 48000.0, 1 },
        { 48000.0, 6, 48000.0, 2 }, { 48000.0, -3, 48000.0, 1 }, { 0.0, 2, 48000.0, 2 },
        { -44100.0, 2, 48000.0, 2 }, { NAN, 2, 48000.0, 2 }, { INFINITY, 2, 48000.0, 2 },
        { 100.0, 2, 8000.0, 2 }, { 1.0e9, 2, 768000.0, 2 },
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (c.rate, c.channels);
        EXPECT_EQ (engine->getSampleRate(), c.expectedRate) << c.rate;
        EXPECT_EQ (engine->getNumChannels(), c.expectedChannels) << c.channels;

        // Measuring still works and stays finite.
        const auto tone = sine (2, engine->getSampleRate(), 0.5, 100.0, 0.5);
        feed (*engine, tone);
        const auto r = readingsOf (*engine);
        EXPECT_EQ (r.numChannels, c.expectedChannels);
        EXPECT_EQ (r.elapsedSeconds, (double) tone.length() / c.expectedRate);
        EXPECT_TRUE (std::isfinite (r.momentaryLufs));
    }
}

TEST (MeterEngine, PrepareKeepsTheOverRule)
{
    auto engine = makeEngine();
    engine->setVuSettings (500.0, 12.0, -10.0, 1);
    // Preparing at a new rate must leave the threshold and mode alone, or a rate change would
    // silently alter when an over is raised.
    engine->prepare (96000.0, 2);
    EXPECT_EQ (engine->getOverThreshold(), std::pow (10.0, -10.0 / 20.0));
    EXPECT_EQ (engine->getOverMode(), 1);

    // ... while the holds start over from their defaults.
    EXPECT_EQ (engine->getVuPeakHold (0).holdMs, 1000.0);
    EXPECT_EQ (engine->getVuPeakHold (1).holdSamples, 96000u);
    EXPECT_EQ (engine->getSamplePeakHold (0).fallDbPerSecond, 12.0);
}

TEST (MeterEngine, BlockBoundariesAt11025HzStayOnTheTimeGrid)
{
    // 20 ms is 220.5 frames and 100 ms 1,102.5: boundaries round halves to even on the absolute grid.
    auto engine = makeEngine (11025.0, 2);
    EXPECT_EQ (engine->getNext20msAt(), 220u);
    EXPECT_EQ (engine->getNext100msAt(), 1102u);

    const struct
    {
        uint64_t frames;
        // Boundary k is k * 220.5 rounded on its own: 220.5 gives 220, 661.5 gives 662 and 1102.5
        // gives 1102. Adding up rounded lengths would drift away from this. Each fifth 20 ms
        // boundary falls on a 100 ms one, because both are rounded from the same time.
        uint64_t blocks20ms, next20msAt, blocks100ms, next100msAt;
    } steps[] = {
        { 219, 0, 220, 0, 1102 },   { 220, 1, 441, 0, 1102 },   { 440, 1, 441, 0, 1102 },
        { 441, 2, 662, 0, 1102 },   { 661, 2, 662, 0, 1102 },   { 662, 3, 882, 0, 1102 },
        { 1101, 4, 1102, 0, 1102 }, { 1102, 5, 1323, 1, 2205 }, { 1103, 5, 1323, 1, 2205 },
        { 2205, 10, 2426, 2, 3308 }, { 3307, 14, 3308, 2, 3308 }, { 3308, 15, 3528, 3, 4410 },
    };

    uint64_t fed = 0;

    for (const auto& s : steps)
    {
        // The table holds totals since prepare, so only the frames still lacking are fed. Rows one
        // frame apart show that a block closes on the frame that reaches its boundary, not on the
        // next one.
        feedSilence (*engine, s.frames - fed);
        fed = s.frames;
        EXPECT_EQ (engine->getBlocks20ms(), s.blocks20ms) << s.frames;
        EXPECT_EQ (engine->getNext20msAt(), s.next20msAt) << s.frames;
        EXPECT_EQ (engine->getBlocks100ms(), s.blocks100ms) << s.frames;
        EXPECT_EQ (engine->getNext100msAt(), s.next100msAt) << s.frames;
    }
}

TEST (MeterEngine, ValidityFlagsTurnOnAtTheirBoundaries)
{
    const struct
    {
        uint64_t frame;
        // At 48 kHz the flags turn on after 400 ms (19200 frames), 3 s (144000) and 60 s
        // (2880000). The integrated value is valid together with the first momentary one, because
        // the tone is loud enough to pass the gate.
        bool momentary, shortTerm, integrated, range;
    } steps[] = {
        { 19199, false, false, false, false },
        { 19200, true, false, true, false },
        { 143999, true, false, true, false },
        { 144000, true, true, true, false },
        { 2879999, true, true, true, false },
        { 2880000, true, true, true, true },
    };

    auto engine = makeEngine();
    const auto tone = sine (2, 48000.0, 60.0, 1000.0, 0.1);
    const float* pointers[2] {};
    uint64_t fed = 0;

    for (const auto& s : steps)
    {
        while (fed < s.frame)
        {
            // The last piece is cut short so that the readings are taken at exactly the frame
            // named in the table.
            const auto n = (int) std::min<uint64_t> (s.frame - fed, 4096);
            // The read position wraps 4096 samples before the end of the tone, so a piece of up to
            // 4096 samples stays inside the buffer.
            const auto offset = (size_t) (fed % (tone.length() - 4096));
            pointers[0] = tone.channels[0].data() + offset;
            pointers[1] = tone.channels[1].data() + offset;
            engine->process (pointers, n);
            fed += (uint64_t) n;
        }

        const auto r = readingsOf (*engine);
        EXPECT_EQ (r.momentaryValid, s.momentary) << s.frame;
        EXPECT_EQ (r.shortTermValid, s.shortTerm) << s.frame;
        EXPECT_EQ (r.integratedValid, s.integrated) << s.frame;
        EXPECT_EQ (r.loudnessRangeValid, s.range) << s.frame;
    }
}

TEST (MeterEngine, DigitalSilenceAfterResetIsMeasuredSilence)
{
    auto engine = makeEngine();
    // One frame short of 400 ms; the single frame fed afterwards completes the window.
    feedSilence (*engine, 19199);
    EXPECT_FALSE (readingsOf (*engine).momentaryValid);
    feedSilence (*engine, 1);

    const auto r = readingsOf (*engine);
    EXPECT_TRUE (r.momentaryValid);
    EXPECT_EQ (r.momentaryLufs, negInf);
    // The live momentary value is -inf, yet the maxima remain at their default of -100.
    EXPECT_EQ (r.maxMomentaryLufs, -100.0);
    EXPECT_EQ (r.maxShortTermLufs, -100.0);
    // Silence fills the window but does not pass the absolute gate, so there is a momentary value
    // and still no integrated one.
    EXPECT_FALSE (r.integratedValid);
    EXPECT_EQ (r.integratedLufs, negInf);
    EXPECT_EQ (r.loudnessRange, 0.0);
    EXPECT_EQ (r.vuDb[0], negInf);
    EXPECT_EQ (r.ppmDb[1], negInf);
    EXPECT_EQ (r.rms100msDb[0], negInf);
    EXPECT_EQ (r.peak100msDb[1], negInf);
    // Peak and RMS are both zero here, so no crest can be formed and the default of -100 stands.
    EXPECT_EQ (r.crestDb[0], -100.0);
    EXPECT_EQ (r.plrDb, 0.0);
}

TEST (MeterEngine, SilenceAfterSoundDropsTheMomentaryButKeepsMaximaAndIntegrated)
{
    auto engine = makeEngine();
    feed (*engine, sine (2, 48000.0, 5.0, 1000.0, 0.5));
    const auto loud = readingsOf (*engine);
    // 24000 frames outlast the 19200-frame momentary window, so only the filters' decay is left in
    // it.
    feedSilence (*engine, 48000 / 2);
    const auto quiet = readingsOf (*engine);
    feedSilence (*engine, 48000 * 5);
    const auto later = readingsOf (*engine);

    EXPECT_LT (quiet.momentaryLufs, -70.0);
    EXPECT_EQ (quiet.maxMomentaryLufs, loud.maxMomentaryLufs);
    EXPECT_EQ (quiet.maxShortTermLufs, loud.maxShortTermLufs);
    // Blocks straddling the end still count; once they are below the gate nothing changes.
    EXPECT_NEAR (quiet.integratedLufs, loud.integratedLufs, 0.2);
    // Five more seconds of silence add no block that passes the gate, so the integrated value must
    // be equal and not merely close.
    EXPECT_EQ (later.integratedLufs, quiet.integratedLufs);
    EXPECT_TRUE (later.integratedValid);
}

// A sample clips when its magnitude is 1.0 or more, and each channel adds its own to the count.
// Mode 0 raises an over when the VU level is strictly above the threshold, mode 1 when a sample
// clips, and an unknown mode raises none. In the first row one full-scale sample is too short to
// lift the VU level to 0.126, so it clips without an over.
TEST (MeterEngine, ClipAndOverRules)
{
    const struct
    {
        const char* name;
        double referenceDbfs;
        int overMode;
        std::vector<float> left, right;
        uint64_t clipped;
        bool clipLeft, clipRight, overLeft, overRight;
    } cases[] = {
        { "full scale, over mode 0", -18.0, 0, { 0.0f, 1.0f }, { 0.0f, 0.0f }, 1, true, false, false, false },
        { "full scale, over mode 1", -18.0, 1, { 0.0f, 1.0f }, { 0.0f, 0.0f }, 1, true, false, true, false },
        { "negative full scale", -18.0, 1, { -1.0f }, { 0.0f }, 1, true, false, true, false },
        { "just below full scale", -18.0, 1, { 0.99999994f }, { -0.99999994f }, 0, false, false, false, false },
        { "beyond full scale, right", -18.0, 1, { 0.0f }, { 1.5f }, 1, false, true, false, true },
        { "both channels clip", -18.0, 1, { 1.0f }, { -1.0f }, 2, true, true, true, true },
        { "unknown over mode", -18.0, 2, { 1.0f }, { 1.0f }, 2, true, true, false, false },
        // With the threshold at 0 (reference -inf), silence sits exactly on it: no OL.
        { "level equal to threshold", -INFINITY, 0, { 0.0f, 0.0f }, { 0.0f, 0.0f }, 0, false, false, false, false },
        { "level above threshold", -INFINITY, 0, { 0.0f, 1.0e-6f }, { 0.0f, 0.0f }, 0, false, false, true, false },
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        engine->setVuSettings (1000.0, 12.0, c.referenceDbfs, c.overMode);
        const float* pointers[2] { c.left.data(), c.right.data() };
        // The length of the left channel is used for both, so the two vectors in a row must be
        // equally long.
        engine->process (pointers, (int) c.left.size());
        const auto r = readingsOf (*engine);

        EXPECT_EQ (r.clippedSamples, c.clipped) << c.name;
        EXPECT_EQ (r.clipLatched[0], c.clipLeft) << c.name;
        EXPECT_EQ (r.clipLatched[1], c.clipRight) << c.name;
        EXPECT_EQ (std::isfinite (r.secondsSinceClip[0]), c.clipLeft) << c.name;
        EXPECT_EQ (std::isfinite (r.secondsSinceOver[0]), c.overLeft) << c.name;
        EXPECT_EQ (std::isfinite (r.secondsSinceOver[1]), c.overRight) << c.name;
    }
}

TEST (MeterEngine, LoudToneRaisesOverInModeZeroWithoutClipping)
{
    auto engine = makeEngine();
    engine->setVuSettings (1000.0, 12.0, -18.0, 0);
    // The amplitude is 0.316, with an RMS of 0.224 and a rectified mean of 0.201. Both lie above
    // the threshold of 0.126, while the peak stays far below full scale.
    feed (*engine, sine (2, 48000.0, 1.0, 1000.0, std::pow (10.0, -10.0 / 20.0)));
    const auto r = readingsOf (*engine);
    // The tone still exceeds the threshold when it ends, so the last over must lie fewer than 48
    // frames back.
    EXPECT_LT (r.secondsSinceOver[0], 0.001);
    EXPECT_LT (r.secondsSinceOver[1], 0.001);
    EXPECT_EQ (r.clippedSamples, 0u);
}

TEST (MeterEngine, EventOnTheLastFrameReadsOneSampleAgo)
{
    auto engine = makeEngine();
    engine->setVuSettings (1000.0, 12.0, -18.0, 1);
    std::vector<float> block (100, 0.1f);
    block.back() = 1.0f;
    const float* pointers[2] { block.data(), block.data() };
    engine->process (pointers, (int) block.size());

    const auto r = readingsOf (*engine);
    // The age runs from the event's frame to the number of frames processed: the clip is at index
    // 99 of 100, so 100 - 99 gives one sample and not zero.
    EXPECT_EQ (r.secondsSinceClip[0], 1.0 / 48000.0);
    EXPECT_EQ (r.secondsSinceOver[1], 1.0 / 48000.0);

    // One sample plus 47999 more makes 48000, exactly one second.
    feedSilence (*engine, 47999);
    EXPECT_EQ (readingsOf (*engine).secondsSinceClip[0], 1.0);
}

TEST (MeterEngine, ResetIndicatorsClearsOnlyHoldsLatchesAndLargestVu)
{
    auto engine = makeEngine();
    engine->setVuSettings (1000.0, 12.0, -18.0, 1);
    feed (*engine, sine (2, 48000.0, 1.0, 1000.0, 1.0));
    const auto before = readingsOf (*engine);
    // Without a latched clip the checks after the clearing would pass without proving anything.
    ASSERT_TRUE (before.clipLatched[0]);

    engine->resetIndicators();
    const auto cleared = readingsOf (*engine);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (cleared.secondsSinceOver[ch], posInf);
        EXPECT_EQ (cleared.secondsSinceClip[ch], posInf);
        EXPECT_FALSE (cleared.clipLatched[ch]);
        EXPECT_EQ (cleared.maxVuDb[ch], negInf);
        EXPECT_EQ (cleared.vuPeakHoldDb[ch], negInf);
        // The sample peak hold and the peak since reset are measurements in this sense and
        // survive; only the VU hold is cleared with the indicators.
        EXPECT_EQ (cleared.peakHoldDb[ch], before.peakHoldDb[ch]);
        EXPECT_EQ (cleared.peakSinceResetDb[ch], before.peakSinceResetDb[ch]);
        EXPECT_EQ (cleared.vuDb[ch], before.vuDb[ch]);
    }

    EXPECT_EQ (cleared.clippedSamples, before.clippedSamples);
    EXPECT_EQ (cleared.integratedLufs, before.integratedLufs);

    // After one frame the largest VU and its hold equal the current VU level. The frame is silent,
    // so a maximum kept from the tone would show as a larger value.
    feedFrame (*engine, 0.0f, 0.0f);
    const auto next = readingsOf (*engine);
    EXPECT_EQ (next.maxVuDb[0], next.vuDb[0]);
    EXPECT_EQ (next.vuPeakHoldDb[1], next.vuDb[1]);
}

TEST (MeterEngine, NonFiniteSamplesCountAndReadAsZeroEverywhere)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto programme = busyProgramme (2, 2.0);
    auto cleaned = programme;
    uint64_t planted = 0;

    for (size_t i = 100; i < programme.length(); i += 1013)
    {
        const size_t ch = (i / 1013) % 2;
        // Successive positions run through +inf, NaN and -inf, since i % 3 goes 1, 0, 2, and they
        // alternate between the channels.
        const float bad = i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf);
        programme.channels[ch][i] = bad;
        cleaned.channels[ch][i] = 0.0f;
        ++planted;
    }

    // Counting in the cleaned copy keeps the total right: where a planted sample replaced one of
    // the programme's own NaNs, the copy already holds 0 and the position is not counted twice.
    for (auto& c : cleaned.channels)
        for (auto& v : c)
            if (std::isnan (v))
                v = 0.0f, ++planted;  // the programme's own NaNs

    auto dirty = makeEngine();
    auto clean = makeEngine();
    feed (*dirty, programme, 777);
    feed (*clean, cleaned, 777);

    auto r = readingsOf (*dirty);
    EXPECT_EQ (r.invalidSamples, planted);
    // The clean engine has seen no invalid sample, so this count is the one field allowed to
    // differ.
    r.invalidSamples = 0;
    EXPECT_TRUE (identicalReadings (r, readingsOf (*clean)));
}

TEST (MeterEngine, DoubleSamplesBeyondTheFloatRangeAreInvalidOthersMatchTheFloatOverload)
{
    const auto programme = busyProgramme (2, 1.5);
    Signal<double> asDoubles;
    asDoubles.channels.assign (2, std::vector<double> (programme.length()));

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < programme.length(); ++i)
            asDoubles.channels[ch][i] = (double) programme.channels[ch][i];

    auto fromFloats = makeEngine();
    auto fromDoubles = makeEngine();
    feed (*fromFloats, programme, 500);
    feed (*fromDoubles, asDoubles, 500);
    EXPECT_TRUE (identicalReadings (readingsOf (*fromFloats), readingsOf (*fromDoubles)));

    const uint64_t before = readingsOf (*fromDoubles).invalidSamples;
    // The largest float is about 3.4e38, so the first two values do not fit and the third just
    // does. Two invalid values in each of two channels give the 4 expected below.
    const double huge[] { 1.0e39, -1.0e300, (double) FLT_MAX };
    const double* pointers[2] { huge, huge };
    fromDoubles->process (pointers, 3);
    const auto r = readingsOf (*fromDoubles);
    EXPECT_EQ (r.invalidSamples, before + 4);
    EXPECT_NEAR (r.peakSinceResetDb[0], amplitudeToDb (FLT_MAX), 1.0e-9);
    // The square of FLT_MAX, about 1.2e77, overflows a float but fits a double, so the energy sum
    // stays finite.
    EXPECT_TRUE (std::isfinite (r.rmsSinceResetDb[0]));
}

TEST (MeterEngine, OneChannelLeavesTheSecondChannelAtItsDefaults)
{
    auto engine = makeEngine (48000.0, 1);
    const auto tone = sine (1, 48000.0, 5.0, 1000.0, 0.5);
    // The array has a single element, so with one channel the engine must not look at a second
    // pointer.
    const float* onlyOne[1] { tone.channels[0].data() };
    engine->process (onlyOne, (int) tone.length());

    const auto r = readingsOf (*engine);
    const MeterReadings d;
    EXPECT_EQ (r.numChannels, 1);

    using PerChannel = double (MeterReadings::*)[2];

    for (PerChannel field : { &MeterReadings::ppmDb, &MeterReadings::rmsDb, &MeterReadings::vuDb, &MeterReadings::maxVuDb,
                              &MeterReadings::crestDb, &MeterReadings::peakHoldDb, &MeterReadings::vuPeakHoldDb,
                              &MeterReadings::secondsSinceOver, &MeterReadings::secondsSinceClip, &MeterReadings::peakSinceResetDb,
                              &MeterReadings::rmsSinceResetDb, &MeterReadings::dcOffset, &MeterReadings::peak100msDb,
                              &MeterReadings::rms100msDb })
        EXPECT_TRUE (sameBits ((r.*field)[1], (d.*field)[1]));

    EXPECT_FALSE (r.clipLatched[1]);
    EXPECT_EQ (r.correlation, 0.0);
    // The absent channel counts as having no energy, which gives the same balance as a stereo
    // signal on the left only.
    EXPECT_EQ (r.balance, -1.0);
    // The overall crest factor divides the energy by the one channel: it equals the channel's crest.
    EXPECT_NEAR (r.crestFactorDb, r.crestDb[0], 1.0e-12);
    EXPECT_NEAR (r.crestFactorDb, 3.0103, 0.001);
    EXPECT_NEAR (r.integratedLufs, -9.02, 0.01);  // -3.01 - 6.02: a single channel is not weighted up
}

TEST (MeterEngine, CorrelationAndBalance)
{
    const struct
    {
        const char* name;
        float leftGain, rightGain;
        // Balance is (R² - L²) / (R² + L²): gains of 0.5 and 0.25 give (0.0625 - 0.25) / 0.3125 =
        // -0.6. Correlation ignores the level difference and is 0 when one channel is silent.
        double correlation, balance;
    } cases[] = {
        { "identical", 0.5f, 0.5f, 1.0, 0.0 },
        { "inverted", 0.5f, -0.5f, -1.0, 0.0 },
        { "left only", 0.5f, 0.0f, 0.0, -1.0 },
        { "right only", 0.0f, 0.5f, 0.0, 1.0 },
        { "right 6 dB lower", 0.5f, 0.25f, 1.0, -0.6 },
    };

    for (const auto& c : cases)
    {
        auto tone = sine (2, 48000.0, 1.0, 440.0, 1.0);

        for (size_t i = 0; i < tone.length(); ++i)
        {
            // The right channel must be derived before the left is scaled in place; the other way
            // round both gains would apply to it.
            tone.channels[1][i] = tone.channels[0][i] * c.rightGain;
            tone.channels[0][i] *= c.leftGain;
        }

        auto engine = makeEngine();
        feed (*engine, tone);
        const auto r = readingsOf (*engine);
        EXPECT_NEAR (r.correlation, c.correlation, 1.0e-9) << c.name;
        EXPECT_NEAR (r.balance, c.balance, 1.0e-9) << c.name;
    }
}

TEST (MeterEngine, StatisticsSinceReset)
{
    auto engine = makeEngine();
    feed (*engine, constant (2, 48000, 0.25f));
    auto r = readingsOf (*engine);
    EXPECT_EQ (r.elapsedSeconds, 1.0);
    // 0.25 is a power of two, so the sum of 48000 samples is exact and the mean can be compared
    // without a tolerance.
    EXPECT_EQ (r.dcOffset[0], 0.25);
    // A constant has its peak equal to its RMS, so the crest is 0 dB.
    EXPECT_NEAR (r.crestDb[1], 0.0, 1.0e-12);
    EXPECT_NEAR (r.rmsSinceResetDb[0], amplitudeToDb (0.25), 1.0e-12);
    EXPECT_NEAR (r.crestFactorDb, 0.0, 1.0e-12);
    EXPECT_NEAR (r.rms100msDb[0], amplitudeToDb (0.25), 1.0e-12);
    EXPECT_EQ (r.peak100msDb[1], amplitudeToDb (0.25));

    // PLR is true peak minus integrated loudness once that is valid.
    feed (*engine, sine (2, 48000.0, 2.0, 1000.0, 0.5));
    r = readingsOf (*engine);
    ASSERT_TRUE (r.integratedValid);
    EXPECT_EQ (r.plrDb, r.truePeakDb - r.integratedLufs);
}

TEST (MeterEngine, MissingInputChangesNothingAndAMissingChannelReadsAsSilence)
{
    auto engine = makeEngine();
    feed (*engine, busyProgramme (2, 0.5));
    const auto before = readingsOf (*engine);

    const float samples[4] { 0.5f, 0.5f, 0.5f, 0.5f };
    const float* pointers[2] { samples, samples };
    engine->process (pointers, 0);
    engine->process (pointers, -5);
    // Process accepts float and double pointers, so a bare nullptr would not say which one is
    // meant.
    engine->process (static_cast<const float* const*> (nullptr), 4);
    EXPECT_TRUE (identicalReadings (readingsOf (*engine), before));

    auto withZeros = makeEngine();
    auto withNull = makeEngine();
    const auto tone = sine (2, 48000.0, 1.0, 300.0, 0.5);
    const std::vector<float> zeros (tone.length(), 0.0f);
    const float* zeroRight[2] { tone.channels[0].data(), zeros.data() };
    // Only the second entry is null; unlike a null array this must not drop the block, as the left
    // channel still has to be measured.
    const float* nullRight[2] { tone.channels[0].data(), nullptr };
    withZeros->process (zeroRight, (int) tone.length());
    withNull->process (nullRight, (int) tone.length());
    EXPECT_TRUE (identicalReadings (readingsOf (*withZeros), readingsOf (*withNull)));
}

TEST (MeterEngine, HoldSettingsThroughTheEngine)
{
    const struct
    {
        const char* name;
        bool vu;
        double holdMs, fall;
        // Holds are limited to 5000 ms and falls to 3 to 60 dB per second. A negative peak hold
        // becomes 0, whereas -1 for the VU hold gives the default 1000 ms.
        double expectedHoldMs, expectedFall;
    } cases[] = {
        { "peak hold, negative", false, -5.0, 100.0, 0.0, 60.0 },
        { "peak hold, too long", false, 8000.0, 1.0, 5000.0, 3.0 },
        { "peak hold, plain", false, 250.0, 24.0, 250.0, 24.0 },
        { "VU hold until cleared", true, -1.0, 12.0, 1000.0, 12.0 },
        { "VU hold, too long", true, 7000.0, 100.0, 5000.0, 60.0 },
        { "VU hold, plain", true, 1500.0, 6.0, 1500.0, 6.0 },
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (44100.0, 2);

        if (c.vu)
            engine->setVuSettings (c.holdMs, c.fall, -18.0, 0);
        else
            engine->setPeakHold (c.holdMs, c.fall);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& h = c.vu ? engine->getVuPeakHold (ch) : engine->getSamplePeakHold (ch);
            // The other hold must keep its defaults, which shows that the two setters do not reach
            // into each other's state.
            const auto& other = c.vu ? engine->getSamplePeakHold (ch) : engine->getVuPeakHold (ch);
            EXPECT_EQ (h.holdMs, c.expectedHoldMs) << c.name;
            EXPECT_EQ (h.fallDbPerSecond, c.expectedFall) << c.name;
            // The sample count follows from the limited time and not the requested one: 8000 ms
            // becomes 5000 ms, or 220500 samples at 44.1 kHz.
            EXPECT_EQ (h.holdSamples, (uint64_t) std::nearbyint (c.expectedHoldMs * 44100.0 / 1000.0)) << c.name;
            EXPECT_EQ (other.holdMs, 1000.0) << c.name;
            EXPECT_EQ (other.fallDbPerSecond, 12.0) << c.name;
        }
    }
}

TEST (MeterEngine, RepeatingTheSameHoldSettingsEveryBlockKeepsARunningHold)
{
    // The processor hands the settings over on every block; that must not restart the hold.
    auto engine = makeEngine();
    feedFrame (*engine, 0.8f, 0.8f);
    const float quiet[64] {};
    const float* pointers[2] { quiet, quiet };
    int frames = 1;

    // The hold of 500 ms is 24000 frames. The loop ends at frame 23937, so each reading in it is
    // taken while the peak is still held.
    while (frames < 48000 / 2 - 64)
    {
        engine->setPeakHold (500.0, 12.0);
        engine->process (pointers, 64);
        frames += 64;
        ASSERT_EQ (readingsOf (*engine).peakHoldDb[0], amplitudeToDb (0.8f)) << frames;
    }

    // Another 6400 frames lead to frame 30337, about 0.13 s past the end of the hold. At 12 dB per
    // second the peak has then fallen by about 1.6 dB, well beyond the 0.5 dB asked for; a hold
    // restarted on each block would not have fallen at all.
    for (int i = 0; i < 100; ++i)
    {
        engine->setPeakHold (500.0, 12.0);
        engine->process (pointers, 64);
    }

    EXPECT_LT (readingsOf (*engine).peakHoldDb[0], amplitudeToDb (0.8f) - 0.5);
}
