#include "PcmHeaderCheck.h"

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
        constexpr WavSound takenIn {};
        const auto first = stream.readInt();
        const auto isRF64 = first == chunkId ("RF64");
        juce::uint64 end = 0;

        if (isRF64)
            stream.skipNextBytes (4);
        else if (first == chunkId ("RIFF"))
            end = (juce::uint64) (juce::uint32) stream.readInt() + (juce::uint64) stream.getPosition();
        else
            return takenIn;

        const auto startOfRiff = stream.getPosition();

        if (stream.readInt() != chunkId ("WAVE"))
            return takenIn;

        juce::int64 dataLength = 0;

        if (isRF64 && stream.readInt() == chunkId ("ds64"))
        {
            const auto length = (juce::uint32) stream.readInt();

            if (length < 28)
                return takenIn;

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

        while ((juce::uint64) stream.getPosition() < end && ! stream.isExhausted())
        {
            // A chunk header cut by the end of the file reads as a chunk of 0 bytes.
            if (beyondFile ((juce::uint64) stream.getPosition() + 8))
            {
                sizesRunPastFile = true;
                break;
            }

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

                if (isRF64 && dataLength > 0)
                    chunkEnd = stream.getPosition() + dataLength + (dataLength & 1);
            }
            else if (id == chunkId ("LIST"))
            {
                if (stream.readInt() == chunkId ("adtl") && ! adtlWalkEnds (stream, chunkEnd, fileBytes))
                    return std::nullopt;
            }
            // The parser reads these and goes on; any other chunk that is empty ends its walk.
            else if (! isOneOf (id, { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "acid", "Trkn" })
                     && chunkEnd <= stream.getPosition())
            {
                break;
            }

            stream.setPosition (chunkEnd);
        }

        // The parser reads a file without a data chunk as an empty recording.
        if (dataSeen || ! formatSeen)
            return takenIn;

        if (sizesRunPastFile)
            return WavSound { false };

        return std::nullopt;
    }

    //==============================================================================================
    struct AiffFacts
    {
        bool formatSeen = false, soundSeen = false;
        juce::uint32 frameCount = 0, soundBytes = 0, bytesPerFrame = 0;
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

    std::optional<AiffSound> walkAiff (juce::InputStream& stream)
    {
        constexpr AiffSound notTakenIn {};

        if (stream.readInt() != chunkId ("FORM"))
            return notTakenIn;

        const auto formLength = stream.readIntBigEndian();
        const auto end = stream.getPosition() + formLength;

        if (! isOneOf (stream.readInt(), { "AIFF", "AIFC" }))
            return notTakenIn;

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
                    return notTakenIn;
            }
            else if (id == chunkId ("SSND"))
            {
                facts.soundSeen = true;
                facts.soundBytes = length;

                // The parser adds it to the data's start as a signed number.
                if (stream.readIntBigEndian() < 0)
                    return std::nullopt;
            }
            else if (! isOneOf (id, { "MARK", "COMT", "INST", "basc", "cate" })
                     && ((versionSeen && facts.soundSeen && facts.formatSeen) || stream.isExhausted()))
            {
                break;
            }

            stream.setPosition (chunkEnd + (chunkEnd & 1));
        }

        if (! facts.formatSeen)
            return notTakenIn;

        // JUCE's parser takes the smaller of the count and what the sound data holds, or, with the
        // sound data before the common chunk, reads the count's frames from whatever follows.
        // Either way the data ends before the header says.
        return AiffSound { (juce::int64) facts.frameCount,
                           (juce::uint64) facts.frameCount * facts.bytesPerFrame <= facts.soundBytes };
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
