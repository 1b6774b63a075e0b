/*
 * Recognises ID3, APE and Lyrics3 tags at either end of a byte range and works out their length,
 * without interpreting what they hold. A reader for each kind and end takes a Region and returns
 * the tag's byte count, or 0 when no acceptable tag is there. frontTag and backTag try those
 * readers in turn, and the functions at the end of the file use them to measure one tag, peel a
 * range from both ends or walk back from its end. A count never exceeds its region, so a region
 * can shrink by it without its ends crossing. Reads move the stream's position and nothing here
 * restores it.
 */
#include "AudioTags.h"

#include <array>
#include <cstring>
#include <vector>

namespace ondrel::tags
{

// A short read counts as failure, so a caller never judges a partly filled buffer.
bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int bytes)
{
    return stream.setPosition (position) && stream.read (destination, bytes) == bytes;
}

// Compares as many bytes as the text has characters, with no length check; the caller must have
// that many bytes in its buffer.
bool startsWith (const uint8_t* bytes, const char* text)
{
    return std::memcmp (bytes, text, std::strlen (text)) == 0;
}

namespace
{
    // Decimal digits as the Lyrics3 fields write their sizes; -1 when any is not a digit.
    juce::int64 decimal (const uint8_t* digits, int count)
    {
        // Callers pass five or six digits, so the value stays far from overflowing.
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

            // Each byte adds seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257.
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
        // Half-open: begin is the first byte inside, end the first one past it.
        juce::int64 begin, end;

        juce::int64 size() const { return end - begin; }
        // Turns a zero, negative or oversized count into 0, so a corrupt size field reads as "no
        // tag" instead of reaching outside the region.
        juce::int64 fits (juce::int64 bytes) const { return bytes > 0 && bytes <= size() ? bytes : 0; }
    };

    constexpr juce::int64 id3v1Bytes = 128, apeFrameBytes = 32, id3v2FrameBytes = 10;
    // Bits of the flags word that apeSize reads: the first says the tag has a header, the second
    // that this frame is the header rather than the footer.
    constexpr uint32_t apeHasHeader = 1u << 31, apeIsHeader = 1u << 29;

    // Lyrics3 v1 holds at most 5,100 bytes of lyrics between its markers.
    constexpr int lyrics3v1MaxBytes = 11 + 5100 + 9;

    juce::int64 id3v1 (const Region& region, juce::int64 at)
    {
        std::array<uint8_t, 3> bytes {};
        // The size test has to come first: backTag passes end - 128, which lies before the region
        // when fewer than 128 bytes are left.
        return region.size() >= id3v1Bytes && readAt (region.stream, at, bytes.data(), 3) && startsWith (bytes.data(), "TAG")
                 ? id3v1Bytes : 0;
    }


    // An APEv2 header or footer: the whole tag's bytes (its size counts the footer, not the header).
    juce::int64 apeSize (const uint8_t* frame, bool header)
    {
        const auto version = littleEndian32 (frame + 8), size = littleEndian32 (frame + 12), flags = littleEndian32 (frame + 20);

        if (! startsWith (frame, "APETAGEX") || (version != 1000 && version != 2000) || size < apeFrameBytes
            || ((flags & apeIsHeader) != 0) != header || (header && (flags & apeHasHeader) == 0))
            return 0;

        // Widened to 64 bits before adding, so a size near the 32-bit limit cannot wrap. A stored
        // size of 100 gives 132 with a header and 100 without.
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
        // The count is tested before the read, so the header is looked for only inside the region.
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
        // Fifteen bytes cover either thing that can stand here: the closing size and marker (6 +
        // 9), or a field's name and size (3 + 5) with the start of what follows.
        std::array<uint8_t, 15> bytes {};

        for (auto at = region.begin + 11; at + 15 <= region.end;)
        {
            if (! readAt (region.stream, at, bytes.data(), 15))
                return 0;

            // This test precedes the letter check, which would reject the closing digits. With one
            // field of 2 bytes, the position moves from 11 to 11 + 8 + 2 = 21, the digits must
            // read 000021, and the tag is 36 bytes long.
            if (decimal (bytes.data(), 6) == at - region.begin && startsWith (bytes.data() + 6, "LYRICS200"))
                return at + 15 - region.begin;

            const auto fieldBytes = decimal (bytes.data() + 3, 5);

            for (int i = 0; i < 3; ++i)
                if (bytes[(size_t) i] < 'A' || bytes[(size_t) i] > 'Z')
                    return 0;

            if (fieldBytes < 0)
                return 0;

            // Moves on by at least the 8 bytes of name and size, so even empty fields cannot stall
            // the loop.
            at += 8 + fieldBytes;
        }

        return 0;
    }

    // Lyrics3 v1: "LYRICSBEGIN", at most 5,100 bytes of lyrics, "LYRICSEND".
    juce::int64 lyrics3v1 (const Region& region, bool atFront)
    {
        // Both callers have already refused regions under 20 bytes, so the size is positive when
        // cast to size_t.
        std::vector<uint8_t> bytes ((size_t) juce::jmin ((juce::int64) lyrics3v1MaxBytes, region.size()));
        const auto from = atFront ? region.begin : region.end - (juce::int64) bytes.size();

        if (bytes.size() < 20 || ! readAt (region.stream, from, bytes.data(), (int) bytes.size()))
            return 0;

        if (atFront)
        {
            // Starts after the opening marker, which lyrics3AtFront has matched, and stops at the
            // first closing one.
            for (size_t i = 11; i + 9 <= bytes.size(); ++i)
                if (startsWith (bytes.data() + i, "LYRICSEND"))
                    return (juce::int64) (i + 9);

            return 0;
        }

        if (! startsWith (bytes.data() + bytes.size() - 9, "LYRICSEND"))
            return 0;

        // Scans backwards from the last place where both markers fit (11 + 9 bytes), so the
        // opening marker nearest the end wins and an earlier chance match is not drawn into the
        // tag.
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
        // Falls back to v1 when the v2 fields do not add up, since both versions open with the
        // same marker.
        return v2 > 0 ? v2 : lyrics3v1 (region, true);
    }

    juce::int64 lyrics3AtBack (const Region& region)
    {
        std::array<uint8_t, 15> trailer {};

        if (region.size() < 20 || ! readAt (region.stream, region.end - 15, trailer.data(), (int) trailer.size()))
            return 0;

        if (startsWith (trailer.data() + 6, "LYRICS200"))
        {
            // The six digits leave out themselves and the marker, hence the 15. Non-digits give -1
            // + 15 = 14, which the minimum of 26 (11 + 15) below turns away.
            const auto bytes = region.fits (decimal (trailer.data(), 6) + 15);
            std::array<uint8_t, 11> marker {};
            return bytes >= 26 && readAt (region.stream, region.end - bytes, marker.data(), (int) marker.size())
                       && startsWith (marker.data(), "LYRICSBEGIN")
                     ? bytes : 0;
        }

        return lyrics3v1 (region, false);
    }

    juce::int64 frontTag (const Region& region)
    {
        for (const auto tag : { id3v2AtFront, apeAtFront, lyrics3AtFront })
            if (const auto bytes = tag (region); bytes > 0)
                return bytes;

        return id3v1 (region, region.begin);
    }

    juce::int64 backTag (const Region& region)
    {
        // The functions share one signature, so the first positive count ends the search; ID3v1 is
        // tried last, at its fixed distance from the end.
        for (const auto tag : { apeAtBack, lyrics3AtBack, id3v2AtBack })
            if (const auto bytes = tag (region); bytes > 0)
                return bytes;

        return id3v1 (region, region.end - id3v1Bytes);
    }
} // namespace

juce::int64 id3v2Size (const uint8_t* frame, const char* marker)
{
    // The caller supplies all ten bytes of the frame. A version byte of 0xff marks a chance match,
    // not a tag.
    if (! startsWith (frame, marker) || frame[3] == 0xff || frame[4] == 0xff)
        return 0;

    const auto body = syncSafe (frame + 6);
    const auto hasFooter = (frame[5] & 0x10) != 0;
    // The stored size covers neither header nor footer: a body of 257 gives 267 bytes, or 277 with
    // a footer.
    return body < 0 ? 0 : id3v2FrameBytes + body + (hasFooter ? id3v2FrameBytes : 0);
}

juce::int64 tagAtFront (juce::InputStream& stream, juce::int64 begin, juce::int64 end)
{
    // Measures a single tag; a caller that expects several in a row has to call again from the new
    // begin.
    return frontTag ({ stream, begin, end });
}

bool onlyTags (juce::InputStream& stream, juce::int64 begin, juce::int64 end)
{
    Region region { stream, begin, end };

    while (region.size() > 0)
    {
        // The back is tried only when the front is not recognised, which still catches tags that
        // can be found only from their end, such as an APE tag without a header.
        if (const auto front = frontTag (region); front > 0)
            region.begin += front;
        else if (const auto back = backTag (region); back > 0)
            region.end -= back;
        else
            return false;
    }

    // An empty range counts as only tags; one whose begin lies past its end does not.
    return region.size() == 0;
}

// Where the tags that end the stream begin (found from the end backwards, none reaching below
// `floor`); `end` when there are none.
juce::int64 startOfTrailingTags (juce::InputStream& stream, juce::int64 floor, juce::int64 end)
{
    Region region { stream, floor, end };

    // Each round exposes the tag before the last one: from 10000, an ID3v1 tag moves the end to
    // 9872, and a 132-byte APE tag before it to 9740.
    while (const auto bytes = backTag (region))
        region.end -= bytes;

    return region.end;
}

bool holdsOnlyZeros (juce::InputStream& stream, juce::int64 begin, juce::int64 end)
{
    std::array<uint8_t, 4096> block {};

    for (auto at = begin; at < end; at += (juce::int64) block.size())
    {
        const auto bytes = (int) juce::jmin ((juce::int64) block.size(), end - at);

        // A failed read answers false, just as a non-zero byte does; an empty range answers true
        // without reading.
        if (! readAt (stream, at, block.data(), bytes))
            return false;

        for (int i = 0; i < bytes; ++i)
            if (block[(size_t) i] != 0)
                return false;
    }

    return true;
}

} // namespace ondrel::tags
