#include "CheckedAudioReaders.h"
#include "DecoderReader.h"

#include <cstdio>
#include <utility>

namespace ondrel
{

namespace
{
    // Passes a stream through and notes whether a read ever came up short.
    class ShortReadWatch : public juce::InputStream
    {
    public:
        explicit ShortReadWatch (juce::InputStream* streamToWatch) : source (streamToWatch) {}

        bool cameUpShort() const { return shortRead; }
        void forget() { shortRead = false; }
        juce::InputStream* release() { return source.release(); }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destination, int bytes) override
        {
            const auto got = source->read (destination, bytes);

            if (got < bytes)
                shortRead = true;

            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        bool shortRead = false;
    };

    // JUCE's reader over a watched stream: a read fails when the stream came up short, and every
    // read fails when the data ends before the header's length.
    class WatchedReader : public juce::AudioFormatReader
    {
    public:
        WatchedReader (std::unique_ptr<juce::AudioFormatReader> readerToWatch, ShortReadWatch& streamWatch)
            : juce::AudioFormatReader (nullptr, readerToWatch->getFormatName()),
              inner (std::move (readerToWatch)),
              watch (streamWatch)
        {
            sampleRate = inner->sampleRate;
            bitsPerSample = inner->bitsPerSample;
            lengthInSamples = inner->lengthInSamples;
            numChannels = inner->numChannels;
            usesFloatingPointData = inner->usesFloatingPointData;
            metadataValues = inner->metadataValues;

            // Reading the last frame reaches the end of the data the header declares: when that
            // comes up short, the file was cut (or its header lies) and nothing of it is measured.
            watch.forget();

            if (lengthInSamples > 0 && numChannels > 0)
            {
                juce::HeapBlock<int> frame (numChannels, true);
                juce::HeapBlock<int*> channels (numChannels);

                for (unsigned int ch = 0; ch < numChannels; ++ch)
                    channels[ch] = frame + ch;

                dataMissing = ! inner->readSamples (channels, (int) numChannels, 0, lengthInSamples - 1, 1)
                              || watch.cameUpShort();
            }
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            if (dataMissing)
                return false;

            watch.forget();
            return inner->readSamples (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples)
                   && ! watch.cameUpShort();
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> inner;
        ShortReadWatch& watch;
        bool dataMissing = false;
    };
} // namespace

namespace decoding
{
    juce::int64 seekStream (juce::InputStream& stream, juce::int64 offset, int whence)
    {
        if (whence == SEEK_CUR)
            offset += stream.getPosition();
        else if (whence == SEEK_END)
            offset += stream.getTotalLength();

        return offset >= 0 && stream.setPosition (offset) ? offset : -1;
    }
} // namespace decoding

std::unique_ptr<juce::AudioFormatReader> openWatchedReader (std::unique_ptr<juce::InputStream>& stream,
                                                            const JuceReaderOpener& openWithJuce)
{
    auto* watch = new ShortReadWatch (stream.release());
    std::unique_ptr<juce::AudioFormatReader> reader (openWithJuce (watch));

    if (reader == nullptr)
    {
        stream.reset (watch->release());
        delete watch;
        return {};
    }

    // The inner reader owns the watch, which owns the stream.
    return std::make_unique<WatchedReader> (std::move (reader), *watch);
}

} // namespace ondrel
