/*
 * Decodes Ogg Vorbis to 32-bit float through libvorbisfile, behind JUCE's reader interface.
 * Opening takes two passes over one stream: the page and header check collects facts, then the
 * stream is rewound and the decoder opened on it. The constructor accepts the file only if the
 * decoder agrees with those facts. Reads then continue from a tracked position, seeking only when
 * a request starts elsewhere.
 */
#include "CheckedAudioReaders.h"
#include "DecoderReader.h"
#include "VorbisSetupCheck.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace ondrel
{

namespace
{
    class VorbisFileReader : public juce::AudioFormatReader
    {
    public:
        VorbisFileReader (juce::InputStream* stream, const VorbisStreamFacts& facts)
            : juce::AudioFormatReader (stream, "Ogg-Vorbis file")
        {
            // The null close callback leaves the stream open when ov_clear runs: the base class
            // owns it and deletes it after this destructor.
            const ov_callbacks callbacks { readCallback, seekCallback, nullptr, tellCallback };

            if (ov_open_callbacks (input, &file, nullptr, 0, callbacks) != 0)
                return;

            opened = true;
            const auto* info = ov_info (&file, 0);
            const auto total = lengthOf (facts);
            holesAtJoins = facts.streamsJoinedMidway;

            // A stream cut or damaged before any of its audio has nothing to read and fail on:
            // unreadable. One whose granule positions say it is empty although its packets
            // decode samples reads as a frame whose read fails.
            dataMissing = ! facts.complete || ! facts.intact;

            if (info == nullptr || info->channels != facts.numChannels || (double) info->rate != facts.sampleRate
                || total < 0 || (total == 0 && dataMissing && ! facts.holdsAudio))
                return;

            numChannels = (unsigned int) info->channels;
            sampleRate = (double) info->rate;
            // A length of 1 gives the caller a frame to ask for, which readSamples then refuses
            // because of dataMissing. An undamaged empty stream keeps length 0.
            lengthInSamples = total == 0 && dataMissing ? 1 : total;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            usable = true;
        }

        ~VorbisFileReader() override
        {
            if (opened)
                ov_clear (&file);
        }

        bool isUsable() const { return usable; }

        // Hands ownership to the caller. The decoder must be cleared first, as its callbacks use
        // the stream, and the null left in input keeps the base destructor from deleting it.
        juce::InputStream* releaseStream()
        {
            if (opened)
                ov_clear (&file);

            opened = usable = false;
            return std::exchange (input, nullptr);
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            if (! usable || dataMissing)
                return false;

            if (startSampleInFile != position)
            {
                if (ov_pcm_seek (&file, startSampleInFile) != 0)
                    return false;

                position = startSampleInFile;
            }

            while (numSamples > 0)
            {
                float** pcm = nullptr;
                int link = 0;
                // One call may return fewer frames than asked. If 1000 are wanted and 576 arrive,
                // the offset and position advance by 576 and the loop asks for 424 more.
                const auto got = ov_read_float (&file, &pcm, numSamples, &link);

                // The jump in page numbers of a stream joined mid-way, where the check found it.
                if (got == OV_HOLE && holesAtJoins > 0)
                {
                    --holesAtJoins;
                    continue;
                }

                // 0: the data ended before the length; below 0: a hole or a damaged packet.
                if (got <= 0)
                    return false;

                const auto* info = ov_info (&file, link);

                // A chained file may change format between links. The copy below relies on pcm
                // having numChannels channels, so numDestChannels must not exceed that.
                if (info == nullptr || info->channels != (int) numChannels || (double) info->rate != sampleRate)
                    return false;

                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (destSamples[ch] != nullptr)
                        std::memcpy (destSamples[ch] + startOffsetInDestBuffer, pcm[ch], (size_t) got * sizeof (float));

                startOffsetInDestBuffer += (int) got;
                numSamples -= (int) got;
                position += got;
            }

            return true;
        }

    private:
        OggVorbis_File file {};
        bool opened = false, usable = false, dataMissing = false;
        // The frame the next ov_read_float call is expected to deliver.
        juce::int64 position = 0;
        int holesAtJoins = 0;

        // libvorbisfile's length, with the last link's when it found none on an empty last page.
        juce::int64 lengthOf (const VorbisStreamFacts& facts)
        {
            // With earlier links totalling 48000, a last link counted as 0 and 24000 uncounted
            // samples, the result is 72000. A negative total is an error code and passes through
            // for the constructor to refuse.
            const auto total = ov_pcm_total (&file, -1);
            const auto lastLink = ov_pcm_total (&file, ov_streams (&file) - 1);
            return total >= 0 && lastLink == 0 ? total + facts.uncountedSamples : total;
        }

        static size_t readCallback (void* destination, size_t size, size_t count, void* source)
        {
            if (size == 0)
                return 0;

            // InputStream::read takes an int count, hence the clamp. A negative result becomes 0
            // below, as the return type is unsigned.
            const auto bytes = juce::jmin (size * count, (size_t) std::numeric_limits<int>::max());
            const auto got = static_cast<juce::InputStream*> (source)->read (destination, (int) bytes);
            return got > 0 ? (size_t) got / size : 0;
        }

        static int seekCallback (void* source, ogg_int64_t offset, int whence)
        {
            // If seeking fails while opening, libvorbisfile treats the stream as unseekable and
            // reports no length, so the constructor refuses it.
            return decoding::seekStream (*static_cast<juce::InputStream*> (source), offset, whence) >= 0 ? 0 : -1;
        }

        static long tellCallback (void* source)
        {
            return (long) static_cast<juce::InputStream*> (source)->getPosition();
        }
    };
} // namespace

// When the check or the rewind fails, the caller keeps the stream, but its position may have
// moved.
std::unique_ptr<juce::AudioFormatReader> openVorbisReader (std::unique_ptr<juce::InputStream>& stream)
{
    VorbisStreamFacts facts;
    const auto start = stream->getPosition();

    if (! checkVorbisHeaders (*stream, facts) || ! stream->setPosition (start))
        return {};

    return decoding::openReader<VorbisFileReader> (stream, facts);
}

} // namespace ondrel
