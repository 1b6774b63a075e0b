#include "CheckedAudioReaders.h"
#include "DecoderReader.h"
#include "Mp3StreamGaps.h"

#include <mpg123.h>

#include <cstdio>
#include <type_traits>
#include <utility>
#include <vector>

namespace ondrel
{

namespace
{
    class Mp3FileReader : public juce::AudioFormatReader
    {
    public:
        explicit Mp3FileReader (juce::InputStream* stream)
            : juce::AudioFormatReader (stream, "MP3 file")
        {
            long rate = 0;
            int channels = 0;

            if (! openDecoder (rate, channels))
                return;

            // An encoder's info frame (it comes with the encoder delay) tells how many frames the
            // file has; without one, nothing does, and the frames found are all there is. A bare
            // info frame's count is no more than a guess (a writer streaming to a pipe makes it
            // before it has encoded the frames), which libmpg123 would trim the last frame by.
            long encoderDelay = -1;
            double unused = 0.0;
            mpg123_getstate (handle, MPG123_ENC_DELAY, &encoderDelay, &unused);

            if (encoderDelay < 0 && ! reopenDecoder (MPG123_IGNORE_STREAMLENGTH, rate, channels))
                return;

            const auto declaredFrames = encoderDelay >= 0 ? mpg123_framelength (handle) : (off_t) -1;

            if (mpg123_scan (handle) != MPG123_OK)
                return;

            const auto samples = mpg123_length (handle);
            const auto frames = mpg123_framelength (handle);

            if (samples < 0 || frames < 0)
                return;

            dataMissing = declaredFrames > frames || ! framesFollowOneAnother (frames);

            if (mpg123_seek (handle, 0, SEEK_SET) != 0)
                return;

            sampleRate = (double) rate;
            numChannels = (unsigned int) channels;
            lengthInSamples = (juce::int64) samples;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            usable = true;
        }

        ~Mp3FileReader() override
        {
            if (handle != nullptr)
                mpg123_delete (handle);
        }

        bool isUsable() const { return usable; }

        juce::InputStream* releaseStream()
        {
            if (handle != nullptr)
                mpg123_delete (std::exchange (handle, nullptr));

            usable = false;
            return std::exchange (input, nullptr);
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            if (! usable || dataMissing)
                return false;

            if (startSampleInFile != position)
            {
                if (mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET) != (off_t) startSampleInFile)
                    return false;

                position = startSampleInFile;
            }

            const auto channels = (size_t) numChannels;
            int formatNotices = 0;

            while (numSamples > 0)
            {
                const auto wanted = (size_t) juce::jmin (numSamples, chunkFrames);
                interleaved.resize (wanted * channels);
                size_t bytes = 0;
                const auto result = mpg123_read (handle, reinterpret_cast<unsigned char*> (interleaved.data()),
                                                 wanted * channels * sizeof (float), &bytes);
                const auto frames = bytes / (channels * sizeof (float));

                // Done before the length, a decoding error, or nothing decoded: no invented silence.
                if ((result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT) || frames == 0)
                {
                    // The decoder announces the output format once before the first samples.
                    if (result == MPG123_NEW_FORMAT && ++formatNotices < 3)
                        continue;

                    return false;
                }

                for (int ch = 0; ch < numDestChannels; ++ch)
                {
                    if (destSamples[ch] == nullptr)
                        continue;

                    auto* dest = reinterpret_cast<float*> (destSamples[ch] + startOffsetInDestBuffer);

                    for (size_t i = 0; i < frames; ++i)
                        dest[i] = interleaved[i * channels + (size_t) ch];
                }

                startOffsetInDestBuffer += (int) frames;
                numSamples -= (int) frames;
                position += (juce::int64) frames;
            }

            return true;
        }

    private:
        static constexpr int chunkFrames = 4096;

        mpg123_handle* handle = nullptr;
        bool usable = false, dataMissing = false;
        juce::int64 position = 0;
        std::vector<float> interleaved;

        juce::int64 streamStart = 0;

        // Opens the stream and reads its first frame, whose format the whole stream is read in.
        // The index of frames grows to hold every frame's position instead of every n-th one.
        bool openDecoder (long& rate, int& channels)
        {
            constexpr long indexGrowth = 4096;
            int error = MPG123_OK;
            handle = mpg123_new (nullptr, &error);
            streamStart = input->getPosition();

            return handle != nullptr
                && mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0) == MPG123_OK
                && mpg123_param (handle, MPG123_INDEX_SIZE, -indexGrowth, 0.0) == MPG123_OK
                && mpg123_replace_reader_handle (handle, readCallback, seekCallback, nullptr) == MPG123_OK
                && openStream (rate, channels);
        }

        // From the stream's start again, with the flags added.
        bool reopenDecoder (long flags, long& rate, int& channels)
        {
            return mpg123_close (handle) == MPG123_OK && mpg123_param (handle, MPG123_ADD_FLAGS, flags, 0.0) == MPG123_OK
                && input->setPosition (streamStart) && openStream (rate, channels);
        }

        bool openStream (long& rate, int& channels)
        {
            int encoding = 0;
            return mpg123_open_handle (handle, input) == MPG123_OK
                && mpg123_getformat (handle, &rate, &channels, &encoding) == MPG123_OK
                && encoding == MPG123_ENC_FLOAT_32 && rate > 0 && channels >= 1
                && mpg123_format_none (handle) == MPG123_OK
                && mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32) == MPG123_OK;
        }

        // Where every frame begins, from libmpg123's index of them (see openDecoder), followed
        // to the end of the stream: anything between two frames but tags, or behind the last but
        // tags and a frame cut short, is audio lost or damaged. libmpg123 steps over up to 1,024
        // bytes that are no frame, but decodes the frame behind them without the bits it takes
        // from the frames before (the bit reservoir), and stops at more, as if the stream ended.
        bool framesFollowOneAnother (off_t frames)
        {
            static_assert (std::is_same_v<off_t, int64_t>, "libmpg123's offsets are 64-bit");
            off_t* starts = nullptr;
            off_t step = 0;
            size_t numStarts = 0;

            if (mpg123_index (handle, &starts, &step, &numStarts) != MPG123_OK || step != 1 || (off_t) numStarts != frames)
                return false;

            return keepingStreamPosition ([&] { return mp3::framesFollowOneAnother (*input, starts, numStarts, input->getTotalLength()); });
        }

        // The decoder reads on from where it left the stream.
        template <typename Check>
        bool keepingStreamPosition (Check&& check)
        {
            const auto decoderAt = input->getPosition();
            const auto passed = check();
            return input->setPosition (decoderAt) && passed;
        }

        static ssize_t readCallback (void* source, void* destination, size_t bytes)
        {
            const auto wanted = (int) juce::jmin (bytes, (size_t) (1 << 20));
            const auto got = static_cast<juce::InputStream*> (source)->read (destination, wanted);
            return got < 0 ? -1 : (ssize_t) got;
        }

        static off_t seekCallback (void* source, off_t offset, int whence)
        {
            return (off_t) decoding::seekStream (*static_cast<juce::InputStream*> (source), offset, whence);
        }
    };
} // namespace

std::unique_ptr<juce::AudioFormatReader> openMp3Reader (std::unique_ptr<juce::InputStream>& stream)
{
    return decoding::openReader<Mp3FileReader> (stream);
}

} // namespace ondrel
