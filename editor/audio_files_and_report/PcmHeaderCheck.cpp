#include "PcmHeaderCheck.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace ondrel
{

namespace
{
    // A chunk's id as JUCE's parsers compare it: the four characters read as one little-endian int.
    int chunkId (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); }

    bool isOneOf (int id, std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            if (id == chunkId (name))
                return true;

        return false;
    }

    // The sample formats JUCE's readers convert; for any other size they write nothing.
    bool isReadableSampleFormat (int bits, bool isFloat)
    {
        return isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    }

    // Restores the stream's position however the walk ends.
    class PositionKeeper
    {
    public:
        explicit PositionKeeper (juce::InputStream& s) : stream (s), start (s.getPosition()) {}
        ~PositionKeeper() { stream.setPosition (start); }

    private:
        juce::InputStream& stream;
        const juce::int64 start;
    };

    //==============================================================================================
    // Every chunk's name is four printable characters; sound data read as a chunk header seldom is.
    bool isChunkName (int id)
    {
        for (int shift = 0; shift < 32; shift += 8)
            if (const auto c = (id >> shift) & 0xff; c < 0x20 || c > 0x7e)
                return false;

        return true;
    }

    enum class ChunkRun { whole, pastFileEnd, notChunks };

    // Where a walk through plain chunks starts: behind a chunk's body, which may need a pad byte.
    struct ChunkWalk
    {
        juce::int64 at;
        bool afterOddSize;
    };

    // Follows plain chunks (a name, a 32-bit size, a pad byte after an odd size) up to the end of
    // the RIFF or FORM, or of the file if that comes first. A pad byte may be missing: after an odd
    // size the next chunk is looked for behind it, then without it. The names are checked once
    // past the chunk named afterChunk (0: from the start). A stream of unknown length is taken at
    // its word.
    ChunkRun followChunks (juce::InputStream& stream, ChunkWalk walk, juce::int64 end, bool bigEndian, int afterChunk,
                           juce::int64* walkEnd = nullptr)
    {
        const auto fileBytes = stream.getTotalLength();

        if (fileBytes < 0)
            return ChunkRun::whole;

        const auto limit = juce::jmin (end, fileBytes);
        auto namesChecked = afterChunk == 0;
        int id = 0;
        juce::uint32 size = 0;

        const auto chunkAt = [&] (juce::int64 at)
        {
            if (at + 8 > fileBytes)
                return ChunkRun::pastFileEnd;

            stream.setPosition (at);
            id = stream.readInt();
            size = (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());

            if (namesChecked && ! isChunkName (id))
                return ChunkRun::notChunks;

            return at + 8 + size > fileBytes ? ChunkRun::pastFileEnd : ChunkRun::whole;
        };

        for (auto at = walk.at + (walk.afterOddSize ? 1 : 0); at < limit;)
        {
            auto found = chunkAt (at);

            if (found != ChunkRun::whole && walk.afterOddSize && chunkAt (at - 1) == ChunkRun::whole)
            {
                found = ChunkRun::whole;
                --at;
            }

            if (found != ChunkRun::whole)
                return found;

            namesChecked = namesChecked || id == afterChunk;
            walk = { at + 8 + size, (size & 1) != 0 };
            at = walk.at + (walk.afterOddSize ? 1 : 0);
        }

        if (walkEnd != nullptr)
            *walkEnd = walk.at;

        return ChunkRun::whole;
    }

    // Behind the end of the RIFF or FORM a file may hold what tools add without counting it: a tag
    // (ID3v2 or ID3v1), a pad byte, zeros, whole chunks. Anything else is audio that the sizes do
    // not count, as a recorder leaves it that lost power before it wrote them: they cannot be
    // trusted, and the file would be measured short.
    bool holdsNoAudioBehind (juce::InputStream& stream, juce::int64 from, bool bigEndian)
    {
        const auto fileBytes = stream.getTotalLength();

        if (fileBytes < 0 || fileBytes - from <= 1)
            return true;

        // After a pad byte, too, which a size that leaves it out does not count either.
        for (const auto start : { from, from + 1 })
        {
            char head[3] {};
            stream.setPosition (start);

            if (stream.read (head, 3) == 3 && (std::memcmp (head, "ID3", 3) == 0 || std::memcmp (head, "TAG", 3) == 0))
                return true;

            if (followChunks (stream, { start, false }, fileBytes, bigEndian, 0) == ChunkRun::whole)
                return true;
        }

        stream.setPosition (from);
        char block[4096];

        for (auto left = fileBytes - from; left > 0;)
        {
            const auto got = stream.read (block, (int) juce::jmin (left, (juce::int64) sizeof (block)));

            if (got <= 0)
                break;

            if (std::any_of (block, block + got, [] (char c) { return c != 0; }))
                return false;

            left -= got;
        }

        return true;
    }

    //==============================================================================================
    // The fields of a WAV format chunk, read from its start as JUCE's parser reads them (also past
    // the end of a chunk that is too short).
    bool isReadableWavFormat (juce::InputStream& stream, juce::uint32 length)
    {
        const auto tag = (juce::uint16) stream.readShort();
        const auto channels = stream.readShort();
        stream.skipNextBytes (10);    // rate, byte rate, block size
        const auto bits = stream.readShort();
        auto isFloat = tag == 3;

        if (tag == 0xfffe)
        {
            // Shorter, the parser refuses the file by itself.
            if (length >= 40)
            {
                stream.skipNextBytes (8);    // extension size, valid bits, channel mask
                isFloat = (juce::uint32) stream.readInt() == 3;    // the sub-format's first field
            }
        }
        else if (tag != 1 && tag != 3)
        {
            return false;
        }

        return channels > 0 && isReadableSampleFormat (bits, isFloat);
    }

    // JUCE's parser walks the sub-chunks of a LIST "adtl" chunk (cue labels and notes) up to the
    // chunk's end. Once that walk reaches the end of the file short of it, it never ends: reads
    // there move on by nothing. Sizes are added as the parser adds them.
    bool adtlWalkEnds (juce::InputStream& stream, juce::int64 chunkEnd, juce::int64 fileBytes)
    {
        if (fileBytes < 0)
            return true;

        for (auto at = stream.getPosition(); at < chunkEnd;)
        {
            if (at + 8 > fileBytes)
                return false;

            stream.setPosition (at + 4);
            const auto length = (juce::uint32) stream.readInt();
            at += 8 + (juce::uint32) (length + (length & 1));
        }

        return true;
    }

    // The plain fields of a WAV format chunk (tag, channels, rate, byte rate, frame size, bits).
    constexpr juce::uint32 plainWavFormatBytes = 16;

    std::optional<WavSound> walkWav (juce::InputStream& stream)
    {
        WavSound sound;
        const auto first = stream.readInt();
        const auto isRF64 = first == chunkId ("RF64");
        juce::uint64 end = 0;

        if (isRF64)
            stream.skipNextBytes (4);
        else if (first == chunkId ("RIFF"))
            end = (juce::uint64) (juce::uint32) stream.readInt() + (juce::uint64) stream.getPosition();
        else
            return sound;

        const auto startOfRiff = stream.getPosition();

        if (stream.readInt() != chunkId ("WAVE"))
            return sound;

        juce::int64 dataLength = 0;

        if (isRF64 && stream.readInt() == chunkId ("ds64"))
        {
            const auto length = (juce::uint32) stream.readInt();

            if (length < 28)
                return sound;

            const auto chunkEnd = stream.getPosition() + length + (length & 1);
            end = (juce::uint64) stream.readInt64() + (juce::uint64) startOfRiff;
            dataLength = stream.readInt64();

            // The parser divides it into a negative length.
            if (dataLength < 0)
                return std::nullopt;

            stream.setPosition (chunkEnd);
        }

        // Whether the RIFF size or a chunk's size claims more than the file holds (a stream of
        // unknown length is taken at its word).
        const auto fileBytes = stream.getTotalLength();
        const auto beyondFile = [&] (juce::uint64 claimedEnd) { return fileBytes >= 0 && claimedEnd > (juce::uint64) fileBytes; };
        auto sizesRunPastFile = beyondFile (end);
        bool formatSeen = false, dataSeen = false;
        ChunkWalk behindSound {};

        while ((juce::uint64) stream.getPosition() < end && ! stream.isExhausted())
        {
            // A chunk header cut by the end of the file reads as a chunk of 0 bytes.
            if (beyondFile ((juce::uint64) stream.getPosition() + 8))
            {
                sizesRunPastFile = true;
                break;
            }

            const auto header = stream.getPosition();
            const auto id = stream.readInt();
            const auto length = (juce::uint32) stream.readInt();
            auto chunkEnd = stream.getPosition() + length + (length & 1);
            sizesRunPastFile = sizesRunPastFile || beyondFile ((juce::uint64) stream.getPosition() + length);

            if (id == chunkId ("fmt "))
            {
                if (formatSeen || length < plainWavFormatBytes || ! isReadableWavFormat (stream, length))
                    return std::nullopt;

                formatSeen = true;
            }
            else if (id == chunkId ("data"))
            {
                if (! formatSeen)
                    return std::nullopt;

                dataSeen = true;

                // The parser takes an RF64 file's sound data size from its ds64 chunk, none from 0.
                const auto soundBytes = isRF64 ? dataLength : (juce::int64) length;
                behindSound = { stream.getPosition() + soundBytes, (soundBytes & 1) != 0 };

                if (isRF64 && dataLength > 0)
                    chunkEnd = stream.getPosition() + dataLength + (dataLength & 1);
            }
            // The parser reads these and goes on, also when they are empty; other chunks it steps
            // over, as it is shown these unless they are empty.
            else if (isOneOf (id, { "LIST", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "acid", "Trkn" }))
            {
                if (id == chunkId ("LIST") && stream.readInt() == chunkId ("adtl") && ! adtlWalkEnds (stream, chunkEnd, fileBytes))
                    return std::nullopt;

                if (length > 0)
                    sound.renamed.push_back ({ header, "JUNK" });
            }
            // Any other chunk that is empty ends the parser's walk, which before the data would miss
            // it: it is shown an iXML chunk of 0 bytes, which it reads as nothing.
            else if (chunkEnd <= stream.getPosition())
            {
                if (dataSeen || ! isChunkName (id))
                    break;

                sound.renamed.push_back ({ header, "iXML" });
            }

            stream.setPosition (chunkEnd);
        }

        if (dataSeen)
        {
            const auto riffEnd = beyondFile (end) ? fileBytes : (juce::int64) end;
            auto walkEnd = riffEnd;

            switch (followChunks (stream, behindSound, riffEnd, false, 0, &walkEnd))
            {
                case ChunkRun::notChunks:   return std::nullopt;
                case ChunkRun::pastFileEnd: sound.chunksWhole = false; break;
                case ChunkRun::whole:       if (! holdsNoAudioBehind (stream, juce::jmax (riffEnd, walkEnd), false)) return std::nullopt; break;
            }

            return sound;
        }

        // The parser reads a file without a data chunk as an empty recording.
        if (! formatSeen)
            return sound;

        if (sizesRunPastFile)
        {
            sound.chunksWhole = false;
            return sound;
        }

        return std::nullopt;
    }

    //==============================================================================================
    struct AiffFacts
    {
        bool formatSeen = false, soundSeen = false;
        juce::uint32 frameCount = 0, soundBytes = 0, bytesPerFrame = 0;
        juce::int64 soundOffset = 0;
    };

    // Nothing: refused. true: the parser takes the common chunk in; false: the parser refuses the
    // file because of it.
    std::optional<bool> readAiffCommon (juce::InputStream& stream, juce::uint32 length, AiffFacts& facts)
    {
        if (facts.formatSeen)
            return std::nullopt;

        facts.formatSeen = true;
        const auto channels = stream.readShortBigEndian();
        facts.frameCount = (juce::uint32) stream.readIntBigEndian();
        const auto bits = stream.readShortBigEndian();

        unsigned char rate[10] {};
        stream.read (rate, 10);

        if ((rate[0] & 0x80) != 0 || rate[0] <= 0x3f || rate[0] > 0x40 || (rate[0] == 0x40 && rate[1] > 0x1c))
            return false;

        auto isFloat = false;

        if (length > 18)
        {
            const auto compression = stream.readInt();

            if (isOneOf (compression, { "fl32", "FL32" }))
                isFloat = true;
            else if (! isOneOf (compression, { "NONE", "twos", "sowt" }))
                return false;
        }

        if (channels <= 0 || ! isReadableSampleFormat (bits, isFloat))
            return std::nullopt;

        facts.bytesPerFrame = (juce::uint32) (channels * bits / 8);
        return true;
    }

    // Nothing when refused; frames of -1 when JUCE's parser refuses the header by itself.
    std::optional<AiffSound> walkAiff (juce::InputStream& stream)
    {
        AiffSound sound;

        if (stream.readInt() != chunkId ("FORM"))
            return sound;

        const auto formLength = stream.readIntBigEndian();
        const auto end = stream.getPosition() + formLength;

        if (! isOneOf (stream.readInt(), { "AIFF", "AIFC" }))
            return sound;

        // Before the parser reads anything, every chunk must lie in the file.
        const auto firstChunk = stream.getPosition();
        const auto fileBytes = stream.getTotalLength();

        auto walkEnd = end;

        switch (followChunks (stream, { firstChunk, false }, end, true, chunkId ("SSND"), &walkEnd))
        {
            case ChunkRun::notChunks:   return std::nullopt;
            case ChunkRun::pastFileEnd: sound.chunksWhole = false; return sound;
            case ChunkRun::whole:       if (! holdsNoAudioBehind (stream, juce::jmax (end, walkEnd), true)) return std::nullopt; break;
        }

        stream.setPosition (firstChunk);
        AiffFacts facts;
        bool versionSeen = false;

        while (stream.getPosition() < end)
        {
            const auto id = stream.readInt();
            const auto length = (juce::uint32) stream.readIntBigEndian();
            const auto chunkEnd = stream.getPosition() + length;

            if (id == chunkId ("FVER"))
            {
                versionSeen = true;
                const auto version = stream.readIntBigEndian();

                if (version != 0 && version != (int) 0xa2805140)
                    break;
            }
            else if (id == chunkId ("COMM"))
            {
                const auto takenIn = readAiffCommon (stream, length, facts);

                if (! takenIn.has_value())
                    return std::nullopt;

                if (! *takenIn)
                    return sound;
            }
            else if (id == chunkId ("SSND"))
            {
                facts.soundSeen = true;
                facts.soundBytes = length;
                facts.soundOffset = stream.readIntBigEndian();

                // The parser adds it to the data's start as a signed number.
                if (facts.soundOffset < 0)
                    return std::nullopt;
            }
            // The parser is shown its chunks of metadata as chunks it does not know, which it steps
            // over until it has the version, the common and the sound data chunk.
            else
            {
                if (isOneOf (id, { "MARK", "COMT", "INST", "basc", "cate" }))
                    sound.renamed.push_back ({ stream.getPosition() - 8, "JUNK" });

                if ((versionSeen && facts.soundSeen && facts.formatSeen) || stream.isExhausted())
                    break;
            }

            stream.setPosition (chunkEnd + (chunkEnd & 1));
        }

        // Without a common chunk the parser refuses the file, which was cut if the FORM runs on.
        if (! facts.formatSeen)
        {
            sound.chunksWhole = fileBytes < 0 || end <= fileBytes;
            return sound;
        }

        // A whole frame or more behind the common chunk's count: the count was made smaller (or the
        // sound data chunk's size larger) and cannot be trusted.
        const auto frameBytes = (juce::int64) facts.frameCount * facts.bytesPerFrame;

        if (facts.soundSeen && (juce::int64) facts.soundBytes - 8 - facts.soundOffset - frameBytes >= facts.bytesPerFrame)
            return std::nullopt;

        // JUCE's parser takes the smaller of the count and what the sound data holds, or, with the
        // sound data before the common chunk, reads the count's frames from whatever follows.
        // Either way the data ends before the header says.
        sound.frames = (juce::int64) facts.frameCount;
        sound.fitsSoundData = (juce::uint64) facts.frameCount * facts.bytesPerFrame <= facts.soundBytes;
        return sound;
    }
} // namespace

std::optional<WavSound> checkWavHeader (juce::InputStream& stream)
{
    const PositionKeeper keeper (stream);
    return walkWav (stream);
}

std::optional<AiffSound> checkAiffHeader (juce::InputStream& stream)
{
    const PositionKeeper keeper (stream);
    return walkAiff (stream);
}

} // namespace ondrel
