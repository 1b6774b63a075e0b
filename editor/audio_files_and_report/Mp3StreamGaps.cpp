#include "Mp3StreamGaps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace ondrel::mp3
{

namespace
{
    bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int bytes)
    {
        return stream.setPosition (position) && stream.read (destination, bytes) == bytes;
    }

    bool startsWith (const uint8_t* bytes, const char* text)
    {
        return std::memcmp (bytes, text, std::strlen (text)) == 0;
    }

    // Decimal digits as the Lyrics3 fields write their sizes; -1 when any is not a digit.
    juce::int64 decimal (const uint8_t* digits, int count)
    {
        juce::int64 value = 0;

        for (int i = 0; i < count; ++i)
        {
            if (digits[i] < '0' || digits[i] > '9')
                return -1;

            value = value * 10 + (digits[i] - '0');
        }

        return value;
    }

    // ID3v2's sizes: 28 bits in four bytes of 7; -1 when a byte has its top bit set.
    juce::int64 syncSafe (const uint8_t* bytes)
    {
        juce::int64 value = 0;

        for (int i = 0; i < 4; ++i)
        {
            if ((bytes[i] & 0x80) != 0)
                return -1;

            value = (value << 7) | bytes[i];
        }

        return value;
    }

    uint32_t littleEndian32 (const uint8_t* bytes)
    {
        return (uint32_t) bytes[0] | (uint32_t) bytes[1] << 8 | (uint32_t) bytes[2] << 16 | (uint32_t) bytes[3] << 24;
    }

    // The bytes of a tag at the front or at the back of a region, or 0; never more than the region.
    struct Region
    {
        juce::InputStream& stream;
        juce::int64 begin, end;

        juce::int64 size() const { return end - begin; }
        juce::int64 fits (juce::int64 bytes) const { return bytes > 0 && bytes <= size() ? bytes : 0; }
    };

    constexpr juce::int64 id3v1Bytes = 128, apeFrameBytes = 32, id3v2FrameBytes = 10;
    constexpr uint32_t apeHasHeader = 1u << 31, apeIsHeader = 1u << 29;

    // Lyrics3 v1 holds at most 5,100 bytes of lyrics between its markers.
    constexpr int lyrics3v1MaxBytes = 11 + 5100 + 9;

    juce::int64 id3v1 (const Region& region, juce::int64 at)
    {
        std::array<uint8_t, 3> bytes {};
        return region.size() >= id3v1Bytes && readAt (region.stream, at, bytes.data(), 3) && startsWith (bytes.data(), "TAG")
                 ? id3v1Bytes : 0;
    }

    // An ID3v2 header ("ID3") or footer ("3DI"): the whole tag's bytes, with header and footer.
    juce::int64 id3v2Size (const uint8_t* frame, const char* marker)
    {
        if (! startsWith (frame, marker) || frame[3] == 0xff || frame[4] == 0xff)
            return 0;

        const auto body = syncSafe (frame + 6);
        const auto hasFooter = (frame[5] & 0x10) != 0;
        return body < 0 ? 0 : id3v2FrameBytes + body + (hasFooter ? id3v2FrameBytes : 0);
    }

    // An APEv2 header or footer: the whole tag's bytes (its size counts the footer, not the header).
    juce::int64 apeSize (const uint8_t* frame, bool header)
    {
        const auto version = littleEndian32 (frame + 8), size = littleEndian32 (frame + 12), flags = littleEndian32 (frame + 20);

        if (! startsWith (frame, "APETAGEX") || (version != 1000 && version != 2000) || size < apeFrameBytes
            || ((flags & apeIsHeader) != 0) != header || (header && (flags & apeHasHeader) == 0))
            return 0;

        return (juce::int64) size + ((flags & apeHasHeader) != 0 ? apeFrameBytes : 0);
    }

    juce::int64 id3v2AtFront (const Region& region)
    {
        std::array<uint8_t, id3v2FrameBytes> frame {};
        return region.size() >= id3v2FrameBytes && readAt (region.stream, region.begin, frame.data(), (int) frame.size())
                 ? region.fits (id3v2Size (frame.data(), "ID3")) : 0;
    }

    juce::int64 id3v2AtBack (const Region& region)
    {
        std::array<uint8_t, id3v2FrameBytes> frame {};

        if (region.size() < id3v2FrameBytes || ! readAt (region.stream, region.end - id3v2FrameBytes, frame.data(), (int) frame.size()))
            return 0;

        // The footer repeats the header, which must be there.
        const auto bytes = region.fits (id3v2Size (frame.data(), "3DI"));
        std::array<uint8_t, 3> header {};
        return bytes > 0 && readAt (region.stream, region.end - bytes, header.data(), 3) && startsWith (header.data(), "ID3") ? bytes : 0;
    }

    juce::int64 apeAtFront (const Region& region)
    {
        std::array<uint8_t, apeFrameBytes> frame {};
        return region.size() >= apeFrameBytes && readAt (region.stream, region.begin, frame.data(), (int) frame.size())
                 ? region.fits (apeSize (frame.data(), true)) : 0;
    }

    juce::int64 apeAtBack (const Region& region)
    {
        std::array<uint8_t, apeFrameBytes> frame {};
        return region.size() >= apeFrameBytes && readAt (region.stream, region.end - apeFrameBytes, frame.data(), (int) frame.size())
                 ? region.fits (apeSize (frame.data(), false)) : 0;
    }

    // Lyrics3 v2 from its start: "LYRICSBEGIN", fields of a three-letter name and a five-digit
    // size, then the six-digit size of all that and "LYRICS200".
    juce::int64 lyrics3v2AtFront (const Region& region)
    {
        std::array<uint8_t, 15> bytes {};

        for (auto at = region.begin + 11; at + 15 <= region.end;)
        {
            if (! readAt (region.stream, at, bytes.data(), 15))
                return 0;

            if (decimal (bytes.data(), 6) == at - region.begin && startsWith (bytes.data() + 6, "LYRICS200"))
                return at + 15 - region.begin;

            const auto fieldBytes = decimal (bytes.data() + 3, 5);

            for (int i = 0; i < 3; ++i)
                if (bytes[(size_t) i] < 'A' || bytes[(size_t) i] > 'Z')
                    return 0;

            if (fieldBytes < 0)
                return 0;

            at += 8 + fieldBytes;
        }

        return 0;
    }

    // Lyrics3 v1: "LYRICSBEGIN", at most 5,100 bytes of lyrics, "LYRICSEND".
    juce::int64 lyrics3v1 (const Region& region, bool atFront)
    {
        std::vector<uint8_t> bytes ((size_t) juce::jmin ((juce::int64) lyrics3v1MaxBytes, region.size()));
        const auto from = atFront ? region.begin : region.end - (juce::int64) bytes.size();

        if (bytes.size() < 20 || ! readAt (region.stream, from, bytes.data(), (int) bytes.size()))
            return 0;

        if (atFront)
        {
            for (size_t i = 11; i + 9 <= bytes.size(); ++i)
                if (startsWith (bytes.data() + i, "LYRICSEND"))
                    return (juce::int64) (i + 9);

            return 0;
        }

        if (! startsWith (bytes.data() + bytes.size() - 9, "LYRICSEND"))
            return 0;

        for (auto i = (juce::int64) bytes.size() - 20; i >= 0; --i)
            if (startsWith (bytes.data() + i, "LYRICSBEGIN"))
                return (juce::int64) bytes.size() - i;

        return 0;
    }

    juce::int64 lyrics3AtFront (const Region& region)
    {
        std::array<uint8_t, 11> marker {};

        if (region.size() < 20 || ! readAt (region.stream, region.begin, marker.data(), (int) marker.size())
            || ! startsWith (marker.data(), "LYRICSBEGIN"))
            return 0;

        const auto v2 = lyrics3v2AtFront (region);
        return v2 > 0 ? v2 : lyrics3v1 (region, true);
    }

    juce::int64 lyrics3AtBack (const Region& region)
    {
        std::array<uint8_t, 15> trailer {};

        if (region.size() < 20 || ! readAt (region.stream, region.end - 15, trailer.data(), (int) trailer.size()))
            return 0;

        if (startsWith (trailer.data() + 6, "LYRICS200"))
        {
            const auto bytes = region.fits (decimal (trailer.data(), 6) + 15);
            std::array<uint8_t, 11> marker {};
            return bytes >= 26 && readAt (region.stream, region.end - bytes, marker.data(), (int) marker.size())
                       && startsWith (marker.data(), "LYRICSBEGIN")
                     ? bytes : 0;
        }

        return lyrics3v1 (region, false);
    }

    juce::int64 tagAtFront (const Region& region)
    {
        for (const auto tag : { id3v2AtFront, apeAtFront, lyrics3AtFront })
            if (const auto bytes = tag (region); bytes > 0)
                return bytes;

        return id3v1 (region, region.begin);
    }

    juce::int64 tagAtBack (const Region& region)
    {
        for (const auto tag : { apeAtBack, lyrics3AtBack, id3v2AtBack })
            if (const auto bytes = tag (region); bytes > 0)
                return bytes;

        return id3v1 (region, region.end - id3v1Bytes);
    }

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
    bool onlyTags (juce::InputStream& stream, juce::int64 begin, juce::int64 end)
    {
        Region region { stream, begin, end };

        while (region.size() > 0)
        {
            if (const auto front = tagAtFront (region); front > 0)
                region.begin += front;
            else if (const auto back = tagAtBack (region); back > 0)
                region.end -= back;
            else
                return false;
        }

        return region.size() == 0;
    }

    // Where the tags that end the stream begin (found from the end backwards, none reaching below
    // `floor`); `end` when there are none.
    juce::int64 startOfTrailingTags (juce::InputStream& stream, juce::int64 floor, juce::int64 end)
    {
        Region region { stream, floor, end };

        while (const auto bytes = tagAtBack (region))
            region.end -= bytes;

        return region.end;
    }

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
                && (at <= lastEnd || cutFrame (stream, lastEnd, at, lastHeader)) && onlyTags (stream, at, tagsEnd))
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

            const auto size = (juce::int64) littleEndian32 (chunk.data() + 4);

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
        if (end - begin < strayBytesBelow)
            return true;

        std::array<uint8_t, 4096> block {};

        for (auto at = begin; at < end; at += (juce::int64) block.size())
        {
            const auto bytes = (int) juce::jmin ((juce::int64) block.size(), end - at);

            if (! readAt (stream, at, block.data(), bytes) || std::any_of (block.begin(), block.begin() + bytes, [] (uint8_t b) { return b != 0; }))
                return false;
        }

        return true;
    }

    bool onlyTagsOrACutFrameBehind (juce::InputStream& stream, juce::int64 lastStart, juce::int64 lastEnd,
                                    uint32_t lastHeader, juce::int64 streamEnd)
    {
        const auto tags = startOfTrailingTags (stream, lastStart + 1, streamEnd);

        // A last frame that runs into the tags is one cut short that took their first bytes for
        // its own.
        return lastEnd >= tags || onlyTags (stream, lastEnd, tags) || paddingOrStrayBytes (stream, lastEnd, tags)
            || cutFrame (stream, lastEnd, tags, lastHeader) || tagsBehindACutFrame (stream, lastStart, lastEnd, lastHeader, tags);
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

        if (i > 0 && start != end && ! onlyTags (stream, end, start))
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
