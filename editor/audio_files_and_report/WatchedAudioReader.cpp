#include "CheckedAudioReaders.h"
#include "DecoderReader.h"
#include "PcmHeaderCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace ondrel
{

namespace
{
    // Passes a stream through and notes whether a read ever came up short.
    class ShortReadWatch : public juce::InputStream
    {
    public:
        explicit ShortReadWatch (juce::InputStream* streamToWatch)
            : source (streamToWatch), fileBytes (source->getTotalLength())
        {
        }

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
                showAs (start + 4, "\x7f\xff\xff\xff");

            source->setPosition (start);
        }

        // Until showAsIs, those bytes read as shown.
        void show (const std::vector<ShownBytes>& shown)
        {
            for (const auto& bytes : shown)
                showAs (bytes.at, bytes.bytes.data());
        }

        // The bytes as they are in the file again, once the header is parsed: the sample data is
        // read as it is, even where a damaged header has it run into the chunks behind it.
        void showAsIs() { shownAs.clear(); }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        // At the end of the file, also when a buffered source has not read up to it, as nothing is
        // read there: loops that read until the stream is exhausted end.
        bool isExhausted() override { return source->isExhausted() || (fileBytes >= 0 && source->getPosition() >= fileBytes); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destination, int bytes) override
        {
            if (bytes <= 0)
                return 0;

            // Nothing is asked for beyond the end of the file: a buffered source would fill and
            // clear its whole buffer again for every read there, and parsers that read entry after
            // entry past the end would take minutes.
            const auto from = source->getPosition();
            const auto there = fileBytes < 0 ? (juce::int64) bytes : juce::jlimit ((juce::int64) 0, (juce::int64) bytes, fileBytes - from);
            const auto got = there > 0 ? juce::jmax (0, source->read (destination, (int) there)) : 0;

            // JUCE's parsers use what they asked for even when it did not come: never memory
            // nobody wrote.
            if (got < bytes)
            {
                shortRead = true;
                std::memset (static_cast<char*> (destination) + got, 0, (size_t) (bytes - got));
            }

            showWhatIsShownAs (static_cast<char*> (destination), from, got);
            return got;
        }

    private:
        // Four bytes of the file read as others.
        struct Shown
        {
            juce::int64 at;
            char bytes[4];
        };

        std::unique_ptr<juce::InputStream> source;
        const juce::int64 fileBytes;
        bool shortRead = false;
        std::vector<Shown> shownAs;    // by position

        static bool before (const Shown& shown, juce::int64 at) { return shown.at < at; }

        // The last bytes shown at a position are the ones read there.
        void showAs (juce::int64 at, const char* bytes)
        {
            Shown shown { at, {} };
            std::memcpy (shown.bytes, bytes, 4);
            const auto place = std::lower_bound (shownAs.begin(), shownAs.end(), at, before);

            if (place != shownAs.end() && place->at == at)
                *place = shown;
            else
                shownAs.insert (place, shown);
        }

        // Over the bytes read from `from` on.
        void showWhatIsShownAs (char* bytes, juce::int64 from, int got) const
        {
            if (shownAs.empty() || from >= shownAs.back().at + 4)
                return;

            for (auto shown = std::lower_bound (shownAs.begin(), shownAs.end(), from - 3, before);
                 shown != shownAs.end() && shown->at < from + got; ++shown)
            {
                for (int i = 0; i < 4; ++i)
                    if (const auto at = shown->at + i - from; at >= 0 && at < got)
                        bytes[at] = shown->bytes[i];
            }
        }
    };

    // A file cut inside a chunk, never handed to JUCE's parser: one frame, whose read fails. Its
    // layout is one every measurement takes (the header may be what was cut), so that the failed
    // read is what it ends in.
    class CutShortReader : public juce::AudioFormatReader
    {
    public:
        CutShortReader (juce::InputStream* stream, const juce::String& nameOfFormat)
            : juce::AudioFormatReader (stream, nameOfFormat)
        {
            sampleRate = 48000.0;
            numChannels = 1;
            bitsPerSample = 16;
            lengthInSamples = 1;
        }

        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
    };

    // JUCE's WAV and AIFF readers copy frames through a buffer of 5,760 bytes and make no progress
    // on a larger frame. Counts anywhere near that come only from damaged headers.
    constexpr unsigned int maxReadableChannels = 64;

    // What a watched reader is told of the file beyond what JUCE's parser read.
    struct WatchedFacts
    {
        juce::int64 framesToRead = -1;    // the length, when not the parser's
        bool dataMissing = false;         // every read fails
        bool unsignedSamples = false;     // 8-bit samples the parser read as signed
    };

    // JUCE's reader over a watched stream: a read fails when the stream came up short, and every
    // read fails when the data ends before the header's length.
    class WatchedReader : public juce::AudioFormatReader
    {
    public:
        WatchedReader (std::unique_ptr<juce::AudioFormatReader> readerToWatch, ShortReadWatch& streamWatch, const WatchedFacts& facts)
            : juce::AudioFormatReader (nullptr, readerToWatch->getFormatName()),
              inner (std::move (readerToWatch)),
              watch (streamWatch),
              dataMissing (facts.dataMissing),
              signFlip (facts.unsignedSamples ? (int) 0x80000000u : 0)
        {
            sampleRate = inner->sampleRate;
            bitsPerSample = inner->bitsPerSample;

            // A file cut inside a chunk may have no length to tell (its audio never reached). One
            // frame at least, whose read fails, ends its measurement as a failed read instead of
            // as an empty recording.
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
            const auto read = inner->readSamples (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples)
                              && ! watch.cameUpShort();

            if (signFlip != 0)
                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (auto* samples = destSamples[ch])
                        for (int i = startOffsetInDestBuffer; i < startOffsetInDestBuffer + numSamples; ++i)
                            samples[i] ^= signFlip;

            return read;
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> inner;
        ShortReadWatch& watch;
        bool endChecked = false, dataMissing;

        // Unsigned samples, which the inner reader gives as signed with the top bit turned.
        const int signFlip;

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

    // JUCE's reader for the format over the watch, once the header's check let it through, its
    // parser shown what the check found it must be shown. On success the reader has taken the watch.
    template <typename Format>
    std::unique_ptr<juce::AudioFormatReader> openWatched (std::unique_ptr<ShortReadWatch>& watch, const std::vector<ShownBytes>& shown,
                                                          const WatchedFacts& facts)
    {
        Format format;
        watch->show (shown);
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (watch.get(), false));
        watch->showAsIs();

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

        if (facts.framesToRead >= 0)
            reader->lengthInSamples = facts.framesToRead;

        // The inner reader owns the watch, which owns the stream.
        auto& owned = *watch.release();
        return std::make_unique<WatchedReader> (std::move (reader), owned, facts);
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
        reader = openWatched<juce::WavAudioFormat> (watch, sound->shown, { sound->frames, ! sound->chunksWhole });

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
    {
        if (! sound->chunksWhole)
            return std::make_unique<CutShortReader> (watch.release(), juce::AiffAudioFormat().getFormatName());

        reader = openWatched<juce::AiffAudioFormat> (watch, sound->shown, { sound->frames, ! sound->fitsSoundData, sound->unsignedSamples });
    }

    return orGiveBack (std::move (reader), watch, stream);
}

} // namespace ondrel
