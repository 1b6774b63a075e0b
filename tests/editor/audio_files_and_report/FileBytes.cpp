/*
 * Turns test signals into encoded audio files held as byte vectors, and takes those vectors apart
 * so tests can alter chosen fields. Encoding goes through a scratch file, or straight into memory
 * for FLAC with a chosen block size. The parsers return offsets or copies, and the setters write
 * into the caller's vector without changing its length, so offsets found earlier stay valid.
 * Setters leave checksums alone: after an edit inside a FLAC frame or an Ogg page, the matching
 * fix function has to run last. Most problems are reported as GoogleTest failures, while writes
 * outside the vector throw through at().
 */
#include "FileBytes.h"

#include <FLAC/stream_encoder.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace probetest
{

std::vector<uint8_t> fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

void writeFileBytes (const juce::File& file, const std::vector<uint8_t>& bytes)
{
    // replaceWithData deletes the file for no data, so an empty file is made on its own.
    EXPECT_TRUE (bytes.empty() ? (file.deleteFile() && file.create().wasOk())
                               : file.replaceWithData (bytes.data(), bytes.size()))
        << file.getFullPathName();
}

// The bytes are read back before the scratch folder goes out of scope, so nothing returned depends
// on the file still existing.
std::vector<uint8_t> encodedBytes (Container container, int bits, const TestSignal& signal)
{
    TemporaryFolder scratch;
    const auto file = scratch.file ("encoded");
    EXPECT_TRUE (writeAudioFile (file, container, bits, signal));
    return fileBytes (file);
}

// Scans byte by byte instead of hopping from size to size, so it still works once a chunk size has
// been falsified. The price is that the same four letters inside an earlier chunk's body would
// match first; a larger `from` skips past them. The bound of 8 guarantees that the size field
// behind the id is present too.
size_t findChunk (const std::vector<uint8_t>& bytes, const char* id, size_t from)
{
    for (size_t i = from; i + 8 <= bytes.size(); ++i)
        if (std::memcmp (bytes.data() + i, id, 4) == 0)
            return i;

    ADD_FAILURE() << "no chunk " << id;
    return std::string::npos;
}

void putLittleEndian32 (std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // Lowest byte first: 0x7fff0000 is stored as 00 00 ff 7f.
    for (int i = 0; i < 4; ++i)
        bytes.at (at + (size_t) i) = (uint8_t) (value >> (8 * i));
}

void putBigEndian32 (std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // The shifts run 24, 16, 8, 0, so 0x7fff0000 is stored as 7f ff 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.at (at + (size_t) i) = (uint8_t) (value >> (24 - 8 * i));
}

void putLittleEndian16 (std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes.at (at) = (uint8_t) value;
    bytes.at (at + 1) = (uint8_t) (value >> 8);
}

void putBigEndian16 (std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes.at (at) = (uint8_t) (value >> 8);
    bytes.at (at + 1) = (uint8_t) value;
}

std::vector<Chunk> chunksOf (const std::vector<uint8_t>& bytes, bool bigEndian)
{
    std::vector<Chunk> chunks;

    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto* size = bytes.data() + at + 4;
        const auto length = bigEndian ? juce::ByteOrder::bigEndianInt (size) : juce::ByteOrder::littleEndianInt (size);
        // A size that claims more than the file holds is cut to the bytes present, which also ends
        // the loop after this chunk.
        const auto end = std::min (bytes.size(), at + 8 + (size_t) length);
        chunks.push_back ({ std::string (bytes.begin() + (long) at, bytes.begin() + (long) at + 4),
                            std::vector<uint8_t> (bytes.begin() + (long) at + 8, bytes.begin() + (long) end) });
        // Chunks start at even offsets, and the pad byte is not part of the size. A 5-byte body at
        // offset 20 ends at 25, so the next header is read at 26.
        at = end + (length & 1);
    }

    return chunks;
}

std::vector<uint8_t> fileOfChunks (const char* form, const char* type, const std::vector<Chunk>& chunks, bool bigEndian)
{
    std::vector<uint8_t> bytes (form, form + 4);
    const auto putSize = [&] (size_t at, size_t size)
    {
        if (bigEndian)
            putBigEndian32 (bytes, at, (uint32_t) size);
        else
            putLittleEndian32 (bytes, at, (uint32_t) size);
    };

    // Leaves four bytes for the form size, which is known only after the last chunk has been
    // appended.
    bytes.resize (8);
    bytes.insert (bytes.end(), type, type + 4);

    for (const auto& chunk : chunks)
    {
        bytes.insert (bytes.end(), chunk.id.begin(), chunk.id.end());
        bytes.resize (bytes.size() + 4);
        putSize (bytes.size() - 4, chunk.body.size());
        bytes.insert (bytes.end(), chunk.body.begin(), chunk.body.end());

        // The pad byte counts towards the form size but not the chunk's own. A single chunk with a
        // 3-byte body gives a 24-byte file, a chunk size of 3 and a form size of 16.
        if ((chunk.body.size() & 1) != 0)
            bytes.push_back (0);
    }

    putSize (4, bytes.size() - 8);
    return bytes;
}

// Throws when the id is absent, since there is no chunk to refer to. The reference points into the
// vector, so adding or removing chunks may invalidate it.
Chunk& chunkNamed (std::vector<Chunk>& chunks, const char* id)
{
    const auto found = std::find_if (chunks.begin(), chunks.end(), [&] (const Chunk& c) { return c.id == id; });

    if (found == chunks.end())
        throw std::runtime_error (std::string ("no chunk ") + id);

    return *found;
}

std::vector<uint8_t> rf64OfChunks (std::vector<Chunk> chunks, std::optional<int64_t> riffSize, std::optional<int64_t> dataSize)
{
    const auto data = std::find_if (chunks.begin(), chunks.end(), [] (const Chunk& c) { return c.id == "data"; });
    // Both values are taken now because inserting the ds64 chunk below invalidates the iterator.
    const auto hasData = data != chunks.end();
    const auto realDataSize = hasData ? (int64_t) data->body.size() : 0;

    // Behind its first 8 bytes, the file holds the RIFF file's chunks and the ds64 chunk.
    const auto realRiffSize = (int64_t) fileOfChunks ("RIFF", "WAVE", chunks, false).size() - 8 + 8 + 28;
    // Two 64-bit sizes fill the first 16 bytes; the sample count and table length behind them stay
    // zero.
    std::vector<uint8_t> sizes (28);
    const auto put64 = [&] (size_t at, int64_t value)
    {
        putLittleEndian32 (sizes, at, (uint32_t) value);
        putLittleEndian32 (sizes, at + 4, (uint32_t) ((uint64_t) value >> 32));
    };

    // With a 16-byte "fmt " body and 4 bytes of data, the RIFF file is 48 bytes long, so the real
    // size is 48 - 8 + 36 = 76, and the data size is 4.
    put64 (0, riffSize.value_or (realRiffSize));
    put64 (8, dataSize.value_or (realDataSize));
    chunks.insert (chunks.begin(), Chunk { "ds64", sizes });

    auto bytes = fileOfChunks ("RF64", "WAVE", chunks, false);
    // fileOfChunks has just written true 32-bit sizes, so the all-ones markers can only be put in
    // afterwards.
    putLittleEndian32 (bytes, 4, 0xffffffffu);

    if (hasData)
        putLittleEndian32 (bytes, findChunk (bytes, "data") + 4, 0xffffffffu);

    return bytes;
}

void setFlacTotalSamples (std::vector<uint8_t>& bytes, uint64_t total)
{
    EXPECT_EQ (std::memcmp (bytes.data(), "fLaC", 4), 0);
    // This byte is shared: its upper half belongs to the bit depth and is kept, its lower half
    // takes bits 32 to 35 of the count. Bits above those are dropped.
    bytes.at (flacTotalSamplesAt) = (uint8_t) ((bytes[flacTotalSamplesAt] & 0xf0) | ((total >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        bytes.at (flacTotalSamplesAt + 1 + (size_t) i) = (uint8_t) (total >> (24 - 8 * i));
}

void setFlacBlockSizes (std::vector<uint8_t>& bytes, uint16_t minimum, uint16_t maximum)
{
    EXPECT_EQ (std::memcmp (bytes.data(), "fLaC", 4), 0);
    // The stream header's fields start at byte 8, behind the 4-byte marker and the 4-byte metadata
    // block header.
    putBigEndian16 (bytes, 8, minimum);
    putBigEndian16 (bytes, 10, maximum);
}

void setFlacSampleRate (std::vector<uint8_t>& bytes, uint32_t rate)
{
    EXPECT_EQ (std::memcmp (bytes.data(), "fLaC", 4), 0);
    // The 20 bits spread over two and a half bytes: 44100 is 0xac44, stored as 0a, c4 and a 4 in
    // the upper half of byte 20. The lower half of that byte holds the channel count and the top
    // bit of the bit depth, so it is preserved.
    bytes.at (18) = (uint8_t) (rate >> 12);
    bytes.at (19) = (uint8_t) (rate >> 4);
    bytes.at (20) = (uint8_t) ((rate & 0x0f) << 4 | (bytes[20] & 0x0f));
}

std::vector<uint8_t> flacEncodedInBlocksOf (const TestSignal& signal, int bits, unsigned int blockSize)
{
    std::vector<uint8_t> bytes;
    std::vector<std::vector<FLAC__int32>> codes;
    std::vector<const FLAC__int32*> channels;

    for (const auto& channel : signal.channels)
    {
        codes.emplace_back();

        // Scales by a power of two, which is exact: at 16 bits, 0.5 becomes 16384 and -1.0 becomes
        // -32768.
        for (auto sample : channel)
            codes.back().push_back ((FLAC__int32) std::ldexp ((double) sample, bits - 1));

        // Taken only once the channel is complete, as push_back could move its buffer. Later
        // growth of `codes` moves the inner vectors but leaves their buffers in place.
        channels.push_back (codes.back().data());
    }

    auto* encoder = FLAC__stream_encoder_new();
    // libFLAC takes a plain function pointer, so the lambda captures nothing and reaches the
    // output through the client pointer.
    const auto write = [] (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t count, uint32_t, uint32_t, void* client)
    {
        auto& out = *static_cast<std::vector<uint8_t>*> (client);
        out.insert (out.end(), buffer, buffer + count);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };

    // The chain stops at the first failure, and the settings must precede init_stream, which fixes
    // them. With no seek callback the encoder cannot return to the stream header at the end, so
    // length and MD5 stay unset there.
    const auto encoded = encoder != nullptr && FLAC__stream_encoder_set_streamable_subset (encoder, false)
                         && FLAC__stream_encoder_set_channels (encoder, (uint32_t) signal.numChannels())
                         && FLAC__stream_encoder_set_bits_per_sample (encoder, (uint32_t) bits)
                         && FLAC__stream_encoder_set_sample_rate (encoder, (uint32_t) signal.sampleRate)
                         && FLAC__stream_encoder_set_blocksize (encoder, blockSize)
                         && FLAC__stream_encoder_init_stream (encoder, write, nullptr, nullptr, nullptr, &bytes)
                                == FLAC__STREAM_ENCODER_INIT_STATUS_OK
                         && FLAC__stream_encoder_process (encoder, channels.data(), (uint32_t) signal.numFrames())
                         && FLAC__stream_encoder_finish (encoder);
    EXPECT_TRUE (encoded);

    if (encoder != nullptr)
        FLAC__stream_encoder_delete (encoder);

    return bytes;
}

namespace
{
    // Polynomial 0x07, highest bit first, starting from 0. The single byte 0x01 is shifted up to
    // 0x80 in seven steps, and the eighth gives 0x07.
    uint8_t flacCrc8 (const uint8_t* bytes, size_t count)
    {
        uint8_t crc = 0;

        for (size_t i = 0; i < count; ++i)
        {
            crc ^= bytes[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        return crc;
    }

    // The same scheme with 16 bits and polynomial 0x8005; each byte enters at the top, so a lone
    // 0x01 gives 0x8005.
    uint16_t flacCrc16 (const uint8_t* bytes, size_t count)
    {
        uint16_t crc = 0;

        for (size_t i = 0; i < count; ++i)
        {
            crc ^= (uint16_t) (bytes[i] << 8);

            for (int bit = 0; bit < 8; ++bit)
                crc = (uint16_t) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
        }

        return crc;
    }

    // The length of a frame header at `at` up to its CRC-8, or 0 where none can start.
    size_t flacFrameHeaderLength (const std::vector<uint8_t>& bytes, size_t at)
    {
        // The mask ignores the lowest bit, which tells fixed from variable block sizes, so both ff
        // f8 and ff f9 pass.
        if (at + 5 > bytes.size() || bytes[at] != 0xff || (bytes[at + 1] & 0xfe) != 0xf8)
            return 0;

        // The frame or sample number, coded as UTF-8 is: one byte, or as many as its lead byte
        // has leading one bits (two to seven).
        size_t leadingOnes = 0;

        while (leadingOnes < 7 && ((bytes[at + 4] << leadingOnes) & 0x80) != 0)
            ++leadingOnes;

        // A single leading one marks a UTF-8 continuation byte, which cannot come first.
        if (leadingOnes == 1)
            return 0;

        const auto numberBytes = leadingOnes == 0 ? (size_t) 1 : leadingOnes;
        const auto blockSizeCode = bytes[at + 2] >> 4, rateCode = bytes[at + 2] & 15;
        // Some codes put the actual block size or sample rate behind the number. With block size
        // code 7, rate code 12 and a one-byte number, the length is 4 + 1 + 2 + 1 = 8, and the
        // CRC-8 sits at offset 8.
        auto length = 4 + numberBytes + (blockSizeCode == 6 ? 1 : blockSizeCode == 7 ? 2 : 0)
                      + (rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0);
        // Rate code 15 is invalid, and the CRC-8 byte itself must still lie within the file.
        return rateCode == 15 || at + length >= bytes.size() ? 0 : length;
    }
} // namespace

std::vector<FlacFrame> flacFrames (const std::vector<uint8_t>& bytes)
{
    EXPECT_EQ (std::memcmp (bytes.data(), "fLaC", 4), 0);
    size_t at = 4;

    for (bool last = false; ! last && at + 4 <= bytes.size();)
    {
        last = (bytes[at] & 0x80) != 0;
        // The block length is 24 bits, big-endian, and excludes its 4-byte header. A lone 34-byte
        // stream header therefore puts the first frame at 42.
        at += 4 + ((size_t) bytes[at + 1] << 16 | (size_t) bytes[at + 2] << 8 | bytes[at + 3]);
    }

    // Every place a frame header may start, and the end of the file.
    std::vector<size_t> starts;

    for (auto i = at; i < bytes.size(); ++i)
        if (const auto length = flacFrameHeaderLength (bytes, i); length > 0 && flacCrc8 (bytes.data() + i, length) == bytes[i + length])
            starts.push_back (i);

    // Acts as the end of the last frame, which has no header following it.
    starts.push_back (bytes.size());

    // Each frame runs to the first start behind it at which its CRC-16 comes out right.
    std::vector<FlacFrame> frames;

    while (at < bytes.size())
    {
        // Audio bytes can pass the CRC-8 by chance, so a candidate counts only if the CRC-16 just
        // before it fits. The binary search relies on `starts` being in ascending order.
        const auto end = std::find_if (std::upper_bound (starts.begin(), starts.end(), at), starts.end(), [&] (size_t next)
        {
            const auto crc = flacCrc16 (bytes.data() + at, next - at - 2);
            return bytes[next - 2] == (crc >> 8) && bytes[next - 1] == (crc & 0xff);
        });

        if (end == starts.end())
        {
            ADD_FAILURE() << "no FLAC frame ends behind " << at;
            break;
        }

        frames.push_back ({ at, *end - at });
        at = *end;
    }

    return frames;
}

void fixFlacFrameChecksums (std::vector<uint8_t>& bytes, const FlacFrame& frame)
{
    const auto headerLength = flacFrameHeaderLength (bytes, frame.offset);
    ASSERT_GT (headerLength, 0u);
    // Comes before the CRC-16, which covers this byte as well.
    bytes.at (frame.offset + headerLength) = flacCrc8 (bytes.data() + frame.offset, headerLength);

    const auto end = frame.offset + frame.size;
    const auto crc = flacCrc16 (bytes.data() + frame.offset, frame.size - 2);
    bytes.at (end - 2) = (uint8_t) (crc >> 8);
    bytes.at (end - 1) = (uint8_t) crc;
}

std::vector<OggPage> oggPages (const std::vector<uint8_t>& bytes)
{
    std::vector<OggPage> pages;

    for (size_t at = 0; at + 27 <= bytes.size();)
    {
        if (std::memcmp (bytes.data() + at, "OggS", 4) != 0)
        {
            // Steps over bytes that belong to no page until the next capture pattern.
            ++at;
            continue;
        }

        const size_t segments = bytes[at + 26];
        size_t size = 27 + segments;

        if (at + size > bytes.size())
            break;

        // The segment table adds up to the body size: two segments of 255 and 10 bytes make a page
        // of 27 + 2 + 265 = 294 bytes.
        for (size_t s = 0; s < segments; ++s)
            size += bytes[at + 27 + s];

        if (at + size > bytes.size())
            break;

        pages.push_back ({ at, size });
        at += size;
    }

    return pages;
}

void fixOggChecksums (std::vector<uint8_t>& bytes)
{
    // Ogg's CRC-32: polynomial 0x04c11db7, no reflection, starting from 0, over the page with
    // its checksum field zeroed.
    static const auto table = []
    {
        std::vector<uint32_t> entries (256);

        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t r = i << 24;

            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;

            entries[i] = r;
        }

        return entries;
    }();

    // Only checksum fields change here, so the page offsets hold for the whole loop.
    for (const auto& page : oggPages (bytes))
    {
        std::memset (bytes.data() + page.offset + 22, 0, 4);
        uint32_t crc = 0;

        for (size_t i = 0; i < page.size; ++i)
            crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[page.offset + i]) & 0xff];

        for (int i = 0; i < 4; ++i)
            bytes[page.offset + 22 + (size_t) i] = (uint8_t) (crc >> (8 * i));
    }
}

std::vector<Mp3Frame> mp3Frames (const std::vector<uint8_t>& bytes)
{
    static constexpr int kbps[15] { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static constexpr int rates[3] { 44100, 48000, 32000 };
    std::vector<Mp3Frame> frames;

    // Sync, MPEG-1, layer III; a bit rate and a sample rate that can be.
    for (size_t at = 0; at + 4 <= bytes.size();)
    {
        const auto bitrate = bytes[at + 2] >> 4, rate = (bytes[at + 2] >> 2) & 3, padding = (bytes[at + 2] >> 1) & 1;

        // Besides ending the walk, these tests keep both table lookups below in range.
        if (bytes[at] != 0xff || (bytes[at + 1] & 0xfe) != 0xfa || bitrate == 0 || bitrate == 15 || rate == 3)
            break;

        // A frame carries 1152 samples, hence 144 times the bit rate over the sample rate. At 192
        // kbit/s, 48000 Hz gives 576 bytes; 44100 Hz gives 626, or 627 with padding. A last frame
        // that was cut short is still listed at full size.
        const auto size = (size_t) (144000 * kbps[bitrate] / rates[rate] + padding);
        frames.push_back ({ at, size });
        at += size;
    }

    return frames;
}

bool writeMp3File (const juce::File& file, const TestSignal& signal)
{
    std::unique_ptr<lame_global_flags, int (*) (lame_global_flags*)> lame (lame_init(), lame_close);
    const auto frames = (int) signal.numFrames();

    if (lame == nullptr)
        return false;

    lame_set_in_samplerate (lame.get(), (int) signal.sampleRate);
    lame_set_out_samplerate (lame.get(), (int) signal.sampleRate);
    lame_set_num_channels (lame.get(), signal.numChannels());
    lame_set_mode (lame.get(), signal.numChannels() == 1 ? MONO : JOINT_STEREO);
    lame_set_brate (lame.get(), 192);
    // Makes LAME reserve the first frame that the tag replaces at the end.
    lame_set_bWriteVbrTag (lame.get(), 1);

    if (lame_init_params (lame.get()) < 0)
        return false;

    // Room for LAME's worst case of 1.25 bytes per sample, plus a reserve for what the flush
    // writes.
    std::vector<unsigned char> bytes ((size_t) frames * 5 / 4 + 16384);
    // For mono this is the left channel again.
    const auto* right = signal.channels[(size_t) signal.numChannels() - 1].data();
    const auto encoded = lame_encode_buffer_ieee_float (lame.get(), signal.channels[0].data(), right, frames,
                                                        bytes.data(), (int) bytes.size());

    if (encoded < 0)
        return false;

    const auto flushed = lame_encode_flush (lame.get(), bytes.data() + encoded, (int) bytes.size() - encoded);

    if (flushed < 0)
        return false;

    bytes.resize ((size_t) (encoded + flushed));

    // The first frame was kept free for the info frame, which knows the totals only now.
    unsigned char tag[2880];
    const auto tagSize = lame_get_lametag_frame (lame.get(), tag, sizeof (tag));

    // LAME returns 0 when it has no tag, and the size it needs when the buffer is too small.
    if (tagSize == 0 || tagSize > sizeof (tag) || tagSize > bytes.size())
        return false;

    std::copy (tag, tag + tagSize, bytes.begin());
    return file.replaceWithData (bytes.data(), bytes.size());
}

} // namespace probetest
