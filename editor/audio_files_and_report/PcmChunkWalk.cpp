#include "PcmChunkWalk.h"

#include "AudioTags.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ondrel::pcm
{

namespace
{
    // Where a tag that starts at `at` ends, or 0. An ID3v2 tag that claims more than is left (cut,
    // or its size wrong) takes the rest: it holds no audio.
    juce::int64 endOfTagAt (juce::InputStream& stream, juce::int64 at, juce::int64 end)
    {
        if (const auto length = tags::tagAtFront (stream, at, end); length > 0)
            return at + length;

        unsigned char header[10] {};
        return end - at >= (juce::int64) sizeof (header) && tags::readAt (stream, at, header, (int) sizeof (header))
                   && tags::id3v2Size (header, "ID3") > 0
                 ? end : 0;
    }

    // Follows plain chunks (a name, a 32-bit size, a pad byte after an odd size) up to the end of
    // the RIFF or FORM, or of the file if that comes first. A pad byte may be missing: after an odd
    // size the next chunk is looked for behind it, then without it. Once names are checked, tags
    // may lie between and after the chunks, and the walk may end in padding or stray bytes (see
    // BesideChunks); anything else is no chunk. A stream of unknown length is taken at its word.
    class ChunkFollower
    {
    public:
        ChunkFollower (juce::InputStream& s, ChunkWalk start, juce::int64 end, const BesideChunks& rules)
            : stream (s), beside (rules), fileBytes (s.getTotalLength()), walk (start), limit (juce::jmin (end, fileBytes))
        {
        }

        ChunkRun follow (juce::int64* walkEnd)
        {
            if (fileBytes < 0)
                return ChunkRun::whole;

            if (beside.checkedAfterChunk == 0)
                checkFrom (walk.at);

            for (auto at = walk.at + (walk.afterOddSize ? 1 : 0); at < limit; at = walk.at + (walk.afterOddSize ? 1 : 0))
            {
                if (const auto tagEnd = endOfTag (at); tagEnd > 0)
                {
                    walk = { tagEnd, false };
                    continue;
                }

                auto found = chunkAt (at);

                if (found != ChunkRun::whole && walk.afterOddSize && chunkAt (at - 1) == ChunkRun::whole)
                {
                    found = ChunkRun::whole;
                    --at;
                }

                if (found != ChunkRun::whole)
                    return restHoldsNoAudio() ? ChunkRun::whole : found;

                walk = { at + 8 + size, (size & 1) != 0 };

                if (! namesChecked && id == beside.checkedAfterChunk)
                    checkFrom (walk.at);
            }

            if (walkEnd != nullptr)
                *walkEnd = walk.at;

            return ChunkRun::whole;
        }

    private:
        juce::InputStream& stream;
        const BesideChunks beside;
        const juce::int64 fileBytes;
        ChunkWalk walk;
        juce::int64 limit;
        bool namesChecked = false;
        int id = 0;
        juce::uint32 size = 0;

        void checkFrom (juce::int64 at)
        {
            namesChecked = true;
            limit = tags::startOfTrailingTags (stream, at, limit);
        }

        // Reads the header there into id and size.
        ChunkRun chunkAt (juce::int64 at)
        {
            if (at + 8 > fileBytes)
                return ChunkRun::pastFileEnd;

            stream.setPosition (at);
            id = stream.readInt();
            size = (juce::uint32) (beside.bigEndian ? stream.readIntBigEndian() : stream.readInt());

            if (namesChecked && ! isChunkName (id))
                return ChunkRun::notChunks;

            return at + 8 + size > fileBytes ? ChunkRun::pastFileEnd : ChunkRun::whole;
        }

        // Where a tag behind the chunk walked last ends (with or without the pad byte), or 0.
        juce::int64 endOfTag (juce::int64 at)
        {
            if (! namesChecked)
                return 0;

            if (const auto tagEnd = endOfTagAt (stream, at, limit); tagEnd > 0)
                return tagEnd;

            return walk.afterOddSize ? endOfTagAt (stream, at - 1, limit) : 0;
        }

        bool restHoldsNoAudio()
        {
            const auto left = limit - walk.at;
            return namesChecked
                   && ((beside.zerosArePadding && tags::holdsOnlyZeros (stream, walk.at, limit))
                       || (beside.frameBytes > 0 && left < strayBytesBelow && left % beside.frameBytes != 0));
        }
    };
} // namespace

ShownBytes shownName (juce::int64 at, const char* name)
{
    ShownBytes shown { at, {} };
    std::memcpy (shown.bytes.data(), name, 4);
    return shown;
}

ShownBytes shownNumber (juce::int64 at, juce::uint32 value, bool bigEndian)
{
    ShownBytes shown { at, {} };
    const auto ordered = bigEndian ? juce::ByteOrder::swapIfLittleEndian (value) : juce::ByteOrder::swapIfBigEndian (value);
    std::memcpy (shown.bytes.data(), &ordered, 4);
    return shown;
}

bool isChunkName (int id)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (const auto c = (id >> shift) & 0xff; c < 0x20 || c > 0x7e)
            return false;

    return true;
}

ChunkRun followChunks (juce::InputStream& stream, ChunkWalk walk, juce::int64 end, const BesideChunks& beside, juce::int64* walkEnd)
{
    return ChunkFollower (stream, walk, end, beside).follow (walkEnd);
}

bool holdsNoAudioBehind (juce::InputStream& stream, juce::int64 from, bool bigEndian, int frameBytes)
{
    const auto fileBytes = stream.getTotalLength();

    if (fileBytes < 0 || fileBytes - from <= 1)
        return true;

    // After a pad byte, too, which a size that leaves it out does not count either (stray bytes
    // are counted from where the RIFF or FORM ends).
    return followChunks (stream, { from, false }, fileBytes, { bigEndian, 0, true, frameBytes }) == ChunkRun::whole
           || followChunks (stream, { from + 1, false }, fileBytes, { bigEndian, 0, true, 0 }) == ChunkRun::whole;
}

juce::int64 endOfStreamedAudio (juce::InputStream& stream, juce::int64 audioStart, int frameBytes, bool bigEndian)
{
    const auto end = tags::startOfTrailingTags (stream, audioStart, stream.getTotalLength());
    const auto windowStart = juce::jmax (audioStart, end - ((juce::int64) 1 << 20));
    std::vector<unsigned char> window ((size_t) (end - windowStart));
    if (! tags::readAt (stream, windowStart, window.data(), (int) window.size()) || frameBytes <= 0)
        return end;

    const auto size = (juce::int64) window.size();

    // Whether chunks and ID3v2 tags run from `at` in the window exactly to its end.
    const auto chainsToTheEnd = [&] (juce::int64 at)
    {
        while (at + 8 <= size)
        {
            const auto* h = window.data() + at;

            if (const auto tag = size - at >= 10 ? tags::id3v2Size (h, "ID3") : 0; tag > 0)
            {
                at += tag;
                continue;
            }

            if (! isChunkName ((int) juce::ByteOrder::littleEndianInt (h)))
                return false;

            const auto length = (juce::int64) (bigEndian ? juce::ByteOrder::bigEndianInt (h + 4) : juce::ByteOrder::littleEndianInt (h + 4));
            at += 8 + length + ((length & 1) != 0 && at + 8 + length < size ? 1 : 0);
        }

        return at == size;
    };

    const auto firstFrame = windowStart + (frameBytes - (windowStart - audioStart) % frameBytes) % frameBytes;

    for (auto at = firstFrame; at + 8 <= end; at += frameBytes)
        if (chainsToTheEnd (at - windowStart))
            return at;

    return end;
}

} // namespace ondrel::pcm
