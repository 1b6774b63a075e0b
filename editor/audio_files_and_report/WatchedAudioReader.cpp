#include "CheckedAudioReaders.h"
#include "DecoderReader.h"
#include "PcmHeaderCheck.h"

#include <cstdio>
#include <cstring>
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

        // From now on an AIFF file's FORM size of 2^31 bytes or more reads as 2^31 - 1: JUCE's
        // parser takes it for a negative number and would find no chunk at all. The chunks it
        // needs lie at the start.
        void limitAiffFormSize()
        {
            const auto start = source->getPosition();
            char head[8];

            if (source->read (head, 8) == 8 && std::memcmp (head, "FORM", 4) == 0 && (head[4] & 0x80) != 0)
                formSizeAt = start + 4;

            source->setPosition (start);
        }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destination, int bytes) override
        {
            const auto from = source->getPosition();
            const auto got = source->read (destination, bytes);

            if (got < bytes)
                shortRead = true;

            if (formSizeAt >= 0)
            {
                const unsigned char limited[] { 0x7f, 0xff, 0xff, 0xff };

                for (int i = 0; i < 4; ++i)
                    if (const auto at = formSizeAt + i - from; at >= 0 && at < got)
                        static_cast<unsigned char*> (destination)[at] = limited[i];
            }

            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        bool shortRead = false;
        juce::int64 formSizeAt = -1;
    };

    // JUCE's WAV and AIFF readers copy frames through a buffer of 5,760 bytes and make no progress
    // on a larger frame. Counts anywhere near that come only from damaged headers.
    constexpr unsigned int maxReadableChannels = 64;

    // JUCE's reader over a watched stream: a read fails when the stream came up short, and every
    // read fails when the data ends before the header's length.
    class WatchedReader : public juce::AudioFormatReader
    {
    public:
        WatchedReader (std::unique_ptr<juce::AudioFormatReader> readerToWatch, ShortReadWatch& streamWatch, bool knownMissing)
            : juce::AudioFormatReader (nullptr, readerToWatch->getFormatName()),
              inner (std::move (readerToWatch)),
              watch (streamWatch),
              dataMissing (knownMissing)
        {
            sampleRate = inner->sampleRate;
            bitsPerSample = inner->bitsPerSample;

            // A file whose audio was never reached has no length to tell. One frame, whose read
            // fails, ends its measurement as a failed read instead of as an empty recording.
            lengthInSamples = dataMissing ? juce::jmax ((juce::int64) 1, inner->lengthInSamples) : inner->lengthInSamples;
            numChannels = inner->numChannels;
            usesFloatingPointData = inner->usesFloatingPointData;
            metadataValues = inner->metadataValues;
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // Checked before the first read rather than when the file is opened, so that nothing
            // of a file refused for its layout is read.
            if (! endChecked)
            {
                endChecked = true;
                dataMissing = dataMissing || numChannels > maxReadableChannels || ! lastFrameIsThere();
            }

            if (dataMissing)
                return false;

            watch.forget();
            return inner->readSamples (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples)
                   && ! watch.cameUpShort();
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> inner;
        ShortReadWatch& watch;
        bool endChecked = false, dataMissing;

        // Reading the last frame reaches the end of the data the header declares: when that comes
        // up short, the file was cut (or its header lies) and nothing of it is measured.
        bool lastFrameIsThere()
        {
            if (lengthInSamples <= 0)
                return true;

            int frame[maxReadableChannels] {};
            int* channels[maxReadableChannels];

            for (unsigned int ch = 0; ch < numChannels; ++ch)
                channels[ch] = frame + ch;

            watch.forget();
            return inner->readSamples (channels, (int) numChannels, 0, lengthInSamples - 1, 1) && ! watch.cameUpShort();
        }
    };

    // JUCE's reader for the format over the watch, once the header's check let it through; with
    // a length of our own when framesToRead is not negative. On success the reader has taken the
    // watch.
    template <typename Format>
    std::unique_ptr<juce::AudioFormatReader> openWatched (std::unique_ptr<ShortReadWatch>& watch,
                                                          juce::int64 framesToRead, bool dataMissing)
    {
        Format format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (watch.get(), false));

        // JUCE's WAV format hands some files to other readers, whose reads nothing here watches.
        // The header check already refuses those formats; this stays as the last guard should a
        // JUCE version hand over more.
        if (reader != nullptr && reader->getFormatName() != format.getFormatName())
        {
            reader->input = nullptr;
            reader.reset();
        }

        if (reader == nullptr)
            return {};

        if (framesToRead >= 0)
            reader->lengthInSamples = framesToRead;

        // The inner reader owns the watch, which owns the stream.
        auto& owned = *watch.release();
        return std::make_unique<WatchedReader> (std::move (reader), owned, dataMissing);
    }

    // Gives the stream back to the caller when no reader took it.
    std::unique_ptr<juce::AudioFormatReader> orGiveBack (std::unique_ptr<juce::AudioFormatReader> reader,
                                                         std::unique_ptr<ShortReadWatch>& watch,
                                                         std::unique_ptr<juce::InputStream>& stream)
    {
        if (reader == nullptr)
            stream.reset (watch->release());

        return reader;
    }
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

std::unique_ptr<juce::AudioFormatReader> openWavReader (std::unique_ptr<juce::InputStream>& stream)
{
    if (stream == nullptr)
        return {};

    auto watch = std::make_unique<ShortReadWatch> (stream.release());
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (const auto sound = checkWavHeader (*watch))
        reader = openWatched<juce::WavAudioFormat> (watch, -1, ! sound->dataReached);

    return orGiveBack (std::move (reader), watch, stream);
}

std::unique_ptr<juce::AudioFormatReader> openAiffReader (std::unique_ptr<juce::InputStream>& stream)
{
    if (stream == nullptr)
        return {};

    auto watch = std::make_unique<ShortReadWatch> (stream.release());
    watch->limitAiffFormSize();
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (const auto sound = checkAiffHeader (*watch))
        reader = openWatched<juce::AiffAudioFormat> (watch, sound->frames, ! sound->fitsSoundData);

    return orGiveBack (std::move (reader), watch, stream);
}

} // namespace ondrel
