// The engine cuts its work into passes, runs both channels side by side and evaluates the
// true-peak interpolator with vector code chosen at run time. These tests prove that none of that
// changes a single bit: a literal frame-by-frame model (ReferenceMeter) and each true-peak path
// are run on long random signals and compared exactly.

#include "EngineTestSupport.h"
#include "ReferenceMeter.h"

#include <cfloat>
#include <xmmintrin.h>

using namespace enginetest;

namespace
{
// Random programme material: segments of noise, sines, silence, DC, clipping squares and single
// impulses at levels from far below the gates to beyond full scale, with non-finite samples (and,
// for doubles, values beyond the float range) sprinkled in.
template <typename Sample>
Signal<Sample> randomProgramme (int numChannels, double sampleRate, double seconds, uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::normal_distribution<double> gaussian (0.0, 1.0);

    const auto length = (size_t) (seconds * sampleRate);
    Signal<Sample> s;
    s.channels.assign ((size_t) numChannels, std::vector<Sample> (length));

    for (size_t start = 0; start < length;)
    {
        const auto segment = std::min (length - start, (size_t) (sampleRate * (0.02 + 2.0 * unit (random))));
        const int kind = (int) (unit (random) * 6.0);
        const double level = std::pow (10.0, (-90.0 + 95.0 * unit (random)) / 20.0);
        const double frequency = 20.0 + unit (random) * sampleRate * 0.45;
        const double stereoMix = unit (random) * 2.0 - 1.0;

        for (size_t i = start; i < start + segment; ++i)
        {
            double v[2] {};

            for (int ch = 0; ch < numChannels; ++ch)
            {
                switch (kind)
                {
                    case 0: v[ch] = level * gaussian (random); break;
                    case 1: v[ch] = level * std::sin (2.0 * pi * frequency * (double) i / sampleRate + ch); break;
                    case 2: v[ch] = 0.0; break;
                    case 3: v[ch] = level; break;
                    case 4: v[ch] = ((i / 37) % 2 == 0 ? 1.0 : -1.0) * (0.9 + 0.2 * unit (random)); break;
                    default: v[ch] = i % 997 == 0 ? 1.0 : 0.0; break;
                }
            }

            if (numChannels == 2 && kind == 0)
                v[1] = stereoMix * v[0] + (1.0 - std::fabs (stereoMix)) * v[1];

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double dice = unit (random);

                // Rare enough that most of the programme is measured at ordinary levels.
                if (dice < 0.0002)
                    v[ch] = std::numeric_limits<double>::quiet_NaN();
                else if (dice < 0.0004)
                    v[ch] = (dice < 0.0003 ? 1.0 : -1.0) * std::numeric_limits<double>::infinity();
                else if (dice < 0.000402 && sizeof (Sample) == sizeof (double))
                    v[ch] = 1.0e300;
                else if (dice < 0.000404)
                    v[ch] = (double) FLT_MAX;

                s.channels[(size_t) ch][i] = (Sample) v[ch];
            }
        }

        start += segment;
    }

    return s;
}

struct IdentityCase
{
    const char* name;
    double sampleRate;
    int numChannels;
    bool doubleSamples;
    double seconds;
    uint32_t seed;
};

// Drives the engine and the model with the same calls: random block sizes (odd ones, empty and
// negative ones, a missing right channel now and then), setting changes, indicator clears and the
// odd reset, comparing the readings after every call.
template <typename Sample>
void runIdentity (const IdentityCase& c)
{
    const auto signal = randomProgramme<Sample> (c.numChannels, c.sampleRate, c.seconds, c.seed);
    auto engine = makeEngine (c.sampleRate, c.numChannels);
    ReferenceMeter model (*engine);

    std::mt19937 random (c.seed + 1);
    std::uniform_int_distribution<int> percent (0, 99);
    std::uniform_int_distribution<int> blockSize (1, 2500);
    std::uniform_real_distribution<double> holdMs (-100.0, 6000.0);
    std::uniform_real_distribution<double> fall (0.0, 80.0);
    std::uniform_real_distribution<double> reference (-40.0, 3.0);

    size_t position = 0;
    int calls = 0;

    while (position < signal.length())
    {
        const int dice = percent (random);

        if (dice < 3)
        {
            const double h = holdMs (random), f = fall (random);
            engine->setPeakHold (h, f);
            model.setPeakHold (h, f);
        }
        else if (dice < 6)
        {
            const double h = holdMs (random), f = fall (random), r = reference (random);
            const int mode = percent (random) % 3;
            engine->setVuSettings (h, f, r, mode);
            model.setVuSettings (h, f, r, mode);
        }
        else if (dice < 8)
        {
            engine->resetIndicators();
            model.resetIndicators();
        }
        else if (dice == 8 && percent (random) < 10)
        {
            engine->reset();
            model.reset();
        }

        int n = blockSize (random);

        if (percent (random) < 2)
            n = -percent (random);  // empty or negative: nothing happens
        else if (percent (random) < 2)
            n = 20000;

        if (n > 0)
            n = (int) std::min ((size_t) n, signal.length() - position);

        const Sample* pointers[2] {};

        for (int ch = 0; ch < c.numChannels; ++ch)
            pointers[ch] = signal.channels[(size_t) ch].data() + position;

        if (c.numChannels == 2 && percent (random) < 2)
            pointers[1] = nullptr;  // reads as silence

        engine->process (pointers, n);
        model.process (pointers, n);
        position += (size_t) std::max (n, 0);
        ++calls;

        const auto verdict = identicalReadings (readingsOf (*engine), model.readings());
        ASSERT_TRUE (verdict) << c.name << ", call " << calls << " at frame " << position;
    }

    engine->flushTruePeak();
    model.flushTruePeak();
    EXPECT_TRUE (identicalReadings (readingsOf (*engine), model.readings())) << c.name << ", after the flush";
}

const IdentityCase identityCases[] = {
    { "stereo float 48k", 48000.0, 2, false, 40.0, 11 },
    { "stereo double 44.1k", 44100.0, 2, true, 25.0, 12 },
    { "mono float 96k", 96000.0, 1, false, 12.0, 13 },
    { "mono double 48k", 48000.0, 1, true, 15.0, 14 },
    { "stereo float 192k", 192000.0, 2, false, 4.0, 15 },
    // Past the minute after which the loudness range counts as final.
    { "mono float 11.025k, 65 s", 11025.0, 1, false, 65.0, 16 },
    { "stereo float 8k, 62 s", 8000.0, 2, false, 62.0, 17 },
};

const InstructionSet instructionSets[] { InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512 };

// Makes the engines of a scope use at most the given instruction set.
struct InstructionSetLimit
{
    explicit InstructionSetLimit (InstructionSet set) { MeterEngine::setInstructionSetLimit (set); }
    ~InstructionSetLimit() { MeterEngine::setInstructionSetLimit (InstructionSet::avx512); }
};
} // namespace

TEST (Identity, EngineMatchesFrameByFrameModelBitForBitOnEveryPath)
{
    for (auto set : instructionSets)
    {
        if (! isInstructionSetAvailable (set))
            continue;

        const InstructionSetLimit limit (set);
        ASSERT_EQ (makeEngine()->getInstructionSet(), set);

        for (const auto& c : identityCases)
        {
            SCOPED_TRACE ("instruction set " + std::to_string ((int) set));

            if (c.doubleSamples)
                runIdentity<double> (c);
            else
                runIdentity<float> (c);

            if (HasFatalFailure())
                return;
        }
    }
}

TEST (Identity, SameBitsWithDenormalsFlushedToZero)
{
    // The plug-in measures with denormals flushed to zero (and read as zero); the decaying filter
    // tails after the programme's silences produce them.
    struct FlushDenormals
    {
        const unsigned int previous = _mm_getcsr();
        FlushDenormals() { _mm_setcsr (previous | 0x8040); }  // FTZ | DAZ
        ~FlushDenormals() { _mm_setcsr (previous); }
    } flush;

    runIdentity<float> ({ "stereo float 44.1k, denormals flushed", 44100.0, 2, false, 20.0, 21 });
    runIdentity<float> ({ "mono float 48k, denormals flushed", 48000.0, 1, false, 10.0, 22 });
}

namespace
{
// The true-peak step as written: for each new sample, each phase summed over the taps in ascending
// order from the newest sample back, starting from zero; the maximum also takes the sample itself.
double literalTruePeak (const double (&taps)[4][32], const std::vector<double>& window, int numOutputs, double m)
{
    for (int t = 0; t < numOutputs; ++t)
    {
        const double* newest = window.data() + 31 + t;
        m = std::max (m, std::fabs (newest[0]));

        for (int p = 0; p < 4; ++p)
        {
            double y = 0.0;

            for (int j = 0; j < 32; ++j)
                y += taps[p][j] * newest[-j];

            m = std::max (m, std::fabs (y));
        }
    }

    return m;
}
} // namespace

TEST (Identity, EveryTruePeakPathMatchesTheLiteralStep)
{
    double taps[4][32];
    designTruePeakTaps (taps);

    std::mt19937 random (2024);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    std::uniform_int_distribution<int> length (0, 70);

    for (int trial = 0; trial < 3000; ++trial)
    {
        // Lengths around every vector and group size, then a few long ones; scales from tiny to the
        // largest float.
        const int numOutputs = trial < 2900 ? length (random) : 4096 + trial % 37;
        const double scale = std::pow (10.0, -30.0 + 68.0 * (0.5 + 0.5 * unit (random)));
        std::vector<double> window ((size_t) (31 + numOutputs));

        for (auto& v : window)
            v = scale * unit (random);

        const double start = trial % 5 == 0 ? scale * 2.0 : 0.0;
        const double expected = literalTruePeak (taps, window, numOutputs, start);

        for (auto set : instructionSets)
        {
            if (! isInstructionSetAvailable (set))
                continue;

            const double got = getTruePeakBlockFunction (set) (taps, window.data(), numOutputs, start);
            ASSERT_TRUE (sameBits (got, expected)) << "instruction set " << (int) set << ", trial " << trial << ": " << got << " vs " << expected;
        }
    }
}

TEST (Identity, EnginesUseTheWidestAvailableSetUnlessLimited)
{
    InstructionSet widest = InstructionSet::portable;

    for (auto set : instructionSets)
        if (isInstructionSetAvailable (set))
            widest = set;

    EXPECT_EQ (getWidestInstructionSet(), widest);
    EXPECT_EQ (makeEngine()->getInstructionSet(), widest);
    EXPECT_TRUE (isInstructionSetAvailable (InstructionSet::portable));

    const InstructionSetLimit limit (InstructionSet::portable);
    EXPECT_EQ (makeEngine()->getInstructionSet(), InstructionSet::portable);
}
