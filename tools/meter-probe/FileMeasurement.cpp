/*
 * Runs a mono or stereo reader through one MeterEngine from its first frame to its last and can
 * hand out readings on the way. measureReader checks the layout and rate, reads block by block,
 * and cuts a block wherever ReadingPoints::next puts a point, so the engine has taken in exactly
 * that many frames when the callback runs. The points keep their place between calls, so one
 * ReadingPoints object serves one pass over one length. A refusal or a failed read returns early
 * with only the error text set.
 */
#include "FileMeasurement.h"

#include "engine/MeterEngine.h"

#include <cmath>
#include <memory>

namespace ondrel
{

ReadingPoints::ReadingPoints (double intervalMs, double sampleRate)
{
    const auto frames = intervalMs * sampleRate / 1000.0;

    // Anything else leaves framesPerPoint at 0, which next() takes as having no points.
    if (std::isfinite (frames) && frames > 0.0)
        framesPerPoint = frames;
}

juce::int64 ReadingPoints::next (juce::int64 lastFrame)
{
    if (framesPerPoint <= 0.0)
        return -1;

    if (framesPerPoint <= 1.0)
    {
        // Successive points are at most a frame apart, so their rounded frames reach every frame.
        if (previous >= lastFrame)
            return -1;

        return ++previous;
    }

    // More than a frame apart: every point has a frame of its own. The bound is checked on the
    // unrounded value so that a huge interval cannot overflow the rounding.
    const auto exact = (double) (index + 1) * framesPerPoint;

    // Rounding would pass the end exactly from here on: with lastFrame 100, a point at 100.4
    // rounds to 100 and is given, one at 100.5 would round to 101 and is refused.
    if (exact >= (double) lastFrame + 0.5)
        return -1;

    ++index;
    previous = (juce::int64) std::llround (exact);
    return previous;
}

FileMeasurement measureReader (juce::AudioFormatReader& reader, double intervalMs, const ReadingPointCallback& atPoint)
{
    FileMeasurement result;
    const auto numChannels = (int) reader.numChannels;
    const auto sampleRate = reader.sampleRate;

    if (numChannels < 1 || numChannels > 2)
    {
        result.error = juce::String (numChannels) + " channels; only mono or stereo audio can be measured";
        return result;
    }

    // Written as a negated range test so that a NaN rate, for which both comparisons are false, is
    // refused too.
    if (! (sampleRate >= lowestMeasurableRate && sampleRate <= highestMeasurableRate))
    {
        const auto rateText = std::isfinite (sampleRate) && sampleRate == std::floor (sampleRate) && std::abs (sampleRate) < 1e15
                                  ? juce::String ((juce::int64) sampleRate)
                                  : juce::String (sampleRate);
        result.error = "sample rate " + rateText + " Hz is outside "
                       + juce::String ((int) lowestMeasurableRate) + "-" + juce::String ((int) highestMeasurableRate) + " Hz";
        return result;
    }

    // The engine is far too large for a stack.
    auto engine = std::make_unique<MeterEngine>();
    engine->prepare (sampleRate, numChannels);

    juce::AudioBuffer<float> buffer (numChannels, measurementBlockFrames);
    // A negative length counts as empty: the loop is skipped and the result is a success with no
    // frames measured.
    const auto length = juce::jmax ((juce::int64) 0, reader.lengthInSamples);

    ReadingPoints points (intervalMs, sampleRate);
    auto nextPoint = atPoint ? points.next (length) : (juce::int64) -1;
    MeterReadings pointReadings;

    for (juce::int64 position = 0; position < length;)
    {
        const auto blockLength = (int) juce::jmin ((juce::int64) measurementBlockFrames, length - position);

        if (! reader.read (&buffer, 0, blockLength, position, true, true))
        {
            result.error = "read failed at frame " + juce::String (position) + "; partial measurement discarded";
            return result;
        }

        for (int done = 0; done < blockLength;)
        {
            // Frames are counted from the start of the block here. With position 8192 and a point
            // at 10000, the first chunk ends at 1808 and the second runs to the block's end. A
            // point exactly on the block's end belongs to this block, not the next.
            const auto end = (nextPoint > 0 && nextPoint <= position + blockLength) ? (int) (nextPoint - position)
                                                                                    : blockLength;
            const float* chunk[2] { buffer.getReadPointer (0, done),
                                    numChannels > 1 ? buffer.getReadPointer (1, done) : nullptr };
            engine->process (chunk, end - done);
            done = end;

            if (position + done == nextPoint)
            {
                atPoint (nextPoint, engine->getReadings (pointReadings));
                nextPoint = points.next (length);
            }
        }

        position += blockLength;
    }

    engine->flushTruePeak();
    engine->getReadings (result.readings);
    return result;
}

} // namespace ondrel
