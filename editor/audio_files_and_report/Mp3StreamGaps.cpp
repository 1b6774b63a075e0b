#include "Mp3StreamGaps.h"

#include "AudioTags.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace ondrel::mp3
{

namespace
{
    using tags::readAt;
    using tags::startsWith;

    //==============================================================================================
    // The bytes of an MPEG audio frame from its header; 0 for a free-format frame or a header
    // that cannot be.
    juce::int64 frameBytes (uint32_t header)
    {
        static constexpr int kbps[5][15] {
            { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },    // MPEG-1 layer I
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },       // MPEG-1 layer II
            { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },        // MPEG-1 layer III
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },       // MPEG-2 and 2.5 layer I
            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },            // MPEG-2 and 2.5 layers II, III
        };
        static constexpr int rates[4][3] { { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

        const auto version = (header >> 19) & 3, layer = (header >> 17) & 3, bitrate = (header >> 12) & 15,
                   rateIndex = (header >> 10) & 3, padding = (header >> 9) & 1;

        if (version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || rateIndex == 3)
            return 0;

        const auto mpeg1 = version == 3;
        const auto table = mpeg1 ? 3 - (int) layer : (layer == 3 ? 3 : 4);
        const auto bitsPerSecond = (juce::int64) kbps[table][bitrate] * 1000;
        const auto rate = (juce::int64) rates[version][rateIndex];

        if (layer == 3)
            return (12 * bitsPerSecond / rate + padding) * 4;

        return (layer == 1 && ! mpeg1 ? 72 : 144) * bitsPerSecond / rate + padding;
    }

    uint32_t headerAt (juce::InputStream& stream, juce::int64 position, bool& read)
    {
        std::array<uint8_t, 4> bytes {};
        read = readAt (stream, position, bytes.data(), (int) bytes.size());
        return (uint32_t) bytes[0] << 24 | (uint32_t) bytes[1] << 16 | (uint32_t) bytes[2] << 8 | bytes[3];
    }

    //==============================================================================================
    // The bytes from `begin` to `end` are the start of a frame like the last one (the same sync,
    // MPEG version, layer, protection and sample rate), or of its header, cut short.
    bool cutFrame (juce::InputStream& stream, juce::int64 begin, juce::int64 end, uint32_t lastHeader)
    {
        constexpr uint32_t sameInEveryFrame = 0xffff0c00u;
        const auto bytes = end - begin;
        std::array<uint8_t, 4> header {};
        const auto headerBytes = (int) juce::jmin ((juce::int64) header.size(), bytes);

        if (bytes <= 0 || ! readAt (stream, begin, header.data(), headerBytes))
            return false;

        for (int i = 0; i < headerBytes; ++i)
        {
            const auto shift = 24 - 8 * i;

            if (((header[(size_t) i] ^ (lastHeader >> shift)) & (sameInEveryFrame >> shift) & 0xff) != 0)
                return false;
        }

        if (headerBytes < 4)
            return true;

        const auto value = (uint32_t) header[0] << 24 | (uint32_t) header[1] << 16 | (uint32_t) header[2] << 8 | header[3];
        return bytes < frameBytes (value);
    }

    // Tags up to `tagsEnd` that only their front gives away (an ID3v2 tag without footer, say)
    // behind a last frame cut short: they begin inside the last frame (the decoder took their
    // first bytes for the rest of it) or behind the start of a cut frame it dropped.
    bool tagsBehindACutFrame (juce::InputStream& stream, juce::int64 lastStart, juce::int64 lastEnd, uint32_t lastHeader,
                              juce::int64 tagsEnd)
    {
        // No frame is longer than this.
        constexpr juce::int64 mostFrameBytes = 1 << 13;
        const auto from = lastStart + 4;
        std::vector<uint8_t> bytes ((size_t) juce::jlimit ((juce::int64) 0, 2 * mostFrameBytes,
                                                           juce::jmin (tagsEnd, lastEnd + mostFrameBytes) - from));

        if (! readAt (stream, from, bytes.data(), (int) bytes.size()))
            return false;

        for (size_t i = 0; i < bytes.size(); ++i)
        {
            const auto at = from + (juce::int64) i;
            const auto marker = bytes[i];

            if ((marker == 'I' || marker == 'A' || marker == 'L' || marker == 'T')
                && (at <= lastEnd || cutFrame (stream, lastEnd, at, lastHeader)) && tags::onlyTags (stream, at, tagsEnd))
                return true;
        }

        return false;
    }

    // The end of the data chunk of a RIFF WAVE file, or `fileEnd` when the stream is not one.
    juce::int64 endOfWrappedData (juce::InputStream& stream, juce::int64 fileEnd)
    {
        std::array<uint8_t, 12> header {};

        if (! readAt (stream, 0, header.data(), (int) header.size()) || ! startsWith (header.data(), "RIFF")
            || ! startsWith (header.data() + 8, "WAVE"))
            return fileEnd;

        for (juce::int64 at = 12; at + 8 <= fileEnd;)
        {
            std::array<uint8_t, 8> chunk {};

            if (! readAt (stream, at, chunk.data(), (int) chunk.size()))
                break;

            const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (chunk.data() + 4);

            if (startsWith (chunk.data(), "data"))
                return juce::jmin (fileEnd, at + 8 + size);

            at += 8 + size + (size & 1);
        }

        return fileEnd;
    }

    // Fewer bytes than this cannot hold a frame (the shortest are some 24 bytes long): stray bytes.
    constexpr juce::int64 strayBytesBelow = 16;

    // Behind the last frame, padding (zeros) or stray bytes hide no frame of the stream.
    bool paddingOrStrayBytes (juce::InputStream& stream, juce::int64 begin, juce::int64 end)
    {
        return end - begin < strayBytesBelow || tags::holdsOnlyZeros (stream, begin, end);
    }

    bool onlyTagsOrACutFrameBehind (juce::InputStream& stream, juce::int64 lastStart, juce::int64 lastEnd,
                                    uint32_t lastHeader, juce::int64 streamEnd)
    {
        const auto tagsStart = tags::startOfTrailingTags (stream, lastStart + 1, streamEnd);

        // A last frame that runs into the tags is one cut short that took their first bytes for
        // its own.
        return lastEnd >= tagsStart || tags::onlyTags (stream, lastEnd, tagsStart)
            || paddingOrStrayBytes (stream, lastEnd, tagsStart) || cutFrame (stream, lastEnd, tagsStart, lastHeader)
            || tagsBehindACutFrame (stream, lastStart, lastEnd, lastHeader, tagsStart);
    }
} // namespace

bool framesFollowOneAnother (juce::InputStream& stream, const int64_t* frameStarts, size_t numFrames, juce::int64 streamEnd)
{
    if (numFrames == 0)
        return false;

    juce::int64 start = 0, end = 0;
    uint32_t header = 0;

    for (size_t i = 0; i < numFrames; ++i)
    {
        start = frameStarts[i];

        if (i > 0 && start != end && ! tags::onlyTags (stream, end, start))
            return false;

        auto read = false;
        header = headerAt (stream, start, read);

        if (! read)
            return false;

        const auto bytes = frameBytes (header);

        if (bytes == 0)
        {
            // Free format: no length in the header.
            if (i + 1 == numFrames)
                return true;

            end = frameStarts[i + 1];
            continue;
        }

        end = start + bytes;
    }

    return streamEnd < 0 || onlyTagsOrACutFrameBehind (stream, start, end, header, endOfWrappedData (stream, streamEnd));
}

} // namespace ondrel::mp3
