// The calls the audio thread makes must never allocate nor lock.

#include "EngineTestSupport.h"
#include "support/AllocationCounter.h"

using namespace enginetest;

TEST (Realtime, AudioThreadCallsNeverAllocate)
{
    for (int numChannels : { 1, 2 })
    {
        auto engine = makeEngine (44100.0, numChannels);
        // The amplitude of 1.2 goes over full scale, so the clip and over paths run inside the
        // measured calls too.
        auto floats = sine (2, 44100.0, 4.0, 997.0, 1.2);
        // The blocks of 4096 and 44100 samples reach this NaN, which brings in the handling of
        // invalid samples.
        floats.channels[0][1234] = NAN;
        std::vector<double> doubles (floats.length());

        for (size_t i = 0; i < doubles.size(); ++i)
            doubles[i] = floats.channels[1][i];

        MeterReadings readings;
        const float* floatPointers[2] { floats.channels[0].data(), floats.channels[1].data() };
        // The double calls also cover a missing second channel in the stereo case.
        const double* doublePointers[2] { doubles.data(), nullptr };

        const auto usage = test_support::usageOf ([&]
        {
            // The pointers never advance: every block rereads the signal from its start, so the
            // signal must hold at least 44100 samples.
            for (int block : { 1, 7, 512, 4096, 44100 })
            {
                engine->setPeakHold (200.0, 20.0);
                engine->setVuSettings (-1.0, 10.0, -14.0, 1);
                engine->process (floatPointers, block);
                engine->process (doublePointers, block);
                engine->getReadings (readings);
            }

            engine->resetIndicators();
            engine->flushTruePeak();
            engine->reset();
            engine->process (floatPointers, 1000);
            engine->getReadings (readings);
        });

        EXPECT_EQ (usage.allocations, 0) << numChannels << " channel(s)";
        EXPECT_EQ (usage.locks, 0) << numChannels << " channel(s)";
    }
}
