#include "AudioFileFormats.h"

#include "CheckedAudioReaders.h"

#include <functional>

namespace ondrel
{

namespace
{
    // Decoders read in small pieces; a buffer spares a system call for each.
    constexpr int readBufferBytes = 1 << 18;

    struct StreamHolder
    {
        std::unique_ptr<juce::InputStream> heldStream;
    };

    // A buffer in front of a stream it owns until it is asked to give it back.
    class BufferedSource : private StreamHolder, public juce::BufferedInputStream
    {
    public:
        explicit BufferedSource (juce::InputStream* stream)
            : StreamHolder { std::unique_ptr<juce::InputStream> (stream) },
              juce::BufferedInputStream (*heldStream, readBufferBytes)
        {
        }

        juce::InputStream* releaseSource() { return heldStream.release(); }
    };

    // Takes the stream on success; on failure deletes it only when asked to, as JUCE's formats do.
    juce::AudioFormatReader* handOver (juce::InputStream* stream, bool deleteStreamIfOpeningFails,
                                       const std::function<std::unique_ptr<juce::AudioFormatReader> (std::unique_ptr<juce::InputStream>&)>& open)
    {
        if (stream == nullptr)
            return nullptr;

        const auto start = stream->getPosition();
        auto* buffered = new BufferedSource (stream);
        std::unique_ptr<juce::InputStream> owned (buffered);

        if (auto reader = open (owned))
            return reader.release();

        // Not opened: the buffer is still ours.
        if (! deleteStreamIfOpeningFails)
        {
            buffered->releaseSource();
            stream->setPosition (start);
        }

        return nullptr;
    }

    // A format whose reader is one of our own or JUCE's behind our checks; writing stays JUCE's.
    template <typename Format, std::unique_ptr<juce::AudioFormatReader> (*open) (std::unique_ptr<juce::InputStream>&)>
    class CheckedFormat : public Format
    {
    public:
        juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
        {
            return handOver (stream, deleteStreamIfOpeningFails, open);
        }
    };
    // MP3, which JUCE decodes only on the platforms with a media reader of their own.
    class Mp3Format : public juce::AudioFormat
    {
    public:
        Mp3Format() : juce::AudioFormat ("MP3 file", ".mp3") {}

        using juce::AudioFormat::createWriterFor;

        juce::Array<int> getPossibleSampleRates() override { return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 }; }
        juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }
        bool isCompressed() override { return true; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
        {
            return handOver (stream, deleteStreamIfOpeningFails, openMp3Reader);
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                  const juce::StringPairArray&, int) override
        {
            return nullptr;
        }
    };
} // namespace

void registerMeasurableFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new CheckedFormat<juce::WavAudioFormat, openWavReader>(), true);
    formats.registerFormat (new CheckedFormat<juce::AiffAudioFormat, openAiffReader>(), false);
    formats.registerFormat (new CheckedFormat<juce::FlacAudioFormat, openFlacReader>(), false);
    formats.registerFormat (new CheckedFormat<juce::OggVorbisAudioFormat, openVorbisReader>(), false);
    formats.registerFormat (new Mp3Format(), false);
}

} // namespace ondrel
