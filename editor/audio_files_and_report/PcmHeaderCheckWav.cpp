// The WAV (RIFF and RF64) header check.

#include "PcmChunkWalk.h"

namespace ondrel
{

using namespace pcm;

namespace
{
    // What a WAV file's format chunk says of its frames.
    struct WavFormat
    {
        int frameBytes = 0;
    };

    // The fields of a WAV format chunk, read from its start as JUCE's parser reads them (also past
    // the end of a chunk that is too short). Nothing when the parser could not read its samples
    // right: a format it does not convert, or frames laid out otherwise than it reads them.
    std::optional<WavFormat> readWavFormat (juce::InputStream& stream, juce::uint32 length)
    {
        const auto tag = (juce::uint16) stream.readShort();
        const auto channels = stream.readShort();
        stream.skipNextBytes (8);    // rate, byte rate
        const auto blockAlign = (juce::uint16) stream.readShort();
        const auto bits = stream.readShort();
        auto isFloat = tag == 3;

        if (tag == 0xfffe)
        {
            // Shorter, the parser refuses the file by itself.
            if (length >= 40)
            {
                stream.skipNextBytes (2);    // extension size
                const auto validBits = (juce::uint16) stream.readShort();
                stream.skipNextBytes (4);    // channel mask
                isFloat = (juce::uint32) stream.readInt() == 3;    // the sub-format's first field

                if (validBits > bits)
                    return std::nullopt;
            }
        }
        else if (tag != 1 && tag != 3)
        {
            return std::nullopt;
        }

        if (channels <= 0 || ! isReadableSampleFormat (bits, isFloat) || blockAlign != channels * (bits / 8))
            return std::nullopt;

        return WavFormat { blockAlign };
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

    // A RIFF or RF64 file's header: where its chunks end by its size.
    struct RiffHeader
    {
        bool isRF64 = false;
        juce::uint32 size = 0;       // the RIFF size (all ones in RF64)
        juce::uint64 end = 0;
        juce::int64 rf64DataLength = 0;
    };

    enum class Verdict { refused, parserDecides, walk };

    Verdict readRiffHeader (juce::InputStream& stream, RiffHeader& riff)
    {
        const auto first = stream.readInt();
        riff.isRF64 = first == chunkId ("RF64");

        if (! riff.isRF64 && first != chunkId ("RIFF"))
            return Verdict::parserDecides;

        riff.size = (juce::uint32) stream.readInt();
        const auto startOfRiff = stream.getPosition();
        riff.end = riff.isRF64 ? 0 : (juce::uint64) riff.size + (juce::uint64) startOfRiff;

        if (stream.readInt() != chunkId ("WAVE"))
            return Verdict::parserDecides;

        if (riff.isRF64 && stream.readInt() == chunkId ("ds64"))
        {
            const auto length = (juce::uint32) stream.readInt();

            if (length < 28)
                return Verdict::parserDecides;

            const auto chunkEnd = stream.getPosition() + length + (length & 1);
            riff.end = (juce::uint64) stream.readInt64() + (juce::uint64) startOfRiff;
            riff.rf64DataLength = stream.readInt64();

            // The parser divides it into a negative length.
            if (riff.rf64DataLength < 0)
                return Verdict::refused;

            stream.setPosition (chunkEnd);
        }

        return Verdict::walk;
    }

    // What the walk through a WAV file's chunks up to its sound data found.
    struct WavChunks
    {
        std::optional<WavFormat> format;
        bool dataSeen = false;
        juce::int64 dataHeader = 0;
        juce::int64 soundBytes = 0;    // as declared
        bool sizesRunPastFile = false;
    };

    struct WavChunk
    {
        juce::int64 header;
        int id;
        juce::uint32 length;
        juce::int64 end;    // with its pad byte
    };

    enum class Next { refused, goOn, stop };

    // Takes in one chunk as JUCE's parser does (the stream behind its header), noting what the
    // parser must be shown.
    Next takeWavChunk (juce::InputStream& stream, const RiffHeader& riff, WavChunk& chunk, WavChunks& found, WavSound& sound)
    {
        if (chunk.id == chunkId ("fmt "))
        {
            if (found.format.has_value() || chunk.length < plainWavFormatBytes)
                return Next::refused;

            found.format = readWavFormat (stream, chunk.length);
            return found.format.has_value() ? Next::goOn : Next::refused;
        }

        if (chunk.id == chunkId ("data"))
        {
            if (! found.format.has_value())
                return Next::refused;

            // The parser takes an RF64 file's sound data size from its ds64 chunk, none from 0.
            found.dataSeen = true;
            found.dataHeader = chunk.header;
            found.soundBytes = riff.isRF64 ? riff.rf64DataLength : (juce::int64) chunk.length;

            if (riff.isRF64 && riff.rf64DataLength > 0)
                chunk.end = stream.getPosition() + riff.rf64DataLength + (riff.rf64DataLength & 1);

            return Next::goOn;
        }

        // The parser reads these and goes on, also when they are empty; other chunks it steps
        // over, as it is shown these unless they are empty.
        if (isOneOf (chunk.id, { "LIST", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "acid", "Trkn" }))
        {
            if (chunk.id == chunkId ("LIST") && stream.readInt() == chunkId ("adtl")
                && ! adtlWalkEnds (stream, chunk.end, stream.getTotalLength()))
                return Next::refused;

            if (chunk.length > 0)
                sound.shown.push_back (shownName (chunk.header, "JUNK"));

            return Next::goOn;
        }

        // Any other chunk that is empty ends the parser's walk, which before the data would miss
        // it: it is shown an iXML chunk of 0 bytes, which it reads as nothing.
        if (chunk.end <= stream.getPosition())
        {
            if (found.dataSeen || ! isChunkName (chunk.id))
                return Next::stop;

            sound.shown.push_back (shownName (chunk.header, "iXML"));
        }

        return Next::goOn;
    }

    // Walks the chunks as JUCE's parser does, up to the end of the RIFF (or, when the RIFF size was
    // left at 0, of the file, up to the sound data).
    bool walkWavChunks (juce::InputStream& stream, const RiffHeader& riff, WavChunks& found, WavSound& sound)
    {
        // Whether the RIFF size or a chunk's size claims more than the file holds (a stream of
        // unknown length is taken at its word).
        const auto fileBytes = stream.getTotalLength();
        const auto beyondFile = [&] (juce::uint64 claimedEnd) { return fileBytes >= 0 && claimedEnd > (juce::uint64) fileBytes; };
        const auto walkingToFileEnd = ! riff.isRF64 && riff.size == 0 && fileBytes >= 0;
        const auto end = walkingToFileEnd ? (juce::uint64) fileBytes : riff.end;
        found.sizesRunPastFile = beyondFile (end);

        while ((juce::uint64) stream.getPosition() < end && ! stream.isExhausted())
        {
            // A chunk header cut by the end of the file reads as a chunk of 0 bytes.
            if (beyondFile ((juce::uint64) stream.getPosition() + 8))
            {
                found.sizesRunPastFile = true;
                break;
            }

            WavChunk chunk { stream.getPosition(), stream.readInt(), 0, 0 };
            chunk.length = (juce::uint32) stream.readInt();
            chunk.end = stream.getPosition() + chunk.length + (chunk.length & 1);
            found.sizesRunPastFile = found.sizesRunPastFile || beyondFile ((juce::uint64) stream.getPosition() + chunk.length);

            const auto next = takeWavChunk (stream, riff, chunk, found, sound);

            if (next == Next::refused)
                return false;

            // Without a RIFF size, the walk's end is the file's: the chunks behind the sound data
            // are judged as what follows it, and the parser reads none of them.
            if (next == Next::stop || (walkingToFileEnd && found.dataSeen))
                break;

            stream.setPosition (chunk.end);
        }

        return true;
    }

    // A writer that streams to a pipe cannot go back to fill in the sizes: it leaves RIFF and data
    // sizes that claim about 2 GiB or 4 GiB (the file is shorter), or sizes of 0 with the RIFF
    // ending at the data chunk's header and the audio behind it (behind that header lies more than
    // tags and chunks; an empty recording has nothing there).
    bool lengthWasUnknownToWriter (juce::InputStream& stream, const RiffHeader& riff, const WavChunks& found)
    {
        const auto fileBytes = stream.getTotalLength();
        const auto body = found.dataHeader + 8;

        if (riff.isRF64 || fileBytes < 0)
            return false;

        if (found.soundBytes > 0)
            return isUnknownSize (riff.size, (juce::int64) riff.end, fileBytes)
                   && isUnknownSize ((juce::uint32) found.soundBytes, body + found.soundBytes, fileBytes);

        return (riff.size == 0 || (juce::int64) riff.end <= body) && fileBytes > body
               && followChunks (stream, { body, false }, fileBytes, { false, 0, false, 0 }) != ChunkRun::whole;
    }

    // The sound data of a file whose writer could not fill in its sizes runs to the end of the
    // file (see endOfStreamedAudio), in whole frames; JUCE's parser is shown sizes that say so.
    WavSound soundOfUnknownLength (juce::InputStream& stream, const WavChunks& found, WavSound sound)
    {
        const auto body = found.dataHeader + 8;
        const auto frameBytes = found.format->frameBytes;
        sound.frames = (endOfStreamedAudio (stream, body, frameBytes, false) - body) / frameBytes;
        const auto bytes = (juce::uint32) (sound.frames * frameBytes);
        sound.shown.push_back (shownNumber (4, (juce::uint32) (body - 8) + bytes + (bytes & 1), false));
        sound.shown.push_back (shownNumber (found.dataHeader + 4, bytes, false));
        return sound;
    }

    // What follows the declared sound data, inside the RIFF and behind it, must be no audio.
    std::optional<WavSound> judgeWhatFollowsSound (juce::InputStream& stream, const RiffHeader& riff, const WavChunks& found, WavSound sound)
    {
        const auto fileBytes = stream.getTotalLength();
        const ChunkWalk behindSound { found.dataHeader + 8 + found.soundBytes, (found.soundBytes & 1) != 0 };

        // A RIFF size of 0 says nothing: what follows the data counts as behind the RIFF, and the
        // parser is shown the RIFF ending with the data.
        auto riffEnd = fileBytes >= 0 && riff.end > (juce::uint64) fileBytes ? fileBytes : (juce::int64) riff.end;

        if (! riff.isRF64 && riff.size == 0)
        {
            riffEnd = behindSound.at;
            sound.shown.push_back (shownNumber (4, (juce::uint32) (behindSound.at + (behindSound.afterOddSize ? 1 : 0) - 8), false));
        }

        auto walkEnd = riffEnd;

        switch (followChunks (stream, behindSound, riffEnd, { false, 0, found.soundBytes > 0, 0 }, &walkEnd))
        {
            case ChunkRun::notChunks:   return std::nullopt;
            case ChunkRun::pastFileEnd: sound.chunksWhole = false; break;
            case ChunkRun::whole:
                if (! holdsNoAudioBehind (stream, juce::jmax (riffEnd, walkEnd), false, found.format->frameBytes))
                    return std::nullopt;
                break;
        }

        return sound;
    }

    std::optional<WavSound> walkWav (juce::InputStream& stream)
    {
        WavSound sound;
        RiffHeader riff;

        if (const auto verdict = readRiffHeader (stream, riff); verdict != Verdict::walk)
            return verdict == Verdict::refused ? std::nullopt : std::optional<WavSound> (sound);

        WavChunks found;

        if (! walkWavChunks (stream, riff, found, sound))
            return std::nullopt;

        if (found.dataSeen)
        {
            if (lengthWasUnknownToWriter (stream, riff, found))
                return soundOfUnknownLength (stream, found, std::move (sound));

            return judgeWhatFollowsSound (stream, riff, found, std::move (sound));
        }

        // The parser reads a file without a data chunk as an empty recording.
        if (! found.format.has_value())
            return sound;

        if (found.sizesRunPastFile)
        {
            sound.chunksWhole = false;
            return sound;
        }

        return std::nullopt;
    }
} // namespace

std::optional<WavSound> checkWavHeader (juce::InputStream& stream)
{
    const PositionKeeper keeper (stream);
    return walkWav (stream);
}

} // namespace ondrel
