#include "CheckedAudioReaders.h"
#include "DecoderReader.h"
#include "FlacSampleDigest.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace ondrel
{

namespace
{
    class FlacFileReader : public juce::AudioFormatReader
    {
    public:
        explicit FlacFileReader (juce::InputStream* stream)
            : juce::AudioFormatReader (stream, "FLAC file"),
              decoder (FLAC__stream_decoder_new())
        {
            if (decoder == nullptr
                || FLAC__stream_decoder_init_stream (decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                                     eofCallback, writeCallback, metadataCallback, errorCallback, this)
                       != FLAC__STREAM_DECODER_INIT_STATUS_OK
                || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder)
                || ! hasStreamInfo || failed || numChannels < 1 || sampleRate <= 0.0)
                return;

            // Without a length in the header, the frames are counted once.
            if (lengthInSamples == 0 && ! countFrames())
                return;

            hashing = md5Set;
            usable = true;
        }

        ~FlacFileReader() override
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        bool isUsable() const { return usable; }

        juce::InputStream* releaseStream()
        {
            usable = false;
            return std::exchange (input, nullptr);
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // Nothing past the header's length is read: what lies there is checked by endHolds.
            if (! usable || failed || startSampleInFile < 0 || numSamples > lengthInSamples - startSampleInFile)
                return false;

            if (startSampleInFile != nextSample && ! seekTo (startSampleInFile))
                return false;

            while (numSamples > 0)
            {
                if (taken == buffered)
                {
                    buffered = taken = 0;
                    framesThisCall = 0;

                    // Data that ends before the header's length, a damaged frame, lost sync or a
                    // frame out of order.
                    if (! FLAC__stream_decoder_process_single (decoder) || failed || buffered == 0)
                        return false;
                }

                const auto count = juce::jmin (numSamples, buffered - taken);

                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (destSamples[ch] != nullptr)
                        std::copy_n (reservoir[(size_t) ch].data() + taken, count, destSamples[ch] + startOffsetInDestBuffer);

                taken += count;
                startOffsetInDestBuffer += count;
                numSamples -= count;
                nextSample += count;
            }

            return nextSample < lengthInSamples || endHolds();
        }

    private:
        FLAC__StreamDecoder* decoder = nullptr;
        bool hasStreamInfo = false, failed = false, usable = false, counting = false, pastDeclaredEnd = false;
        std::vector<std::vector<int>> reservoir;
        int buffered = 0, taken = 0;
        juce::int64 nextSample = 0;

        // Where the next frame must start: every frame begins where the one before it ended, so a
        // frame lost (libFLAC then hands over silence in its place, in the same call as the frame
        // behind the gap), repeated or moved fails the read.
        juce::int64 decodedTo = 0;
        int framesThisCall = 0;

        // What the stream header holds every frame to: its rate, and the bounds of every block size
        // (the last frame's may be smaller than the minimum).
        unsigned int streamRate = 0, minBlockSize = 0, maxBlockSize = 0;

        // A stream of fixed-size frames is numbered by frame. libFLAC turns that number into a
        // sample number only when the header's two block sizes agree, and otherwise leaves the
        // frame number in its place; the first frame that does not start at 0 shows which one it
        // gives. Numbered by frame, a frame starts at its number times the first frame's block
        // size, which every frame but the last shares.
        enum class Numbering { unknown, bySample, byFrame };
        Numbering numbering = Numbering::unknown;
        unsigned int firstBlockSize = 0;

        // A frame that can only be the last one came: smaller than the header's minimum or, in a
        // stream numbered by frame, of another size than the first.
        bool lastFrameCame = false;

        // The header's MD5 of the decoded samples (all zeros: none), checked when the stream is
        // read in order from its first frame to the header's length; a seek ends the check.
        Md5::Digest md5 {};
        bool md5Set = false, hashing = false;
        std::unique_ptr<FlacSampleDigest> digest;

        bool seekTo (juce::int64 sample)
        {
            buffered = taken = 0;
            framesThisCall = 0;
            decodedTo = sample;
            lastFrameCame = false;
            hashing = false;
            digest.reset();

            if (sample >= lengthInSamples || ! FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) sample) || failed)
            {
                // A failed seek leaves the decoder unusable until it is flushed.
                FLAC__stream_decoder_flush (decoder);
                nextSample = -1;
                return false;
            }

            nextSample = sample;
            return true;
        }

        bool countFrames()
        {
            counting = true;
            const bool decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder);
            counting = false;

            // No frames: an empty recording only when the header holds the MD5 of no samples (as
            // every encoder writes for one); otherwise the file may have been cut behind its header.
            if (! decoded || failed)
                return false;

            if (lengthInSamples == 0)
                return md5 == Md5().finish();

            // Back to the first frame (the header is read again and keeps the count).
            return FLAC__stream_decoder_reset (decoder) && FLAC__stream_decoder_process_until_end_of_metadata (decoder)
                   && ! failed;
        }

        // The last sample of the header's length has been read: the frame that holds it ends
        // with it, no frame follows (a header whose length was made smaller, or a frame repeated
        // at the end) and, when the stream was read in order from its start, the samples have
        // the header's MD5 (which also catches a file cut at a frame boundary whose header gives
        // no length). Bytes after the last frame that are no frame (a tag) are let be.
        bool endHolds()
        {
            if (taken != buffered)
                failed = true;

            if (! failed)
            {
                pastDeclaredEnd = true;
                FLAC__stream_decoder_process_single (decoder);
                pastDeclaredEnd = false;
            }

            if (hashing)
            {
                failed = failed || digest == nullptr || digest->finish() != md5;
                hashing = false;
                digest.reset();
            }

            return ! failed;
        }

        void useStreamInfo (const FLAC__StreamMetadata_StreamInfo& info)
        {
            // The header read again after counting keeps the count.
            if (hasStreamInfo)
                return;

            hasStreamInfo = true;
            streamRate = info.sample_rate;
            minBlockSize = info.min_blocksize;
            maxBlockSize = info.max_blocksize;
            sampleRate = info.sample_rate;
            bitsPerSample = info.bits_per_sample;
            numChannels = info.channels;
            lengthInSamples = (juce::int64) info.total_samples;
            usesFloatingPointData = false;
            reservoir.assign (numChannels, {});
            std::memcpy (md5.data(), info.md5sum, md5.size());
            md5Set = std::any_of (md5.begin(), md5.end(), [] (auto byte) { return byte != 0; });
        }

        FLAC__StreamDecoderWriteStatus useFrame (const FLAC__Frame& frame, const FLAC__int32* const* samples)
        {
            const auto& header = frame.header;

            if (pastDeclaredEnd || ! hasStreamLayout (header))
                return fail();

            if (counting)
            {
                lengthInSamples += header.blocksize;
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            if (! followsInOrder (header) || ++framesThisCall > 1)
                return fail();

            decodedTo += header.blocksize;
            keepSamples (samples, (int) header.blocksize);
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        FLAC__StreamDecoderWriteStatus fail()
        {
            failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        // Frames that code no rate or sample size of their own are given the header's by libFLAC.
        bool hasStreamLayout (const FLAC__FrameHeader& header) const
        {
            return header.channels == numChannels && header.bits_per_sample == bitsPerSample
                   && header.sample_rate == streamRate;
        }

        // The frame starts where the frames before it ended, its block size within the header's
        // bounds, and no frame follows one that can only be the last.
        bool followsInOrder (const FLAC__FrameHeader& header)
        {
            const auto size = header.blocksize;

            if (header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER || size > maxBlockSize || lastFrameCame)
                return false;

            if (decodedTo == 0)
                firstBlockSize = size;

            if (! startsWhereExpected (header))
                return false;

            lastFrameCame = size < minBlockSize || (numbering == Numbering::byFrame && size != firstBlockSize);
            return true;
        }

        bool startsWhereExpected (const FLAC__FrameHeader& header)
        {
            const auto bySample = header.number.sample_number == (FLAC__uint64) decodedTo;
            const auto byFrame = minBlockSize != maxBlockSize
                                 && (juce::int64) header.number.frame_number * firstBlockSize == decodedTo;

            // At 0 the two agree; the first frame behind it shows which one libFLAC gives.
            if (decodedTo == 0)
                return bySample || byFrame;

            if (numbering == Numbering::unknown)
                numbering = bySample ? Numbering::bySample : byFrame ? Numbering::byFrame : Numbering::unknown;

            return numbering == Numbering::bySample ? bySample : numbering == Numbering::byFrame && byFrame;
        }

        // Into the reservoir, left-justified in 32 bits as the other integer readers deliver them,
        // and into the digest.
        void keepSamples (const FLAC__int32* const* samples, int numFrames)
        {
            if (hashing)
            {
                if (digest == nullptr)
                    digest = std::make_unique<FlacSampleDigest> ((int) numChannels, (int) bitsPerSample);

                digest->add (samples, numFrames);
            }

            const auto shift = 32 - (int) bitsPerSample;
            buffered = numFrames;
            taken = 0;

            for (unsigned int ch = 0; ch < numChannels; ++ch)
            {
                auto& channel = reservoir[ch];
                channel.resize ((size_t) buffered);

                for (int i = 0; i < buffered; ++i)
                    channel[(size_t) i] = (int) ((uint32_t) samples[ch][i] << shift);
            }
        }

        static FlacFileReader& self (void* client) { return *static_cast<FlacFileReader*> (client); }

        static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
        {
            const auto wanted = (int) juce::jmin (*bytes, (size_t) (1 << 20));
            const auto got = wanted > 0 ? self (client).input->read (buffer, wanted) : 0;
            *bytes = got > 0 ? (size_t) got : 0;
            return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
        {
            return offset <= (FLAC__uint64) std::numeric_limits<juce::int64>::max()
                           && self (client).input->setPosition ((juce::int64) offset)
                       ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                       : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        }

        static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
        {
            *offset = (FLAC__uint64) self (client).input->getPosition();
            return FLAC__STREAM_DECODER_TELL_STATUS_OK;
        }

        static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
        {
            const auto total = self (client).input->getTotalLength();

            if (total < 0)
                return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

            *length = (FLAC__uint64) total;
            return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
        }

        static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* client)
        {
            return self (client).input->isExhausted();
        }

        static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* client)
        {
            return self (client).useFrame (*frame, buffer);
        }

        static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
        {
            if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
                self (client).useStreamInfo (metadata->data.stream_info);
        }

        static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
        {
            auto& reader = self (client);
            reader.failed = reader.failed || ! reader.pastDeclaredEnd;
        }
    };
} // namespace

std::unique_ptr<juce::AudioFormatReader> openFlacReader (std::unique_ptr<juce::InputStream>& stream)
{
    return decoding::openReader<FlacFileReader> (stream);
}

} // namespace ondrel
