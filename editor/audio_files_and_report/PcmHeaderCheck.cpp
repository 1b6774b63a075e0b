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

    int readAt (juce::InputStream& stream, juce::int64 at, void* destination, juce::int64 bytes)
    {
        stream.setPosition (at);
        return juce::jmax (0, stream.read (destination, (int) juce::jmax ((juce::int64) 0, bytes)));
    }

    bool startsWith (const unsigned char* bytes, int got, const char* text)
    {
        const auto length = (int) std::strlen (text);
        return got >= length && std::memcmp (bytes, text, (size_t) length) == 0;
    }

    bool holdsOnlyZeros (juce::InputStream& stream, juce::int64 from, juce::int64 end)
    {
        stream.setPosition (from);
        char block[4096];

        for (auto left = end - from; left > 0;)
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
    // Sizes a writer leaves when it streams to a pipe and cannot go back to fill them in: all ones,
    // or values at or just below 2 GiB (ffmpeg, sox, GStreamer, arecord, oggdec and lame each have
    // their own). Taken as unknown only where a file is shorter than they claim.
    constexpr juce::uint32 smallestUnknownSize = 0x7f000000;

    bool isUnknownSize (juce::uint32 size, juce::int64 claimedEnd, juce::int64 fileBytes)
    {
        return size >= smallestUnknownSize && fileBytes >= 0 && claimedEnd > fileBytes;
    }

    //==============================================================================================
    // Tags that tools put behind the audio, inside the RIFF or FORM or behind it: ID3v2 (also at
    // the end), APEv2 and ID3v1.
    constexpr int id3v1Bytes = 128, apeFrameBytes = 32;

    // An ID3v2 tag's length with its header and footer, from its header; 0 when it is none.
    juce::int64 id3v2Length (const unsigned char* h, int got)
    {
        if (got < 10 || ! startsWith (h, got, "ID3") || h[3] == 0xff || h[4] == 0xff || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
            return 0;

        const auto size = (juce::int64) h[6] << 21 | (juce::int64) h[7] << 14 | (juce::int64) h[8] << 7 | (juce::int64) h[9];
        return 10 + size + ((h[5] & 0x10) != 0 ? 10 : 0);
    }

    // An APEv2 tag's header or footer: "APETAGEX", the version, the size of its items and footer,
    // the item count and the flags.
    bool isApeFrame (const unsigned char* h, int got)
    {
        const auto version = juce::ByteOrder::littleEndianInt (h + 8);
        return got >= apeFrameBytes && startsWith (h, got, "APETAGEX") && (version == 1000 || version == 2000);
    }

    juce::int64 apeItemsAndFooter (const unsigned char* h) { return (juce::int64) juce::ByteOrder::littleEndianInt (h + 12); }
    bool apeHasHeader (const unsigned char* h) { return (juce::ByteOrder::littleEndianInt (h + 20) & 0x80000000u) != 0; }
    bool apeIsHeader (const unsigned char* h) { return (juce::ByteOrder::littleEndianInt (h + 20) & 0x20000000u) != 0; }

    // The length of the tag that starts at `at`, or 0: an ID3v2 tag, an APEv2 tag with its header,
    // or an ID3v1 tag that ends where the region does.
    juce::int64 tagAt (juce::InputStream& stream, juce::int64 at, juce::int64 end)
    {
        unsigned char head[apeFrameBytes] {};
        const auto got = readAt (stream, at, head, juce::jmin ((juce::int64) sizeof (head), end - at));

        if (const auto id3 = id3v2Length (head, got))
            return id3;

        if (isApeFrame (head, got) && apeIsHeader (head))
            return apeFrameBytes + apeItemsAndFooter (head);

        return end - at == id3v1Bytes && startsWith (head, got, "TAG") ? id3v1Bytes : 0;
    }

    // Where the tags that end the region begin: an ID3v1 tag in its last 128 bytes and, before it,
    // an APEv2 tag found by its footer; `end` when there are none.
    juce::int64 startOfEndingTags (juce::InputStream& stream, juce::int64 from, juce::int64 end)
    {
        unsigned char tail[apeFrameBytes] {};

        if (end - from >= id3v1Bytes && readAt (stream, end - id3v1Bytes, tail, 3) == 3 && startsWith (tail, 3, "TAG"))
            end -= id3v1Bytes;

        if (end - from >= apeFrameBytes)
        {
            const auto got = readAt (stream, end - apeFrameBytes, tail, apeFrameBytes);

            if (isApeFrame (tail, got) && ! apeIsHeader (tail))
                if (const auto start = end - apeItemsAndFooter (tail) - (apeHasHeader (tail) ? apeFrameBytes : 0); start >= from)
                    end = start;
        }

        return end;
    }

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

    // Stray bytes: fewer than this, and not whole frames, left behind everything else (the tail of
    // a download, a tool's remnant). A recorder writes its audio in whole frames.
    constexpr juce::int64 strayBytesBelow = 16;

    // What a walk through plain chunks may meet besides them, once it checks names.
    struct BesideChunks
    {
        bool bigEndian = false;

        // Names and what else lies there are checked once past the chunk with this id (0: from
        // the start of the walk).
        int checkedAfterChunk = 0;

        // Zeros up to the end are padding. Not behind a data chunk that declares no bytes: there
        // they are silence that its size leaves out.
        bool zerosArePadding = true;

        // Above 0: fewer than strayBytesBelow bytes at the end that are not whole frames of this
        // size are stray bytes.
        int frameBytes = 0;
    };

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
            limit = startOfEndingTags (stream, at, limit);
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

            if (const auto length = tagAt (stream, at, limit); length > 0)
                return at + length;

            const auto length = walk.afterOddSize ? tagAt (stream, at - 1, limit) : 0;
            return length > 0 ? at - 1 + length : 0;
        }

        bool restHoldsNoAudio()
        {
            const auto left = limit - walk.at;
            return namesChecked
                   && ((beside.zerosArePadding && holdsOnlyZeros (stream, walk.at, limit))
                       || (beside.frameBytes > 0 && left < strayBytesBelow && left % beside.frameBytes != 0));
        }
    };

    ChunkRun followChunks (juce::InputStream& stream, ChunkWalk walk, juce::int64 end, const BesideChunks& beside,
                           juce::int64* walkEnd = nullptr)
    {
        return ChunkFollower (stream, walk, end, beside).follow (walkEnd);
    }

    // Behind the end of the RIFF or FORM a file may hold what tools add without counting it: tags,
    // a pad byte, zeros, whole chunks, a few stray bytes. Anything else is audio that the sizes do
    // not count, as a recorder leaves it that lost power before it wrote them: they cannot be
    // trusted, and the file would be measured short.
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

    //==============================================================================================
    // Where audio of unknown length ends: at the end of the file, or where the tags and chunks
    // there begin (ID3v1 and APEv2 tags, found by their ends, then chunks or ID3v2 tags that end
    // exactly at the end of the file and start on a frame's boundary, looked for in its last
    // megabyte). Audio of 4 bytes or more that chains to the end as chunks does not happen.
    juce::int64 endOfStreamedAudio (juce::InputStream& stream, juce::int64 audioStart, int frameBytes, bool bigEndian)
    {
        const auto end = startOfEndingTags (stream, audioStart, stream.getTotalLength());
        const auto windowStart = juce::jmax (audioStart, end - ((juce::int64) 1 << 20));
        std::vector<unsigned char> window ((size_t) (end - windowStart));
        const auto bytes = readAt (stream, windowStart, window.data(), (juce::int64) window.size());

        if (bytes != (int) window.size() || frameBytes <= 0)
            return end;

        const auto size = (juce::int64) window.size();

        // Whether chunks and ID3v2 tags run from `at` in the window exactly to its end.
        const auto chainsToTheEnd = [&] (juce::int64 at)
        {
            while (at + 8 <= size)
            {
                const auto* h = window.data() + at;

                if (const auto tag = id3v2Length (h, (int) juce::jmin ((juce::int64) 10, size - at)); tag > 0)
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

    //==============================================================================================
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

    //==============================================================================================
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
        return holdsOnlyZeros (stream, padding, padding + surplus);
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
