// The AIFF and AIFC header check.

#include "PcmChunkWalk.h"

namespace ondrel
{

using namespace pcm;

namespace
{
    struct AiffFacts
    {
        bool formatSeen = false, soundSeen = false;
        juce::uint32 frameCount = 0, soundBytes = 0, bytesPerFrame = 0, blockSize = 0;
        juce::int64 commonAt = 0, soundHeader = 0, soundOffset = 0;
    };

    // Nothing: refused. true: the parser takes the common chunk in; false: the parser refuses the
    // file because of it.
    std::optional<bool> readAiffCommon (juce::InputStream& stream, juce::uint32 length, AiffFacts& facts, AiffSound& sound)
    {
        if (facts.formatSeen)
            return std::nullopt;

        facts.formatSeen = true;
        facts.commonAt = stream.getPosition();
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
            const auto compressionAt = stream.getPosition();
            const auto compression = stream.readInt();

            if (isOneOf (compression, { "fl32", "FL32" }))
            {
                isFloat = true;
            }
            // Unsigned 8-bit samples (libsndfile writes them so): read as signed, then turned.
            else if (compression == chunkId ("raw ") && bits == 8)
            {
                sound.unsignedSamples = true;
                sound.shown.push_back (shownName (compressionAt, "NONE"));
            }
            else if (! isOneOf (compression, { "NONE", "twos", "sowt" }))
            {
                return false;
            }
        }

        if (channels <= 0 || ! isReadableSampleFormat (bits, isFloat))
            return std::nullopt;

        facts.bytesPerFrame = (juce::uint32) (channels * bits / 8);
        return true;
    }

    // Reads the chunks as JUCE's parser does, up to the end of the FORM (the file's, when its
    // writer left it unknown); nothing when refused, false when the parser refuses the file.
    std::optional<bool> readAiffChunks (juce::InputStream& stream, juce::int64 firstChunk, juce::int64 end, AiffFacts& facts, AiffSound& sound)
    {
        bool versionSeen = false;
        stream.setPosition (firstChunk);

        while (stream.getPosition() < end && ! stream.isExhausted())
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
                const auto takenIn = readAiffCommon (stream, length, facts, sound);

                if (! takenIn.has_value() || ! *takenIn)
                    return takenIn;
            }
            else if (id == chunkId ("SSND"))
            {
                facts.soundSeen = true;
                facts.soundHeader = chunkEnd - length - 8;
                facts.soundBytes = length;
                facts.soundOffset = stream.readIntBigEndian();
                facts.blockSize = (juce::uint32) stream.readIntBigEndian();

                // The parser adds it to the data's start as a signed number.
                if (facts.soundOffset < 0)
                    return std::nullopt;
            }
            // The parser is shown its chunks of metadata as chunks it does not know, which it steps
            // over until it has the version, the common and the sound data chunk.
            else
            {
                if (isOneOf (id, { "MARK", "COMT", "INST", "basc", "cate" }))
                    sound.shown.push_back (shownName (stream.getPosition() - 8, "JUNK"));

                if ((versionSeen && facts.soundSeen && facts.formatSeen) || stream.isExhausted())
                    break;
            }

            stream.setPosition (chunkEnd + (chunkEnd & 1));
        }

        return true;
    }

    // The FORM and the sound data chunk sizes a writer streaming to a pipe leaves: both claim about
    // 2 GiB or more, in a shorter file. Where that sound data chunk's header lies, if so.
    std::optional<juce::int64> soundDataOfUnknownLength (juce::InputStream& stream, juce::int64 firstChunk, juce::int64 formEnd, juce::uint32 formSize)
    {
        const auto fileBytes = stream.getTotalLength();

        if (! isUnknownSize (formSize, formEnd, fileBytes))
            return std::nullopt;

        for (auto at = firstChunk; at + 8 <= fileBytes;)
        {
            stream.setPosition (at);
            const auto id = stream.readInt();
            const auto length = (juce::uint32) stream.readIntBigEndian();

            if (id == chunkId ("SSND"))
                return isUnknownSize (length, at + 8 + length, fileBytes) ? std::optional<juce::int64> (at) : std::nullopt;

            at += 8 + length + (length & 1);
        }

        return std::nullopt;
    }

    // Sound data behind the frames the common chunk counts is padding when it fits within one of
    // the chunk's blocks (AIFF lets the data end on a block's boundary) or is zeros (a pad byte
    // counted in the chunk's size, or padding without blocks). Anything else means the count was
    // made smaller (or the chunk's size larger), and neither can be trusted.
    bool soundDataIsPaddedOnly (juce::InputStream& stream, const AiffFacts& facts)
    {
        const auto frameBytes = (juce::int64) facts.frameCount * facts.bytesPerFrame;
        const auto surplus = (juce::int64) facts.soundBytes - 8 - facts.soundOffset - frameBytes;

        if (! facts.soundSeen || surplus < (juce::int64) facts.bytesPerFrame || surplus < facts.blockSize)
            return true;

        const auto padding = facts.soundHeader + 16 + facts.soundOffset + frameBytes;
        return tags::holdsOnlyZeros (stream, padding, padding + surplus);
    }

    // The frames of a sound data chunk whose writer could not fill in the sizes: those the file
    // holds, at most as many as the common chunk counts. JUCE's parser is shown sizes that say so.
    AiffSound soundOfUnknownLength (juce::InputStream& stream, const AiffFacts& facts, AiffSound sound)
    {
        const auto audioStart = facts.soundHeader + 16 + facts.soundOffset;
        const auto held = (endOfStreamedAudio (stream, audioStart, (int) facts.bytesPerFrame, true) - audioStart) / facts.bytesPerFrame;
        sound.frames = juce::jmin ((juce::int64) facts.frameCount, held);
        const auto soundBytes = (juce::uint32) (8 + facts.soundOffset + sound.frames * facts.bytesPerFrame);
        sound.shown.push_back (shownNumber (4, (juce::uint32) (facts.soundHeader + soundBytes), true));
        sound.shown.push_back (shownNumber (facts.soundHeader + 4, soundBytes, true));
        sound.shown.push_back (shownNumber (facts.commonAt + 2, (juce::uint32) sound.frames, true));
        return sound;
    }

    // Nothing when refused; frames of -1 when JUCE's parser refuses the header by itself.
    std::optional<AiffSound> walkAiff (juce::InputStream& stream)
    {
        AiffSound sound;

        if (stream.readInt() != chunkId ("FORM"))
            return sound;

        const auto formSize = (juce::uint32) stream.readIntBigEndian();
        const auto end = stream.getPosition() + (juce::int64) formSize;

        if (! isOneOf (stream.readInt(), { "AIFF", "AIFC" }))
            return sound;

        const auto firstChunk = stream.getPosition();
        const auto fileBytes = stream.getTotalLength();
        const auto streamedSound = soundDataOfUnknownLength (stream, firstChunk, end, formSize);

        // Before the parser reads anything, every chunk must lie in the file (up to a sound data
        // chunk that runs to its end).
        auto walkEnd = end;

        switch (followChunks (stream, { firstChunk, false }, streamedSound.value_or (end), { true, chunkId ("SSND") }, &walkEnd))
        {
            case ChunkRun::notChunks:   return std::nullopt;
            case ChunkRun::pastFileEnd: sound.chunksWhole = false; return sound;
            case ChunkRun::whole:       break;
        }

        AiffFacts facts;

        if (const auto takenIn = readAiffChunks (stream, firstChunk, end, facts, sound); ! takenIn.has_value())
            return std::nullopt;
        else if (! *takenIn)
            return sound;

        if (streamedSound.has_value() && facts.formatSeen && facts.soundHeader == *streamedSound)
            return soundOfUnknownLength (stream, facts, std::move (sound));

        if (! streamedSound.has_value() && ! holdsNoAudioBehind (stream, juce::jmax (end, walkEnd), true, (int) facts.bytesPerFrame))
            return std::nullopt;

        // Without a common chunk the parser refuses the file, which was cut if the FORM runs on.
        if (! facts.formatSeen)
        {
            sound.chunksWhole = fileBytes < 0 || end <= fileBytes;
            return sound;
        }

        if (! soundDataIsPaddedOnly (stream, facts))
            return std::nullopt;

        // JUCE's parser takes the smaller of the count and what the sound data holds, or, with the
        // sound data before the common chunk, reads the count's frames from whatever follows.
        // Either way the data ends before the header says.
        sound.frames = (juce::int64) facts.frameCount;
        sound.fitsSoundData = (juce::uint64) facts.frameCount * facts.bytesPerFrame <= facts.soundBytes;
        return sound;
    }
} // namespace

std::optional<AiffSound> checkAiffHeader (juce::InputStream& stream)
{
    const PositionKeeper keeper (stream);
    return walkAiff (stream);
}

} // namespace ondrel
