/*
 * Measures a whole audio file for loudness and related readings and returns them with an analyser
 * and an error text. A path enters through measureFile, which opens a reader and passes it to
 * measureReader; that refuses unsuitable layouts, prepares an engine and has the blocks fed in
 * order or on several threads. Both ways of feeding use EngineFeed, which cuts blocks where
 * ReadingPoints places an intermediate reading. The final readings are taken only after feeding
 * has ended and the true peak has been flushed.
 */
#include "FileMeasurement.h"

#include "AudioFileFormats.h"
#include "FileMeasurementFeed.h"

#include <cmath>

namespace ondrel
{

const juce::String unreadableAudioFileMessage { "Unsupported or unreadable audio file" };
// The literal is split after the UTF-8 bytes of the en dash because a hex escape takes in every
// hex digit that follows, and would swallow the "192".
const juce::String unsupportedAudioLayoutMessage { juce::CharPointer_UTF8 ("Scan requires mono/stereo audio at 44.1\xe2\x80\x93" "192 kHz") };
const juce::String readFailedMessage { "Read failed; partial scan discarded" };

ReadingPoints::ReadingPoints (double intervalMs, double sampleRate)
{
    const auto frames = intervalMs * sampleRate / 1000.0;

    // Otherwise framesPerPoint stays 0, which next() takes as no points. For example, 100 ms at
    // 44,100 Hz gives 4,410 frames.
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

    // Rounding stays within lastFrame exactly when the value is below lastFrame + 0.5: with
    // lastFrame 1000, 1000.4 becomes frame 1000, while 1000.5 would become 1001 and ends the
    // points. The index is left alone, so later calls with the same bound return -1 again.
    if (exact >= (double) lastFrame + 0.5)
        return -1;

    ++index;
    previous = (juce::int64) std::llround (exact);
    return previous;
}

namespace
{
    std::shared_ptr<ProAnalyser> makeAnalyser (const DetectionSettings& settings)
    {
        auto analyser = std::make_shared<ProAnalyser>();
        analyser->phaseThreshold = settings.phaseThreshold;
        analyser->phaseSustain = settings.phaseSustain;
        analyser->resonanceProminence = settings.resonanceProminence;
        analyser->resonanceSustain = settings.resonanceSustain;
        return analyser;
    }
} // namespace

namespace measurement
{

// Keeps a reference to the callback inside the options, so the options must outlive this object.
EngineFeed::EngineFeed (MeterEngine& engineToFeed, int channels, double sampleRate, juce::int64 totalFrames,
                        const MeasurementOptions& options)
    : engine (engineToFeed),
      numChannels (channels),
      length (totalFrames),
      atPoint (options.atReadingPoint),
      points (options.readingIntervalMs, sampleRate)
{
    // Without a callback nextPoint stays -1, so feed() never cuts a block or calls an empty
    // function.
    nextPoint = atPoint ? points.next (length) : (juce::int64) -1;
}

void EngineFeed::feed (const juce::AudioBuffer<float>& block, int numFrames)
{
    for (int done = 0; done < numFrames;)
    {
        // Offsets count from the block's start, as position moves only after the loop. With
        // position 8192 and points every 8820 frames, the first chunk has 628 frames and the
        // second the other 7564. A point on the block's last frame is taken in this block, and
        // since points strictly increase, no chunk is empty.
        const auto end = (nextPoint > 0 && nextPoint <= position + numFrames) ? (int) (nextPoint - position) : numFrames;
        const float* chunk[2] { block.getReadPointer (0, done), numChannels > 1 ? block.getReadPointer (1, done) : nullptr };
        engine.process (chunk, end - done);
        done = end;

        if (position + done == nextPoint)
        {
            atPoint (nextPoint, engine.getReadings (pointReadings));
            nextPoint = points.next (length);
        }
    }

    position += numFrames;
}

FeedEnd feedInOrder (const Feed& feed)
{
    auto& reader = feed.reader;
    const auto numChannels = (int) reader.numChannels;
    const auto length = juce::jmax ((juce::int64) 0, reader.lengthInSamples);
    EngineFeed engineFeed (feed.engine, numChannels, reader.sampleRate, length, feed.options);
    juce::AudioBuffer<float> buffer (numChannels, measurementBlockFrames);
    uint64_t blockIndex = 0;

    for (juce::int64 position = 0; position < length;)
    {
        if (feed.shouldStop && feed.shouldStop())
            return FeedEnd::stopped;

        const auto blockLength = (int) juce::jmin ((juce::int64) measurementBlockFrames, length - position);

        // A failed block reaches neither the engine nor the analyser. A length of 0 never gets
        // here and counts as complete.
        if (! reader.read (&buffer, 0, blockLength, position, true, true))
            return FeedEnd::readFailed;

        engineFeed.feed (buffer, blockLength);

        // A mono file reaches the analyser as identical left and right channels.
        feed.analyser.pushSamples (buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0),
                                   blockLength, ++blockIndex, reader.sampleRate);
        position += blockLength;
    }

    return FeedEnd::complete;
}

} // namespace measurement

std::optional<FileMeasurement> measureFile (const juce::File& file, const DetectionSettings& settings,
                                            const ShouldStop& shouldStop, const MeasurementOptions& options)
{
    juce::AudioFormatManager formats;
    registerMeasurableFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader != nullptr)
        return measureReader (*reader, settings, shouldStop, options);

    // Every result carries an analyser, also one for a file that could not be opened.
    FileMeasurement result;
    result.analyser = makeAnalyser (settings);
    result.error = unreadableAudioFileMessage;
    return result;
}

std::optional<FileMeasurement> measureReader (juce::AudioFormatReader& reader, const DetectionSettings& settings,
                                              const ShouldStop& shouldStop, const MeasurementOptions& options)
{
    FileMeasurement result;
    result.analyser = makeAnalyser (settings);
    auto& analyser = *result.analyser;

    result.numChannels = (int) reader.numChannels;
    result.sampleRate = reader.sampleRate;

    // A length below 0 is a header read wrongly, not an empty file.
    if (reader.lengthInSamples < 0)
    {
        result.error = unreadableAudioFileMessage;
        return result;
    }

    // The rate test is a negated range so that a NaN rate is refused too.
    if (result.numChannels < 1 || result.numChannels > 2
        || ! (result.sampleRate >= options.lowestRate && result.sampleRate <= options.highestRate))
    {
        result.error = unsupportedAudioLayoutMessage;
        return result;
    }

    // The engine is far too large for a stack.
    auto engine = std::make_unique<MeterEngine>();
    engine->prepare (result.sampleRate, result.numChannels);

    const measurement::Feed feed { reader, *engine, analyser, analyser.resonanceProminence, shouldStop, options };

    // By default this needs 64 * 8192 = 524,288 frames, about 11.9 seconds at 44.1 kHz.
    const auto sideBySide = options.sideBySide && reader.lengthInSamples >= options.sideBySideFromFrames;

    switch (sideBySide ? measurement::feedSideBySide (feed) : measurement::feedInOrder (feed))
    {
        // Drops the analyser along with the result, unlike a failed read, which returns both with
        // an error.
        case measurement::FeedEnd::stopped:    return std::nullopt;
        case measurement::FeedEnd::readFailed: result.error = readFailedMessage; break;
        case measurement::FeedEnd::complete:   break;
    }

    // Also after a failed read: the caller drops those readings with the error.
    engine->flushTruePeak();
    engine->getReadings (result.readings);
    return result;
}

} // namespace ondrel
